// The handlers of the two exceptions whose trampolines pass something: the
// `DefaultHandler`, which is given the IRQ number of the active exception, and the
// `HardFault` handler, which is given the exception frame the processor stacked.
#pragma once

#include "exception_kinds.hpp"
#include "rules.hpp"

#include "macro_bridge/error.hpp"
#include "macro_bridge/syntax_fn.hpp"

#include <string_view>

namespace tolvane {

// `unsafe fn DefaultHandler(irqn: i16) [-> !]` becomes a trampoline exported as
// `ident_s` that reads the active exception's number from the interrupt control
// and state register and passes it, minus 16, to the user's function, renamed
// `__tolvane_DefaultHandler`, which follows. A bad signature is an error at `fspan`.
mb::Result<mb::TokenStream> build_default_handler(mb::ItemFn f, ItemSpan fspan, std::string_view ident_s);

// With `trampoline`: `unsafe fn HardFault(ef: &ExceptionFrame) -> !` becomes a
// trampoline exported as "_HardFault" that takes the frame, the user's function
// renamed `__tolvane_HardFault`, and the assembly entry `HardFault` that hands the
// trampoline the stack pointer in use when the fault was taken.
// Without: `unsafe fn HardFault() -> !` becomes an empty stub exported as
// "_HardFault" and the user's function exported as "HardFault" itself.
// A bad signature is an error at `fspan`.
mb::Result<mb::TokenStream> build_hard_fault_handler(mb::ItemFn f, ItemSpan fspan, HardFaultArgs args);

} // namespace tolvane
