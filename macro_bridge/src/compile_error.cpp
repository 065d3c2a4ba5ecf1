#include "macro_bridge/compile_error.hpp"

namespace mb {

TokenStream to_compile_error(const Error& e) {
    TokenStream out;
    for (const Diagnostic& d : e.diagnostics()) {
        out.push_back(make_punct(':', Spacing::Joint, d.start));
        out.push_back(make_punct(':', Spacing::Alone, d.start));
        out.push_back(make_ident("core", d.start));
        out.push_back(make_punct(':', Spacing::Joint, d.start));
        out.push_back(make_punct(':', Spacing::Alone, d.start));
        out.push_back(make_ident("compile_error", d.start));
        out.push_back(make_punct('!', Spacing::Alone, d.start));
        out.push_back(make_group(Delimiter::Brace, {make_string_literal(d.message, d.end)}, d.end));
    }
    return out;
}

std::string debug_form(const Error& e) { return "Error(\"" + escape_str(e.message()) + "\")"; }

} // namespace mb
