// An Error's diagnostics as the tokens that report them, and its debug form.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <string>

namespace mb {

// Renders the diagnostics of `e` (not a failure), one after the other, each as
// `::core::compile_error! { "message" }`: the path and `!` carry the start span, the
// brace group and the message literal the end span, so the compiler underlines
// everything from the first token to the last.
TokenStream to_compile_error(const Error& e);

// The first diagnostic in debug form: Error("message"), with `"` and `\` escaped and
// control characters written as escape sequences.
std::string debug_form(const Error& e);

} // namespace mb
