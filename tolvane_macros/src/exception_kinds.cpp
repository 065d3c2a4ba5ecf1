#include "exception_kinds.hpp"

#include "messages.hpp"

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/messages.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

struct NamedException {
    std::string_view name;
    Exception kind;  // `HardFault` here carries the default arguments
};

// The handler names `#[exception]` accepts, in the order they are compared.
constexpr std::array<NamedException, 11> exception_names = {{
    {"DefaultHandler", exn::DefaultHandler{}},
    {"HardFault", exn::HardFault{}},
    {"NonMaskableInt", exn::NonMaskableInt{}},
    {"MemoryManagement", exn::Other{}},
    {"BusFault", exn::Other{}},
    {"UsageFault", exn::Other{}},
    {"SecureFault", exn::Other{}},
    {"SVCall", exn::Other{}},
    {"DebugMonitor", exn::Other{}},
    {"PendSV", exn::Other{}},
    {"SysTick", exn::Other{}},
}};

// Indexed like the alternatives of `Exception`.
constexpr std::array<std::string_view, std::variant_size_v<Exception>> text_forms = {
    "`DefaultHandler`",
    "`HardFault` handler",
    "`NonMaskableInt` handler",
    "Other exception handler",
};

namespace what = mb::msg::what;

constexpr std::string_view trampoline_name = "trampoline";

// A value of the argument list: its tokens (for the error's span) and, for `true`
// or `false`, the boolean it stands for.
struct LiteralValue {
    mb::TokenStream tokens;
    std::optional<bool> boolean;
};

struct Pair {
    mb::TokenTree name;
    LiteralValue value;
};

// An identifier that can name an argument: raw, or no keyword; invisible groups
// around it are looked through.
const mb::TokenTree* name_at(const mb::Cursor& c) {
    const mb::TokenTree* t = c.eof() ? nullptr : mb::ident_in(*c);
    if (!t || (!t->raw() && mb::is_keyword(t->text()))) return nullptr;
    return t;
}

bool is_number(const mb::TokenTree& t) {
    return t.kind() == mb::TokenKind::Literal && !t.text().empty() && t.text().front() >= '0' && t.text().front() <= '9';
}

// One literal at `c`, moving past it: any literal token, the keywords `true` and
// `false` as booleans, a `-` before a number literal as one negative number, or
// an invisible group that holds exactly one of these.
std::optional<LiteralValue> read_literal(mb::Cursor& c) {
    if (c.eof()) return std::nullopt;
    const mb::TokenTree& t = *c;
    if (t.kind() == mb::TokenKind::Literal) {
        c.bump();
        return LiteralValue{{t}, std::nullopt};
    }
    if (mb::is_ident(t, "true") || mb::is_ident(t, "false")) {
        c.bump();
        return LiteralValue{{t}, t.text() == "true"};
    }
    if (mb::is_punct(t, '-') && c.get(1) && is_number(*c.get(1))) {
        LiteralValue v{{t, *c.get(1)}, std::nullopt};
        c.bump(2);
        return v;
    }
    if (mb::is_group(t, mb::Delimiter::None)) {
        mb::Cursor inside = mb::look_through(mb::Cursor::inside(t));
        std::optional<LiteralValue> inner = read_literal(inside);
        if (!inner || !inside.eof()) return std::nullopt;
        c.bump();
        return LiteralValue{{t}, inner->boolean};
    }
    return std::nullopt;
}

// Phase 1: the pairs of the whole list, or the first syntax fault.
mb::Result<std::vector<Pair>> read_pairs(const mb::TokenStream& args) {
    std::vector<Pair> items;
    mb::Cursor c(args);
    MB_CHECK(mb::parse_comma_list(c, what::comma, [&](mb::Cursor& at) -> mb::Status {
        const mb::TokenTree* name = name_at(at);
        if (!name) return mb::expected(at, what::identifier);
        Pair pair{*name, {}};
        at.bump();
        if (at.eof() || !mb::is_punct(*at, '=')) return mb::expected(at, what::eq);
        at.bump();
        std::optional<LiteralValue> value = read_literal(at);
        if (!value) return mb::expected(at, what::literal);
        pair.value = std::move(*value);
        items.push_back(std::move(pair));
        return mb::success();
    }));
    return items;
}

} // namespace

mb::Result<HardFaultArgs> HardFaultArgs::parse(const mb::TokenStream& args) {
    MB_TRY(items, read_pairs(args));
    // Phase 2: names and values, in written order.
    HardFaultArgs out;
    for (const Pair& pair : items) {
        if (mb::ident_string(pair.name) != trampoline_name)
            return mb::Error::at(pair.name.span, std::string(msg::invalid_argument_name));
        const LiteralValue& v = pair.value;
        if (!v.boolean) {
            return mb::Error::spanning(v.tokens.front().span, v.tokens.back().span,
                                       std::string(msg::invalid_trampoline_value));
        }
        out.trampoline = *v.boolean;
    }
    return out;
}

std::string_view text_form(const Exception& e) { return text_forms[e.index()]; }

mb::Result<Exception> classify_exception(std::string_view ident_s, const mb::TokenTree& ident, mb::TokenStream args) {
    for (const NamedException& entry : exception_names) {
        if (entry.name != ident_s) continue;
        if (std::holds_alternative<exn::HardFault>(entry.kind)) {
            MB_TRY(hard_fault_args, HardFaultArgs::parse(args));
            return Exception{exn::HardFault{hard_fault_args}};
        }
        if (!args.empty()) return mb::Error::at(mb::Span::call_site(), std::string(msg::no_arguments));
        return entry.kind;
    }
    return mb::Error::at(ident.span, std::string(msg::invalid_exception_name));
}

mb::Status check_exception_unsafe(const Exception& e, bool is_unsafe, const mb::TokenTree& ident) {
    if (is_unsafe || std::holds_alternative<exn::Other>(e)) return mb::success();
    return mb::Error::at(ident.span, mb::format(msg::unsafe_required, text_form(e)));
}

} // namespace tolvane
