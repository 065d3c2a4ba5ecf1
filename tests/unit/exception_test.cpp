// `#[exception]`: the name classification with the `HardFault` arguments, the
// `unsafe` rule, each kind's signature rules and output token for token, the
// spans of the tokens that matter, and the assembly entry of `HardFault`.
#include "support.hpp"

#include "attributes.hpp"
#include "exception_kinds.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

using tolvane::Exception;
namespace exn = tolvane::exn;

// For the kinds that take no arguments at all, reported at the call site. `HardFault` reads its
// list instead and answers with the parser's messages, `bad_arg` or `bad_value`.
constexpr const char* args_msg = "This attribute accepts no arguments";
// Covers the function's name. It wins over an argument error: `SysTik` with the arguments `= =` is
// still reported for its name.
constexpr const char* bad_name = "This is not a valid exception name";
// The pairs of the list are judged in order, name before value. `other = 1, trampoline = 2` gives
// this message at `other`, and `trampoline = 2, other = 1` gives `bad_value` at `2`.
constexpr const char* bad_arg = "Not a valid argument name";
// Only a literal gets this far: `0`, `"false"` and `-1` do, while `maybe` is stopped earlier with
// `expected literal`.
constexpr const char* bad_value = "Not a valid value. `trampoline` takes a boolean literal";
constexpr const char* not_allowed = "this attribute is not allowed on an exception handler controlled by tolvane";
// `NonMaskableInt` shares this message even though it is a kind of its own and, unlike the others,
// has to be an `unsafe fn`.
constexpr const char* other_sig =
    "`#[exception]` handlers other than `DefaultHandler` and `HardFault` must have signature `[unsafe] fn() [-> !]`";
// The parameter's type is not part of the check: rows below accept `n: u32` and even `&self`. What
// is checked is that there is exactly one parameter, with no qualifiers but `unsafe`, no generics
// and no where clause.
constexpr const char* default_sig = "`DefaultHandler` must have signature `unsafe fn(i16) [-> !]`";
// The referent may be any type, so `&u16` passes. The reference itself must be plain: `&'static`,
// `&mut` and a by-value parameter are rejected.
constexpr const char* hard_fault_sig = "`HardFault` handler must have signature `unsafe fn(&ExceptionFrame) -> !`";
// Applies with `trampoline = false`. No assembly entry passes a frame then, so a handler that
// still asks for one is an error.
constexpr const char* hard_fault_bare_sig = "`HardFault` handler must have signature `unsafe fn() -> !`";

// The three literals of the `HardFault` entry, as their source text reads.
const std::string asm_entry = R"asm(".cfi_sections .debug_frame
                        .section .HardFaultTrampoline, \"ax\"
                        .global HardFault
                        .type HardFault,%function
                        .thumb_func
                        .cfi_startproc
                        HardFault:")asm";
// Picks the stack that holds the exception frame and leaves its address in r0, the first argument
// of `_HardFault`. On exception entry lr tells by bit 2 which stack was in use: 0xFFFFFFF9 & 4 is
// 0, so MSP is read, while 0xFFFFFFFD & 4 is 4, so the branch to `0:` is taken and PSP is read.
// Quotes, line breaks and indentation belong to the compared text, so reindenting this string
// breaks the tests.
const std::string asm_body = R"asm("mov r0, lr
                            movs r1, #4
                            tst r0, r1
                            bne 0f
                            mrs r0, MSP
                            b _HardFault
                        0:
                            mrs r0, PSP
                            b _HardFault")asm";
// `. - HardFault` is the current position less the label, which is the size of the code. This
// literal has to follow the body for that to hold, and it closes the `.cfi_startproc` of the first
// one.
const std::string asm_exit = R"asm(".cfi_endproc
                        .size HardFault, . - HardFault")asm";

// ---------------------------------------------------------------------------
// Classification and arguments

struct Classified {
    // Kept together with the result because an error holds spans, and those can be turned back
    // into text only through the source they came from.
    test::Source source;
    // Stays empty when the test input did not lex into the two expected tokens, so callers check
    // it before use.
    std::optional<mb::Result<Exception>> result;
};

// Lexes `(args) name` and classifies `name` with those arguments.
Classified classify(const char* args, const char* name) {
    // One source serves both parts, so spans in either can be looked up in it. `trampoline =
    // false` and `HardFault` become `(trampoline = false) HardFault`: the parentheses fold the
    // arguments into one group, even when there are none, and the name is then token 1.
    Classified c{test::lex_source("(" + std::string(args) + ") " + name), std::nullopt};
    if (c.source.tokens.size() != 2) {
        // Not an ASSERT macro, since those return without a value and this function has to return
        // one. The caller stops at the empty result instead.
        ADD_FAILURE() << "bad test input: " << name;
        return c;
    }
    const mb::TokenTree& ident = c.source.tokens[1];
    // The name is passed twice, as the string to classify and as the token that gives `bad_name`
    // its span.
    c.result = tolvane::classify_exception(mb::ident_string(ident), ident, c.source.tokens[0].stream());
    return c;
}

