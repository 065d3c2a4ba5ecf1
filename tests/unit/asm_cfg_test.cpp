// `#[asm_cfg]`: the rewritten function for each shape of predicate and function,
// each error at its span, the failure for other items, and the spans of the output.
#include "support.hpp"

#include "lib.hpp"

namespace {

// Three rows below leave the attribute's arguments empty and pair them with a function, a struct
// and the bare expression `x + 1`. The message stays the same, which pins the order: the predicate
// is read before the item is looked at.
constexpr const char* no_predicate = "unexpected end of input, expected identifier";
// Goes in the last field of a row, apart from the message and span of an ordinary error. An item
// that parses but is not a function with a body ends this way, such as `struct S { a: u8 }` or `fn
// f();`, while `x + 1`, which is no item, gets the spanned error `expected item`.
constexpr const char* not_implemented = "not implemented";

// A row reads: name, attribute arguments, item, expected output, error message, text the error
// covers, failure. An error row has nullptr for the output, and a failure row has nullptr for the
// output, message and covered text. For `p` and `fn f() {}` the old body `{}` is kept whole under
// `#[cfg(p)]`, and `unimplemented!()` stands beside it under `#[cfg(not(p))]`.
const test::Case cases[] = {
    {"bare path", "armv7m", "fn f() { a(); }",
     "#[allow(unused)] fn f() { #[cfg(armv7m)] { a(); } #[cfg(not(armv7m))] unimplemented!() }"},
    {"list", "all(target_arch = \"arm\", not(armv6m))", "fn f() -> u32 { 1 }",
     R"(#[allow(unused)] fn f() -> u32 {
        #[cfg(all(target_arch = "arm", not(armv6m)))] { 1 }
        #[cfg(not(all(target_arch = "arm", not(armv6m))))] unimplemented!()
     })"},
    {"name-value", "target_os = \"none\"", "fn f() { a(); b() }",
     R"(#[allow(unused)] fn f() {
        #[cfg(target_os = "none")] { a(); b() }
        #[cfg(not(target_os = "none"))] unimplemented!()
     })"},
    {"a meta item that is no predicate is copied all the same", "::a::b[x y]", "fn f() {}",
     "#[allow(unused)] fn f() { #[cfg(::a::b[x y])] {} #[cfg(not(::a::b[x y]))] unimplemented!() }"},
    {"empty body", "p", "fn f() {}",
     "#[allow(unused)] fn f() { #[cfg(p)] {} #[cfg(not(p))] unimplemented!() }"},
    {"inner attributes move to the head of the new body", "p",
     "fn f() { #![allow(dead_code)] //! d\n a(); }",
     R"(#[allow(unused)] fn f() {
        #![allow(dead_code)] #![doc = " d"]
        #[cfg(p)] { a(); }
        #[cfg(not(p))] unimplemented!()
     })"},
    {"outer attributes follow allow(unused) in order", "p", "/// d\n#[inline] #[cfg_attr(x, cold)] fn f() {}",
     R"(#[allow(unused)] #[doc = " d"] #[inline] #[cfg_attr(x, cold)] fn f() {
        #[cfg(p)] {} #[cfg(not(p))] unimplemented!()
     })"},
    {"pub const", "p", "pub(crate) const fn f(x: u8) -> u8 { x + 1 }",
     R"(#[allow(unused)] pub(crate) const fn f(x: u8) -> u8 {
        #[cfg(p)] { x + 1 } #[cfg(not(p))] unimplemented!()
     })"},
    {"async", "p", "pub async fn f(&self) { g().await }",
     R"(#[allow(unused)] pub async fn f(&self) {
        #[cfg(p)] { g().await } #[cfg(not(p))] unimplemented!()
     })"},
    {"unsafe extern", "p", "pub unsafe extern \"C\" fn f(a: *const u8, ...) -> ! { loop {} }",
     R"(#[allow(unused)] pub unsafe extern "C" fn f(a: *const u8, ...) -> ! {
        #[cfg(p)] { loop {} } #[cfg(not(p))] unimplemented!()
     })"},
    {"generic with where clause", "p",
     "fn f<'a, T: Fn() -> u8, const N: usize>(t: &'a T) -> [u8; N] where T: Copy { [t(); N] }",
     R"(#[allow(unused)] fn f<'a, T: Fn() -> u8, const N: usize>(t: &'a T) -> [u8; N] where T: Copy {
        #[cfg(p)] { [t(); N] } #[cfg(not(p))] unimplemented!()
     })"},
    {"static items stay in the old body", "p", "fn f() { static mut X: u8 = 0; X }",
     R"(#[allow(unused)] fn f() {
        #[cfg(p)] { static mut X: u8 = 0; X } #[cfg(not(p))] unimplemented!()
     })"},

    {"no predicate", "", "fn f() {}", nullptr, no_predicate, "<call site>"},
    {"no predicate, item not looked at", "", "struct S;", nullptr, no_predicate, "<call site>"},
    {"no predicate, no item at all", "", "x + 1", nullptr, no_predicate, "<call site>"},
    {"two meta items", "a, b", "fn f() {}", nullptr, "unexpected token", ","},
    {"two name-value pairs", "a = 1, b = 2", "static X: u8 = 0;", nullptr, "unexpected token", ","},
    {"name without value", "a =", "fn f() {}", nullptr, "unexpected end of input, expected expression",
     "<call site>"},
    {"literal predicate", "1", "fn f() {}", nullptr, "expected identifier", "1"},
    {"no item", "p", "x + 1", nullptr, "expected item", "x"},
    {"two items", "p", "fn f() {} fn g() {}", nullptr, "unexpected token", "fn"},
    {"bad signature", "p", "fn f(x) {}", nullptr, "unexpected end of input, expected `:`", ")"},

    {"struct", "p", "struct S { a: u8 }", nullptr, nullptr, nullptr, not_implemented},
    {"static", "p", "static X: u8 = 0;", nullptr, nullptr, nullptr, not_implemented},
    {"impl", "any(a, b)", "impl S { fn f() {} }", nullptr, nullptr, nullptr, not_implemented},
    {"function without body", "p", "fn f();", nullptr, nullptr, nullptr, not_implemented},
    {"macro invocation", "p", "m!();", nullptr, nullptr, nullptr, not_implemented},
};

