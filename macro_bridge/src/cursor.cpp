/*
 * Answers lookahead questions about a token sequence without moving the cursor, and builds the
 * errors a parser returns when the answer is no. Each test checks that the token exists before
 * looking at it, so the end of input simply reads as no match. The helpers look_through and
 * ident_in see past invisible groups.
 */
#include "macro_bridge/cursor.hpp"

#include "macro_bridge/messages.hpp"

namespace mb {

bool Cursor::peek_ident(std::string_view text, std::size_t n) const {
    const TokenTree* t = get(n);
    return t && is_ident(*t, text);
}

bool Cursor::peek_any_ident(std::size_t n) const {
    const TokenTree* t = get(n);
    return t && t->kind() == TokenKind::Ident;
}

bool Cursor::peek_op(std::string_view op) const {
    // An operator is one punct per character, so `::` needs two with the first Joint, and `: :`
    // does not match. The last punct's spacing is not tested, so `::` also matches at the front of
    // `::<`.
    if (op.empty() || op.size() > remaining()) return false;
    for (std::size_t i = 0; i < op.size(); ++i) {
        const TokenTree& t = pos_[i];
        if (!is_punct(t, op[i])) return false;
        if (i + 1 < op.size() && t.spacing() != Spacing::Joint) return false;
    }
    return true;
}

bool Cursor::peek_group(Delimiter d, std::size_t n) const {
    const TokenTree* t = get(n);
    return t && is_group(*t, d);
}

bool Cursor::peek_literal(std::size_t n) const {
    const TokenTree* t = get(n);
    return t && t->kind() == TokenKind::Literal;
}

bool Cursor::peek_lifetime() const {
    return remaining() >= 2 && is_punct(pos_[0], '\'') && pos_[0].spacing() == Spacing::Joint &&
           pos_[1].kind() == TokenKind::Ident;
}

Cursor look_through(Cursor c) {
    while (c.remaining() == 1 && c.peek_group(Delimiter::None)) c = Cursor::inside(*c);
    return c;
}

const TokenTree* ident_in(const TokenTree& t) {
    if (t.kind() == TokenKind::Ident) return &t;
    if (!is_group(t, Delimiter::None)) return nullptr;
    const Cursor in = look_through(Cursor::inside(t));
    return in.remaining() == 1 && in->kind() == TokenKind::Ident ? &*in : nullptr;
}

Error expected(const Cursor& c, std::string_view what) {
    // At the end there is no token to point at, so the scope takes the blame.
    if (c.eof()) return Error::at(c.scope(), format(msg::unexpected_end, what));
    return Error::at(c.span(), format(msg::expected, what));
}

Error unexpected_token(const Cursor& c) { return Error::at(c.span(), format(msg::unexpected_token)); }

} // namespace mb
