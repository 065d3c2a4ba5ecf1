// The C entry points of the plug-ins: the one place where a macro meets the Rust
// side, and where its result is turned into the answer (wire.hpp).
#pragma once

#include "macro_bridge/macro.hpp"

#include <cstddef>
#include <cstdint>

extern "C" {
// A buffer allocated by the C++ side; the Rust side copies it out and frees it.
struct mb_buffer {
    std::uint8_t* data;
    std::size_t len;
};
void mb_buffer_free(std::uint8_t* data);

// The Rust side's loader of the compiler's groups: the stream inside group `handle`,
// encoded (wire.hpp), in `*data` and `*len`, valid until the next call; false when
// it has no such group.
typedef bool (*mb_load_fn)(void* ctx, std::uint32_t handle, const std::uint8_t** data, std::size_t* len);
}

namespace mb {
// Decodes both inputs, runs `fn`, encodes its result into `out`; the contents of a
// group come through `load` (with `ctx`) when the macro first looks inside it.
// Never throws: a malformed input (or group) is a compile error, and an exception
// escaping the macro (out of memory) ends the expansion with a failure text.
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