// Serves two tables. In `classify_rows` the name is the exception's, while in `argument_rows` it
// is just a label and the exception is `HardFault` throughout.
struct ClassifyRow {
    const char* name;
    const char* args;
    // When this is empty, `message` and `covered` must both be set, because `expect_classified`
    // compares the error with them. When it holds a kind, they are not read.
    std::optional<Exception> kind;  // or the error:
    const char* message = nullptr;
    const char* covered = nullptr;
};

const Exception default_handler = exn::DefaultHandler{};
// Stands for the trampoline being on: an empty list and `trampoline = true` must both compare
// equal to it, which makes true the default.
const Exception hard_fault = exn::HardFault{};
const Exception hard_fault_bare = exn::HardFault{tolvane::HardFaultArgs{false}};
const Exception nmi = exn::NonMaskableInt{};
// One value for eight exceptions. The kind does not say which of them was named, so the name has
// to travel separately.
const Exception other = exn::Other{};

// The rejected names each miss by a little: other case, a digit added, a prefix, a raw identifier,
// a part of a valid name. Together they show that neither a case-blind comparison nor a search for
// part of the name would do.
const ClassifyRow classify_rows[] = {
    {"DefaultHandler", "", default_handler},
    {"HardFault", "", hard_fault},
    {"NonMaskableInt", "", nmi},
    {"MemoryManagement", "", other},
    {"BusFault", "", other},
    {"UsageFault", "", other},
    {"SecureFault", "", other},
    {"SVCall", "", other},
    {"DebugMonitor", "", other},
    {"PendSV", "", other},
    {"SysTick", "", other},

    {"hardfault", "", std::nullopt, bad_name, "hardfault"},
    {"HARDFAULT", "", std::nullopt, bad_name, "HARDFAULT"},
    {"Systick", "", std::nullopt, bad_name, "Systick"},
    {"SysTick2", "", std::nullopt, bad_name, "SysTick2"},
    {"MySysTick", "", std::nullopt, bad_name, "MySysTick"},
    {"r#HardFault", "", std::nullopt, bad_name, "r#HardFault"},
    {"Default", "", std::nullopt, bad_name, "Default"},
    // The name is judged before the arguments are looked at.
    {"hardfault", "trampoline = 1", std::nullopt, bad_name, "hardfault"},
    {"SysTik", "= =", std::nullopt, bad_name, "SysTik"},

    {"DefaultHandler", "trampoline = false", std::nullopt, args_msg, "<call site>"},
    {"NonMaskableInt", "trampoline = false", std::nullopt, args_msg, "<call site>"},
    {"SysTick", "trampoline = false", std::nullopt, args_msg, "<call site>"},
    {"PendSV", "x", std::nullopt, args_msg, "<call site>"},
};

// Classifies `name` with the row's arguments: the row's kind, or its error.
void expect_classified(const ClassifyRow& row, const char* name) {
    Classified c = classify(row.args, name);
    // Guards the dereference below. A fatal check leaves only this function, so the calling loop
    // goes on with its next row.
    ASSERT_TRUE(c.result);
    const mb::Result<Exception>& r = *c.result;
    if (row.kind) {
        // GoogleTest evaluates the streamed text only when the check fails, so `error()` is not
        // called on a successful result.
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r.value(), *row.kind);
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), row.message);
        // Takes both ends of the error, so a span over several tokens such as `-1` is compared as
        // a whole.
        EXPECT_EQ(c.source.covered(r.error().start(), r.error().end()), row.covered);
    }
}

TEST(ExceptionKinds, ClassifiesByExactName) {
    for (const ClassifyRow& row : classify_rows) {
        // Rows share the same check lines, so this trace is what tells which row failed.
        SCOPED_TRACE(std::string(row.name) + " (" + row.args + ")");
        expect_classified(row, row.name);
    }
}

