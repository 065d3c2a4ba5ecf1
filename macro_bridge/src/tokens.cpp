/*
 * Builds, inspects, joins and compares the token trees that the rest of the bridge works on. The
 * `detail::Trusted` functions fill a tree's fields without checking the text; the `make_`
 * functions for names, punctuation and groups go through them directly, while `checked_ident` and
 * `make_literal` validate text known only at run time and return an internal error if it is
 * refused. A group either owns its stream or is a reference, which holds a handle and fetches its
 * contents from a `GroupSource` later. Comparison walks two streams in step and can settle equal
 * references without fetching anything.
 */
#include "macro_bridge/tokens.hpp"

#include "macro_bridge/lexer.hpp"
#include "macro_bridge/messages.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace mb {

// `text` comes without the `r#` prefix; `raw` records it and `ident_string` puts it back.
TokenTree detail::Trusted::ident(std::string text, Span span, bool raw) {
    TokenTree t;
    t.kind_ = TokenKind::Ident;
    t.text_ = std::move(text);
    t.raw_ = raw;
    t.span = span;
    return t;
}

// The text is one character long, so an operator such as `->` takes two tokens, the first of them
// Joint.
TokenTree detail::Trusted::punct(char c, Spacing spacing, Span span) {
    TokenTree t;
    t.kind_ = TokenKind::Punct;
    t.text_ = std::string(1, c);
    t.spacing_ = spacing;
    t.span = span;
    return t;
}

TokenTree detail::Trusted::literal(std::string text, Span span) {
    TokenTree t;
    t.kind_ = TokenKind::Literal;
    t.text_ = std::move(text);
    t.span = span;
    return t;
}

TokenTree detail::Trusted::group(Delimiter delimiter, TokenStream stream, Span span) {
    TokenTree t;
    t.kind_ = TokenKind::Group;
    t.delimiter_ = delimiter;
    t.stream_ = std::move(stream);
    t.span = span;
    // With only one span known, both delimiters get that of the whole group. Callers that know
    // better overwrite them afterwards, as `regroup` does.
    t.open = span;
    t.close = span;
    return t;
}

TokenTree detail::Trusted::reference(Delimiter delimiter, Span span, Span open, Span close, std::uint32_t handle,
                                     const GroupSource* source) {
    TokenTree t;
    t.kind_ = TokenKind::Group;
    t.delimiter_ = delimiter;
    t.span = span;
    t.open = open;
    t.close = close;
    // Only the pointer is kept, so the source must outlive each token whose contents may still be
    // loaded.
    t.source_ = source;
    t.handle_ = handle;
    t.loaded_ = false;
    return t;
}

void TokenTree::load() const {
    stream_ = source_->load(handle_);
    // Set after the load has returned, so an exception on the way leaves the group marked as not
    // loaded.
    loaded_ = true;
}

TokenTree make_ident(Name name, Span span) { return detail::Trusted::ident(std::string(name.text), span, false); }

TokenTree make_raw_ident(RawName name, Span span) { return detail::Trusted::ident(std::string(name.text), span, true); }

// Pass the name without `r#`. A raw name has to pass both tests: being an identifier at all, and
// being one that may be written raw.
Result<TokenTree> checked_ident(std::string_view text, Span span, bool raw) {
    if (!detail::is_ident_text(text)) return Error::internal(format(msg::not_an_identifier, text));
    if (raw && !detail::can_be_raw(text)) return Error::internal(format(msg::cannot_be_raw, text));
    return detail::Trusted::ident(std::string(text), span, raw);
}

TokenTree make_punct(Punct c, Spacing spacing, Span span) { return detail::Trusted::punct(c.c, spacing, span); }

Result<TokenTree> make_literal(std::string_view source_text, Span span) {
    if (!is_literal_text(source_text)) return Error::internal(format(msg::not_a_literal, source_text));
    return detail::Trusted::literal(std::string(source_text), span);
}

// Returns the inside of a string literal, without the quotes. Bytes from 0x80 up are copied
// unchanged, which keeps UTF-8 sequences whole.
std::string escape_str(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    // As a signed char, a byte from 0x80 up would be negative and pass the `< 0x20` test below.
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
    return detail::Trusted::literal("\"" + escape_str(value) + "\"", span);
}

TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span) { return detail::Trusted::group(delimiter, std::move(stream), span); }

// Replaces the contents of `like` but keeps its delimiter and its three spans, so messages still
// point at the original brackets. The result owns its stream even when `like` is a reference, so
// the encoder writes it out in full.
TokenTree regroup(const TokenTree& like, TokenStream stream) {
    TokenTree t = make_group(like.delimiter(), std::move(stream), like.span);
    t.open = like.open;
    t.close = like.close;
    return t;
}

std::string ident_string(const TokenTree& t) { return t.raw() ? "r#" + t.text() : t.text(); }

// A raw identifier never matches: `r#where` is a name and must not be taken for the keyword
// `where`.
bool is_ident(const TokenTree& t, std::string_view text) {
    return t.kind() == TokenKind::Ident && !t.raw() && t.text() == text;
}

bool is_punct(const TokenTree& t, char c) {
    return t.kind() == TokenKind::Punct && t.text()[0] == c;
}

bool is_group(const TokenTree& t, Delimiter d) {
    return t.kind() == TokenKind::Group && t.delimiter() == d;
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
    // Compares the whole text, case included. `_` is in the list too, so it is refused wherever
    // keywords are. Rawness is not visible here; a caller that accepts `r#type` has to look at
    // `raw()` itself.
    return std::find(keywords.begin(), keywords.end(), text) != keywords.end();
}

// Copies the tokens, leaving `from` intact. The two must be different streams, since inserting a
// vector's own range into itself is not allowed.
void extend(TokenStream& to, const TokenStream& from) { to.insert(to.end(), from.begin(), from.end()); }

void extend(TokenStream& to, TokenStream&& from) {
    // An empty target takes over the whole stream instead of moving it token by token.
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

static bool tree_equal(const TokenTree& a, const TokenTree& b, bool with_spans) {
    if (a.kind() != b.kind()) return false;
    // For a group this covers the overall span only; the spans of its two delimiters are not
    // compared.
    if (with_spans && a.span != b.span) return false;
    switch (a.kind()) {
    case TokenKind::Ident: return a.text() == b.text() && a.raw() == b.raw();
    case TokenKind::Punct: return a.text() == b.text() && a.spacing() == b.spacing();
    case TokenKind::Literal: return a.text() == b.text();
    case TokenKind::Group:
        if (a.delimiter() != b.delimiter()) return false;
        // The same handle from the same source means the same contents, so neither side has to be
        // loaded. Other pairs are compared token by token, one recursion per nesting level.
        if (a.is_reference() && a.source() == b.source() && a.handle() == b.handle()) return true;
        return tokens_equal(a.stream(), b.stream(), with_spans);
    }
    return false;
}

bool tokens_equal(const TokenStream& a, const TokenStream& b, bool with_spans) {
    // Equal sizes are also what makes indexing `b` by the positions of `a` valid below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!tree_equal(a[i], b[i], with_spans)) return false;
    return true;
}

} // namespace mb
