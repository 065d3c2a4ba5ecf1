// Token model shared by the macro libraries: token trees as the compiler hands them
// over, with spans that index into the span table kept on the Rust side.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/span.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mb {

enum class TokenKind : std::uint8_t { Ident, Punct, Literal, Group };
enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

class TokenTree;
using TokenStream = std::vector<TokenTree>;

// Where the contents of the compiler's own groups come from. The compiler hands every
// group over as a reference (a handle); its tokens are fetched the first time the
// macro looks inside it, one level at a time (the groups inside are references
// again), so that what no macro reads is never copied nor walked. A source
// outlives every token of the expansion it serves.
class GroupSource {
public:
    // The tokens inside the group `handle`. On a fault the source remembers it (the
    // expansion then ends with it) and answers no tokens.
    virtual TokenStream load(std::uint32_t handle) const = 0;

protected:
    ~GroupSource() = default;
};

namespace detail {
constexpr bool is_ident_start(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}
constexpr bool is_ident_continue(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
constexpr bool is_ident_text(std::string_view text) {
    if (text.empty() || !is_ident_start(text[0])) return false;
    for (char c : text) {
        if (!is_ident_continue(c)) return false;
    }
    return true;
}
// False for the names that have no raw form (`r#self` is no identifier): the
// path-segment keywords `self`, `super`, `crate`, `Self` and `_`.
constexpr bool can_be_raw(std::string_view text) {
    return text != "_" && text != "self" && text != "super" && text != "crate" && text != "Self";
}
constexpr bool is_punct_char(char c) { return c != 0 && std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(c) != std::string_view::npos; }
// Not constexpr: reaching it while a Name or Punct is built at compile time is an error.
void not_an_identifier();
void not_a_punctuation_character();
struct Trusted;
} // namespace detail

// An identifier written in the macro's own source, checked when it is compiled.
struct Name {
    std::string_view text;
    consteval Name(const char* t) : text(t) {
        if (!detail::is_ident_text(text)) detail::not_an_identifier();
    }
};

// The same for an identifier to be written `r#text`, which `self`, `super`, `crate`,
// `Self` and `_` cannot be.
struct RawName {
    std::string_view text;
    consteval RawName(const char* t) : text(t) {
        if (!detail::is_ident_text(text) || !detail::can_be_raw(text)) detail::not_an_identifier();
    }
};

// A punctuation character written in the macro's own source, checked when it is compiled.
struct Punct {
    char c;
    consteval Punct(char ch) : c(ch) {
        if (!detail::is_punct_char(c)) detail::not_a_punctuation_character();
    }
};

// One token tree, valid by construction: only the functions below make one, and each
// checks what it is given. Which accessors mean something depends on `kind()`:
// - Ident:   `text()` (without any `r#`), `raw()` when written as `r#text`.
// - Punct:   `text()` is one ASCII punctuation character, `spacing()` tells whether
//            the next token is glued to it (`->` is `-` Joint then `>` Alone).
// - Literal: `text()` is the literal's source text (`"a\n"`, `1u8`, `b'x'`, `r#"…"#`).
// - Group:   `delimiter()`, `stream()` (the tokens inside), `open`/`close` spans of
//            the delimiters; `span` is the span of the whole group. A group of the
//            compiler's stays a reference to it (`is_reference()`) until its
//            contents are reached for change, and goes back as that reference.
// Spans are plain values, set freely; a default token is an empty invisible group.
class TokenTree {
public:
    TokenTree() = default;

    TokenKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    bool raw() const { return raw_; }
    Spacing spacing() const { return spacing_; }
    void set_spacing(Spacing s) { spacing_ = s; }
    Delimiter delimiter() const { return delimiter_; }
    // The contents; a reference's are fetched on first use.
    const TokenStream& stream() const {
        if (!loaded_) load();
        return stream_;
    }
    // The contents, to change or move out: the group is the macro's own from now on.
    TokenStream& stream() {
        if (!loaded_) load();
        source_ = nullptr;
        return stream_;
    }
    bool is_reference() const { return source_ != nullptr; }
    std::uint32_t handle() const { return handle_; }
    const GroupSource* source() const { return source_; }

    Span span;
    Span open;
    Span close;

private:
    friend struct detail::Trusted;

    TokenKind kind_ = TokenKind::Group;
    std::string text_;
    bool raw_ = false;
    Spacing spacing_ = Spacing::Alone;
    Delimiter delimiter_ = Delimiter::None;
    mutable TokenStream stream_;
    mutable bool loaded_ = true;
    const GroupSource* source_ = nullptr;
    std::uint32_t handle_ = 0;

    void load() const;
};

// Constructors. All default to the call-site span.
TokenTree make_ident(Name name, Span span = Span::call_site());
TokenTree make_raw_ident(RawName name, Span span = Span::call_site());
// An identifier made at run time: errors (internal) unless `text` is one (and, when
// `raw`, one with a raw form).
Result<TokenTree> checked_ident(std::string_view text, Span span = Span::call_site(), bool raw = false);
TokenTree make_punct(Punct c, Spacing spacing = Spacing::Alone, Span span = Span::call_site());
// A literal from its source text: errors (internal) unless `text` is one literal.
Result<TokenTree> make_literal(std::string_view source_text, Span span = Span::call_site());
// `value` escaped as the inside of a string literal: `"` and `\` get a backslash,
// line feed, carriage return, tab and NUL their short escapes, other control
// characters `\u{..}` (as the language's debug form of a string writes them too).
std::string escape_str(std::string_view value);
// A string literal whose value is `value` (quotes and escapes are added).
TokenTree make_string_literal(std::string_view value, Span span = Span::call_site());
TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span = Span::call_site());
// A group with the delimiter and the spans of `like` (a group) around new contents.
TokenTree regroup(const TokenTree& like, TokenStream stream);

namespace detail {
// For the lexer and the decoder, whose input is the language's own text or tokens,
// already checked by the lexer's rules or the compiler: tokens as they come.
struct Trusted {
    static TokenTree ident(std::string text, Span span, bool raw);
    static TokenTree punct(char c, Spacing spacing, Span span);
    static TokenTree literal(std::string text, Span span);
    static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);
    // A group of the compiler's, `handle` in `source`, its contents not fetched yet.
    static TokenTree reference(Delimiter delimiter, Span span, Span open, Span close, std::uint32_t handle,
                               const GroupSource* source);
};
} // namespace detail

// The identifier as it prints: `r#` followed by the text for a raw identifier.
std::string ident_string(const TokenTree& t);

// True for a non-raw identifier with exactly this text (keywords are matched this
// way: `r#fn` is not the keyword `fn`).
bool is_ident(const TokenTree& t, std::string_view text);
bool is_punct(const TokenTree& t, char c);
bool is_group(const TokenTree& t, Delimiter d);

// True for the words reserved in every edition, which can never be a name.
bool is_keyword(std::string_view text);

// Appends copies of `from` to `to`; the rvalue form moves the tokens.
void extend(TokenStream& to, const TokenStream& from);
void extend(TokenStream& to, TokenStream&& from);

// Structural equality: kinds, texts, raw flags, spacing of punctuation, delimiters
// and nested streams (two references to one group of the compiler's are equal
// without a look inside). With `with_spans`, spans must match too.
bool tokens_equal(const TokenStream& a, const TokenStream& b, bool with_spans = false);

// A node's tokens as a stream of their own: for every node with a conversion
// `to_tokens(node, out)` that appends its tokens to `out`.
template <class Node>
TokenStream to_tokens(Node&& node) {
    TokenStream out;
    to_tokens(std::forward<Node>(node), out);
    return out;
}

} // namespace mb
