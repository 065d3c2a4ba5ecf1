// `#[interrupt]`: an interrupt handler, exported under its own name through a
// trampoline that hands it its `static mut` resources. The handler names its
// interrupt through `interrupt::NAME`, resolved where the user wrote it, so a name
// the device does not have fails to compile at the handler's name.
#include "attributes.hpp"
#include "messages.hpp"
#include "resources.hpp"
#include "rules.hpp"

#include "macro_bridge/quote.hpp"

namespace tolvane {

mb::MacroOutput interrupt(mb::TokenStream args, mb::TokenStream input) {
    auto parsed = mb::parse_item_fn(input);
    if (!parsed.ok()) {
        return mb::Failure{std::string(msg::interrupt_not_a_function) + ": " + mb::debug_form(parsed.error())};
    }
    mb::ItemFn f = std::move(parsed).value();

    if (!args.empty()) return compile_error_at_call_site(msg::no_arguments);
    const mb::TokenTree ident = f.sig.ident;

    if (!(plain_signature(f) && f.sig.inputs.empty() && returns_nothing_never_or_unit(f.sig.output)))
        return compile_error(ItemSpan::of(f).error(msg::interrupt_signature));

    // Over copies: the item keeps its statements until the new body replaces them.
    auto extraction = extract_static_muts(f.block.stmts);
    if (!extraction.ok()) return compile_error(extraction.error());
    auto [statics, stmts] = std::move(extraction).value();

    auto name = new_name(ident, "#[interrupt]");
    if (!name.ok()) return compile_error(name.error());
    f.sig.ident = name.value();

    auto resources = add_resources(f, statics, ResourceLifetime::Scoped);
    if (auto* failure = std::get_if<mb::Failure>(&resources)) return std::move(*failure);

    auto marker = mb::parse_stmt(mb::quote("{ interrupt::#ident; }", {{"ident", ident}}));
    if (!marker.ok()) return mb::Failure{"marker statement: " + marker.error().message};
    f.block.stmts.clear();
    f.block.stmts.push_back(std::move(marker).value());
    for (mb::Stmt& s : stmts) f.block.stmts.push_back(std::move(s));


    if (auto err = check_attr_whitelist(f.attrs, WhiteListCaller::Interrupt)) return std::move(*err);
    return trampoline_and_handler(f, ident.text, std::get<Resources>(resources));
}

} // namespace tolvane
