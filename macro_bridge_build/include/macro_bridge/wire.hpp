// The byte format exchanged between the Rust side of a plug-in and its C++ macros.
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
#include "macro_bridge/macro.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mb {

// Nesting deeper than this is answered with a compile error at the group that goes
// past it, so that no recursive walk can exhaust the compiler's stack.
inline constexpr std::size_t max_nesting = 256;

// Errors: a compile error at the call site for a malformed buffer, at the group
// that nests too deep.
Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len);
// Errors: an internal failure for a stream or text too long for the format.
Result<std::string> encode_stream(const TokenStream& ts);
// The answer to a macro's result: its tokens, its diagnostics rendered as compile
// errors, or its failure text.
Result<std::string> encode_answer(const MacroResult& result);

} // namespace mb