// Rows of `HardFault`'s argument list: the record read, or the error.
const ClassifyRow argument_rows[] = {
    {"empty", "", hard_fault},
    {"false", "trampoline = false", hard_fault_bare},
    {"true", "trampoline = true", hard_fault},
    {"trailing comma", "trampoline = false,", hard_fault_bare},
    {"last wins: true", "trampoline = false, trampoline = true", hard_fault},
    {"last wins: false", "trampoline = true, trampoline = false,", hard_fault_bare},

    // Phase 2: every literal reaches the value check.
    {"string", R"(trampoline = "false")", std::nullopt, bad_value, R"("false")"},
    {"integer", "trampoline = 0", std::nullopt, bad_value, "0"},
    {"float", "trampoline = 1.5", std::nullopt, bad_value, "1.5"},
    {"char", "trampoline = 'f'", std::nullopt, bad_value, "'f'"},
    {"byte string", R"(trampoline = b"x")", std::nullopt, bad_value, R"(b"x")"},
    {"negative number", "trampoline = -1", std::nullopt, bad_value, "-1"},
    {"name in other case", "Trampoline = true", std::nullopt, bad_arg, "Trampoline"},
    {"raw name", "r#trampoline = true", std::nullopt, bad_arg, "r#trampoline"},
    {"first bad pair: the name", "other = 1, trampoline = 2", std::nullopt, bad_arg, "other"},
    {"first bad pair: the value", "trampoline = 2, other = 1", std::nullopt, bad_value, "2"},
    {"a good pair before a bad one", "trampoline = false, trampoline = 3", std::nullopt, bad_value, "3"},

    // Phase 1: the parser's messages, before any name or value is judged.
    {"identifier value", "trampoline = maybe", std::nullopt, "expected literal", "maybe"},
    {"raw true", "trampoline = r#true", std::nullopt, "expected literal", "r#true"},
    {"negated identifier", "trampoline = -x", std::nullopt, "expected literal", "-"},
    {"no value", "trampoline =", std::nullopt, "unexpected end of input, expected literal", "<call site>"},
    {"name alone", "trampoline", std::nullopt, "unexpected end of input, expected `=`", "<call site>"},
    {"no `=`", "trampoline false", std::nullopt, "expected `=`", "false"},
    {"leading comma", ", trampoline = true", std::nullopt, "expected identifier", ","},
    {"two commas", "trampoline = true,,", std::nullopt, "expected identifier", ","},
    {"keyword name", "fn = true", std::nullopt, "expected identifier", "fn"},
    {"literal name", "1 = true", std::nullopt, "expected identifier", "1"},
    {"semicolon", "trampoline = true; trampoline = false", std::nullopt, "expected `,`", ";"},
    {"whole list read first", "other = 1, trampoline", std::nullopt, "unexpected end of input, expected `=`",
     "<call site>"},
};

// The list is handled in two passes: first the whole of it is parsed into `name = literal` pairs,
// then the pairs are judged. In `other = 1, trampoline` the name `other` is wrong, yet the missing
// `=` at the end is reported, because parsing never got to the second pass. A repeated name is no
// error: `trampoline = true, trampoline = false,` ends up as false.
TEST(ExceptionKinds, HardFaultArguments) {
    for (const ClassifyRow& row : argument_rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.args);
        // The exception's name is fixed here; `row.name` would be the label, such as `trailing
        // comma`.
        expect_classified(row, "HardFault");
    }
}

TEST(ExceptionKinds, HardFaultArgumentsThroughAnInvisibleGroup) {
    // What a `macro_rules` substitution hands over: `trampoline = $v` with `$v` a literal.
    mb::TokenStream args = {mb::make_ident("trampoline"), mb::make_punct('='),
                            mb::make_group(mb::Delimiter::None, {mb::make_ident("false")})};
    // Called directly rather than through `classify`, since a group without delimiters cannot be
    // written in source text and has to be built by hand.
    auto r = tolvane::HardFaultArgs::parse(args);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_FALSE(r.value().trampoline);
    // The same shape with a literal that is no boolean. Getting `bad_value` and not `expected
    // literal` shows that the group was opened and the 7 inside it accepted as a literal.
    args.back() = mb::make_group(mb::Delimiter::None, {mb::make_literal("7").value()});
    EXPECT_EQ(tolvane::HardFaultArgs::parse(args).error().message(), bad_value);
}

TEST(ExceptionKinds, UnsafeRuleAndTextForms) {
    struct Row {
        Exception kind;
        const char* text_form;
        const char* safe_error;  // nullptr: a safe `fn` passes
    };
    // The text forms follow no single pattern: `DefaultHandler` stands without the word handler,
    // and the others' form names no exception. For `HardFault` the record with the trampoline off
    // is used, so the text must not depend on the arguments.
    const Row rows[] = {
        {default_handler, "`DefaultHandler`",
         "defining a `DefaultHandler` is unsafe and requires an `unsafe fn` (see the tolvane docs)"},
        {hard_fault_bare, "`HardFault` handler",
         "defining a `HardFault` handler is unsafe and requires an `unsafe fn` (see the tolvane docs)"},
        {nmi, "`NonMaskableInt` handler",
         "defining a `NonMaskableInt` handler is unsafe and requires an `unsafe fn` (see the tolvane docs)"},
        {other, "Other exception handler", nullptr},
    };
    // Deliberately no exception's name. The expected messages take their wording from the kind, so
    // `Name` must not turn up in them; the token only lends its span.
    const mb::TokenTree ident = mb::make_ident("Name", mb::Span{7});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text_form);
        EXPECT_EQ(tolvane::text_form(row.kind), row.text_form);
        // An `unsafe fn` passes for all four kinds, including the one that does not require it.
        EXPECT_TRUE(tolvane::check_exception_unsafe(row.kind, true, ident).ok());
        auto safe = tolvane::check_exception_unsafe(row.kind, false, ident);
        if (!row.safe_error) {
            EXPECT_TRUE(safe.ok());
            // The others accept a safe function, so there is no error to look at and the checks
            // below would not apply.
            continue;
        }
        ASSERT_FALSE(safe.ok());
        EXPECT_EQ(safe.error().message(), row.safe_error);
        EXPECT_EQ(safe.error().start(), ident.span);
        EXPECT_EQ(safe.error().end(), ident.span);
    }
}

