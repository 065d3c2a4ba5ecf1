// A token's place in the source: an index into the span table of one expansion.
#pragma once

#include <cstdint>

namespace mb {

// An index into the span table of one expansion. Index 0 is always the call site
// (the attribute's use); every token the macros write themselves carries it.
struct Span {
    std::uint32_t index = 0;

    static constexpr Span call_site() { return Span{0}; }
    friend constexpr bool operator==(Span a, Span b) { return a.index == b.index; }
    friend constexpr bool operator!=(Span a, Span b) { return a.index != b.index; }
};

} // namespace mb
