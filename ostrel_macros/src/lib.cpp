// `#[asm_cfg]` and the C entry point that the plug-in's declaration table calls.
#include "lib.hpp"

#include "macro_bridge/bridge.hpp"
#include "macro_bridge/syntax_item.hpp"

#include <array>
#include <utility>

namespace ostrel {

namespace {

// The statements of the new body: `predicate` and `old_block`.
const mb::Template& body_template() {
    static const mb::Template t(R"(
        #[cfg(#predicate)]
        #old_block
        #[cfg(not(#predicate))]
        unimplemented!()
    )",
                                {{"predicate"}, {"old_block"}});
    return t;
}

} // namespace

std::span<const NamedTemplate> templates() {
    static constexpr std::array<NamedTemplate, 1> list = {{{"body", body_template}}};
    return list;
}

mb::Result<mb::ItemFn> asm_cfg_wrap_fn(mb::Meta cfg_expr, mb::ItemFn f) {
    MB_TRY(stmts, body_template().fill({{"predicate", cfg_expr.tokens}, {"old_block", mb::to_tokens(std::move(f.block))}}));
    // The new body's braces are written by the macro: they carry the call site.
    f.block.brace = mb::make_group(mb::Delimiter::Brace, {});
    f.block.stmts.clear();
    f.block.stmts.push_back(mb::Stmt{std::move(stmts)});
    f.attrs.insert(f.attrs.begin(), mb::make_outer_attribute("allow", {mb::make_ident("unused")}));
    return f;
}

mb::MacroResult asm_cfg(mb::TokenStream attr, mb::TokenStream item) {
    MB_TRY(cfg_expr, mb::parse_meta(attr));
    MB_TRY(wrapped_item, mb::parse_item(std::move(item)));
    mb::ItemFn* f = wrapped_item.fn();
    if (f == nullptr) return mb::Error::failure("not implemented");
    MB_TRY(wrapped, asm_cfg_wrap_fn(std::move(cfg_expr), std::move(*f)));
    return mb::to_tokens(std::move(wrapped));
}

} // namespace ostrel

MB_EXPORT_MACRO(ostrel_asm_cfg, ostrel::asm_cfg)
