// Helpers for the unit tests: Rust source in, tokens with traceable spans, macro
// runs, and readable results.
#pragma once

#include "macro_bridge/compile_error.hpp"
#include "macro_bridge/lexer.hpp"
#include "macro_bridge/printer.hpp"
#include "macro_bridge/tokens.hpp"
#include "macro_bridge/macro.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace test {

// Source text lexed with a span table, so that spans can be traced back to text.
struct Source {
    std::string text;
    mb::SpanTable table;
    mb::TokenStream tokens;

    // The text from the start of `a` to the end of `b`; "<call site>" for span 0.
    std::string covered(mb::Span a, mb::Span b) const {
        if (a.index == 0) return "<call site>";
        return std::string(table.text(text, a, b));
    }
    std::string covered(mb::Span s) const { return covered(s, s); }
};

inline Source lex_source(std::string text) {
    Source s;
    s.text = std::move(text);
    auto r = mb::lex(s.text, &s.table);
    EXPECT_TRUE(r.ok()) << "test source does not lex: " << (r.ok() ? "" : r.error().message()) << "\n"
                        << s.text;
    if (r.ok()) s.tokens = std::move(r).value();
    return s;
}

// The tokens of `rust`, printed: the form expected outputs are compared in.
inline std::string normalized(std::string_view rust) {
    auto r = mb::lex(rust);
    EXPECT_TRUE(r.ok()) << "expected text does not lex: " << rust;
    return r.ok() ? mb::to_string(r.value()) : std::string();
}

// A compile error found in a macro's output.
struct CompileError {
    std::string message;
    std::string covered;  // the source text from the error's first to its last span
};

// The outcome of one expansion, in printable parts.
struct Expansion {
    Source source;                  // `(args) input`, lexed together
    std::optional<mb::TokenStream> tokens;
    std::optional<std::string> failure;

    std::string printed() const { return tokens ? mb::to_string(*tokens) : "<failure: " + failure.value_or("") + ">"; }

    // The error when the output is exactly one `::core::compile_error! { "..." }`.
    std::optional<CompileError> error() const {
        if (!tokens || tokens->size() != 8) return std::nullopt;
        const mb::TokenStream& t = *tokens;
        if (!mb::is_ident(t[2], "core") || !mb::is_ident(t[5], "compile_error") || !mb::is_punct(t[6], '!') ||
            !mb::is_group(t[7], mb::Delimiter::Brace) || t[7].stream().size() != 1)
            return std::nullopt;
        return CompileError{unquote(t[7].stream()[0].text()), source.covered(t[0].span, t[7].span)};
    }

    static std::string unquote(const std::string& lit) {
        std::string out;
        for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
            if (lit[i] == '\\' && i + 2 < lit.size()) {
                char c = lit[++i];
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                out += lit[i];
            }
        }
        return out;
    }
};

// Runs `macro` on `args` and `input`, both Rust source.
inline Expansion expand(mb::MacroFn macro, std::string_view args, std::string_view input) {
    Expansion e;
    e.source = lex_source("(" + std::string(args) + ")\n" + std::string(input));
    mb::TokenStream all = e.source.tokens;
    if (all.empty() || !mb::is_group(all[0], mb::Delimiter::Parenthesis)) {
        ADD_FAILURE() << "bad test input";
        return e;
    }
    mb::TokenStream arg_tokens = all[0].stream();
    mb::TokenStream item(all.begin() + 1, all.end());
    mb::MacroResult out = macro(std::move(arg_tokens), std::move(item));
    if (out.ok()) e.tokens = std::move(out).value();
    else if (out.error().is_failure()) e.failure = out.error().failure_text();
    else e.tokens = mb::to_compile_error(out.error());
    return e;
}

// One row of a macro's table: its arguments and item, and either the expected
// output (Rust text), or the expected error with the source text it covers, or the
// expected failure text.
struct Case {
    const char* name;
    const char* args;
    const char* input;
    const char* output = nullptr;
    const char* message = nullptr;
    const char* covered = nullptr;
    const char* failure = nullptr;
};

inline void check(mb::MacroFn macro, const Case& c) {
    SCOPED_TRACE(c.name);
    Expansion e = expand(macro, c.args, c.input);
    if (c.failure) {
        EXPECT_EQ(e.failure.value_or("<tokens: " + e.printed() + ">"), c.failure);
        return;
    }
    ASSERT_TRUE(e.tokens) << "expansion failed: " << e.failure.value_or("");
    auto err = e.error();
    if (c.output) {
        if (err) ADD_FAILURE() << "unexpected error: " << err->message << " at `" << err->covered << "`";
        EXPECT_EQ(e.printed(), normalized(c.output));
        return;
    }
    ASSERT_TRUE(err) << "expected an error, got: " << e.printed();
    EXPECT_EQ(err->message, c.message);
    if (c.covered) {
        EXPECT_EQ(err->covered, c.covered);
    }
}

} // namespace test
