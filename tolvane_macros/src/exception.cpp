// `#[exception]`: the handler of one of the processor's system exceptions, named
// after it. `DefaultHandler` and `HardFault` get handlers of their own; the others
// get a trampoline exported under their name that hands them their `static mut`
// resources, and name their exception in the runtime so that a name the target
// lacks fails to compile at the handler's name.
#include "attributes.hpp"
#include "exception_kinds.hpp"
#include "handlers.hpp"
#include "messages.hpp"
#include "resources.hpp"
#include "rules.hpp"

#include "macro_bridge/quote.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tolvane {

namespace {

// `const _: () = { let _ = ::tolvane::Exception::NAME; };`, for the eight other
// exceptions: the runtime's enumeration must have a member of the handler's name.
mb::TokenStream assertion(const mb::TokenTree& ident) {
    return mb::quote("const _: () = { let _ = ::tolvane::Exception::#ident; };", {{"ident", ident}});
}

// `NonMaskableInt` and the eight others: `[unsafe] fn() [-> !]` with resources.
// A compile error replaces the whole output; a failure text ends the expansion.
mb::Result<mb::MacroOutput> build_nmi_or_other_handler(mb::ItemFn f, ItemSpan fspan, const mb::TokenTree& ident,
                                                       std::string_view ident_s) {
    if (!(plain_signature(f) && f.sig.inputs.empty() && returns_nothing_never_or_unit(f.sig.output)))
        return fspan.error(msg::other_exception_signature);

    MB_TRY(extraction, extract_static_muts(std::move(f.block.stmts)));
    auto& [statics, stmts] = extraction;

    MB_TRY(name, new_name(ident, "#[exception]"));
    f.sig.ident = name;

    auto resources = add_resources(f, statics, ResourceLifetime::Scoped);
    if (auto* failure = std::get_if<mb::Failure>(&resources)) return mb::MacroOutput{std::move(*failure)};

    // The marker names the exception at the user's span: `tolvane` lacking it is
    // reported at the handler's name.
    MB_TRY(marker, mb::parse_stmt(mb::quote("{ ::tolvane::exception::#ident; }", {{"ident", ident}})));
    f.block.stmts.clear();
    f.block.stmts.push_back(std::move(marker));
    for (mb::Stmt& s : stmts) f.block.stmts.push_back(std::move(s));

    return mb::MacroOutput{trampoline_and_handler(f, ident_s, std::get<Resources>(resources))};
}

mb::Result<mb::MacroOutput> as_output(mb::Result<mb::TokenStream> built) {
    if (!built.ok()) return std::move(built).error();
    return mb::MacroOutput{std::move(built).value()};
}

mb::Result<mb::MacroOutput> build_handler(const Exception& kind, mb::ItemFn f, ItemSpan fspan,
                                          const mb::TokenTree& ident, std::string_view ident_s) {
    if (std::holds_alternative<exn::DefaultHandler>(kind))
        return as_output(build_default_handler(std::move(f), fspan, ident_s));
    if (const auto* hard_fault = std::get_if<exn::HardFault>(&kind))
        return as_output(build_hard_fault_handler(std::move(f), fspan, hard_fault->args));
    return build_nmi_or_other_handler(std::move(f), fspan, ident, ident_s);
}

} // namespace

mb::MacroOutput exception(mb::TokenStream args, mb::TokenStream input) {
    auto parsed = mb::parse_item_fn(input);
    if (!parsed.ok()) return compile_error(parsed.error());
    mb::ItemFn f = std::move(parsed).value();

    if (auto err = check_attr_whitelist(f.attrs, WhiteListCaller::Exception)) return std::move(*err);

    const ItemSpan fspan = ItemSpan::of(f);
    const mb::TokenTree ident = f.sig.ident;
    const std::string ident_s = mb::ident_string(ident);

    auto classified = classify_exception(ident_s, ident, std::move(args));
    if (!classified.ok()) return compile_error(classified.error());
    const Exception kind = classified.value();

    if (auto unsafe_rule = check_exception_unsafe(kind, f.sig.unsafety.has_value(), ident); !unsafe_rule.ok())
        return compile_error(unsafe_rule.error());

    mb::TokenStream out = std::holds_alternative<exn::Other>(kind) ? assertion(ident) : mb::TokenStream{};

    auto handler = build_handler(kind, std::move(f), fspan, ident, ident_s);
    if (!handler.ok()) return compile_error(handler.error());
    mb::MacroOutput built = std::move(handler).value();
    auto* tokens = std::get_if<mb::TokenStream>(&built);
    if (!tokens) return built;
    mb::extend(out, *tokens);
    return out;
}

} // namespace tolvane
