// The attribute whitelist, attribute names and the `cfg` split.
#include "support.hpp"

#include "messages.hpp"
#include "rules.hpp"

#include "macro_bridge/syntax_fn.hpp"

namespace {

using tolvane::WhiteListCaller;

// The source is kept so that the span of an error can be turned back into text.
struct Parsed {
    test::Source source;
    mb::ItemFn f;
};

Parsed parse_fn(const std::string& text) {
    Parsed p{test::lex_source(text), {}};
    auto r = mb::parse_item_fn(p.source.tokens);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message());
    if (r.ok()) p.f = std::move(r).value();
    return p;
}

// The text of the attribute the whitelist stops at, or "" when all pass.
std::string rejected(const std::string& attrs, const std::string& body = "") {
    // Text in `body` can hold inner attributes, which the parser adds to the same `attrs` list as
    // the outer ones.
    Parsed p = parse_fn(attrs + " fn f() {" + body + "}");
    auto err = tolvane::check_attr_whitelist(p.f.attrs, WhiteListCaller::Entry);
    if (err.ok()) return "";
    // The expansion is put together by hand from the error alone, so that `e.error()` can read
    // back the message and the covered text as it does for a real macro run.
    test::Expansion e;
    e.source = p.source;
    e.tokens = mb::to_compile_error(err.error());
    auto ce = e.error();
    EXPECT_TRUE(ce) << "whitelist output is no compile error";
    EXPECT_EQ(ce->message, tolvane::msg::not_allowed_entry);
    return ce->covered;
}

TEST(Whitelist, AcceptsListedNamesAndRejectsTheFirstOther) {
    struct Row {
        const char* attrs;
        const char* rejected;
    };
    // Names match exactly, with case, and must be a single segment, so `Doc`, `doc::x` and `::doc`
    // fail. `unsafe(...)` is looked through once and must hold one listed name: `unsafe(naked)`
    // passes, while an empty list, two names or a second `unsafe` inside do not. With `doc`,
    // `cold`, `inline` and `no_mangle` in a row, the first unlisted one, `#[inline]`, is reported.
    const Row rows[] = {
        {"", ""},
        {"/// docs\n#[cfg(x)] #[link_section = \".x\"] #[allow(a)] #[warn(a)] #[deny(a)]", ""},
        {"#[forbid(unsafe_code)] #[cold] #[naked] #[expect(dead_code)] #[doc(hidden)]", ""},
        {"#[doc = \"x\"] #[cold] #[inline] #[no_mangle]", "#[inline]"},
        {"#[Doc]", "#[Doc]"},
        {"#[COLD]", "#[COLD]"},
        {"#[doc::x]", "#[doc::x]"},
        {"#[::doc]", "#[::doc]"},
        {"#[cfg_attr(a, b)]", "#[cfg_attr(a, b)]"},
        {"#[export_name = \"x\"]", "#[export_name = \"x\"]"},
        {"#[unsafe(link_section = \".ramfunc\")] #[unsafe(naked)]", ""},
        {"#[unsafe(cfg(a))]", ""},
        {"#[unsafe(no_mangle)]", "#[unsafe(no_mangle)]"},
        {"#[unsafe(export_name = \"x\")]", "#[unsafe(export_name = \"x\")]"},
        {"#[unsafe]", "#[unsafe]"},
        {"#[unsafe()]", "#[unsafe()]"},
        {"#[unsafe(1)]", "#[unsafe(1)]"},
        {"#[unsafe(cold, naked)]", "#[unsafe(cold, naked)]"},
        {"#[unsafe(doc::x)]", "#[unsafe(doc::x)]"},
        {"#[unsafe(unsafe(doc))]", "#[unsafe(unsafe(doc))]"},
        {"#[unsafe = \"x\"]", "#[unsafe = \"x\"]"},
    };
    for (const Row& row : rows) EXPECT_EQ(rejected(row.attrs), row.rejected) << row.attrs;
}

TEST(Whitelist, RejectsInnerAttributesWhateverTheirName) {
    // `allow` is a listed name, and the outer `#[allow(a)]` passes, so the rejection comes from
    // the inner form alone.
    EXPECT_EQ(rejected("#[allow(a)]", "#![allow(dead_code)] loop {}"), "#![allow(dead_code)]");
    EXPECT_EQ(rejected("", "//! inner docs\n"), "//! inner docs");
}

TEST(Whitelist, EachCallerHasItsOwnMessage) {
    Parsed p = parse_fn("#[inline] fn f() {}");
    const std::pair<WhiteListCaller, std::string_view> rows[] = {
        {WhiteListCaller::Entry, tolvane::msg::not_allowed_entry},
        {WhiteListCaller::Exception, tolvane::msg::not_allowed_exception},
        {WhiteListCaller::Interrupt, tolvane::msg::not_allowed_interrupt},
        {WhiteListCaller::PreInit, tolvane::msg::not_allowed_pre_init},
    };
    for (const auto& [caller, message] : rows) {
        test::Expansion e;
        e.source = p.source;
        // `inline` is refused for every caller in the table, so the result holds an error each
        // time and only the text varies.
        e.tokens = mb::to_compile_error(tolvane::check_attr_whitelist(p.f.attrs, caller).error());
        EXPECT_EQ(e.error()->message, message);
    }
}

TEST(Attributes, NamesAndEq) {
    Parsed p = parse_fn("#[cfg(a)] #[unsafe(link_section = \"x\")] #[a::b] fn f() { #![cfg(b)] }");
    const auto& a = p.f.attrs;
    // Three outer attributes come first and the inner one from the body last, which fixes the
    // indexes below.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(tolvane::get_attr_name(a[0]), "cfg");
    // The name is taken from inside `unsafe(...)`, so callers need not treat the wrapped form
    // separately.
    EXPECT_EQ(tolvane::get_attr_name(a[1]), "link_section");
    EXPECT_EQ(tolvane::get_attr_name(a[2]), std::nullopt);
    // An inner attribute has no name even when it reads `cfg`; this is also why `eq` is false for
    // it below.
    EXPECT_EQ(tolvane::get_attr_name(a[3]), std::nullopt);
    EXPECT_TRUE(tolvane::eq(a[0], "cfg"));
    EXPECT_FALSE(tolvane::eq(a[0], "Cfg"));
    EXPECT_FALSE(tolvane::eq(a[3], "cfg"));
}

// Only a plain `#[cfg(...)]` goes into the first list. `unsafe(cfg(e))` passes the whitelist as
// `cfg`, but the split leaves it with the others, as it does `cfg_attr` and `::cfg`. Here a and b
// go to one list and the remaining four to the other, each in source order.
TEST(Attributes, ExtractCfgsKeepsOrderInBothLists) {
    Parsed p = parse_fn("#[cfg(a)] #[inline] #[cfg(b)] #[cfg_attr(c, d)] #[unsafe(cfg(e))] #[::cfg(f)] fn f() {}");
    tolvane::SplitAttrs split = tolvane::extract_cfgs(p.f.attrs);
    EXPECT_EQ(mb::to_string(mb::to_tokens(split.cfgs)), test::normalized("#[cfg(a)] #[cfg(b)]"));
    EXPECT_EQ(mb::to_string(mb::to_tokens(split.not_cfgs)),
              test::normalized("#[inline] #[cfg_attr(c, d)] #[unsafe(cfg(e))] #[::cfg(f)]"));
    // No attributes is valid input and gives two empty lists.
    tolvane::SplitAttrs empty = tolvane::extract_cfgs({});
    EXPECT_TRUE(empty.cfgs.empty() && empty.not_cfgs.empty());
}

} // namespace
