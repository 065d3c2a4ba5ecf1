// `#[interrupt]`: an interrupt handler, exported under its own name through a
// trampoline that hands it its `static mut` resources. The handler names its
// interrupt through `interrupt::NAME`, resolved where the user wrote it, so a name
// the device does not have fails to compile at the handler's name.
#include "attributes.hpp"
#include "messages.hpp"
#include "resources.hpp"
#include "rules.hpp"
#include "templates.hpp"

#include "macro_bridge/compile_error.hpp"

namespace tolvane {

mb::MacroResult interrupt(mb::TokenStream args, mb::TokenStream input) {
    auto parsed = mb::parse_item_fn(std::move(input));
    if (!parsed.ok()) return mb::Error::failure(mb::format(msg::interrupt_not_a_function, mb::debug_form(parsed.error())));
    mb::ItemFn f = std::move(parsed).value();

    MB_CHECK(check_no_arguments(args));
    const mb::TokenTree ident = f.sig.ident;

    if (!(plain_signature(f) && f.sig.inputs.empty() && returns_nothing_never_or_unit(f.sig.output)))
        return ItemSpan::of(f).error(msg::interrupt_signature);

    MB_TRY(resources, prepare_handler(f, "#[interrupt]", ResourceLifetime::Scoped, &templates::interrupt_marker()));
    MB_CHECK(check_attr_whitelist(f.attrs, WhiteListCaller::Interrupt));
    MB_TRY(call, resource_call(f, std::move(resources)));
    return trampoline_and_handler(std::move(f), ident.text(), std::move(call));
}

} // namespace tolvane