TEST(AsmCfg, Cases) {
    for (const test::Case& c : cases) test::check(ostrel::asm_cfg, c);
}

// The spans of `#[allow(unused)] fn f(x: u8) { #[cfg(P)] { x } #[cfg(not(P))] unimplemented!() }`
// for P = `a = "b"`.
TEST(AsmCfg, WrittenTokensCarryTheCallSiteAndCopiesKeepTheirSpans) {
    test::Expansion e = test::expand(ostrel::asm_cfg, "a = \"b\"", "fn f(x: u8) { x }");
    // Fatal, because the next line dereferences `e.tokens`.
    ASSERT_TRUE(e.tokens) << e.printed();
    const mb::TokenStream& out = *e.tokens;
    const mb::Span call_site = mb::Span::call_site();
    auto covered = [&](const mb::TokenTree& t) { return e.source.covered(t.span); };

    // The six are `#`, `[allow(unused)]`, `fn`, `f`, `(x: u8)` and the new body. A group counts as
    // one token, and the fixed indexes below rely on this count.
    ASSERT_EQ(out.size(), 6u) << e.printed();
    const mb::TokenTree& allow = out[1];
    EXPECT_EQ(out[0].span, call_site);
    EXPECT_EQ(allow.span, call_site);
    EXPECT_EQ(allow.stream().at(0).span, call_site);                  // allow
    EXPECT_EQ(allow.stream().at(1).span, call_site);                  // ( )
    EXPECT_EQ(allow.stream().at(1).stream().at(0).span, call_site);     // unused
    EXPECT_EQ(covered(out[2]), "fn");
    EXPECT_EQ(covered(out[3]), "f");
    EXPECT_EQ(covered(out[4]), "(x: u8)");

    const mb::TokenTree& body = out[5];
    // The outer braces are new although the function is the user's, so the group's span and both
    // of its delimiters are checked. The user's own braces survive one level down, in `b[2]`.
    EXPECT_EQ(body.span, call_site);
    EXPECT_EQ(body.open, call_site);
    EXPECT_EQ(body.close, call_site);
    // Eight: `#`, `[cfg(a = "b")]`, `{ x }`, `#`, `[cfg(not(a = "b"))]`, `unimplemented`, `!` and
    // `()`.
    ASSERT_EQ(body.stream().size(), 8u) << mb::to_string(body.stream());
    const mb::TokenStream& b = body.stream();

    // #[cfg(a = "b")]
    EXPECT_EQ(b[0].span, call_site);
    EXPECT_EQ(b[1].span, call_site);
    const mb::TokenStream& cfg = b[1].stream();
    EXPECT_EQ(cfg.at(0).span, call_site);
    EXPECT_EQ(cfg.at(1).span, call_site);
    // The predicate's first copy: `a`, `=` and `"b"`. It gets a name because the negated copy is
    // compared with it further down.
    const mb::TokenStream& first = cfg.at(1).stream();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(e.source.covered(first[0].span, first[2].span), "a = \"b\"");

    // { x }
    EXPECT_EQ(covered(b[2]), "{ x }");
    EXPECT_EQ(e.source.covered(b[2].open), "{");
    EXPECT_EQ(e.source.covered(b[2].close), "}");
    EXPECT_EQ(covered(b[2].stream().at(0)), "x");

    // #[cfg(not(a = "b"))]
    EXPECT_EQ(b[3].span, call_site);
    const mb::TokenStream& not_cfg = b[4].stream();
    EXPECT_EQ(not_cfg.at(1).span, call_site);
    // `not_cfg` is `cfg` and `(not(a = "b"))`; this stream is `not` and `(a = "b")`. Only the
    // tokens inside that last group come from the user.
    const mb::TokenStream& not_group = not_cfg.at(1).stream();
    EXPECT_EQ(not_group.at(0).span, call_site);  // not
    EXPECT_EQ(not_group.at(1).span, call_site);
    EXPECT_TRUE(mb::tokens_equal(not_group.at(1).stream(), first, true));

    // unimplemented!()
    for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(b[i].span, call_site) << i;
    EXPECT_TRUE(b[7].stream().empty());
}

