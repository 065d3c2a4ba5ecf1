// `#[asm_cfg]` and the C entry point that the plug-in's declaration table calls.
#include "lib.hpp"

#include "macro_bridge/error.hpp"
#include "macro_bridge/quote.hpp"

#include <stdexcept>
#include <utility>

namespace ostrel {

namespace {

// The value of a read-back of tokens the macro built from input that already
// parsed. The printer's output always reads back, so an error here is a bug in the
// macro; it ends the expansion through the library boundary.
template <class T>
T read_back(mb::Result<T> r) {
    if (!r.ok()) throw std::logic_error("asm_cfg: printed tokens do not read back: " + r.error().message);
    return std::move(r).value();
}

} // namespace

mb::Item asm_cfg_wrap_fn(mb::Meta cfg_expr, mb::ItemFn f) {
    const mb::Block old_block = std::move(f.block);
    const mb::TokenStream predicate = mb::print(cfg_expr);
    const mb::TokenStream body = mb::quote(R"({
        #[cfg(#predicate)]
        #old_block
        #[cfg(not(#predicate))]
        unimplemented!()
    })",
                                           {{"predicate", predicate}, {"old_block", mb::print(old_block)}});
    f.block = read_back(mb::parse_block(body.front()));

    return read_back(mb::parse_item(mb::quote("#[allow(unused)] #f", {{"f", mb::print(f)}})));
}

mb::MacroOutput asm_cfg(mb::TokenStream attr, mb::TokenStream item) {
    auto cfg_expr = mb::parse_meta(attr);
    if (!cfg_expr.ok()) return mb::to_compile_error(cfg_expr.error());
    auto wrapped_item = mb::parse_item(item);
    if (!wrapped_item.ok()) return mb::to_compile_error(wrapped_item.error());
    mb::ItemFn* f = wrapped_item.value().fn();
    if (f == nullptr) return mb::Failure{"not implemented"};
    return mb::print(asm_cfg_wrap_fn(std::move(cfg_expr).value(), std::move(*f)));
}

} // namespace ostrel

MB_EXPORT_MACRO(ostrel_asm_cfg, ostrel::asm_cfg)
