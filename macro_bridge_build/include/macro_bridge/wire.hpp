// The exchange between the Rust side of a plug-in and its C++ macros.
//
// The Rust side walks each proc_macro::TokenStream once into a flat byte list and
// keeps the spans in a table (index 0: the call site). All integers are little-endian.
//
//   stream  := u32 count, token{count}
//   token   := u8 kind, payload
//     kind 0 Ident   : u8 raw(0|1), u32 span, str     (text without `r#`)
//     kind 1 Punct   : u8 spacing(0 Alone|1 Joint), u32 span, u8 char
//     kind 2 Literal : u32 span, str                  (source text)
//     kind 3 Group   : u8 delimiter(0 () |1 {} |2 [] |3 none), u32 span, u32 open,
//                      u32 close, stream
//   str     := u32 length, bytes
//
// The answer is u8 status then: status 0, a stream whose span indices point into
// the same table; status 1, a str, the failure text with which the expansion ends.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace mb {

// The expansion ends with this text instead of tokens.
struct Failure {
    std::string text;
};

using MacroOutput = std::variant<TokenStream, Failure>;
using MacroFn = MacroOutput (*)(TokenStream args, TokenStream input);

// Nesting deeper than this is answered with a compile error at the group that goes
// past it, so that no recursive walk can exhaust the compiler's stack.
inline constexpr std::size_t max_nesting = 256;

Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len);
std::string encode_stream(const TokenStream& ts);
std::string encode_output(const MacroOutput& out);

} // namespace mb

extern "C" {
// A buffer allocated by the C++ side; the Rust side copies it out and frees it.
struct mb_buffer {
    std::uint8_t* data;
    std::size_t len;
};
void mb_buffer_free(std::uint8_t* data);
}

namespace mb {
// Decodes both inputs, runs `fn`, encodes its output into `out`. Never throws: a
// malformed input or an exception inside the macro ends the expansion with a
// failure text.
void run_macro(MacroFn fn, const std::uint8_t* args, std::size_t args_len,
               const std::uint8_t* input, std::size_t input_len, mb_buffer* out) noexcept;
} // namespace mb

// Defines the C entry point `symbol` for the macro function `fn`.
#define MB_EXPORT_MACRO(symbol, fn)                                                   \
    extern "C" void symbol(const std::uint8_t* args, std::size_t args_len,           \
                           const std::uint8_t* input, std::size_t input_len,         \
                           mb_buffer* out) noexcept {                                \
        ::mb::run_macro(fn, args, args_len, input, input_len, out);                  \
    }
