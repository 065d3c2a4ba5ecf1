// The lexer, the printer, the template builder and error rendering.
#include "support.hpp"

#include "macro_bridge/cursor.hpp"
#include "macro_bridge/error.hpp"
#include "macro_bridge/quote.hpp"

#include <stdexcept>

namespace {

using mb::Delimiter;
using mb::Spacing;
using mb::TokenKind;

// Each source has to lex to exactly one token, so a literal cut short or split in two fails on the
// count before its text is compared. An identifier's text drops the `r#`; a literal keeps its
// source spelling, with prefix, quotes, escapes and suffix.
TEST(Lexer, TokenKindsAndTexts) {
    struct Row {
        const char* source;
        TokenKind kind;
        const char* text;
    };
    // Several rows sit where two readings compete. `0x1e` is hexadecimal with `e` as a digit, not
    // an exponent; `0b1f32` is binary `1` with the suffix `f32`; `1e_3` has an underscore before
    // its first exponent digit. In `r##"a"#b"##` the inner `"#` has one `#` too few to close the
    // string.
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
        {"0b1f32", TokenKind::Literal, "0b1f32"},
        {"0x1e", TokenKind::Literal, "0x1e"},
        {"1e_3", TokenKind::Literal, "1e_3"},
        {"\"\\u{1F600}\\x7f\\\n  x\"", TokenKind::Literal, "\"\\u{1F600}\\x7f\\\n  x\""},
        {R"(r##"a"#b"##)", TokenKind::Literal, R"(r##"a"#b"##)"},
    };
    for (const Row& row : rows) {
        auto r = mb::lex(row.source);
        ASSERT_TRUE(r.ok()) << row.source;
        ASSERT_EQ(r.value().size(), 1u) << row.source;
        EXPECT_EQ(r.value()[0].kind(), row.kind) << row.source;
        EXPECT_EQ(r.value()[0].text(), row.text) << row.source;
    }
    // With `r#` gone from the text, this flag is all that tells `r#type` from the keyword `type`.
    EXPECT_TRUE(mb::lex("r#type").value()[0].raw());
}

// Names and punctuation written in the macros are checked when they compile; what is
// made at run time is checked when it is made.
TEST(Tokens, TokensMadeAtRunTimeAreChecked) {
    for (const char* ok : {"a", "_x1", "größe", "__tolvane_main"}) EXPECT_TRUE(mb::checked_ident(ok).ok()) << ok;
    // `r#a` fails because rawness is requested through the third argument, as below, and is not
    // spelled in the name.
    for (const char* bad : {"", "1a", "a-b", "r#a", "a b"}) {
        auto r = mb::checked_ident(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().failure_text(), "internal error in macro: `" + std::string(bad) + "` is no identifier");
    }
    // The path keywords and `_` have no raw form.
    for (const char* bad : {"self", "super", "crate", "Self", "_"}) {
        auto r = mb::checked_ident(bad, mb::Span::call_site(), true);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().failure_text(), "internal error in macro: `" + std::string(bad) + "` cannot be a raw identifier");
    }
    EXPECT_TRUE(mb::checked_ident("fn", mb::Span::call_site(), true).value().raw());
    // One leading minus is accepted as part of a number, so `-1` and `-1.5e3` pass while `-` and
    // `--1` fail.
    for (const char* ok : {"1u8", "-1", "-1.5e3", "\"a\\\"b\"", "r#\"x\"#", "b'x'", "'\\n'"})
        EXPECT_TRUE(mb::make_literal(ok).ok()) << ok;
    // These fail for different reasons: `1 2` is more than one token, `x` is an identifier,
    // `"open` and `'a` lack their closing quote, and `0b2` and `"\q"` have the shape of a literal
    // but a bad digit or escape.
    for (const char* bad : {"", "x", "-", "1 2", "\"open", "'a", "--1", "0b2", R"("\q")"}) {
        auto r = mb::make_literal(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_TRUE(r.error().is_failure()) << bad;
    }
}

TEST(Lexer, PunctuationSpacingAndLifetimes) {
    // The blanks in this source matter: `&` touches the lifetime after it, and `1..2` and
    // `1.0.max` are written without any, so the lexer alone must decide where each number ends.
    auto r = mb::lex("-> 'a &'static x::y 1..2 1.0.max");
    ASSERT_TRUE(r.ok());
    const mb::TokenStream& t = r.value();
    // The printer closes up `->`, `::`, `..` and lifetimes, which hides that each is two tokens.
    // Counted singly, `-` is 0, `>` 1, `'` 2, `a` 3, `&` 4, `'` 5, `static` 6, `x` 7, `::` 8 and
    // 9, `y` 10 and the first `1` is 11; the checks below rely on these positions.
    EXPECT_EQ(mb::to_string(t), "-> 'a & 'static x :: y 1 .. 2 1.0 . max");
    EXPECT_EQ(t[0].spacing(), Spacing::Joint);
    EXPECT_EQ(t[1].spacing(), Spacing::Alone);
    EXPECT_EQ(t[2].spacing(), Spacing::Joint);  // the `'` of a lifetime
    EXPECT_EQ(t[4].spacing(), Spacing::Alone);  // `&` before a lifetime
    EXPECT_EQ(t[11].text(), "1");               // `1..2` is `1`, `..`, `2`
}

TEST(Lexer, GroupsCommentsAndDocComments) {
    test::Source s = test::lex_source("/// outer\n//! inner\nfn f(a: [u8; 2]) { /* x /* nested */ */ }");
    EXPECT_EQ(mb::to_string(s.tokens), test::normalized("#[doc = \" outer\"] #![doc = \" inner\"] fn f(a: [u8; 2]) {}"));
    // An outer doc comment becomes two tokens, `#` and a bracket group; an inner one becomes
    // three, with `!` between them. With `fn`, `f`, the parameters and the body that makes 2 + 3 +
    // 4 = 9, which puts the parameters at 7 and the body at 8.
    ASSERT_EQ(s.tokens.size(), 9u);
    EXPECT_EQ(mb::to_string(s.tokens[1]), "[doc = \" outer\"]");
    EXPECT_TRUE(mb::is_punct(s.tokens[3], '!'));
    EXPECT_TRUE(s.tokens[8].stream().empty());
    const mb::TokenTree& params = s.tokens[7];
    // A group carries three spans: the whole of it with its delimiters, and each delimiter alone,
    // so that an error can point at just the closing one.
    EXPECT_EQ(s.covered(params.span), "(a: [u8; 2])");
    EXPECT_EQ(s.covered(params.open), "(");
    EXPECT_EQ(s.covered(params.close), ")");
}

TEST(Lexer, Errors) {
    // These cover an open string, a mismatched and a missing delimiter, an open comment, a
    // character that starts no token, and an unclosed byte literal. Only the refusal is checked,
    // not its wording.
    const char* rows[] = {"\"open", "(a]", "(a", "/* open", "fn f() { ` }", "b'xy"};
    for (const char* row : rows) EXPECT_FALSE(mb::lex(row).ok()) << row;
}

// What the compiler refuses, the lexer refuses too, spanning the token (the whole
// source unless `covers` says otherwise).
TEST(Lexer, RefusesWhatTheCompilerRefuses) {
    struct Row {
        const char* source;
        const char* message;
        // Null means that the error covers the whole source. Only `'''` differs: the empty literal
        // is its first two quotes, and the third is left out of the span.
        const char* covers = nullptr;
    };
    const Row rows[] = {
        // Raw forms of the path keywords.
        {"r#self", "`self` cannot be a raw identifier"},
        {"r#super", "`super` cannot be a raw identifier"},
        {"r#crate", "`crate` cannot be a raw identifier"},
        {"r#Self", "`Self` cannot be a raw identifier"},
        {"r#_", "`_` cannot be a raw identifier"},
        // Numbers.
        {"1e", "expected at least one digit in exponent"},
        {"1else", "expected at least one digit in exponent"},
        {"1.5e+", "expected at least one digit in exponent"},
        {"0x", "no valid digits found for number"},
        {"0b12", "invalid digit for a base 2 literal"},
        {"0o8", "invalid digit for a base 8 literal"},
        // Characters.
        {"''", "empty character literal"},
        {"'''", "empty character literal", "''"},
        {"'ab'", "character literal may only contain one codepoint"},
        {"'\t'", "character constant must be escaped"},
        // Escapes and what must be escaped.
        {R"('\q')", "unknown character escape"},
        {R"("\q")", "unknown character escape"},
        {R"("\x80")", "out of range hex escape"},
        {R"('\u{110000}')", "invalid unicode character escape"},
        {R"('\u{}')", "empty unicode escape"},
        {"b\"é\"", "non-ASCII character in byte literal"},
        {R"(b'\u{41}')", "unicode escape in byte string"},
        {R"(c"\0")", "null characters in C string literals are not supported"},
        {"\"a\rb\"", "bare CR not allowed in a literal"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        mb::SpanTable table;
        // The table is filled even though lexing fails; without it the error's spans could not be
        // turned back into source text.
        auto r = mb::lex(row.source, &table);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), row.message);
        EXPECT_EQ(table.text(row.source, r.error().start(), r.error().end()), row.covers ? row.covers : row.source);
    }
}

