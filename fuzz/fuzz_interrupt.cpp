// Fuzz target for `#[interrupt]` through its C entry point (see driver.hpp).
#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fz::run_attribute(fz::target("interrupt"), data, size);
}