TEST(AsmCfg, NewItemReadsBackWithItsAttributesInOrder) {
    // Predicate and item share one source. The parentheses make the predicate a single group at
    // index 0, so whatever starts at index 1 is the item.
    test::Source s = test::lex_source("(p) #[inline] fn f() { #![deny(x)] static mut X: u8 = 0; }");
    auto meta = mb::parse_meta(s.tokens.at(0).stream());
    auto f = mb::parse_item_fn(mb::TokenStream(s.tokens.begin() + 1, s.tokens.end()));
    // Has to come before the call below, which moves both values out of their results.
    ASSERT_TRUE(meta.ok() && f.ok());

    auto wrapped = ostrel::asm_cfg_wrap_fn(std::move(meta).value(), std::move(f).value());
    ASSERT_TRUE(wrapped.ok());
    const mb::ItemFn* g = &wrapped.value();
    ASSERT_EQ(g->attrs.size(), 3u);
    // The new attribute has no text in the source, so its printed tokens are compared. The two
    // after it are checked by the source text they cover.
    EXPECT_EQ(mb::to_string(g->attrs[0].tokens), test::normalized("#[allow(unused)]"));
    EXPECT_EQ(s.covered(g->attrs[1].start(), g->attrs[1].end()), "#[inline]");
    EXPECT_EQ(s.covered(g->attrs[2].start(), g->attrs[2].end()), "#![deny(x)]");
    // The inner attribute is gone from the statements, since it now sits in `attrs`, while `static
    // mut X` stays inside the old braces.
    EXPECT_EQ(mb::to_string(mb::to_tokens(g->block.stmts)),
              test::normalized("#[cfg(p)] { static mut X: u8 = 0; } #[cfg(not(p))] unimplemented!()"));
}

} // namespace
