// `#[entry]`: the firmware's entry function, reached through a trampoline exported
// as "main" that hands the function its `static mut` resources.
#include "attributes.hpp"
#include "messages.hpp"
#include "resources.hpp"
#include "rules.hpp"


namespace tolvane {

// Turns the user's function into a renamed function plus a trampoline exported as "main". Checks
// run in a fixed order and the first to fail decides the answer: parsing, signature, arguments,
// statics, new name, resources, attributes.
mb::MacroOutput entry(mb::TokenStream args, mb::TokenStream input) {
    auto parsed = mb::parse_item_fn(input);
    if (!parsed.ok()) return compile_error(parsed.error());
    mb::ItemFn f = std::move(parsed).value();

    if (!(plain_signature(f) && f.sig.inputs.empty() && is_never(f.sig.output)))
        return compile_error(ItemSpan::of(f).error(msg::entry_signature));
    if (!args.empty()) return compile_error_at_call_site(msg::no_arguments);

    // Moves the body out of f, leaving its statements unspecified until they are put back below,
    // without the extracted statics.
    auto extraction = extract_static_muts(std::move(f.block.stmts));
    if (!extraction.ok()) return compile_error(extraction.error());
    auto [statics, stmts] = std::move(extraction).value();

    auto name = new_name(f.sig.ident, "#[entry]");
    if (!name.ok()) return compile_error(name.error());
    f.sig.ident = name.value();

    auto resources = add_resources(f, statics, ResourceLifetime::Static);
    // This failure is returned as plain text, not through compile_error like those above.
    if (auto* failure = std::get_if<mb::Failure>(&resources)) return std::move(*failure);
    f.block.stmts = std::move(stmts);

    if (auto err = check_attr_whitelist(f.attrs, WhiteListCaller::Entry)) return std::move(*err);
    return trampoline_and_handler(f, "main", std::get<Resources>(resources));
}

} // namespace tolvane
