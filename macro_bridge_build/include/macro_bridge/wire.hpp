// The byte format exchanged between the Rust side of a plug-in and its C++ macros.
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
// the macro looks inside it, through the loader of the entry point (bridge.hpp),
// which answers the stream inside the group, its own groups references again. An
// untouched group goes back as its GroupRef, a group the macro built as kind 3
// (whose contents the Rust side compares with what it sent, to give back the
// compiler's own group where they are the same). Nothing is walked recursively on
// either side: the compiler's nesting is no limit of ours.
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

// Errors: a compile error at the call site for a malformed buffer. GroupRefs fetch
// their contents from `groups`; without one, a GroupRef is malformed.
Result<TokenStream> decode_stream(const std::uint8_t* data, std::size_t len, const GroupSource* groups = nullptr);
// Errors: an internal failure for a stream or text too long for the format.
Result<std::string> encode_stream(const TokenStream& ts);
// The answer to a macro's result: its tokens, its diagnostics rendered as compile
// errors, or its failure text.
Result<std::string> encode_answer(const MacroResult& result);

} // namespace mb
