#include "macro_bridge/tokens.hpp"

#include <algorithm>
#include <array>

namespace mb {

TokenTree make_ident(std::string_view text, Span span, bool raw) {
    TokenTree t;
    t.kind = TokenKind::Ident;
    t.text = std::string(text);
    t.raw = raw;
    t.span = span;
    return t;
}

TokenTree make_punct(char c, Spacing spacing, Span span) {
    TokenTree t;
    t.kind = TokenKind::Punct;
    t.text = std::string(1, c);
    t.spacing = spacing;
    t.span = span;
    return t;
}

TokenTree make_literal(std::string_view source_text, Span span) {
    TokenTree t;
    t.kind = TokenKind::Literal;
    t.text = std::string(source_text);
    t.span = span;
    return t;
}

std::string escape_str(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : value) {
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '\0': s += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                s += "\\u{";
                if (c >> 4) s += hex[c >> 4];
                s += hex[c & 0xf];
                s += '}';
            } else {
                s += static_cast<char>(c);
            }
        }
    }
    return s;
}

TokenTree make_string_literal(std::string_view value, Span span) {
    return make_literal("\"" + escape_str(value) + "\"", span);
}

TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span) {
    TokenTree t;
    t.kind = TokenKind::Group;
    t.delimiter = delimiter;
    t.set_stream(std::move(stream));
    t.span = span;
    t.open = span;
    t.close = span;
    return t;
}

const TokenStream& TokenTree::stream() const {
    static const TokenStream none;
    if (!body_) return none;
    if (!body_->loaded) {
        body_->tokens = body_->source->load(body_->handle);
        body_->loaded = true;
    }
    return body_->tokens;
}

void TokenTree::set_stream(TokenStream ts) {
    if (ts.empty()) {
        body_.reset();
        return;
    }
    auto body = std::make_shared<Body>();
    body->tokens = std::move(ts);
    body_ = std::move(body);
}

TokenTree TokenTree::reference(Delimiter d, Span span, Span open, Span close, std::uint32_t handle,
                               const GroupSource* source) {
    TokenTree t;
    t.kind = TokenKind::Group;
    t.delimiter = d;
    t.span = span;
    t.open = open;
    t.close = close;
    auto body = std::make_shared<Body>();
    body->loaded = false;
    body->source = source;
    body->handle = handle;
    t.body_ = std::move(body);
    return t;
}

TokenTree regroup(const TokenTree& like, TokenStream stream) {
    if (like.is_reference() && tokens_equal(like.stream(), stream, true)) return like;
    TokenTree t = make_group(like.delimiter, std::move(stream), like.span);
    t.open = like.open;
    t.close = like.close;
    return t;
}

std::string ident_string(const TokenTree& t) { return t.raw ? "r#" + t.text : t.text; }

bool is_ident(const TokenTree& t, std::string_view text) {
    return t.kind == TokenKind::Ident && !t.raw && t.text == text;
}

bool is_punct(const TokenTree& t, char c) {
    return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c;
}

bool is_group(const TokenTree& t, Delimiter d) {
    return t.kind == TokenKind::Group && t.delimiter == d;
}

bool is_keyword(std::string_view text) {
    // The words reserved in every edition: the strict keywords of 2015 and the words
    // it reserves. `async`, `await`, `dyn`, `try` (2018) and `gen` (2024) are names in
    // earlier editions; the compiler has parsed the item in the user's edition, which
    // a macro cannot know, so they are accepted as names.
    static constexpr std::array<std::string_view, 48> keywords = {
        "as",     "break",  "const",    "continue", "crate",   "else",  "enum",    "extern",
        "false",  "fn",     "for",      "if",       "impl",    "in",    "let",     "loop",
        "match",  "mod",    "move",     "mut",      "pub",     "ref",   "return",  "self",
        "Self",   "static", "struct",   "super",    "trait",   "true",  "type",    "unsafe",
        "use",    "where",  "while",    "abstract", "become",  "box",   "do",      "final",
        "macro",  "override", "priv",   "typeof",   "unsized", "virtual", "yield", "_",
    };
    return std::find(keywords.begin(), keywords.end(), text) != keywords.end();
}

void extend(TokenStream& to, const TokenStream& from) { to.insert(to.end(), from.begin(), from.end()); }

static bool tree_equal(const TokenTree& a, const TokenTree& b, bool with_spans) {
    if (a.kind != b.kind) return false;
    if (with_spans && a.span != b.span) return false;
    switch (a.kind) {
    case TokenKind::Ident: return a.text == b.text && a.raw == b.raw;
    case TokenKind::Punct: return a.text == b.text && a.spacing == b.spacing;
    case TokenKind::Literal: return a.text == b.text;
    case TokenKind::Group:
        if (a.delimiter != b.delimiter) return false;
        if (a.is_reference() && a.source() == b.source() && a.handle() == b.handle()) return true;
        return tokens_equal(a.stream(), b.stream(), with_spans);
    }
    return false;
}

bool tokens_equal(const TokenStream& a, const TokenStream& b, bool with_spans) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!tree_equal(a[i], b[i], with_spans)) return false;
    return true;
}

std::size_t token_count(const TokenStream& ts) {
    std::size_t n = 0;
    for (const auto& t : ts) n += 1 + (t.kind == TokenKind::Group ? token_count(t.stream()) : 0);
    return n;
}

} // namespace mb
