// `#[entry]`: output token for token and each error at its span, in test order.
#include "support.hpp"

#include "attributes.hpp"

namespace {

// Shared by the rows that break the signature, whichever part is wrong. The error spans the whole
// item, attributes included: for `#[cold] pub fn main() -> ! { loop {} }` it starts at `#[cold]`.
constexpr const char* sig = "`#[entry]` function must have signature `[unsafe] fn() -> !`";
// Reported at the call site. When the input also lacks `-> !`, `sig` is expected instead, so the
// signature is judged before the arguments.
constexpr const char* args = "This attribute accepts no arguments";
// Covers just the offending attribute, here `#[inline]`. Others, such as `#[cfg(a)]` and
// `#[link_section = ".x"]`, pass, as the output rows show.
constexpr const char* not_allowed = "this attribute is not allowed on a tolvane entry point";

// The trampoline comes first, then the user's function under a new name. A resource is split in
// two: `static mut A: u32 = 0;` leaves the body and becomes the parameter `A: &'static mut u32`,
// and the trampoline passes `{ static mut A: u32 = 0; unsafe { &mut A } }` for it. Copies turn
// `expect` into `allow`, since Rust warns about an expected lint that does not fire. Two error
// rows break two rules at once to fix which one is reported.
const test::Case cases[] = {
    {"minimal", "", "fn main() -> ! { loop {} }",
     R"(#[doc(hidden)] #[export_name = "main"]
        pub unsafe extern "C" fn __tolvane_main_trampoline() { #[allow(static_mut_refs)] __tolvane_main() }
        fn __tolvane_main() -> ! { loop {} })"},
    {"any name is exported as main; unsafe stays", "", "unsafe fn start() -> ! { loop {} }",
     R"(#[doc(hidden)] #[export_name = "main"]
        pub unsafe extern "C" fn __tolvane_start_trampoline() { #[allow(static_mut_refs)] __tolvane_start() }
        unsafe fn __tolvane_start() -> ! { loop {} })"},
    {"resources become parameters and argument blocks", "",
     "fn main() -> ! { static mut A: u32 = 0; static mut B: bool = false; let x = 1; loop {} }",
     R"(#[doc(hidden)] #[export_name = "main"]
        pub unsafe extern "C" fn __tolvane_main_trampoline() {
            #[allow(static_mut_refs)]
            __tolvane_main(
                { static mut A: u32 = 0; unsafe { &mut A } },
                { static mut B: bool = false; unsafe { &mut B } })
        }
        fn __tolvane_main(#[allow(non_snake_case)] A: &'static mut u32,
                          #[allow(non_snake_case)] B: &'static mut bool) -> ! { let x = 1; loop {} })"},
    {"cfg attributes go first on the trampoline, in written order on the function", "",
     "/// docs\n#[cfg(a)] #[link_section = \".x\"] fn main() -> ! { loop {} }",
     R"(#[cfg(a)] #[doc = " docs"] #[link_section = ".x"] #[doc(hidden)] #[export_name = "main"]
        pub unsafe extern "C" fn __tolvane_main_trampoline() { #[allow(static_mut_refs)] __tolvane_main() }
        #[doc = " docs"] #[cfg(a)] #[link_section = ".x"] fn __tolvane_main() -> ! { loop {} })"},
    {"a resource's lint and cfg attributes go on its parameter, all of them in its block", "",
     "fn main() -> ! { #[cfg(a)] #[link_section = \".r\"] #[allow(x)] static mut A: u8 = 0; loop {} }",
     R"(#[doc(hidden)] #[export_name = "main"]
        pub unsafe extern "C" fn __tolvane_main_trampoline() {
            #[allow(static_mut_refs)]
            __tolvane_main(#[cfg(a)] { #[link_section = ".r"] #[allow(x)] static mut A: u8 = 0; unsafe { &mut A } })
        }
        fn __tolvane_main(#[allow(non_snake_case)] #[cfg(a)] #[allow(x)] A: &'static mut u8) -> ! { loop {} })"},
    {"expect is allow on the copies the user did not write; a cfg_attr keeps only its lints on the parameter", "",
     "#[expect(unused)] fn main() -> ! { #[expect(x, reason = \"r\")] "
     "#[cfg_attr(a, link_section = \".r\", expect(y), doc = \"d\")] #[cfg_attr(b, link_section = \".s\")] "
     "static mut A: u8 = 0; loop {} }",
     R"(#[allow(unused)] #[doc(hidden)] #[export_name = "main"]
        pub unsafe extern "C" fn __tolvane_main_trampoline() {
            #[allow(static_mut_refs)]
            __tolvane_main({ #[expect(x, reason = "r")] #[cfg_attr(a, link_section = ".r", expect(y), doc = "d")]
                             #[cfg_attr(b, link_section = ".s")] static mut A: u8 = 0; unsafe { &mut A } })
        }
        #[expect(unused)]
        fn __tolvane_main(#[allow(non_snake_case)] #[allow(x, reason = "r")] #[cfg_attr(a, allow(y))]
                          A: &'static mut u8) -> ! { loop {} })"},

    {"not a function", "", "struct S;", nullptr, "expected `fn`", "struct"},
    {"no return type", "", "fn main() {}", nullptr, sig, "fn main() {}"},
    {"unit return", "", "fn main() -> () {}", nullptr, sig},
    {"other return", "", "fn main() -> u8 { 0 }", nullptr, sig},
    {"pub", "", "#[cold] pub fn main() -> ! { loop {} }", nullptr, sig, "#[cold] pub fn main() -> ! { loop {} }"},
    {"pub(crate)", "", "pub(crate) fn main() -> ! { loop {} }", nullptr, sig},
    {"const", "", "const fn main() -> ! { loop {} }", nullptr, sig},
    {"extern", "", "extern \"C\" fn main() -> ! { loop {} }", nullptr, sig},
    {"parameter", "", "fn main(x: u8) -> ! { loop {} }", nullptr, sig},
    {"generic", "", "fn main<T>() -> ! { loop {} }", nullptr, sig},
    {"where clause", "", "fn main() -> ! where u8: Copy { loop {} }", nullptr, sig},
    {"variadic", "", "fn main(...) -> ! { loop {} }", nullptr, sig},
    {"arguments", "x", "fn main() -> ! { loop {} }", nullptr, args, "<call site>"},
    {"signature before arguments", "x", "fn main() { loop {} }", nullptr, sig},
    {"repeated resource before whitelist", "",
     "#[inline] fn main() -> ! { static mut A: u8 = 0; static mut A: u8 = 1; loop {} }", nullptr,
     "the name `A` is defined multiple times"},
    {"whitelist", "", "#[inline] fn main() -> ! { loop {} }", nullptr, not_allowed, "#[inline]"},
    {"raw name", "", "fn r#main() -> ! { loop {} }", nullptr,
     "the name of a `#[entry]` function cannot be a raw identifier", "r#main"},
};

TEST(Entry, Cases) {
    for (const test::Case& c : cases) test::check(tolvane::entry, c);
}

TEST(Entry, WrittenTokensCarryTheCallSite) {
    // The one resource gives the renamed function a parameter, which the last check needs.
    test::Expansion e = test::expand(tolvane::entry, "", "fn main() -> ! { static mut A: u8 = 0; loop {} }");
    ASSERT_TRUE(e.tokens);
    const mb::TokenStream& t = *e.tokens;
    // #[doc] #[export_name] pub unsafe extern "C" fn TRAMP () {..} fn NAME (..) -> ! {..}
    EXPECT_EQ(t[9].text(), "__tolvane_main_trampoline");
    // Index 9 follows from the output order: two attributes take 0 to 3, and `pub unsafe extern
    // "C" fn` takes 4 to 8. The trampoline's parameters and body are 10 and 11, so the user's
    // function starts at 12.
    EXPECT_EQ(t[9].span, mb::Span::call_site());
    EXPECT_EQ(t[13].text(), "__tolvane_main");
    EXPECT_EQ(t[13].span, mb::Span::call_site());
    // Neighbours with different origins: `fn` is copied from the user and keeps its span, while
    // the name right after it is new.
    EXPECT_EQ(e.source.covered(t[12].span), "fn");
    // The resource's type keeps its span in the parameter.
    const mb::TokenStream& params = t[14].stream();
    // `back()` is the type because the list ends in `&'static mut u8` with no comma after it. This
    // spares counting the attribute and lifetime tokens in front.
    EXPECT_EQ(e.source.covered(params.back().span), "u8");
}

} // namespace