TEST(Quote, InterpolationRepetitionAndSpans) {
    test::Source user = test::lex_source("A B C");
    std::vector<mb::TokenStream> args;
    // Every argument is a stream of one token that keeps its span from the user's source, which
    // the checks below compare with the template's own tokens.
    for (const auto& t : user.tokens) args.push_back({t});
    // The same list is repeated twice, once with `,` as separator and once without, so its values
    // have to survive the first use. The separator goes between items only: `A, B, C` has no comma
    // at the end.
    const mb::Template t("fn #name() -> ! { call(#(#args),*); #(#args)* }", {{"name"}, {"args", mb::Hole::List}});
    ASSERT_FALSE(t.fault());
    mb::TokenStream out = t.fill({{"name", mb::make_ident("f")}, {"args", args}}).value();
    EXPECT_EQ(mb::to_string(out), test::normalized("fn f() -> ! { call(A, B, C); A B C }"));
    // Template tokens carry the call site, interpolated ones their own spans.
    EXPECT_EQ(out[0].span, mb::Span::call_site());
    // The output is `fn`, `f`, `()`, `-`, `>`, `!` and the body, so the body is token 6. Inside it
    // `call` is 0 and its parentheses are 1.
    const mb::TokenStream& call = out[6].stream()[1].stream();
    EXPECT_EQ(user.covered(call[0].span), "A");
    EXPECT_EQ(call[1].span, mb::Span::call_site());
    EXPECT_EQ(out[3].spacing(), Spacing::Joint);  // `->`
    // Empty lists leave empty parentheses.
    const mb::Template empty("f(#(#a),*)", {{"a", mb::Hole::List}});
    EXPECT_EQ(mb::to_string(empty.fill({{"a", std::vector<mb::TokenStream>{}}}).value()), test::normalized("f()"));
}

