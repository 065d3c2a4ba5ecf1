// `#[interrupt]`: output token for token, each error at its span, the failure text.
#include "support.hpp"

#include "attributes.hpp"

namespace {

// The rows from `pub` to `parenthesized never` share this text: a signature fault gives one
// message, whichever part of the signature breaks the rule.
constexpr const char* sig = "`#[interrupt]` handlers must have signature `[unsafe] fn() [-> !]`";
constexpr const char* args = "This attribute accepts no arguments";
constexpr const char* not_allowed = "this attribute is not allowed on an interrupt handler controlled by tolvane";

// Fields are filled by position: name, attribute arguments, item, expected output, error message,
// text the error covers, failure text. Some rows break several rules at once to pin which one is
// reported: arguments win over the signature, the signature over the whitelist, and a repeated
// resource over the whitelist. A new row with two faults must expect the message of the earlier
// check.
const test::Case cases[] = {
    {"minimal", "", "fn UART0() { work(); }",
     R"(#[doc(hidden)] #[export_name = "UART0"]
        pub unsafe extern "C" fn __tolvane_UART0_trampoline() { #[allow(static_mut_refs)] __tolvane_UART0() }
        fn __tolvane_UART0() { { interrupt::UART0; } work(); })"},
    {"resources are scoped references; plain statics stay after the marker", "",
     "unsafe fn TIMER0() -> ! { static mut A: u32 = 0; static B: u8 = 1; static mut C: [u8; 2] = [0; 2]; loop {} }",
     R"(#[doc(hidden)] #[export_name = "TIMER0"]
        pub unsafe extern "C" fn __tolvane_TIMER0_trampoline() {
            #[allow(static_mut_refs)]
            __tolvane_TIMER0({ static mut A: u32 = 0; unsafe { &mut A } },
                             { static mut C: [u8; 2] = [0; 2]; unsafe { &mut C } })
        }
        unsafe fn __tolvane_TIMER0(#[allow(non_snake_case)] A: &mut u32, #[allow(non_snake_case)] C: &mut [u8; 2]) -> ! {
            { interrupt::TIMER0; } static B: u8 = 1; loop {}
        })"},
    {"cfg first on the trampoline", "", "#[cfg(a)] /// docs\nfn X() -> () {}",
     R"(#[cfg(a)] #[doc = " docs"] #[doc(hidden)] #[export_name = "X"]
        pub unsafe extern "C" fn __tolvane_X_trampoline() { #[allow(static_mut_refs)] __tolvane_X() }
        #[cfg(a)] #[doc = " docs"] fn __tolvane_X() -> () { { interrupt::X; } })"},
    {"empty generic brackets pass", "", "fn X<>() {}",
     R"(#[doc(hidden)] #[export_name = "X"]
        pub unsafe extern "C" fn __tolvane_X_trampoline() { #[allow(static_mut_refs)] __tolvane_X() }
        fn __tolvane_X<>() { { interrupt::X; } })"},

    {"not a function", "", "struct S;", nullptr, nullptr, nullptr,
     "`#[interrupt]` must be applied to a function: Error(\"expected `fn`\")"},
    {"arguments before everything", "x", "#[inline] pub fn X(a: u8) {}", nullptr, args, "<call site>"},
    {"pub", "", "#[inline] pub fn X() {}", nullptr, sig, "#[inline] pub fn X() {}"},
    {"const", "", "const fn X() {}", nullptr, sig},
    {"extern", "", "extern \"C\" fn X() {}", nullptr, sig},
    {"parameter", "", "fn X(a: u8) {}", nullptr, sig},
    {"generic", "", "fn X<T>() {}", nullptr, sig},
    {"where clause", "", "fn X() where u8: Copy {}", nullptr, sig},
    {"variadic", "", "fn X(...) {}", nullptr, sig},
    {"other return", "", "fn X() -> u32 { 0 }", nullptr, sig},
    {"one-element tuple", "", "fn X() -> ((),) {}", nullptr, sig},
    {"parenthesized unit", "", "fn X() -> (()) {}", nullptr, sig},
    {"parenthesized never", "", "fn X() -> (!) {}", nullptr, sig},
    {"repeated resource before whitelist", "", "#[inline] fn X() { static mut A: u8 = 0; static mut A: u8 = 1; }",
     nullptr, "the name `A` is defined multiple times"},
    {"whitelist last", "", "#[inline] fn X() {}", nullptr, not_allowed, "#[inline]"},
    {"raw name", "", "fn r#X() {}", nullptr, "the name of a `#[interrupt]` function cannot be a raw identifier",
     "r#X"},
};

TEST(Interrupt, Cases) {
    // The macro entry point itself is passed in, so a row covers the whole expansion and not a
    // single helper.
    for (const test::Case& c : cases) test::check(tolvane::interrupt, c);
}

TEST(Interrupt, MarkerNamesTheHandlerAtItsOwnSpan) {
    test::Expansion e = test::expand(tolvane::interrupt, "", "fn UART0() {}");
    // The lines below dereference `e.tokens`, so a failed expansion has to end the test here.
    ASSERT_TRUE(e.tokens);
    // The handler is emitted after the trampoline, so the last tree of the output is the handler's
    // body group.
    const mb::TokenTree& body = e.tokens->back();
    const mb::TokenStream& marker = body.stream().at(0).stream();  // { interrupt :: UART0 ; }
    // `::` counts as two tokens, which makes five: `interrupt`, `:`, `:`, `UART0`, `;`. The name
    // is therefore at index 3, and a different size must stop the test before the indexing below.
    ASSERT_EQ(marker.size(), 5u);
    EXPECT_EQ(marker[0].span, mb::Span::call_site());
    // The name keeps its span from the source, so a compiler error about an unknown interrupt
    // points at the handler's name and not at the attribute.
    EXPECT_EQ(e.source.covered(marker[3].span), "UART0");
    // The export name is a literal written by the macro.
    EXPECT_EQ(e.tokens->at(3).stream().at(2).span, mb::Span::call_site());
}

} // namespace