// ---------------------------------------------------------------------------
// Expansions

std::string hard_fault_output(const std::string& user_attrs, const std::string& user_fn) {
    // Builds the expected text in output order: the trampoline with its own copies of the user's
    // attributes, the user's function, then the assembly. `user_fn` brings its attributes along,
    // since their order may differ from the trampoline's. The export name `_HardFault` is the
    // symbol that `asm_body` branches to, and `frame` receives the address left in r0. The comma
    // after the third literal is part of the output.
    return user_attrs + R"(
        #[doc(hidden)]
        #[export_name = "_HardFault"]
        #[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
        unsafe extern "C" fn __tolvane_HardFault_trampoline(frame: &::tolvane::ExceptionFrame) {
            __tolvane_HardFault(frame)
        }
    )" + user_fn + "\ncore::arch::global_asm!(" +
           asm_entry + ", " + asm_body + ", " + asm_exit + ",);";
}

// A named string and not a temporary, because `cases` keeps only its `c_str()`. It has to stay
// below the three assembly strings and above `cases`: objects at this scope that are built at run
// time are built in the order they are written.
const std::string hard_fault_minimal =
    hard_fault_output("", "unsafe fn __tolvane_HardFault(ef: &ExceptionFrame) -> ! { loop {} }");
// The input is `/// docs` followed by `#[cfg(a)]`. The trampoline gets `cfg` first and the
// function keeps the written order. `static mut X` stays in the body, since a `HardFault` handler
// gets no resource parameters.
const std::string hard_fault_attributes =
    hard_fault_output(R"(#[cfg(a)] #[doc = " docs"])",
                      R"(#[doc = " docs"] #[cfg(a)] unsafe fn __tolvane_HardFault(ef: &u16) -> ! {
                             static mut X: u8 = 0; loop {} })");

// On the trampoline `expect` becomes `allow`, because a lint expected there might never fire and
// Rust would warn about that. The user's function keeps `expect`.
const std::string hard_fault_expect =
    hard_fault_output(R"(#[allow(x)])", R"(#[expect(x)] unsafe fn __tolvane_HardFault(ef: &u16) -> ! { loop {} })");

