/*
 * Prints token trees as text, with the two write overloads recursing through groups. One space
 * separates tokens except after Joint punctuation, which keeps `::` and `'a` in one piece.
 */
#include "macro_bridge/printer.hpp"

namespace mb {

namespace {

void write(std::string& out, const TokenStream& ts);

void write(std::string& out, const TokenTree& t) {
    switch (t.kind()) {
    case TokenKind::Ident: out += ident_string(t); break;
    case TokenKind::Punct:
    case TokenKind::Literal: out += t.text(); break;
    case TokenKind::Group: {
        std::string inner;
        write(inner, t.stream());
        switch (t.delimiter()) {
        case Delimiter::Parenthesis: out += "(" + inner + ")"; break;
        case Delimiter::Bracket: out += "[" + inner + "]"; break;
        case Delimiter::Brace: out += inner.empty() ? "{}" : "{ " + inner + " }"; break;
        // An invisible group leaves no trace in the text, so its grouping is lost: a group holding
        // `1 + 2`, followed by `* 3`, prints as `1 + 2 * 3`.
        case Delimiter::None: out += inner; break;
        }
        break;
    }
    }
}

void write(std::string& out, const TokenStream& ts) {
    for (std::size_t i = 0; i < ts.size(); ++i) {
        write(out, ts[i]);
        const TokenTree& t = ts[i];
        bool glued = t.kind() == TokenKind::Punct && t.spacing() == Spacing::Joint;
        // No space follows the last token, so `(a)` does not become `(a )`.
        if (i + 1 < ts.size() && !glued) out += ' ';
    }
}

} // namespace

std::string to_string(const TokenStream& ts) {
    std::string out;
    write(out, ts);
    return out;
}

std::string to_string(const TokenTree& t) {
    std::string out;
    write(out, t);
    return out;
}

} // namespace mb
