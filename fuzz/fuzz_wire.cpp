// Fuzz target for the wire format: arbitrary bytes as the encoded inputs of an
// attribute's C entry point (see driver.hpp).
#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fz::run_wire(data, size);
}
