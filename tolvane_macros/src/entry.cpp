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

    MB_TRY(extraction, extract_static_muts(std::move(f.block.stmts)));
    MB_TRY(name, new_name(f.sig.ident, "#[entry]"));
    f.sig.ident = std::move(name);

    MB_TRY(resources, add_resources(f, std::move(extraction.statics), ResourceLifetime::Static));
    f.block.stmts = std::move(extraction.stmts);

    MB_CHECK(check_attr_whitelist(f.attrs, WhiteListCaller::Entry));
    return trampoline_and_handler(std::move(f), "main", std::move(resources));
}

} // namespace tolvane
