/*
 * Answers lookahead questions about the tokens at a cursor without moving it. A check that reaches
 * past the end comes out false, so parsers can probe ahead without testing the length first.
 */
#include "macro_bridge/cursor.hpp"

namespace mb {

bool Cursor::peek_ident(std::string_view text, std::size_t n) const {
    const TokenTree* t = get(n);
    return t && is_ident(*t, text);
}

bool Cursor::peek_any_ident(std::size_t n) const {
    const TokenTree* t = get(n);
    return t && t->kind == TokenKind::Ident;
}

bool Cursor::peek_op(std::string_view op) const {
    if (op.empty() || op.size() > remaining()) return false;
    for (std::size_t i = 0; i < op.size(); ++i) {
        const TokenTree& t = pos_[i];
        if (!is_punct(t, op[i])) return false;
        // Without the spacing test, `: :` written apart would match `::`. The last character's
        // spacing is left unchecked, since what follows the operator does not matter here.
        if (i + 1 < op.size() && t.spacing != Spacing::Joint) return false;
    }
    return true;
}

bool Cursor::peek_group(Delimiter d, std::size_t n) const {
    const TokenTree* t = get(n);
    return t && is_group(*t, d);
}

bool Cursor::peek_literal(std::size_t n) const {
    const TokenTree* t = get(n);
    return t && t->kind == TokenKind::Literal;
}

bool Cursor::peek_lifetime() const {
    return remaining() >= 2 && is_punct(pos_[0], '\'') && pos_[0].spacing == Spacing::Joint &&
           pos_[1].kind == TokenKind::Ident;
}

} // namespace mb
