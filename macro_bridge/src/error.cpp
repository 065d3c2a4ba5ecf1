#include "macro_bridge/error.hpp"

#include <cstdio>

namespace mb {

Error expected(const Cursor& c, std::string_view what) {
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
    out.push_back(make_group(Delimiter::Brace, {make_string_literal(e.message, e.end)}, e.end));
    return out;
}

std::string debug_form(const Error& e) {
    std::string s = "Error(\"";
    for (unsigned char c : e.message) {
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '\0': s += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                s += buf;
            } else {
                s += static_cast<char>(c);
            }
        }
    }
    s += "\")";
    return s;
}

} // namespace mb
