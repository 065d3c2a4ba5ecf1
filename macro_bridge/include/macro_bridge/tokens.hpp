// Token model shared by the macro libraries: token trees as the compiler hands them
// over, with spans that index into the span table kept on the Rust side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

// An index into the span table of one expansion. Index 0 is always the call site
// (the attribute's use); every token the macros write themselves carries it.
struct Span {
    std::uint32_t index = 0;

    static constexpr Span call_site() { return Span{0}; }
    friend constexpr bool operator==(Span a, Span b) { return a.index == b.index; }
    friend constexpr bool operator!=(Span a, Span b) { return a.index != b.index; }
};

enum class TokenKind : std::uint8_t { Ident, Punct, Literal, Group };
enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

struct TokenTree;
using TokenStream = std::vector<TokenTree>;

// Where the contents of the compiler's own groups come from. The compiler hands a
// group over as a reference (a handle); its tokens are fetched the first time a
// parser looks inside it, one level at a time (the groups inside are references
// again), so that what no macro reads is never copied. A source outlives every
// token of the expansion it serves.
class GroupSource {
public:
    // The tokens inside the group `handle`. On a fault the source remembers it (the
    // expansion then ends with it) and answers no tokens.
    virtual TokenStream load(std::uint32_t handle) const = 0;

protected:
    ~GroupSource() = default;
};

// One token tree. Which fields mean something depends on `kind`:
// - Ident:   `text` (without any `r#`), `raw` when written as `r#text`.
// - Punct:   `text` is one ASCII punctuation character, `spacing` tells whether the
//            next token is glued to it (`->` is `-` Joint then `>` Alone).
// - Literal: `text` is the literal's source text (`"a\n"`, `1u8`, `b'x'`, `r#"…"#`).
// - Group:   `delimiter`, `stream()` (the tokens inside), `open`/`close` spans of
//            the delimiters; `span` is the span of the whole group. A group of the
//            compiler's stays a reference to it (`is_reference()`) as long as its
//            contents are the compiler's: it goes back as that reference, untouched.
struct TokenTree {
    TokenKind kind = TokenKind::Punct;
    std::string text;
    bool raw = false;
    Spacing spacing = Spacing::Alone;
    Delimiter delimiter = Delimiter::None;
    Span span;
    Span open;
    Span close;

    // The tokens inside a group; those of a reference are fetched on first use.
    // Copies of a group share its contents, which never change.
    const TokenStream& stream() const;
    // New contents: the group is the macro's own from now on.
    void set_stream(TokenStream ts);
    bool is_reference() const { return body_ && body_->source != nullptr; }
    std::uint32_t handle() const { return body_ ? body_->handle : 0; }
    const GroupSource* source() const { return body_ ? body_->source : nullptr; }

    // A group of the compiler's, named by `handle` in `source`, contents not fetched.
    static TokenTree reference(Delimiter d, Span span, Span open, Span close, std::uint32_t handle,
                               const GroupSource* source);

private:
    struct Body {
        mutable TokenStream tokens;
        mutable bool loaded = true;
        const GroupSource* source = nullptr;
        std::uint32_t handle = 0;
    };
    std::shared_ptr<const Body> body_;  // none: no tokens
};

// Constructors. All default to the call-site span.
TokenTree make_ident(std::string_view text, Span span = Span::call_site(), bool raw = false);
TokenTree make_punct(char c, Spacing spacing = Spacing::Alone, Span span = Span::call_site());
TokenTree make_literal(std::string_view source_text, Span span = Span::call_site());
// `value` escaped as the inside of a string literal: `"` and `\` get a backslash,
// line feed, carriage return, tab and NUL their short escapes, other control
// characters `\u{..}` (as the language's debug form of a string writes them too).
std::string escape_str(std::string_view value);
// A string literal whose value is `value` (quotes and escapes are added).
TokenTree make_string_literal(std::string_view value, Span span = Span::call_site());
TokenTree make_group(Delimiter delimiter, TokenStream stream, Span span = Span::call_site());
// A group with the delimiter and the spans of `like` (a group) around new contents;
// `like` itself (still a reference to the compiler's group, when it is one) where
// the contents are the same tokens with the same spans.
TokenTree regroup(const TokenTree& like, TokenStream stream);

// The identifier as it prints: `r#` followed by the text for a raw identifier.
std::string ident_string(const TokenTree& t);

// True for a non-raw identifier with exactly this text (keywords are matched this
// way: `r#fn` is not the keyword `fn`).
bool is_ident(const TokenTree& t, std::string_view text);
bool is_punct(const TokenTree& t, char c);
bool is_group(const TokenTree& t, Delimiter d);

// True for the words reserved in every edition, which can never be a name.
bool is_keyword(std::string_view text);

// Appends copies of `from` to `to`.
void extend(TokenStream& to, const TokenStream& from);

// Structural equality: kinds, texts, raw flags, spacing of punctuation, delimiters
// and nested streams (two references to one group of the compiler's are equal
// without a look inside). With `with_spans`, spans must match too.
bool tokens_equal(const TokenStream& a, const TokenStream& b, bool with_spans = false);

// Number of token trees, groups counted with everything inside them.
std::size_t token_count(const TokenStream& ts);

} // namespace mb
