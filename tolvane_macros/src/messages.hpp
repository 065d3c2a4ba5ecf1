// Every text of the firmware attributes, spelled once; `{}` marks where
// mb::format() puts an argument.
#pragma once

#include "macro_bridge/error.hpp"

#include <string_view>

namespace tolvane::msg {

inline constexpr std::string_view no_arguments = "This attribute accepts no arguments";

// Attribute whitelist, one message per attribute kind.
inline constexpr std::string_view not_allowed_entry = "this attribute is not allowed on a tolvane entry point";
inline constexpr std::string_view not_allowed_exception =
    "this attribute is not allowed on an exception handler controlled by tolvane";
inline constexpr std::string_view not_allowed_interrupt =
    "this attribute is not allowed on an interrupt handler controlled by tolvane";
inline constexpr std::string_view not_allowed_pre_init = "this attribute is not allowed on a pre-init controlled by tolvane";

// Resources: the repeated name.
inline constexpr mb::Message<1> defined_multiple_times = "the name `{}` is defined multiple times";

// Signatures.
inline constexpr std::string_view entry_signature = "`#[entry]` function must have signature `[unsafe] fn() -> !`";
inline constexpr std::string_view pre_init_signature = "`#[pre_init]` function must have signature `unsafe fn()`";
inline constexpr std::string_view default_handler_signature =
    "`DefaultHandler` must have signature `unsafe fn(i16) [-> !]`";
inline constexpr std::string_view hard_fault_signature =
    "`HardFault` handler must have signature `unsafe fn(&ExceptionFrame) -> !`";
inline constexpr std::string_view hard_fault_no_trampoline_signature =
    "`HardFault` handler must have signature `unsafe fn() -> !`";
inline constexpr std::string_view other_exception_signature =
    "`#[exception]` handlers other than `DefaultHandler` and `HardFault` must have signature `[unsafe] fn() [-> !]`";
inline constexpr std::string_view interrupt_signature = "`#[interrupt]` handlers must have signature `[unsafe] fn() [-> !]`";

// Exceptions.
inline constexpr std::string_view invalid_exception_name = "This is not a valid exception name";
inline constexpr std::string_view invalid_argument_name = "Not a valid argument name";
inline constexpr std::string_view invalid_trampoline_value = "Not a valid value. `trampoline` takes a boolean literal";
// The exception kind's text form.
inline constexpr mb::Message<1> unsafe_required =
    "defining a {} is unsafe and requires an `unsafe fn` (see the tolvane docs)";

// Failure text of `#[interrupt]` on something that is no function: the parser's
// error in debug form.
inline constexpr mb::Message<1> interrupt_not_a_function = "`#[interrupt]` must be applied to a function: {}";

// A handler name written as a raw identifier cannot be turned into the generated
// names (`__tolvane_r#main` is no identifier). The attribute, e.g. `#[entry]`.
inline constexpr mb::Message<1> raw_name = "the name of a `{}` function cannot be a raw identifier";

} // namespace tolvane::msg
