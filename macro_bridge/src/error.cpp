/*
 * Builds parse errors from a cursor and turns an error into tokens that make the compiler report
 * it, or into a debug text.
 */
#include "macro_bridge/error.hpp"

namespace mb {

Error expected(const Cursor& c, std::string_view what) {
    // At the end there is no token to point at, so the error falls on the scope, such as the
    // closing delimiter of the group being read.
    if (c.eof()) return Error::at(c.scope(), "unexpected end of input, expected " + std::string(what));
    return Error::at(c.span(), "expected " + std::string(what));
}

Error unexpected_token(const Cursor& c) { return Error::at(c.span(), "unexpected token"); }

TokenStream to_compile_error(const Error& e) {
    TokenStream out;
    out.push_back(make_punct(':', Spacing::Joint, e.start));
    out.push_back(make_punct(':', Spacing::Alone, e.start));
    out.push_back(make_ident("core", e.start));
    out.push_back(make_punct(':', Spacing::Joint, e.start));
    out.push_back(make_punct(':', Spacing::Alone, e.start));
    out.push_back(make_ident("compile_error", e.start));
    out.push_back(make_punct('!', Spacing::Alone, e.start));
    // make_string_literal escapes the message, so quotes or backslashes in it cannot end the
    // literal early.
    out.push_back(make_group(Delimiter::Brace, {make_string_literal(e.message, e.end)}, e.end));
    return out;
}

std::string debug_form(const Error& e) { return "Error(\"" + escape_str(e.message) + "\")"; }

} // namespace mb
