// Fuzz target for `#[asm_cfg]` through its C entry point (see driver.hpp).
#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fz::run_attribute(fz::target("asm_cfg"), data, size);
}
