// The text printer: tokens as readable Rust text, for tests, failure texts and
// debugging. (A syntax node turns into tokens with `to_tokens`, not here.)
#pragma once

#include "macro_bridge/tokens.hpp"

#include <string>

namespace mb {

// Tokens separated by single spaces, except that punctuation with Joint spacing is
// glued to the next token and a lifetime's `'` to its name. Groups print with their
// delimiters; an invisible group prints only its contents. Two streams that print
// alike are alike but for spans (and the spacing after the last punct of a group).
std::string to_string(const TokenStream& ts);
std::string to_string(const TokenTree& t);

} // namespace mb
