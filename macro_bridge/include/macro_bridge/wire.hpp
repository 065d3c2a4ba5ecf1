// The exchange between the Rust side of a plug-in and its C++ macros.
//
// The Rust side walks each proc_macro::TokenStream one level at a time into a flat
// byte list and keeps the spans in a table (index 0: the call site) and the groups
// in a list. All integers are little-endian.
//
//   stream  := u32 count, token{count}
//   token   := u8 kind, payload
//     kind 0 Ident    : u8 raw(0|1), u32 span, str    (text without `r#`)
//     kind 1 Punct    : u8 spacing(0 Alone|1 Joint), u32 span, u8 char
//     kind 2 Literal  : u32 span, str                 (source text)
//     kind 3 Group    : u8 delimiter(0 () |1 {} |2 [] |3 none), u32 span, u32 open,
//                       u32 close, stream
//     kind 4 GroupRef : u8 delimiter, u32 span, u32 open, u32 close, u32 handle
//   str     := u32 length, bytes
//
// Every group of the compiler's arrives as a GroupRef: its contents cross only when
// a macro looks inside it, through the loader the entry point receives, which
// answers the stream inside the group (its own groups references again). A group
// that goes back unchanged goes back as its GroupRef, and the Rust side answers the
// compiler's own group; groups the macro built go back as kind 3. Nothing is walked
// recursively on either side, so there is no nesting limit of our own.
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

// Decodes one stream; its GroupRefs fetch their contents from `groups` (without
// one, a GroupRef is malformed).
Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len, const GroupSource* groups = nullptr);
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

// The Rust side's loader: the stream inside group `handle`, encoded, in `*data` and
// `*len`, valid until the next call; false when it has none to give.
typedef bool (*mb_load_fn)(void* ctx, std::uint32_t handle, const std::uint8_t** data, std::size_t* len);
}

namespace mb {
// Decodes both inputs, runs `fn`, encodes its output into `out`; groups are loaded
// through `load` (with `ctx`) when the macro looks inside them. Never throws: a
// malformed input is a compile error at the call site, an exception inside the
// macro ends the expansion with a failure text.
void run_macro(MacroFn fn, const std::uint8_t* args, std::size_t args_len, const std::uint8_t* input,
               std::size_t input_len, mb_load_fn load, void* ctx, mb_buffer* out) noexcept;
} // namespace mb

// Defines the C entry point `symbol` for the macro function `fn`.
#define MB_EXPORT_MACRO(symbol, fn)                                                   \
    extern "C" void symbol(const std::uint8_t* args, std::size_t args_len,           \
                           const std::uint8_t* input, std::size_t input_len,         \
                           mb_load_fn load, void* ctx, mb_buffer* out) noexcept {    \
        ::mb::run_macro(fn, args, args_len, input, input_len, load, ctx, out);       \
    }
