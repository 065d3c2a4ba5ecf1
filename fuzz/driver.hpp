// One fuzz target: an attribute's C entry point (the one the Rust side calls, see
// MB_EXPORT_MACRO) driven with inputs from the fuzzer's bytes, and its answer
// checked the way the Rust side would rebuild it. A finding prints what broke and
// the inputs, then aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" {
// The answer buffer, laid out as the C++ side writes it.
struct fz_buffer {
    std::uint8_t* data;
    std::size_t len;
};
// The Rust side's loader of the compiler's groups (see bridge.hpp).
using fz_load = bool (*)(void*, std::uint32_t, const std::uint8_t**, std::size_t*);
using fz_entry = void (*)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, fz_load, void*,
                          fz_buffer*);

void tolvane_entry(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, fz_load, void*, fz_buffer*);
void tolvane_exception(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, fz_load, void*, fz_buffer*);
void tolvane_interrupt(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, fz_load, void*, fz_buffer*);
void tolvane_pre_init(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, fz_load, void*, fz_buffer*);
void ostrel_asm_cfg(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, fz_load, void*, fz_buffer*);
void mb_buffer_free(std::uint8_t*);
}

namespace fz {

// The failure texts an attribute may end with instead of tokens.
enum class Failures {
    None,            // entry, exception, pre_init: never a failure
    NotAFunction,    // interrupt: "`#[interrupt]` must be applied to a function: Error(...)"
    NotImplemented,  // asm_cfg: "not implemented"
};

struct Target {
    const char* name;
    fz_entry entry;
    Failures failures;
};

// Each entry point is called directly from a function of the exact pointer type
// (the entry points take the C++ side's own buffer type, which UBSan's function
// check would tell apart from fz_buffer).
#define FZ_CALL(symbol)                                                                          \
    [](const std::uint8_t* a, std::size_t al, const std::uint8_t* i, std::size_t il, fz_load load, \
       void* ctx, fz_buffer* out) { symbol(a, al, i, il, load, ctx, out); }
inline constexpr Target targets[] = {
    {"entry", FZ_CALL(tolvane_entry), Failures::None},
    {"exception", FZ_CALL(tolvane_exception), Failures::None},
    {"interrupt", FZ_CALL(tolvane_interrupt), Failures::NotAFunction},
    {"pre_init", FZ_CALL(tolvane_pre_init), Failures::None},
    {"asm_cfg", FZ_CALL(ostrel_asm_cfg), Failures::NotImplemented},
};
#undef FZ_CALL

constexpr const Target& target(std::string_view name) {
    for (const Target& t : targets)
        if (name == t.name) return t;
    return targets[0];
}

// The body of LLVMFuzzerTestOneInput for one attribute: the first byte selects
// source text or a byte program (inputs.hpp). Returns -1 for inputs that are no
// possible compiler input, so that the fuzzer does not keep them.
int run_attribute(const Target& target, const std::uint8_t* data, std::size_t size);

// The body of LLVMFuzzerTestOneInput for the wire format: raw bytes as both
// encoded inputs of the attribute that the first byte selects.
int run_wire(const std::uint8_t* data, std::size_t size);

} // namespace fz
