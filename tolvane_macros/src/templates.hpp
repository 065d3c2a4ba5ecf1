// Every code template of the firmware attributes, in one place. Each is lexed and
// checked once per process, when first used (see mb::Template); `all()` lists them
// for the unit test that instantiates each one.
#pragma once

#include "macro_bridge/quote.hpp"

#include <span>
#include <string_view>

namespace tolvane::templates {

// The exported trampoline, then the user's function: `cfgs attrs export tramp body f`.
const mb::Template& trampoline();
// The trampoline's body that calls the user's function with one argument block per
// resource: `name resource_args*`.
const mb::Template& resource_call();
// The `DefaultHandler` trampoline's body, which passes the IRQ number: `name`.
const mb::Template& default_handler_call();
// `HardFault` without a trampoline: an empty stub and the user's function: `tramp f`.
const mb::Template& hard_fault_stub();
// `HardFault` with its trampoline and assembly entry:
// `cfgs attrs tramp name f entry body exit`.
const mb::Template& hard_fault();
// `#[pre_init]`: `attrs ident body`.
const mb::Template& pre_init();
// A resource's argument block: `cfgs attrs name ty init`.
const mb::Template& resource_argument();
// The compile-time check that the runtime knows an exception of the handler's name;
// the statement that names it in the handler; the statement that names an
// interrupt: each `ident`.
const mb::Template& exception_assertion();
const mb::Template& exception_marker();
const mb::Template& interrupt_marker();

struct Named {
    std::string_view name;
    const mb::Template& (*get)();
};
std::span<const Named> all();

} // namespace tolvane::templates
