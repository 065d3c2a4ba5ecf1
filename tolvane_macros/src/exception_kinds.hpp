// The kinds of processor exception that `#[exception]` serves, told apart by the
// handler's name; the argument list that `HardFault` alone takes; and the rule that
// three kinds must be written as `unsafe fn`.
#pragma once

#include "macro_bridge/error.hpp"
#include "macro_bridge/tokens.hpp"

#include <string_view>
#include <variant>

namespace tolvane {

// The arguments of `#[exception(...)]` on `HardFault`. The default (no arguments)
// is `trampoline = true`: the handler takes the stacked exception frame and is
// reached through a trampoline; with `trampoline = false` it takes nothing.
struct HardFaultArgs {
    bool trampoline = true;

    // `name = literal` pairs separated by commas, a comma after the last allowed.
    // The whole list is read first, so a syntax fault anywhere is reported (with
    // the parser's message at its span) before any name or value is judged; then
    // the pairs are judged in written order, the first bad one is the error, and a
    // repeated `trampoline` overrides the earlier one.
    static mb::Result<HardFaultArgs> parse(const mb::TokenStream& args);

    friend bool operator==(const HardFaultArgs&, const HardFaultArgs&) = default;
};

// The alternatives of `Exception`, in order.
namespace exn {
struct DefaultHandler {
    friend bool operator==(const DefaultHandler&, const DefaultHandler&) = default;
};
struct HardFault {
    HardFaultArgs args;
    friend bool operator==(const HardFault&, const HardFault&) = default;
};
struct NonMaskableInt {
    friend bool operator==(const NonMaskableInt&, const NonMaskableInt&) = default;
};
// One of the eight further exceptions; which one, the handler's name tells.
struct Other {
    friend bool operator==(const Other&, const Other&) = default;
};
} // namespace exn

using Exception = std::variant<exn::DefaultHandler, exn::HardFault, exn::NonMaskableInt, exn::Other>;

// "`DefaultHandler`", "`HardFault` handler", "`NonMaskableInt` handler" or
// "Other exception handler"; the `HardFault` arguments play no part.
std::string_view text_form(const Exception& e);

// The kind named by `ident_s` (the handler's name as it prints, so `r#HardFault`
// names none), with its arguments read from `args`. Errors: an unknown name at
// `ident`; any argument on a kind that takes none at the call site; a bad
// `HardFault` argument list as `HardFaultArgs::parse` reports it.
mb::Result<Exception> classify_exception(std::string_view ident_s, const mb::TokenTree& ident, mb::TokenStream args);

// `DefaultHandler`, `HardFault` and `NonMaskableInt` must be `unsafe fn`; the
// error stands at `ident`.
mb::Status check_exception_unsafe(const Exception& e, bool is_unsafe, const mb::TokenTree& ident);

} // namespace tolvane
