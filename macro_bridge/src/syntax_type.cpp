// Types and generics: parsers and their conversion to tokens.
#include "macro_bridge/syntax_type.hpp"

#include "syntax_scan.hpp"

namespace mb {

namespace what = msg::what;
namespace {

// `from` is where the type begins.
bool ends_type(const Cursor& from, const Cursor& c) {
    // The stop tokens are those that can follow a type where one is written: `,`, `;`, `=`,
    // `where`, or a brace block. Braces that belong to a macro call in type position are part of
    // the type, which is why the test needs `from`.
    const TokenTree& t = *c;
    return is_punct(t, ',') || is_punct(t, ';') || detail::peek_eq(c) ||
           (peek_block(c) && !detail::at_macro_braces(from, c)) || is_ident(t, "where");
}

// The skip halts at the first comma outside angle brackets, so tokens left over mean there is one.
// `A<B, C>` has none, `A, B` has one.
bool has_top_level_comma(const TokenStream& ts) {
    Cursor c(ts);
    detail::skip_angled(c, [](const Cursor& at) { return is_punct(*at, ','); });
    return !c.eof();
}

// The shape of the type written as the tokens of `c`.
void classify(Cursor c, Type& t) {
    c = look_through(c);
    if (c.remaining() == 1) {
        const TokenTree& only = *c;
        if (is_punct(only, '!')) {
            t.kind = TypeKind::Never;
            return;
        }
        if (is_group(only, Delimiter::Parenthesis)) {
            // `()` is Unit, `(A,)` is a Tuple because of its trailing comma, and `(A)` is only a
            // parenthesized type.
            t.kind = only.stream().empty()               ? TypeKind::Unit
                     : has_top_level_comma(only.stream()) ? TypeKind::Tuple
                                                        : TypeKind::Paren;
            return;
        }
    }
    if (!c.eof() && is_punct(*c, '&')) {
        t.kind = TypeKind::Reference;
        c.bump();
        if (c.peek_lifetime()) {
            t.ref_lifetime = true;
            // A lifetime is two tokens, `'` and its name.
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
    // A cursor that has not moved means the type is missing, as in `= 1`.
    if (c == start) return expected(c, what::type);
    Type t;
    t.tokens = start.until(c);
    classify(Cursor(t.tokens), t);
    return t;
}

Result<Generics> parse_generics(Cursor& c) {
    Generics g;
    // Missing generics are no error: the result is empty and the cursor stays put.
    if (c.eof() || !is_punct(*c, '<')) return g;
    Cursor start = c;
    MB_CHECK(detail::skip_angle_brackets(c));
    g.tokens = start.until(c);
    // The tokens include both angle brackets, so `<>` counts 2 and has no parameters, while `<T>`
    // counts 3.
    g.has_params = g.tokens.size() > 2;
    return g;
}

Type make_mut_reference(std::optional<Name> lifetime, const Type& inner) {
    Type t;
    t.tokens.push_back(make_punct('&'));
    if (lifetime) {
        // Joint ties the quote to the name after it, which makes the pair a lifetime.
        t.tokens.push_back(make_punct('\'', Spacing::Joint));
        t.tokens.push_back(make_ident(*lifetime));
    }
    t.tokens.push_back(make_ident("mut"));
    extend(t.tokens, inner.tokens);
    t.kind = TypeKind::Reference;
    t.ref_lifetime = lifetime.has_value();
    t.ref_mut = true;
    return t;
}

void to_tokens(const Type& t, TokenStream& out) { extend(out, t.tokens); }

} // namespace mb
