// The two inputs of one expansion, made from a fuzzer's bytes in one of two ways:
// Rust-like source text through the macros' lexer, or token trees built straight
// from the bytes (invisible groups, raw identifiers and `$crate` included). Either
// way every token is one the compiler could hand a macro.
#pragma once

#include "tokens.hpp"
#include "wire.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fz {

struct MacroInputs {
    Stream args;
    Stream item;
};

// `text` lexed; a leading parenthesis group holds the arguments (`(trampoline =
// false) unsafe fn HardFault…`), the rest is the item. Nothing when the lexer
// refuses the text or yields a token the compiler would not (`problem` then says
// which token, for texts the compiler reads in full: ASCII without lexer errors).
struct FromSource {
    std::optional<MacroInputs> inputs;
    std::string problem;
};
FromSource from_source(std::string_view text);

// Token trees from a byte program (see inputs.cpp for the operations). Unclosed
// groups are closed at the end; tokens that would not be valid are left out.
MacroInputs from_program(const std::uint8_t* data, std::size_t len);

// A byte program that from_program turns back into `in` (texts longer than 255
// bytes are left out). Used for the seed corpus.
Bytes to_program(const MacroInputs& in);

// The first byte of a fuzz input selects the mode: even, source text; odd, a byte
// program.
inline constexpr std::uint8_t source_mode = 0;
inline constexpr std::uint8_t program_mode = 1;

} // namespace fz
