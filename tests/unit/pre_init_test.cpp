// `#[pre_init]`: output and each error at its span, in the order they are tested.
#include "support.hpp"

#include "attributes.hpp"

namespace {

// Shared by all signature rows. A never return is refused with this text too, although `-> ()` is
// accepted.
constexpr const char* sig = "`#[pre_init]` function must have signature `unsafe fn()`";
constexpr const char* args = "This attribute accepts no arguments";
constexpr const char* not_allowed = "this attribute is not allowed on a pre-init controlled by tolvane";

// Rows with two faults fix the order: signature, then arguments, then whitelist. With argument
// `x`, `fn f() {}` reports the signature, but `#[inline] unsafe fn f() {}` reports the arguments.
// Input that is no function gives a compile error at its first token. An empty `where` clause is
// refused although it holds no bounds, and a bare `extern` although it names no ABI. An inner
// attribute in the body reaches the whitelist like an outer one.
const test::Case cases[] = {
    {"valid", "", "unsafe fn before_main() { init(); }",
     R"(#[export_name = "__pre_init"] #[allow(missing_docs)] pub unsafe fn before_main() { init(); })"},
    {"unit return is dropped", "", "unsafe fn f() -> () {}",
     R"(#[export_name = "__pre_init"] #[allow(missing_docs)] pub unsafe fn f() {})"},
    {"attributes follow the fixed ones in order", "",
     "/// docs\n#[cfg(a)] #[link_section = \".x\"] #[allow(b)] unsafe fn f() {}",
     R"(#[export_name = "__pre_init"] #[allow(missing_docs)] #[doc = " docs"] #[cfg(a)] #[link_section = ".x"]
        #[allow(b)] pub unsafe fn f() {})"},
    {"static mut stays in the body", "", "unsafe fn f() { static mut X: u32 = 0; }",
     R"(#[export_name = "__pre_init"] #[allow(missing_docs)] pub unsafe fn f() { static mut X: u32 = 0; })"},

    {"not a function", "", "static X: u8 = 0;", nullptr, "expected `fn`", "static"},
    {"never return", "", "unsafe fn f() -> ! {}", nullptr, sig, "unsafe fn f() -> ! {}"},
    {"safe", "", "#[cold] fn f() {}", nullptr, sig, "#[cold] fn f() {}"},
    {"pub", "", "pub unsafe fn f() {}", nullptr, sig, "pub unsafe fn f() {}"},
    {"pub(crate)", "", "pub(crate) unsafe fn f() {}", nullptr, sig},
    {"const", "", "const unsafe fn f() {}", nullptr, sig},
    {"extern", "", "unsafe extern \"C\" fn f() {}", nullptr, sig},
    {"bare extern", "", "unsafe extern fn f() {}", nullptr, sig},
    {"parameter", "", "unsafe fn f(x: u8) {}", nullptr, sig},
    {"generic", "", "unsafe fn f<T>() {}", nullptr, sig},
    {"where clause", "", "unsafe fn f() where {}", nullptr, sig},
    {"variadic", "", "unsafe fn f(...) {}", nullptr, sig},
    {"other return", "", "unsafe fn f() -> u8 {}", nullptr, sig},
    {"arguments", "x", "unsafe fn f() {}", nullptr, args, "<call site>"},
    {"signature before arguments", "x", "fn f() {}", nullptr, sig},
    {"arguments before whitelist", "x", "#[inline] unsafe fn f() {}", nullptr, args},
    {"whitelist", "", "#[inline] unsafe fn f() {}", nullptr, not_allowed, "#[inline]"},
    {"inner attribute", "", "unsafe fn f() { #![allow(x)] }", nullptr, not_allowed, "#![allow(x)]"},
};

TEST(PreInit, Cases) {
    // `check` puts the row's name into the failure trace, the only thing that tells apart rows
    // failing at the same line.
    for (const test::Case& c : cases) test::check(tolvane::pre_init, c);
}

// Comparing printed text cannot reveal a lost span, so this checks which tokens come from the
// macro and which from the user.
TEST(PreInit, KeepsUserSpans) {
    test::Expansion e = test::expand(tolvane::pre_init, "", "unsafe fn before_main() { init(); }");
    ASSERT_TRUE(e.tokens);
    // Each attribute is two tokens, `#` and a bracket group, so the two fixed ones fill 0 to 3.
    // `pub`, `unsafe` and `fn` are 4 to 6, the name is 7, the parameter list 8 and the body 9.
    const mb::TokenStream& t = *e.tokens;
    // #[export_name..] #[allow..] pub unsafe fn NAME () {body}
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[0].span, mb::Span::call_site());
    // The user may not write `pub`, so this token can only come from the macro and has no source
    // text to point at.
    EXPECT_EQ(t[4].span, mb::Span::call_site());  // `pub`
    EXPECT_EQ(e.source.covered(t[7].span), "before_main");
    // The span of a group runs from its opening to its closing brace, so the body must be passed
    // on as the user's own group.
    EXPECT_EQ(e.source.covered(t[9].span), "{ init(); }");
}

} // namespace