TEST(Quote, ArgumentsMoveWhereTheHoleIsUsedOnce) {
    const mb::Template once("{ #body }", {{"body"}});
    const mb::Template twice("#body #body", {{"body"}});
    mb::TokenStream body = {mb::make_group(mb::Delimiter::Parenthesis, {mb::make_ident("x")})};
    // `body` is passed with std::move here and is still intact for the next fill: with two holes
    // to serve, the template has to copy. These two calls must stay in this order, as the second
    // one empties `body`.
    EXPECT_EQ(mb::to_string(twice.fill({{"body", std::move(body)}}).value()), test::normalized("(x) (x)"));
    EXPECT_EQ(mb::to_string(once.fill({{"body", std::move(body)}}).value()), test::normalized("{ (x) }"));
    // Either outcome counts as moved: the whole stream is gone, or the group remains but its
    // contents are gone.
    EXPECT_TRUE(body.empty() || body[0].stream().empty());  // moved from
}

// A fault of the template shows when it is built; a fault of the arguments when it
// is filled. Both are internal failures, never a compile error of the user's.
TEST(Quote, FaultsAreInternalFailures) {
    struct Row {
        const char* text;
        std::vector<mb::Hole> holes;
        const char* fault;
    };
    // The rows cover both directions of the match between text and declarations: a hole used but
    // not declared, and one declared but not used. A list needs a repetition around it, and a
    // repetition needs a list inside it, because the list's length sets the number of rounds.
    const Row templates[] = {
        {"#missing", {}, "`#missing` is not declared"},
        {"#a #b", {{"a"}}, "`#b` is not declared"},
        {"f()", {{"a"}}, "`#a` is declared but not used"},
        {"#a", {{"a", mb::Hole::List}}, "`#a` is a list; use it inside #( )*"},
        {"#(#a)", {{"a", mb::Hole::List}}, "repetition without `*`"},
        {"#(x)* #a", {{"a"}}, "repetition names no list"},
        {"\"open", {}, "does not lex: unterminated string literal"},
    };
    for (const Row& row : templates) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(mb::Template(row.text, row.holes).fault(), row.fault);
    }
    // A template with a fault can still be constructed; filling it returns that fault as the
    // error, with the prefix for internal errors added.
    const mb::Template missing("#missing", {});
    auto filled = missing.fill({});
    ASSERT_FALSE(filled.ok());
    EXPECT_EQ(filled.error().failure_text(), "internal error in macro: template: `#missing` is not declared");

    const mb::Template t("#a #(#l)*", {{"a"}, {"l", mb::Hole::List}});
    const std::vector<mb::TokenStream> list = {{mb::make_ident("x")}};
    const mb::TokenStream one = {mb::make_ident("y")};
    struct Fill {
        const char* name;
        mb::Result<mb::TokenStream> result;
        const char* failure;
    };
    // Each row departs in one way from the valid call, which binds `a` to a stream and `l` to a
    // list.
    const Fill fills[] = {
        {"unbound", t.fill({{"l", list}}), "no value bound to `#a`"},
        {"unknown", t.fill({{"a", one}, {"l", list}, {"z", one}}), "`#z` is no hole of the template"},
        {"twice", t.fill({{"a", one}, {"a", one}, {"l", list}}), "`#a` is bound twice"},
        {"list for a stream", t.fill({{"a", list}, {"l", list}}), "`#a` is bound to a list"},
        {"stream for a list", t.fill({{"a", one}, {"l", one}}), "`#l` needs a list"},
    };
    for (const Fill& f : fills) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.result.ok());
        EXPECT_TRUE(f.result.error().is_failure());
        EXPECT_EQ(f.result.error().failure_text(), std::string("internal error in macro: template: ") + f.failure);
    }
    const mb::Template pair("#(#x #y)*", {{"x", mb::Hole::List}, {"y", mb::Hole::List}});
    const std::vector<mb::TokenStream> two = {{mb::make_ident("a")}, {mb::make_ident("b")}};
    // Both lists advance together, so lengths 1 and 2 are refused instead of the longer one being
    // cut to a single round.
    EXPECT_EQ(pair.fill({{"x", list}, {"y", two}}).error().failure_text(),
              "internal error in macro: template: lists of different lengths in one repetition");
}

