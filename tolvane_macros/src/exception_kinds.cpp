#include "exception_kinds.hpp"

#include "messages.hpp"

#include "macro_bridge/cursor.hpp"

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

// What the argument list's reader reports missing, as `mb::expected` words it.
namespace what {
constexpr std::string_view identifier = "identifier";
constexpr std::string_view eq = "`=`";
constexpr std::string_view literal = "literal";
constexpr std::string_view comma = "`,`";
} // namespace what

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

// The token an invisible group (from a `macro_rules` substitution) stands for:
// its only token, looked through at any depth; `t` itself when it is no such group.
const mb::TokenTree* looked_through(const mb::TokenTree& t) {
    const mb::TokenTree* at = &t;
    while (mb::is_group(*at, mb::Delimiter::None) && at->stream().size() == 1) at = &at->stream().front();
    return at;
}

// An identifier that can name an argument: raw, or no keyword.
const mb::TokenTree* name_at(const mb::Cursor& c) {
    if (c.eof()) return nullptr;
    const mb::TokenTree* t = looked_through(*c);
    if (t->kind != mb::TokenKind::Ident || (!t->raw && mb::is_keyword(t->text))) return nullptr;
    return t;
}

bool is_number(const mb::TokenTree& t) {
    return t.kind == mb::TokenKind::Literal && !t.text.empty() && t.text.front() >= '0' && t.text.front() <= '9';
}

// One literal at `c`, moving past it: any literal token, the keywords `true` and
// `false` as booleans, a `-` before a number literal as one negative number, or
// an invisible group that holds exactly one of these.
std::optional<LiteralValue> read_literal(mb::Cursor& c) {
    if (c.eof()) return std::nullopt;
    const mb::TokenTree& t = *c;
    if (t.kind == mb::TokenKind::Literal) {
        c.bump();
        return LiteralValue{{t}, std::nullopt};
    }
    if (mb::is_ident(t, "true") || mb::is_ident(t, "false")) {
        c.bump();
        return LiteralValue{{t}, t.text == "true"};
    }
    if (mb::is_punct(t, '-') && c.get(1) && is_number(*c.get(1))) {
        LiteralValue v{{t, *c.get(1)}, std::nullopt};
        c.bump(2);
        return v;
    }
    if (mb::is_group(t, mb::Delimiter::None)) {
        mb::Cursor inside = mb::Cursor::inside(t);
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
    while (!c.eof()) {
        const mb::TokenTree* name = name_at(c);
        if (!name) return mb::expected(c, what::identifier);
        Pair pair{*name, {}};
        c.bump();
        if (c.eof() || !mb::is_punct(*c, '=')) return mb::expected(c, what::eq);
        c.bump();
        std::optional<LiteralValue> value = read_literal(c);
        if (!value) return mb::expected(c, what::literal);
        pair.value = std::move(*value);
        items.push_back(std::move(pair));
        if (c.eof()) break;
        if (!mb::is_punct(*c, ',')) return mb::expected(c, what::comma);
        c.bump();
    }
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
    return mb::Error::at(ident.span, std::string(msg::unsafe_required_prefix) + std::string(text_form(e)) +
                                         std::string(msg::unsafe_required_suffix));
}

} // namespace tolvane
