// `#[pre_init]`: the function the runtime calls before RAM is initialised, exported
// as "__pre_init" under its own name.
#include "attributes.hpp"
#include "messages.hpp"
#include "rules.hpp"
#include "templates.hpp"

namespace tolvane {

namespace {

bool valid_signature(const mb::ItemFn& f) {
    const mb::Signature& s = f.sig;
    return plain_signature(f) && s.unsafety && s.inputs.empty() &&
           (!s.output || s.output->kind == mb::TypeKind::Unit);
}

} // namespace

mb::MacroResult pre_init(mb::TokenStream args, mb::TokenStream input) {
    // Read through a cursor: the body goes out as written, and is the input's last token.
    MB_TRY(f, mb::parse_whole(mb::Cursor(input), [](mb::Cursor& c) { return mb::parse_item_fn(c); }));

    if (!valid_signature(f)) return ItemSpan::of(f).error(msg::pre_init_signature);
    MB_CHECK(check_no_arguments(args));
    MB_CHECK(check_attr_whitelist(f.attrs, WhiteListCaller::PreInit));

    return templates::pre_init().fill({{"attrs", mb::to_tokens(std::move(f.attrs))},
                                       {"ident", f.sig.ident},
                                       {"body", std::move(input.back())}});
}

} // namespace tolvane
