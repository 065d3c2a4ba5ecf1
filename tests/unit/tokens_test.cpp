// The lexer, the printer, the template builder and error rendering.
#include "support.hpp"

#include "macro_bridge/error.hpp"
#include "macro_bridge/quote.hpp"

#include <stdexcept>

namespace {

using mb::Delimiter;
using mb::Spacing;
using mb::TokenKind;

TEST(Lexer, TokenKindsAndTexts) {
    struct Row {
        const char* source;
        TokenKind kind;
        const char* text;
    };
    const Row rows[] = {
        {"r#type", TokenKind::Ident, "type"},
        {"\"a\\\"b\"", TokenKind::Literal, "\"a\\\"b\""},
        {"r#\"x\"y\"#", TokenKind::Literal, "r#\"x\"y\"#"},
        {"br\"x\"", TokenKind::Literal, "br\"x\""},
        {"b\"x\"", TokenKind::Literal, "b\"x\""},
        {"c\"x\"", TokenKind::Literal, "c\"x\""},
        {"b'x'", TokenKind::Literal, "b'x'"},
        {"'\\n'", TokenKind::Literal, "'\\n'"},
        {"'é'", TokenKind::Literal, "'é'"},
        {"0x1F_u32", TokenKind::Literal, "0x1F_u32"},
        {"1.5e-3f64", TokenKind::Literal, "1.5e-3f64"},
        {"1e10", TokenKind::Literal, "1e10"},
        {"\"s\"suffix", TokenKind::Literal, "\"s\"suffix"},
    };
    for (const Row& row : rows) {
        auto r = mb::lex(row.source);
        ASSERT_TRUE(r.ok()) << row.source;
        ASSERT_EQ(r.value().size(), 1u) << row.source;
        EXPECT_EQ(r.value()[0].kind, row.kind) << row.source;
        EXPECT_EQ(r.value()[0].text, row.text) << row.source;
    }
    EXPECT_TRUE(mb::lex("r#type").value()[0].raw);
}

TEST(Lexer, PunctuationSpacingAndLifetimes) {
    auto r = mb::lex("-> 'a &'static x::y 1..2 1.0.max");
    ASSERT_TRUE(r.ok());
    const mb::TokenStream& t = r.value();
    EXPECT_EQ(mb::to_string(t), "-> 'a & 'static x :: y 1 .. 2 1.0 . max");
    EXPECT_EQ(t[0].spacing, Spacing::Joint);
    EXPECT_EQ(t[1].spacing, Spacing::Alone);
    EXPECT_EQ(t[2].spacing, Spacing::Joint);  // the `'` of a lifetime
    EXPECT_EQ(t[4].spacing, Spacing::Alone);  // `&` before a lifetime
    EXPECT_EQ(t[11].text, "1");               // `1..2` is `1`, `..`, `2`
}

TEST(Lexer, GroupsCommentsAndDocComments) {
    test::Source s = test::lex_source("/// outer\n//! inner\nfn f(a: [u8; 2]) { /* x /* nested */ */ }");
    EXPECT_EQ(mb::to_string(s.tokens), test::normalized("#[doc = \" outer\"] #![doc = \" inner\"] fn f(a: [u8; 2]) {}"));
    ASSERT_EQ(s.tokens.size(), 9u);
    EXPECT_EQ(mb::to_string(s.tokens[1]), "[doc = \" outer\"]");
    EXPECT_TRUE(mb::is_punct(s.tokens[3], '!'));
    EXPECT_TRUE(s.tokens[8].stream().empty());
    const mb::TokenTree& params = s.tokens[7];
    EXPECT_EQ(s.covered(params.span), "(a: [u8; 2])");
    EXPECT_EQ(s.covered(params.open), "(");
    EXPECT_EQ(s.covered(params.close), ")");
}

TEST(Lexer, Errors) {
    const char* rows[] = {"\"open", "(a]", "(a", "/* open", "fn f() { ` }", "b'xy"};
    for (const char* row : rows) EXPECT_FALSE(mb::lex(row).ok()) << row;
}

TEST(Quote, InterpolationRepetitionAndSpans) {
    test::Source user = test::lex_source("A B C");
    std::vector<mb::TokenStream> args;
    for (const auto& t : user.tokens) args.push_back({t});
    mb::TokenStream out = mb::quote("fn #name() -> ! { call(#(#args),*); #(#args)* }",
                                    {{"name", mb::make_ident("f")}, {"args", args}});
    EXPECT_EQ(mb::to_string(out), test::normalized("fn f() -> ! { call(A, B, C); A B C }"));
    // Template tokens carry the call site, interpolated ones their own spans.
    EXPECT_EQ(out[0].span, mb::Span::call_site());
    const mb::TokenStream& call = out[6].stream()[1].stream();
    EXPECT_EQ(user.covered(call[0].span), "A");
    EXPECT_EQ(call[1].span, mb::Span::call_site());
    EXPECT_EQ(out[3].spacing, Spacing::Joint);  // `->`
    // Empty lists leave empty parentheses.
    EXPECT_EQ(mb::to_string(mb::quote("f(#(#a),*)", {{"a", std::vector<mb::TokenStream>{}}})), test::normalized("f()"));
    EXPECT_THROW(mb::quote("#missing"), std::logic_error);
    EXPECT_THROW(mb::quote("#a", {{"a", args}}), std::logic_error);
}

TEST(Errors, CompileErrorSpansFirstAndLastToken) {
    test::Source s = test::lex_source("first middle last");
    mb::Error e = mb::Error::spanning(s.tokens[0].span, s.tokens[2].span, "a \"quoted\" message");
    mb::TokenStream ts = mb::to_compile_error(e);
    EXPECT_EQ(mb::to_string(ts), test::normalized("::core::compile_error! { \"a \\\"quoted\\\" message\" }"));
    EXPECT_EQ(ts.front().span, s.tokens[0].span);
    EXPECT_EQ(ts.back().span, s.tokens[2].span);
    EXPECT_EQ(ts.back().stream()[0].span, s.tokens[2].span);
}

TEST(Errors, ExpectedAtTokenOrEndOfScope) {
    test::Source s = test::lex_source("x (a)");
    mb::Cursor c(s.tokens);
    EXPECT_EQ(mb::expected(c, "`fn`").message, "expected `fn`");
    mb::Cursor inside = mb::Cursor::inside(s.tokens[1]);
    inside.bump();
    mb::Error end = mb::expected(inside, "`,`");
    EXPECT_EQ(end.message, "unexpected end of input, expected `,`");
    EXPECT_EQ(s.covered(end.start), ")");
}

TEST(Errors, DebugFormEscapes) {
    EXPECT_EQ(mb::debug_form(mb::Error::at({}, "expected `fn`")), "Error(\"expected `fn`\")");
    EXPECT_EQ(mb::debug_form(mb::Error::at({}, "a\"b\\c\nd\x01")), "Error(\"a\\\"b\\\\c\\nd\\u{1}\")");
}

} // namespace
