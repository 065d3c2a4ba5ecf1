// A cheap, copyable position in a token stream: the only way the parser walks tokens.
#pragma once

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

    // The tokens from this cursor up to (not including) `until`, which must be a
    // later position in the same stream.
    TokenStream until(const Cursor& until) const { return TokenStream(pos_, until.pos_); }
    // The tokens left, from here to the end.
    TokenStream rest() const { return TokenStream(pos_, end_); }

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

} // namespace mb
