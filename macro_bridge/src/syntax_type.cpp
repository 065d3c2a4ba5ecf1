// Types and generics: parsers and printers.
#include "macro_bridge/syntax.hpp"

#include "syntax_scan.hpp"

namespace mb {

namespace what = detail::what;
namespace {

// `from` is where the type begins.
bool ends_type(const Cursor& from, const Cursor& c) {
    const TokenTree& t = *c;
    return is_punct(t, ',') || is_punct(t, ';') || detail::peek_eq(c) ||
           (peek_block(c) && !detail::at_macro_braces(from, c)) || is_ident(t, "where");
}

bool has_top_level_comma(const TokenStream& ts) {
    Cursor c(ts);
    detail::skip_angled(c, [](const Cursor& at) { return is_punct(*at, ','); });
    return !c.eof();
}

// The shape of the type written as `ts`.
void classify(const TokenStream& type, Type& t) {
    const TokenStream* in = &type;
    while (in->size() == 1 && is_group(in->front(), Delimiter::None)) in = &in->front().stream();
    const TokenStream& ts = *in;
    if (ts.size() == 1) {
        const TokenTree& only = ts.front();
        if (is_punct(only, '!')) {
            t.kind = TypeKind::Never;
            return;
        }
        if (is_group(only, Delimiter::Parenthesis)) {
            t.kind = only.stream().empty()               ? TypeKind::Unit
                     : has_top_level_comma(only.stream()) ? TypeKind::Tuple
                                                        : TypeKind::Paren;
            return;
        }
    }
    if (!ts.empty() && is_punct(ts.front(), '&')) {
        t.kind = TypeKind::Reference;
        Cursor c(ts);
        c.bump();
        if (c.peek_lifetime()) {
            t.ref_lifetime = true;
            c.bump(2);
        }
        t.ref_mut = c.peek_ident("mut");
        return;
    }
    t.kind = TypeKind::Other;
}

} // namespace

Result<Type> parse_type(Cursor& c) {
    Cursor start = c;
    detail::skip_angled(c, [&start](const Cursor& at) { return ends_type(start, at); });
    if (c == start) return expected(c, what::type);
    Type t;
    t.tokens = start.until(c);
    classify(t.tokens, t);
    return t;
}

Result<Generics> parse_generics(Cursor& c) {
    Generics g;
    if (c.eof() || !is_punct(*c, '<')) return g;
    Cursor start = c;
    MB_CHECK(detail::skip_angle_brackets(c));
    g.tokens = start.until(c);
    g.has_params = g.tokens.size() > 2;
    return g;
}

TokenStream print(const Type& t) { return t.tokens; }

} // namespace mb
