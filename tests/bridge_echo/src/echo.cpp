// Macros that test the bridge: they hand tokens back unchanged, or end the expansion
// the ways a macro can fail.
#include "macro_bridge/wire.hpp"

#include <stdexcept>

namespace {

// The arguments followed by the input, every token as it came.
mb::MacroOutput concat(mb::TokenStream args, mb::TokenStream input) {
    mb::extend(args, input);
    return args;
}

// A failure text with the characters that need care on the way: quotes, backslashes,
// line breaks and non-ASCII.
mb::MacroOutput fail(mb::TokenStream, mb::TokenStream) {
    return mb::Failure{"failed on purpose: \"quoted\", a \\ backslash,\nä second line"};
}

// Throws a standard exception when the input is `std`, anything else otherwise.
mb::MacroOutput throw_(mb::TokenStream, mb::TokenStream input) {
    if (input.size() == 1 && mb::is_ident(input[0], "std")) throw std::runtime_error("thrown on purpose");
    throw 42;
}

} // namespace

MB_EXPORT_MACRO(bridge_echo_concat, concat)
MB_EXPORT_MACRO(bridge_echo_fail, fail)
MB_EXPORT_MACRO(bridge_echo_throw, throw_)
