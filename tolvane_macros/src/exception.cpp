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
#include "templates.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tolvane {

namespace {

// `NonMaskableInt` and the eight others: `[unsafe] fn() [-> !]` with resources.
mb::MacroResult build_nmi_or_other_handler(mb::ItemFn f, ItemSpan fspan, std::string_view ident_s) {
    if (!(plain_signature(f) && f.sig.inputs.empty() && returns_nothing_never_or_unit(f.sig.output)))
        return fspan.error(msg::other_exception_signature);

    // The marker names the exception at the user's span: `tolvane` lacking it is
    // reported at the handler's name.
    MB_TRY(resources, prepare_handler(f, "#[exception]", ResourceLifetime::Scoped, &templates::exception_marker()));
    MB_TRY(call, resource_call(f, std::move(resources)));
    return trampoline_and_handler(std::move(f), ident_s, std::move(call));
}

mb::MacroResult build_handler(const Exception& kind, mb::ItemFn f, ItemSpan fspan, std::string_view ident_s) {
    if (std::holds_alternative<exn::DefaultHandler>(kind)) return build_default_handler(std::move(f), fspan, ident_s);
    if (const auto* hard_fault = std::get_if<exn::HardFault>(&kind))
        return build_hard_fault_handler(std::move(f), fspan, hard_fault->args);
    return build_nmi_or_other_handler(std::move(f), fspan, ident_s);
}

} // namespace

mb::MacroResult exception(mb::TokenStream args, mb::TokenStream input) {
    MB_TRY(f, mb::parse_item_fn(std::move(input)));
    MB_CHECK(check_attr_whitelist(f.attrs, WhiteListCaller::Exception));

    const ItemSpan fspan = ItemSpan::of(f);
    const mb::TokenTree ident = f.sig.ident;
    const std::string ident_s = mb::ident_string(ident);

    MB_TRY(kind, classify_exception(ident_s, ident, std::move(args)));
    MB_CHECK(check_exception_unsafe(kind, f.sig.unsafety.has_value(), ident));

    // The eight others: the runtime's enumeration must have a member of the handler's name.
    mb::TokenStream out;
    if (std::holds_alternative<exn::Other>(kind)) {
        MB_TRY(assertion, templates::exception_assertion().fill({{"ident", ident}}));
        out = std::move(assertion);
    }
    MB_TRY(handler, build_handler(kind, std::move(f), fspan, ident_s));
    mb::extend(out, std::move(handler));
    return out;
}

} // namespace tolvane