// The `DefaultHandler` rows expect the trampoline to compute the interrupt number from the active
// exception number, the low nine bits of the register. Sixteen is subtracted because external
// interrupts start there: exception 15, SysTick, gives -1 and exception 18 gives 2. In Rust `as`
// binds tighter than `-`, so the value is already an i16 when 16 is taken off; the same
// subtraction in u32 would underflow for 15.
const test::Case cases[] = {
    // The eight others and `NonMaskableInt`.
    {"SysTick: assertion, trampoline, marker", "", "fn SysTick() { tick(); }",
     R"(const _: () = { let _ = ::tolvane::Exception::SysTick; };
        #[doc(hidden)] #[export_name = "SysTick"]
        pub unsafe extern "C" fn __tolvane_SysTick_trampoline() { #[allow(static_mut_refs)] __tolvane_SysTick() }
        fn __tolvane_SysTick() { { ::tolvane::exception::SysTick; } tick(); })"},
    {"NonMaskableInt: no assertion", "", "unsafe fn NonMaskableInt() -> ! { loop {} }",
     R"(#[doc(hidden)] #[export_name = "NonMaskableInt"]
        pub unsafe extern "C" fn __tolvane_NonMaskableInt_trampoline() {
            #[allow(static_mut_refs)] __tolvane_NonMaskableInt()
        }
        unsafe fn __tolvane_NonMaskableInt() -> ! { { ::tolvane::exception::NonMaskableInt; } loop {} })"},
    {"resources: scoped parameters and argument blocks; a plain static stays", "",
     "fn PendSV() -> () { static mut A: u32 = 0; static B: u8 = 1; static mut C: bool = false; let x = 1; go(x); }",
     R"(const _: () = { let _ = ::tolvane::Exception::PendSV; };
        #[doc(hidden)] #[export_name = "PendSV"]
        pub unsafe extern "C" fn __tolvane_PendSV_trampoline() {
            #[allow(static_mut_refs)]
            __tolvane_PendSV({ static mut A: u32 = 0; unsafe { &mut A } },
                             { static mut C: bool = false; unsafe { &mut C } })
        }
        fn __tolvane_PendSV(#[allow(non_snake_case)] A: &mut u32, #[allow(non_snake_case)] C: &mut bool) -> () {
            { ::tolvane::exception::PendSV; } static B: u8 = 1; let x = 1; go(x);
        })"},
    {"cfg first on the trampoline; unsafe wrapper on both", "",
     "#[unsafe(link_section = \".x\")] #[cfg(a)] /// docs\nasync unsafe fn BusFault() {}",
     R"(const _: () = { let _ = ::tolvane::Exception::BusFault; };
        #[cfg(a)] #[unsafe(link_section = ".x")] #[doc = " docs"] #[doc(hidden)] #[export_name = "BusFault"]
        pub unsafe extern "C" fn __tolvane_BusFault_trampoline() { #[allow(static_mut_refs)] __tolvane_BusFault() }
        #[unsafe(link_section = ".x")] #[cfg(a)] #[doc = " docs"]
        async unsafe fn __tolvane_BusFault() { { ::tolvane::exception::BusFault; } })"},

    // `DefaultHandler`.
    {"DefaultHandler", "", "unsafe fn DefaultHandler(irqn: i16) { log(irqn); }",
     R"(#[doc(hidden)] #[export_name = "DefaultHandler"]
        pub unsafe extern "C" fn __tolvane_DefaultHandler_trampoline() {
            extern crate core;
            const SCB_ICSR: *const u32 = 0xE000_ED04 as *const u32;
            let irqn = unsafe { (core::ptr::read_volatile(SCB_ICSR) & 0x1FF) as i16 - 16 };
            __tolvane_DefaultHandler(irqn)
        }
        unsafe fn __tolvane_DefaultHandler(irqn: i16) { log(irqn); })"},
    {"DefaultHandler: attributes; a static mut stays; any parameter type", "",
     "#[link_section = \".x\"] #[cfg(a)] unsafe fn DefaultHandler(n: u32) -> ! { static mut S: u8 = 0; loop {} }",
     R"(#[cfg(a)] #[link_section = ".x"] #[doc(hidden)] #[export_name = "DefaultHandler"]
        pub unsafe extern "C" fn __tolvane_DefaultHandler_trampoline() {
            extern crate core;
            const SCB_ICSR: *const u32 = 0xE000_ED04 as *const u32;
            let irqn = unsafe { (core::ptr::read_volatile(SCB_ICSR) & 0x1FF) as i16 - 16 };
            __tolvane_DefaultHandler(irqn)
        }
        #[link_section = ".x"] #[cfg(a)]
        unsafe fn __tolvane_DefaultHandler(n: u32) -> ! { static mut S: u8 = 0; loop {} })"},
    {"DefaultHandler: expect is allow on the trampoline", "",
     "#[expect(x)] unsafe fn DefaultHandler(irqn: i16) {}",
     R"(#[allow(x)] #[doc(hidden)] #[export_name = "DefaultHandler"]
        pub unsafe extern "C" fn __tolvane_DefaultHandler_trampoline() {
            extern crate core;
            const SCB_ICSR: *const u32 = 0xE000_ED04 as *const u32;
            let irqn = unsafe { (core::ptr::read_volatile(SCB_ICSR) & 0x1FF) as i16 - 16 };
            __tolvane_DefaultHandler(irqn)
        }
        #[expect(x)] unsafe fn __tolvane_DefaultHandler(irqn: i16) {})"},

    // `HardFault`.
    {"HardFault: expect is allow on the trampoline", "", "#[expect(x)] unsafe fn HardFault(ef: &u16) -> ! { loop {} }",
     hard_fault_expect.c_str()},
    {"HardFault", "", "unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }", hard_fault_minimal.c_str()},
    {"HardFault: attributes; a static mut stays; any referent", "trampoline = true",
     "/// docs\n#[cfg(a)] unsafe fn HardFault(ef: &u16) -> ! { static mut X: u8 = 0; loop {} }",
     hard_fault_attributes.c_str()},
    {"HardFault without trampoline: the stub takes no attribute", "trampoline = false",
     "#[cfg(a)] unsafe fn HardFault() -> ! { static mut X: u8 = 0; loop {} }",
     R"(#[doc(hidden)] #[export_name = "_HardFault"]
        unsafe extern "C" fn __tolvane_HardFault_trampoline() {}
        #[export_name = "HardFault"]
        #[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
        #[cfg(a)] unsafe fn __tolvane_HardFault() -> ! { static mut X: u8 = 0; loop {} })"},

    // Errors, in the order they are tested.
    {"not a function", "", "struct SysTick;", nullptr, "expected `fn`", "struct"},
    {"whitelist before name, arguments and signature", "x", "#[inline] pub fn Nothing(a: u8) -> u8 {}", nullptr,
     not_allowed, "#[inline]"},
    {"inner attribute", "", "fn SysTick() { #![allow(x)] }", nullptr, not_allowed, "#![allow(x)]"},
    {"raw name", "", "unsafe fn r#HardFault(ef: &ExceptionFrame) -> ! { loop {} }", nullptr, bad_name,
     "r#HardFault"},
    {"name before arguments", "x", "fn Tick() {}", nullptr, bad_name, "Tick"},
    {"arguments before the unsafe rule", "x", "fn DefaultHandler(irqn: i16) {}", nullptr, args_msg,
     "<call site>"},
    {"argument list before the unsafe rule", "trampoline = 1", "fn HardFault(ef: &ExceptionFrame) -> ! {}", nullptr,
     bad_value, "1"},
    {"unsafe rule before the signature", "", "pub fn NonMaskableInt(x: u8) {}", nullptr,
     "defining a `NonMaskableInt` handler is unsafe and requires an `unsafe fn` (see the tolvane docs)",
     "NonMaskableInt"},
    {"safe DefaultHandler", "", "fn DefaultHandler(irqn: i16) {}", nullptr,
     "defining a `DefaultHandler` is unsafe and requires an `unsafe fn` (see the tolvane docs)", "DefaultHandler"},
    {"safe HardFault", "", "fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }", nullptr,
     "defining a `HardFault` handler is unsafe and requires an `unsafe fn` (see the tolvane docs)", "HardFault"},
    {"repeated resource", "", "fn SysTick() { static mut A: u8 = 0; static mut A: u8 = 1; }", nullptr,
     "the name `A` is defined multiple times", "A"},
    {"signature before resources", "", "fn SysTick() -> u8 { static mut A: u8 = 0; static mut A: u8 = 1; }",
     nullptr, other_sig, "fn SysTick() -> u8 { static mut A: u8 = 0; static mut A: u8 = 1; }"},
};

// The error rows break several rules at once to fix the order: attribute whitelist, name,
// arguments, the `unsafe` rule, signature, repeated resources. `#[inline] pub fn Nothing(a: u8) ->
// u8 {}` with the argument `x` breaks four of these and is reported for `#[inline]`. Moving a
// check in the macro changes which message a user sees first, and these rows catch it.
TEST(Exception, Expansions) {
    for (const test::Case& c : cases) test::check(tolvane::exception, c);
}

// Signature rules: each row breaks one, and the error covers the whole item.
struct SignatureRow {
    const char* args;
    // The whole item, which also serves as the row's name and as the text the error must cover.
    const char* input;
    const char* message;
};

// Types are judged as written, not by meaning: `-> (())` is the unit type to Rust but is rejected,
// just like the one-element tuple `-> ((),)`. A bare `where` with no predicates also counts as a
// where clause, while the empty `<>` passes as no generics in the test after this one.
const SignatureRow signature_rows[] = {
    {"", "#[cold] pub fn SysTick() {}", other_sig},
    {"", "pub(crate) fn SysTick() {}", other_sig},
    {"", "const fn SysTick() {}", other_sig},
    {"", "extern \"C\" fn SysTick() {}", other_sig},
    {"", "fn SysTick(a: u8) {}", other_sig},
    {"", "fn SysTick<T>() {}", other_sig},
    {"", "fn SysTick() where u8: Copy {}", other_sig},
    {"", "unsafe fn SysTick(...) {}", other_sig},
    {"", "fn SysTick() -> u32 { 0 }", other_sig},
    {"", "fn SysTick() -> ((),) {}", other_sig},
    {"", "fn SysTick() -> (()) {}", other_sig},
    {"", "unsafe fn NonMaskableInt() -> u8 { 0 }", other_sig},

    {"", "unsafe fn DefaultHandler() {}", default_sig},
    {"", "unsafe fn DefaultHandler(a: i16, b: i16) {}", default_sig},
    {"", "unsafe fn DefaultHandler(a: i16) -> u32 { 0 }", default_sig},
    {"", "pub unsafe fn DefaultHandler(a: i16) {}", default_sig},
    {"", "const unsafe fn DefaultHandler(a: i16) {}", default_sig},
    {"", "unsafe extern \"C\" fn DefaultHandler(a: i16) {}", default_sig},
    {"", "unsafe fn DefaultHandler<'a>(a: i16) {}", default_sig},
    {"", "unsafe fn DefaultHandler(a: i16) where {}", default_sig},
    {"", "unsafe fn DefaultHandler(a: i16, ...) {}", default_sig},

    {"", "unsafe fn HardFault(ef: &'static ExceptionFrame) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(ef: &mut ExceptionFrame) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(ef: ExceptionFrame) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(&self) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault() -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(a: &ExceptionFrame, b: &u8) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(ef: &ExceptionFrame) {}", hard_fault_sig},
    {"", "unsafe fn HardFault(ef: &ExceptionFrame) -> () {}", hard_fault_sig},
    {"", "pub unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault<'a>(ef: &'a ExceptionFrame) -> ! { loop {} }", hard_fault_sig},
    {"", "const unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(ef: &ExceptionFrame) -> ! where { loop {} }", hard_fault_sig},
    {"", "unsafe fn HardFault(ef: &ExceptionFrame, ...) -> ! { loop {} }", hard_fault_sig},
    {"trampoline = false", "unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }", hard_fault_bare_sig},
    {"trampoline = false", "unsafe fn HardFault() -> () {}", hard_fault_bare_sig},
    {"trampoline = false", "unsafe extern \"C\" fn HardFault() -> ! { loop {} }", hard_fault_bare_sig},
};

TEST(Exception, SignatureRules) {
    for (const SignatureRow& row : signature_rows) {
        // The input fills three fields: the name, the item and the covered text. The nullptr
        // between them says that no output is expected.
        test::check(tolvane::exception, {row.input, row.args, row.input, nullptr, row.message, row.input});
    }
}

TEST(Exception, AcceptedSignatures) {
    // Absent, `!` and `()` returns for the others and `DefaultHandler`, whose one
    // parameter may have any form; the outputs are tested above.
    const char* inputs[] = {"fn SysTick() -> ! { loop {} }", "unsafe fn NonMaskableInt() -> () {}",
                            "unsafe fn DefaultHandler(n: i16) -> ! { loop {} }",
                            "unsafe fn DefaultHandler(n: i16) -> () {}", "unsafe fn DefaultHandler(&self) {}",
                            "fn SysTick<>() {}"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        test::Expansion e = test::expand(tolvane::exception, "", input);
        // Fatal for the whole test, so inputs after the failing one are not tried.
        ASSERT_TRUE(e.tokens);
        // Checked apart from the tokens, so that an input which yields tokens but also an error
        // does not count as accepted.
        EXPECT_FALSE(e.error()) << e.error()->message;
    }
}

// ---------------------------------------------------------------------------
// Spans

// Every identifier `name` at any depth, in order.
void collect_idents(const mb::TokenStream& ts, std::string_view name, std::vector<const mb::TokenTree*>& out) {
    for (const mb::TokenTree& t : ts) {
        // The name has to match as a whole: a search for `__tolvane_SysTick` does not pick up
        // `__tolvane_SysTick_trampoline`. The counts in the tests below depend on it.
        if (mb::is_ident(t, name)) out.push_back(&t);
        // Descending as soon as a group is met keeps the results in reading order, so
        // `fn_keywords[0]` is the trampoline's and `fn_keywords[1]` the user's.
        if (t.kind() == mb::TokenKind::Group) collect_idents(t.stream(), name, out);
    }
}

// The pointers lead into `ts`, so the stream must outlive the result and stay unchanged while it
// is used.
std::vector<const mb::TokenTree*> idents(const mb::TokenStream& ts, std::string_view name) {
    std::vector<const mb::TokenTree*> out;
    collect_idents(ts, name, out);
    return out;
}

TEST(Exception, NamesKeepTheUserSpanWhereTheyNameTheException) {
    test::Expansion e = test::expand(tolvane::exception, "", "fn SysTick() { tick(); }");
    ASSERT_TRUE(e.tokens);
    const mb::TokenStream& t = *e.tokens;
    // const _ : () = { let _ = :: tolvane :: Exception :: SysTick ; } ;
    ASSERT_GE(t.size(), 7u);
    // Seven top-level tokens make up the assertion: `const`, `_`, `:`, `()`, `=`, the braces and
    // `;`. Index 5 is therefore the block opened next.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(t[i].span, mb::Span::call_site()) << i;
    const mb::TokenStream& assertion = t[5].stream();
    // `::` is two tokens, so `let _ =` takes 0 to 2, `::tolvane` 3 to 5, `::Exception` 6 to 8 and
    // `::SysTick` 9 to 11, with `;` at 12.
    ASSERT_EQ(assertion.size(), 13u);
    // With the user's span on this one token, a compiler error about the exception's name points
    // at the name the user wrote, not at the attribute.
    EXPECT_EQ(e.source.covered(assertion[11].span), "SysTick");
    for (std::size_t i = 0; i < assertion.size(); ++i) {
        if (i != 11) {
            EXPECT_EQ(assertion[i].span, mb::Span::call_site()) << i;
        }
    }

    // The marker statement, first in the renamed function's body.
    const mb::TokenStream& marker = t.back().stream().at(0).stream();  // { :: tolvane :: exception :: SysTick ; }
    // Counted as above but without `let _ =`, and with the path `::tolvane::exception::SysTick`:
    // that puts the name at 8 and `;` at 9.
    ASSERT_EQ(marker.size(), 10u);
    EXPECT_EQ(e.source.covered(marker[8].span), "SysTick");
    EXPECT_EQ(marker[2].span, mb::Span::call_site());
    // The braces around the marker are the macro's, and the very next token in the body is already
    // the user's `tick`.
    EXPECT_EQ(t.back().stream().at(0).span, mb::Span::call_site());
    EXPECT_EQ(e.source.covered(t.back().stream().at(1).span), "tick");

    // New names, the export name and the trampoline's tokens are the macro's own.
    EXPECT_EQ(idents(t, "__tolvane_SysTick").size(), 2u);
    // The renamed function appears twice, in the trampoline's call and in its definition, but the
    // trampoline only once, where it is defined. The counts also keep the loop below from passing
    // on empty lists.
    EXPECT_EQ(idents(t, "__tolvane_SysTick_trampoline").size(), 1u);
    for (std::string_view name : {"__tolvane_SysTick", "__tolvane_SysTick_trampoline"}) {
        for (const mb::TokenTree* id : idents(t, name)) EXPECT_EQ(id->span, mb::Span::call_site()) << name;
    }
    const auto fn_keywords = idents(t, "fn");  // the trampoline's, then the user's
    ASSERT_EQ(fn_keywords.size(), 2u);
    EXPECT_EQ(fn_keywords[0]->span, mb::Span::call_site());
    EXPECT_EQ(e.source.covered(fn_keywords[1]->span), "fn");
}

TEST(Exception, HardFaultTokensAreTheMacrosButTheUserFunction) {
    test::Expansion e = test::expand(tolvane::exception, "", "unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }");
    ASSERT_TRUE(e.tokens);
    const mb::TokenStream& t = *e.tokens;
    // Counts top-level tokens only, with a group as one: `unsafe`, `fn`, the parameters, `-`, `>`,
    // `!` and the body make seven. The renamed identifier carries the call site and is left out.
    std::size_t user_tokens = 0;
    for (const mb::TokenTree& tok : t) {
        if (tok.span != mb::Span::call_site()) {
            ++user_tokens;
        } else if (tok.kind() == mb::TokenKind::Group) {
            // A group stores its closing delimiter's span separately, so the span of the whole
            // group does not vouch for it.
            EXPECT_EQ(tok.close, mb::Span::call_site());
        }
    }
    // unsafe fn (ef: &ExceptionFrame) -> ! {loop {}}: all but the new name.
    EXPECT_EQ(user_tokens, 7u);
    for (const mb::TokenTree* id : idents(t, "__tolvane_HardFault")) EXPECT_EQ(id->span, mb::Span::call_site());
    const auto frame = idents(t, "frame");  // the trampoline's parameter and argument
    ASSERT_EQ(frame.size(), 2u);
    // The second `frame` is the argument in the trampoline's call; the first is the parameter.
    EXPECT_EQ(frame[1]->span, mb::Span::call_site());
    const auto ef = idents(t, "ef");
    // Exactly one: the trampoline uses its own name `frame` and does not copy the user's parameter
    // name.
    ASSERT_EQ(ef.size(), 1u);
    EXPECT_EQ(e.source.covered(ef[0]->span), "ef");
}

// ---------------------------------------------------------------------------
// The assembly entry of `HardFault`

TEST(Exception, HardFaultAssemblyLiterals) {
    test::Expansion e = test::expand(tolvane::exception, "", "unsafe fn HardFault(ef: &ExceptionFrame) -> ! { loop {} }");
    ASSERT_TRUE(e.tokens);
    const mb::TokenStream& t = *e.tokens;
    // ... core :: arch :: global_asm ! ( "…" , "…" , "…" , ) ;
    ASSERT_GE(t.size(), 11u);
    // The tokens are counted from the end, so the attributes and functions in front do not matter:
    // `;` is last, then going back come the parentheses, `!`, `global_asm`, `::`, `arch`, `::`
    // and, tenth from the end, `core`.
    EXPECT_TRUE(mb::is_punct(t.back(), ';'));
    const mb::TokenTree& call = t[t.size() - 2];
    ASSERT_TRUE(mb::is_group(call, mb::Delimiter::Parenthesis));
    EXPECT_TRUE(mb::is_ident(t[t.size() - 10], "core"));
    EXPECT_TRUE(mb::is_ident(t[t.size() - 4], "global_asm"));
    // Looks at the token just before `core`, which is why at least eleven tokens were required
    // above.
    EXPECT_FALSE(mb::is_punct(t[t.size() - 11], ':'));  // no leading `::`

    const mb::TokenStream& lits = call.stream();
    // Three literals, each followed by a comma, the last one too: literals sit at 0, 2 and 4 and
    // commas at 1, 3 and 5.
    ASSERT_EQ(lits.size(), 6u);
    const std::string* expected[] = {&asm_entry, &asm_body, &asm_exit};
    // Lengths of the source text, quotes and escapes included. The third is 14 for the quote,
    // `.cfi_endproc` and the line break, 24 for the indentation and 31 for the `.size` line with
    // its closing quote: 69. They catch a change of whitespace made alike in the macro and in the
    // strings above, which the comparison of texts would let through.
    const std::size_t lengths[] = {292, 315, 69};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const mb::TokenTree& lit = lits[2 * i];
        ASSERT_EQ(lit.kind(), mb::TokenKind::Literal);
        EXPECT_EQ(lit.text(), *expected[i]);
        EXPECT_EQ(lit.text().size(), lengths[i]);
        EXPECT_EQ(lit.span, mb::Span::call_site());
        EXPECT_TRUE(mb::is_punct(lits[2 * i + 1], ','));
    }
}

} // namespace
