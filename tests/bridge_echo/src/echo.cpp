// Macros that test the bridge: they hand tokens back unchanged, or end the expansion
// the ways a macro can fail.
#include "macro_bridge/bridge.hpp"

#include <stdexcept>

namespace {

// The arguments followed by the input, every token as it came.
mb::MacroResult concat(mb::TokenStream args, mb::TokenStream input) {
    mb::extend(args, std::move(input));
    return args;
}

// A failure text with the characters that need care on the way: quotes, backslashes,
// line breaks and non-ASCII.
mb::MacroResult fail(mb::TokenStream, mb::TokenStream) {
    return mb::Error::failure("failed on purpose: \"quoted\", a \\ backslash,\nä second line");
}

// Throws a standard exception when the input is `std`, anything else otherwise.
mb::MacroResult throw_(mb::TokenStream, mb::TokenStream input) {
    if (input.size() == 1 && mb::is_ident(input[0], "std")) throw std::runtime_error("thrown on purpose");
    throw 42;
}

// An identifier whose span index lies past the span table: a bug the Rust side
// must report, not hide.
mb::MacroResult bad_span(mb::TokenStream, mb::TokenStream) { return mb::TokenStream{mb::make_ident("x", mb::Span{1000000})}; }

} // namespace

MB_EXPORT_MACRO(bridge_echo_concat, concat)
MB_EXPORT_MACRO(bridge_echo_bad_span, bad_span)
MB_EXPORT_MACRO(bridge_echo_fail, fail)
MB_EXPORT_MACRO(bridge_echo_throw, throw_)
