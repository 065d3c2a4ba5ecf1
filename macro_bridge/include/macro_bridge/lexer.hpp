// A lexer for Rust source text, producing the token trees the compiler would hand a
// macro. It serves the template builder (whose templates are Rust text), the unit
// tests (whose inputs are Rust text), fuzzers and benchmarks.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace mb {

// Where each span of a lexed text lies: byte ranges into the source. Index 0 is the
// call site and covers nothing.
struct SpanTable {
    struct Range { std::size_t begin = 0; std::size_t end = 0; };
    std::vector<Range> ranges{Range{}};

    Span add(std::size_t begin, std::size_t end);
    // The source text from the start of `start` to the end of `end`.
    std::string_view text(std::string_view source, Span start, Span end) const;
};

// Lexes `source`. With a table, every token gets a fresh span recorded in it (a
// group gets three: whole, open and close); without one, every token carries the
// call-site span. Comments are skipped, doc comments become `doc` attributes like
// the compiler makes them (`///x` is `#[doc = "x"]`, `//!x` is `#![doc = "x"]`).
// Errors: unterminated literals or comments, unbalanced delimiters, stray characters,
// and what the compiler refuses besides: raw forms of path keywords (`r#self`),
// digits outside a number's base, bad escapes, character literals of other lengths.
Result<TokenStream> lex(std::string_view source, SpanTable* table = nullptr);

// Whether `text` is exactly one literal as the lexer reads them (a negative number
// included, as the compiler can hand one over).
bool is_literal_text(std::string_view text);

} // namespace mb
