// The fuzz targets' own model of a token tree: what the Rust side of a plug-in
// hands to the C++ macros and rebuilds from their answer. Kept apart from the
// macros' token types so that the targets only rely on the wire format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fz {

enum class Kind : std::uint8_t { Ident = 0, Punct = 1, Literal = 2, Group = 3 };

struct Tok;
using Stream = std::vector<Tok>;

struct Tok {
    Kind kind = Kind::Punct;
    std::string text;            // identifier without `r#`, punctuation char, literal source
    bool raw = false;            // Ident
    std::uint8_t spacing = 0;    // Punct: 0 Alone, 1 Joint
    std::uint8_t delimiter = 0;  // Group: 0 () 1 {} 2 [] 3 none
    std::uint32_t span = 0, open = 0, close = 0;
    Stream inner;                // Group
};

inline Tok ident(std::string text, bool raw = false) {
    Tok t;
    t.kind = Kind::Ident;
    t.text = std::move(text);
    t.raw = raw;
    return t;
}
inline Tok punct(char c, bool joint = false) {
    Tok t;
    t.kind = Kind::Punct;
    t.text.assign(1, c);
    t.spacing = joint ? 1 : 0;
    return t;
}
inline Tok literal(std::string text) {
    Tok t;
    t.kind = Kind::Literal;
    t.text = std::move(text);
    return t;
}

// Rust-like text of `ts` for reports (spaces between tokens, groups with their
// delimiters, invisible groups as `⟦…⟧`).
std::string to_text(const Stream& ts);

} // namespace fz