TEST(Errors, CompileErrorSpansFirstAndLastToken) {
    test::Source s = test::lex_source("first middle last");
    // The first token of the output takes the start span and the last one the end span, so a
    // reader of the two ends sees the range `first middle last`.
    mb::Error e = mb::Error::spanning(s.tokens[0].span, s.tokens[2].span, "a \"quoted\" message");
    mb::TokenStream ts = mb::to_compile_error(e);
    EXPECT_EQ(mb::to_string(ts), test::normalized("::core::compile_error! { \"a \\\"quoted\\\" message\" }"));
    EXPECT_EQ(ts.front().span, s.tokens[0].span);
    EXPECT_EQ(ts.back().span, s.tokens[2].span);
    // The message literal inside the braces has the end span too, not only the group around it.
    EXPECT_EQ(ts.back().stream()[0].span, s.tokens[2].span);
}

TEST(Errors, ExpectedAtTokenOrEndOfScope) {
    test::Source s = test::lex_source("x (a)");
    mb::Cursor c(s.tokens);
    EXPECT_EQ(mb::expected(c, "`fn`").message(), "expected `fn`");
    mb::Cursor inside = mb::Cursor::inside(s.tokens[1]);
    // Stepping over `a` leaves the cursor at the end of the group, where no token is left to
    // blame; the error then points at the closing parenthesis.
    inside.bump();
    mb::Error end = mb::expected(inside, "`,`");
    EXPECT_EQ(end.message(), "unexpected end of input, expected `,`");
    EXPECT_EQ(s.covered(end.start()), ")");
}

TEST(Errors, CombinedDiagnosticsRenderInOrderAndAFailureWins) {
    mb::Error e = mb::Error::at(mb::Span{1}, "first");
    e.combine(mb::Error::spanning(mb::Span{2}, mb::Span{3}, "second"));
    ASSERT_EQ(e.diagnostics().size(), 2u);
    EXPECT_EQ(mb::to_string(mb::to_compile_error(e)),
              test::normalized("::core::compile_error! { \"first\" } ::core::compile_error! { \"second\" }"));
    // One diagnostic is eight tokens: `::`, `core` and `::` make five, then `compile_error`, `!`
    // and the braces. Index 8 is therefore the first token of the second diagnostic.
    EXPECT_EQ(mb::to_compile_error(e)[8].span, mb::Span{2});
    EXPECT_EQ(mb::to_compile_error(e).back().span, mb::Span{3});
    // The failure is added last and still takes over the whole error, though two ordinary
    // diagnostics came before it.
    e.combine(mb::Error::failure("stop"));
    EXPECT_TRUE(e.is_failure());
    EXPECT_EQ(e.failure_text(), "stop");
}

TEST(Errors, MessagesFillTheirPlaceholdersInOrder) {
    // The 2 in the type is the number of placeholders, matched by the two arguments to `format`.
    constexpr mb::Message<2> m = "a {} b {}";
    EXPECT_EQ(mb::format(m, "1", std::string("2")), "a 1 b 2");
}

TEST(Errors, DebugFormEscapes) {
    EXPECT_EQ(mb::debug_form(mb::Error::at({}, "expected `fn`")), "Error(\"expected `fn`\")");
    EXPECT_EQ(mb::debug_form(mb::Error::at({}, "a\"b\\c\nd\x01")), "Error(\"a\\\"b\\\\c\\nd\\u{1}\")");
}

} // namespace
