// The wire format as the Rust side of a plug-in writes and reads it, written out
// again for the fuzz targets (see macro_bridge/src/lib.rs and
// macro_bridge_build/include/macro_bridge/wire.hpp): streams are encoded with the span
// indices the Rust side would hand out, and answers are decoded with every check
// that the Rust side makes, plus the span check it leaves out (it silently maps an
// unknown index to the call site).
#pragma once

#include "tokens.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fz {

using Bytes = std::vector<std::uint8_t>;

// Numbers spans as the Rust side's walk does: index 0 is the call site, then one
// index per identifier, punctuation and literal and three per group (whole, open,
// close), depth first, the arguments before the item.
struct SpanCounter {
    std::uint32_t next = 1;
};
Bytes encode(const Stream& ts, SpanCounter& spans);

// The compiler's groups as the Rust side hands them over: every group goes as a
// reference (a handle into `sent`), and `load` (the entry point's loader, with
// this as its context) encodes the stream inside one, its groups references again.
struct Groups {
    SpanCounter* spans;
    std::vector<const Tok*> sent;
    Bytes level;  // the stream handed out last
    static bool load(void* ctx, std::uint32_t handle, const std::uint8_t** data, std::size_t* len);
};
// One level of `ts`, its groups as references into `groups`.
Bytes encode_level(const Stream& ts, Groups& groups);

// The C entry point's answer, decoded.
struct Answer {
    bool failed = false;
    std::string failure;  // when failed
    Stream tokens;        // otherwise
};

// The span indices an answer may use: those below `size` (the Rust side's table),
// or, when `known` is set, only those in it.
struct SpanTable {
    std::uint32_t size = 1;
    const std::set<std::uint32_t>* known = nullptr;
    bool has(std::uint32_t i) const { return known ? known->count(i) != 0 : i < size; }
};

// Decodes `bytes` like the Rust side; an error message when it would panic or
// rebuild something the compiler's constructors refuse, or when a span index is
// not in `spans`.
struct Decoded {
    std::optional<Answer> answer;
    std::string problem;
};
// A reference in the answer stands for the group `groups` sent under its handle.
Decoded decode_answer(const std::uint8_t* data, std::size_t len, const SpanTable& spans, bool check_tokens,
                      const Groups* groups = nullptr);

// An input stream read back by the rules of the C++ side's decoder: the tokens, the
// span indices met, and whether the bytes are well formed at all.
struct InputRead {
    bool well_formed = false;
    std::size_t depth = 0;  // deepest group nesting
    Stream tokens;
    std::set<std::uint32_t> spans;
};
InputRead read_input(const std::uint8_t* data, std::size_t len);

// The message of an answer that is exactly `::core::compile_error! { "..." }`,
// unescaped; nothing for any other answer.
std::optional<std::string> compile_error_message(const Stream& ts);

} // namespace fz
