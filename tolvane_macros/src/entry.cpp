// `#[entry]`: the firmware's entry function, reached through a trampoline exported
// as "main" that hands the function its `static mut` resources.
#include "attributes.hpp"
#include "messages.hpp"
#include "resources.hpp"
#include "rules.hpp"

namespace tolvane {

mb::MacroResult entry(mb::TokenStream args, mb::TokenStream input) {
    MB_TRY(f, mb::parse_item_fn(std::move(input)));

    if (!(plain_signature(f) && f.sig.inputs.empty() && is_never(f.sig.output)))
        return ItemSpan::of(f).error(msg::entry_signature);
    MB_CHECK(check_no_arguments(args));

    MB_TRY(resources, prepare_handler(f, "#[entry]", ResourceLifetime::Static));
    MB_CHECK(check_attr_whitelist(f.attrs, WhiteListCaller::Entry));
    MB_TRY(call, resource_call(f, std::move(resources)));
    return trampoline_and_handler(std::move(f), "main", std::move(call));
}

} // namespace tolvane
