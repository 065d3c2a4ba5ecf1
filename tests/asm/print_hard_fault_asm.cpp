// Expands `#[exception]` on a `HardFault` handler and prints the assembly that its
// `global_asm!` invocation hands the assembler: the string literals' values, joined
// by line feeds as the compiler joins them. Exit status 1 when the expansion holds
// no such invocation or a literal does not decode.
#include "attributes.hpp"

#include "macro_bridge/lexer.hpp"
#include "macro_bridge/printer.hpp"
#include "macro_bridge/tokens.hpp"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view handler = "unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }";

// The value of a plain string literal (`"..."`) from its source text; an escape
// other than the simple ones is refused.
std::optional<std::string> decode_string(std::string_view lit) {
    if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::nullopt;
    std::string_view s = lit.substr(1, lit.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// The parenthesised arguments of the first `global_asm!` in `ts`.
const mb::TokenStream* global_asm_arguments(const mb::TokenStream& ts) {
    for (std::size_t i = 0; i + 2 < ts.size(); ++i) {
        if (mb::is_ident(ts[i], "global_asm") && mb::is_punct(ts[i + 1], '!') &&
            mb::is_group(ts[i + 2], mb::Delimiter::Parenthesis))
            return &ts[i + 2].stream();
    }
    return nullptr;
}

} // namespace

int main() {
    auto input = mb::lex(handler);
    if (!input.ok()) {
        std::cerr << "the handler does not lex: " << input.error().message() << "\n";
        return 1;
    }
    mb::MacroResult out = tolvane::exception({}, std::move(input).value());
    if (!out.ok()) {
        std::cerr << "the expansion failed: " << out.error().message() << "\n";
        return 1;
    }
    const mb::TokenStream* tokens = &out.value();
    const mb::TokenStream* args = global_asm_arguments(*tokens);
    if (!args) {
        std::cerr << "no global_asm! in the expansion:\n" << mb::to_string(*tokens) << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (const mb::TokenTree& t : *args) {
        if (mb::is_punct(t, ',')) continue;
        std::optional<std::string> value =
            t.kind() == mb::TokenKind::Literal ? decode_string(t.text()) : std::optional<std::string>{};
        if (!value) {
            std::cerr << "not a plain string literal in global_asm!: " << mb::to_string(t) << "\n";
            return 1;
        }
        lines.push_back(std::move(*value));
    }
    for (const std::string& line : lines) std::cout << line << "\n";
    return std::cout.flush() ? 0 : 1;
}
