// Rules shared by the firmware attributes: the attribute whitelist, the split of
// `cfg` attributes from the others, the signature tests and the generated names.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/syntax_fn.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

// The attribute being expanded; selects the wording of the whitelist error.
enum class WhiteListCaller : std::uint8_t { Entry = 0, Exception = 1, Interrupt = 2, PreInit = 3 };

// True when `attr` is outer and its path is the single identifier `name`.
bool eq(const mb::Attribute& attr, std::string_view name);

// The attribute's name for the whitelist: its single-identifier path, or, for the
// `unsafe(...)` wrapper, the single-identifier path of the one meta item inside.
// None for inner attributes and every other shape.
std::optional<std::string> get_attr_name(const mb::Attribute& attr);

// Success when every attribute has a whitelisted name; otherwise the compile error
// for the first one that has not, spanning that whole attribute.
mb::Status check_attr_whitelist(const std::vector<mb::Attribute>& attrs, WhiteListCaller caller);

struct SplitAttrs {
    std::vector<mb::Attribute> cfgs;
    std::vector<mb::Attribute> not_cfgs;
};
// Outer `#[cfg(...)]` attributes (path exactly `cfg`) and all the others, each in order.
SplitAttrs extract_cfgs(std::vector<mb::Attribute> attrs);

// The lint level attributes: `allow`, `warn`, `deny`, `forbid`, `expect`.
bool is_lint_level(const mb::TokenTree* ident);

// A meta item as written (`expect(x)`, also inside the invisible group of a
// `$m:meta` fragment) with `expect` turned into `allow`, arguments and spans kept;
// anything else unchanged.
mb::TokenStream expect_as_allow(const mb::TokenStream& meta);
// The attributes for a copy of them that the user did not write (a trampoline, a
// resource parameter): `#[expect(..)]` becomes `#[allow(..)]` with the same
// arguments, so that the expectation is met or missed only where the user wrote
// it; every other attribute is kept as it is.
std::vector<mb::Attribute> for_generated_copy(std::vector<mb::Attribute> attrs);

// What a trampoline carries of the user's function's attributes, as tokens: its
// `cfg` attributes, and the others (for_generated_copy).
struct TrampolineAttrs {
    mb::TokenStream cfgs;
    mb::TokenStream others;
};
TrampolineAttrs trampoline_attrs(const mb::ItemFn& f);

// The part of the signature test every attribute shares: not `const`, no
// visibility, no ABI, no generic parameters, no where clause, no variadic.
bool plain_signature(const mb::ItemFn& f);
bool is_never(const std::optional<mb::Type>& output);
// No return type, `!` or `()`.
bool returns_nothing_never_or_unit(const std::optional<mb::Type>& output);

// The span of a whole function item as written, from its first token to the body's
// closing brace; signature errors carry it. Taken before the item changes.
struct ItemSpan {
    mb::Span start;
    mb::Span end;

    static ItemSpan of(const mb::ItemFn& f) { return ItemSpan{f.start(), f.end()}; }
    mb::Error error(std::string_view message) const;
};

// The error at the call site: the attribute's arguments.
mb::Error error_at_call_site(std::string_view message);
// `args` empty, or "This attribute accepts no arguments" at the call site.
mb::Status check_no_arguments(const mb::TokenStream& args);

// `__tolvane_` followed by the name, with the call-site span; a compile error at the
// name when it is written as a raw identifier. `attr` names the attribute for it.
mb::Result<mb::TokenTree> new_name(const mb::TokenTree& ident, std::string_view attr);
// The new name followed by `_trampoline`, with the call-site span.
mb::Result<mb::TokenTree> trampoline_name(const mb::TokenTree& new_name);

} // namespace tolvane
