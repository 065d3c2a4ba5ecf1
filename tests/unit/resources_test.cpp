// Extraction of `static mut` resources and the two pieces built from each.
#include "support.hpp"

#include "resources.hpp"

#include "macro_bridge/syntax_fn.hpp"

namespace {

// The source stays beside the statements because a span means something only together with the
// text and table it was lexed from.
struct Body {
    test::Source source;
    std::vector<mb::Stmt> stmts;
};

// Uses `EXPECT` because gtest's `ASSERT` macros need a function returning void. On a parse failure
// the test is marked failed and the statement list comes back empty.
Body parse_body(const std::string& text) {
    Body b{test::lex_source(text), {}};
    auto r = mb::parse_stmts(b.source.tokens);
    EXPECT_TRUE(r.ok()) << text;
    if (r.ok()) b.stmts = std::move(r).value();
    return b;
}

std::string names(const std::vector<mb::StaticItem>& statics) {
    std::string s;
    for (const auto& st : statics) s += (s.empty() ? "" : " ") + mb::ident_string(st.ident);
    return s;
}

// The scan passes over plain statics but ends at the first statement that is no static. With
// `static mut A; static B; static mut C; let x`, A and C are taken and B stays in front of `let`.
// With `let x = 1; static mut A`, nothing is taken, and A remains an ordinary static of the body.
TEST(Resources, ExtractionTakesTheLeadingStaticMuts) {
    struct Row {
        const char* body;
        const char* resources;
        const char* remaining;
    };
    const Row rows[] = {
        {"", "", ""},
        {"static mut A: u8 = 0; static mut B: u8 = 1;", "A B", ""},
        {"static mut A: u8 = 0; static B: u8 = 1; static mut C: u8 = 2; let x = 1; f(x);", "A C",
         "static B: u8 = 1; let x = 1; f(x);"},
        {"let x = 1; static mut A: u8 = 0;", "", "let x = 1; static mut A: u8 = 0;"},
        {"static A: u8 = 0; static mut A: u8 = 1;", "A", "static A: u8 = 0;"},
        {"static mut a: u8 = 0; static mut A: u8 = 1;", "a A", ""},
        {"#[cfg(x)] pub static mut A: [u8; 2] = [0; 2]; loop {}", "A", "loop {}"},
    };
    for (const Row& row : rows) {
        Body b = parse_body(row.body);
        // The statements are moved in here, so `b.stmts` must not be read afterwards; the checks
        // use only the result and the row.
        auto r = tolvane::extract_static_muts(std::move(b.stmts));
        ASSERT_TRUE(r.ok()) << row.body;
        EXPECT_EQ(names(r.value().statics), row.resources) << row.body;
        EXPECT_EQ(mb::to_string(mb::to_tokens(r.value().stmts)), test::normalized(row.remaining)) << row.body;
    }
}

TEST(Resources, RepeatedNameIsAnErrorAtTheSecondOccurrence) {
    struct Row {
        const char* body;
        // The number of statements in `body`, compared with the input after the call.
        std::size_t statements;
    };
    // Three repeats show that the error is at the second and not the last. In the other row the
    // two `cfg` conditions exclude each other, yet the name still counts as repeated, because
    // conditions are not evaluated here.
    const Row rows[] = {
        {"static mut A: u8 = 0; static mut A: u8 = 1; static mut A: u8 = 2;", 3},
        {"#[cfg(x)] static mut A: u8 = 0; #[cfg(not(x))] static mut A: u8 = 1;", 2},
    };
    for (const auto& [row, statements] : rows) {
        Body b = parse_body(row);
        auto r = tolvane::extract_static_muts(b.stmts);  // the copying form
        ASSERT_FALSE(r.ok()) << row;
        EXPECT_EQ(r.error().message(), "the name `A` is defined multiple times");
        // The second `A` of the source.
        std::size_t second = b.source.text.find("A", b.source.text.find("A") + 1);
        // The covered text would be `A` for each occurrence, so the position is compared instead.
        // In the first row the names start at offsets 11, 33 and 55, and the error must begin at
        // 33.
        EXPECT_EQ(b.source.table.ranges[r.error().start().index].begin, second) << row;
        EXPECT_EQ(b.stmts.size(), statements);  // the copying form left them alone
    }
}

// Rust accepts only `cfg`, `cfg_attr` and lint attributes on a parameter, so the rest has to be
// filtered out, also inside nested `cfg_attr`. In the nested row `doc` goes and `warn(x)` stays,
// the `cfg_attr(c, cold)` is left empty and vanishes, and the result is `cfg_attr(a, cfg_attr(b,
// warn(x)))`. A malformed list is left off whole. `expect` turns into `allow`, since an
// expectation that is not met causes a warning of its own.
TEST(Resources, CfgAttrOnTheParameterKeepsOnlyLints) {
    struct Row {
        const char* attr;
        const char* on_parameter;  // after `#[allow(non_snake_case)]`; empty: left off
    };
    const Row rows[] = {
        {"#[cfg_attr(a, link_section = \".r\")]", ""},
        {"#[cfg_attr(a, doc = \"d\", cold)]", ""},
        {"#[cfg_attr(all(a, b), allow(x), link_section = \".r\", deny(y),)]", "#[cfg_attr(all(a, b), allow(x), deny(y))]"},
        {"#[cfg_attr(a = \"v\", expect(x))]", "#[cfg_attr(a = \"v\", allow(x))]"},
        {"#[cfg_attr(a, cfg_attr(b, doc = \"d\", warn(x)), cfg_attr(c, cold))]", "#[cfg_attr(a, cfg_attr(b, warn(x)))]"},
        {"#[cfg_attr(a)]", ""},
        {"#[cfg_attr(a, allow(x) cold)]", ""},
        {"#[expect(x)]", "#[allow(x)]"},
        {"#[forbid(x)] #[warn(y)] #[cfg(z)]", "#[forbid(x)] #[warn(y)] #[cfg(z)]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attr);
        Body b = parse_body(std::string(row.attr) + " static mut A: u8 = 0;");
        auto r = tolvane::extract_static_muts(std::move(b.stmts));
        ASSERT_TRUE(r.ok());
        const mb::StaticItem& s = r.value().statics.at(0);
        mb::FnArg param = tolvane::resource_parameter(s, tolvane::ResourceLifetime::Scoped);
        EXPECT_EQ(mb::to_string(mb::to_tokens(param)),
                  test::normalized("#[allow(non_snake_case)] " + std::string(row.on_parameter) + " A: &mut u8"));
        // The fresh static keeps every attribute as written.
        EXPECT_EQ(mb::to_string(tolvane::resource_argument(s).value()),
                  test::normalized(std::string(row.attr).find("cfg(z)") != std::string::npos
                                       ? "#[cfg(z)] { #[forbid(x)] #[warn(y)] static mut A: u8 = 0; unsafe { &mut A } }"
                                       : "{ " + std::string(row.attr) + " static mut A: u8 = 0; unsafe { &mut A } }"));
    }
}

// The `cfg` must stand on both the parameter and the argument block. If it were on one alone, a
// disabled resource would leave the call and the handler with different numbers of arguments.
TEST(Resources, ParameterAndArgumentBlock) {
    Body b = parse_body(
        "#[cfg(a)] #[link_section = \".r\"] /// docs\n #[cfg_attr(b, allow(x))] #[allow(y)] pub static mut A: "
        "[u32; 2] = [0; 2];");
    auto r = tolvane::extract_static_muts(std::move(b.stmts));
    ASSERT_TRUE(r.ok());
    const mb::StaticItem& s = r.value().statics.at(0);

    // The two lifetimes differ only in the reference type, `&'static mut` against `&mut`; the
    // attributes are the same. `link_section` and the doc comment are missing from both.
    mb::FnArg with_static = tolvane::resource_parameter(s, tolvane::ResourceLifetime::Static);
    EXPECT_EQ(mb::to_string(mb::to_tokens(with_static)),
              test::normalized("#[allow(non_snake_case)] #[cfg(a)] #[cfg_attr(b, allow(x))] #[allow(y)] A: "
                               "&'static mut [u32; 2]"));
    mb::FnArg scoped = tolvane::resource_parameter(s, tolvane::ResourceLifetime::Scoped);
    EXPECT_EQ(mb::to_string(mb::to_tokens(scoped)),
              test::normalized("#[allow(non_snake_case)] #[cfg(a)] #[cfg_attr(b, allow(x))] #[allow(y)] A: &mut [u32; 2]"));

    // The `cfg` moves in front of the block, the other attributes stay on the static inside it,
    // and `pub` is dropped.
    mb::TokenStream block = tolvane::resource_argument(s).value();
    EXPECT_EQ(mb::to_string(block),
              test::normalized("#[cfg(a)] { #[link_section = \".r\"] #[doc = \" docs\"] #[cfg_attr(b, allow(x))] "
                               "#[allow(y)] static mut A: [u32; 2] = [0; 2]; unsafe { &mut A } }"));
    // The name keeps its own span in both places inside the block.
    const mb::TokenStream& inner = block.back().stream();
    std::size_t uses = 0;
    // This loop does not enter groups, so it finds only the name in the declaration; the next one
    // searches the closing `unsafe` block for the name in `&mut A`.
    for (const auto& t : inner)
        if (mb::is_ident(t, "A") && b.source.covered(t.span) == "A") ++uses;
    for (const auto& t : inner.back().stream())
        if (mb::is_ident(t, "A") && b.source.covered(t.span) == "A") ++uses;
    // A name created at the call site would not cover `A` in the source and would not be counted.
    EXPECT_EQ(uses, 2u);
}

} // namespace
