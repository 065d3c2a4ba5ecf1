// `#[pre_init]`: the function the runtime calls before RAM is initialised, exported
// as "__pre_init" under its own name.
#include "attributes.hpp"
#include "messages.hpp"
#include "rules.hpp"

#include "macro_bridge/quote.hpp"

namespace tolvane {

namespace {

bool valid_signature(const mb::ItemFn& f) {
    const mb::Signature& s = f.sig;
    return plain_signature(f) && s.unsafety && s.inputs.empty() &&
           (!s.output || s.output->kind == mb::TypeKind::Unit);
}

} // namespace

mb::MacroOutput pre_init(mb::TokenStream args, mb::TokenStream input) {
    auto parsed = mb::parse_item_fn(input);
    if (!parsed.ok()) return compile_error(parsed.error());
    const mb::ItemFn& f = parsed.value();

    if (!valid_signature(f)) return compile_error(ItemSpan::of(f).error(msg::pre_init_signature));
    if (!args.empty()) return compile_error_at_call_site(msg::no_arguments);
    if (auto err = check_attr_whitelist(f.attrs, WhiteListCaller::PreInit)) return std::move(*err);

    // The body group as written: braces, statements and all.
    return mb::quote(R"(
        #[export_name = "__pre_init"]
        #[allow(missing_docs)]
        #attrs
        pub unsafe fn #ident() #body
    )",
                     {{"attrs", mb::print(f.attrs)}, {"ident", f.sig.ident}, {"body", mb::print_written(f.block)}});
}

} // namespace tolvane
