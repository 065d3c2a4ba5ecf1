// A cheap, copyable position in a token stream: the only way the parser walks tokens.
// A cursor borrows the stream it walks; it cannot be made from a temporary.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstddef>
#include <string_view>

namespace mb {

class Cursor {
public:
    Cursor() = default;
    // Walks `ts`; at its end, errors point at `scope` (the enclosing group's closing
    // delimiter, or the call site for a whole macro input).
    explicit Cursor(const TokenStream& ts, Span scope = Span::call_site())
        : pos_(ts.data()), end_(ts.data() + ts.size()), scope_(scope) {}
    Cursor(TokenStream&&, Span = Span::call_site()) = delete;

    bool eof() const { return pos_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }

    // The n-th token from here, or nullptr past the end.
    const TokenTree* get(std::size_t n = 0) const { return n < remaining() ? pos_ + n : nullptr; }
    const TokenTree& operator*() const { return *pos_; }
    const TokenTree* operator->() const { return pos_; }

    void bump(std::size_t n = 1) { pos_ += n < remaining() ? n : remaining(); }
    Cursor next(std::size_t n = 1) const { Cursor c = *this; c.bump(n); return c; }

    // Span of the current token, or of the scope's end at end of input.
    Span span() const { return eof() ? scope_ : pos_->span; }
    Span scope() const { return scope_; }

    // A cursor over the tokens inside the group `g` (which must be a group).
    static Cursor inside(const TokenTree& g) { return Cursor(g.stream(), g.close); }
    static Cursor inside(TokenTree&&) = delete;

    // The tokens from this cursor up to (not including) `until`, which must be a
    // later position in the same stream.
    TokenStream until(const Cursor& until) const { return TokenStream(pos_, until.pos_); }
    // The tokens left, from here to the end.
    TokenStream rest() const { return TokenStream(pos_, end_); }

    // The position of this cursor in `ts`, the stream it walks.
    std::size_t index_in(const TokenStream& ts) const { return static_cast<std::size_t>(pos_ - ts.data()); }

    // Peeks a non-raw identifier with this text at offset n.
    bool peek_ident(std::string_view text, std::size_t n = 0) const;
    // Peeks any identifier at offset n.
    bool peek_any_ident(std::size_t n = 0) const;
    // Peeks an operator: `op` is one to three punctuation characters, glued together
    // (every character but the last Joint). `peek_op("-")` also matches the `-` of
    // `->`; callers test longer operators first.
    bool peek_op(std::string_view op) const;
    bool peek_group(Delimiter d, std::size_t n = 0) const;
    bool peek_literal(std::size_t n = 0) const;
    // `'` Joint followed by an identifier.
    bool peek_lifetime() const;

    friend bool operator==(const Cursor& a, const Cursor& b) { return a.pos_ == b.pos_; }

private:
    const TokenTree* pos_ = nullptr;
    const TokenTree* end_ = nullptr;
    Span scope_;
};

// A `macro_rules` substitution hands tokens over wrapped in invisible groups. These
// look through them:
// - the cursor itself, or, while it covers exactly one invisible group, a cursor
//   over that group's contents;
Cursor look_through(Cursor c);
// - the identifier `t` stands for: `t` itself, or the only token of invisible
//   groups around one; nullptr for anything else.
const TokenTree* ident_in(const TokenTree& t);

// "expected X" at the cursor's token, or "unexpected end of input, expected X" at
// the end of the cursor's scope.
Error expected(const Cursor& c, std::string_view what);
// "unexpected token" at the cursor's token: the error for tokens left over.
Error unexpected_token(const Cursor& c);

// Runs `parse` (a function of a Cursor& returning a Result) on `c`, which must take
// every token: leftovers are "unexpected token".
template <class Parse>
auto parse_whole(Cursor c, Parse parse) -> decltype(parse(c)) {
    auto r = parse(c);
    if (r.ok() && !c.eof()) return unexpected_token(c);
    return r;
}

// Reads a comma-separated list up to the end of `c`, a comma after the last element
// allowed: `element(c)` (returning a Status) reads one element and stops at the comma
// after it; anything else there is "expected `sep_what`". The commas go to `commas`
// when given.
template <class Element>
Status parse_comma_list(Cursor& c, std::string_view sep_what, Element element, TokenStream* commas = nullptr) {
    while (!c.eof()) {
        MB_CHECK(element(c));
        if (c.eof()) break;
        if (!is_punct(*c, ',')) return expected(c, sep_what);
        if (commas) commas->push_back(*c);
        c.bump();
    }
    return success();
}

} // namespace mb
