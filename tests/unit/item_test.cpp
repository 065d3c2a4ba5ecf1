// parse_item: every kind of item a source file holds, where each kind ends, and the
// errors for tokens that are no item or hold more than one.
#include "support.hpp"

#include "macro_bridge/syntax_item.hpp"

namespace {

using mb::ItemKind;

// `source` must hold exactly one item, since tokens left over after it are an error.
struct ItemRow {
    const char* source;
    ItemKind kind;
};

// Many rows place a token that could end an item where it must not. In `fn f() -> ty!{} { 1 }` the
// first braces belong to the return type and only the second are the body. In `Fn() -> u8` the `>`
// of the arrow closes no generic list, while the `>>>` of `Vec<u8>>>` closes three. In `1 < 2` the
// `<` opens nothing, so the `;` after it still ends the constant. `union!(x);` is a macro call
// although it starts like a union.
const ItemRow items[] = {
    {"fn f() {}", ItemKind::Fn},
    {"#[inline] pub(crate) const async unsafe extern \"C\" fn f<'a, T: Fn() -> u8>(x: &'a T) -> u8 where T: Copy { 1 }",
     ItemKind::Fn},
    {"unsafe extern fn f(x: u8, ...) {}", ItemKind::Fn},
    {"fn f() -> [u8; { 3 }] { [0; 3] }", ItemKind::Fn},
    {"fn f(a: u8, b: u8,) {}", ItemKind::Fn},
    {"fn f() -> ty!{} { 1 }", ItemKind::Fn},
    {"fn f() -> ! where ty![]: Copy, ty!{}: Copy { loop {} }", ItemKind::Fn},
    {"fn gen() {}", ItemKind::Fn},
    {"fn f();", ItemKind::FnDecl},
    {"pub(crate) safe fn f(x: u8,) -> u8;", ItemKind::FnDecl},
    {"safe extern \"C\" fn f();", ItemKind::FnDecl},
    {"pub unsafe extern \"C\" fn f(x: u8) -> u8;", ItemKind::FnDecl},
    {"struct S;", ItemKind::Struct},
    {"pub struct S(pub u8, (u8, u16));", ItemKind::Struct},
    {"struct S<T>(T) where T: Fn() -> u8;", ItemKind::Struct},
    {"struct S<const N: usize = { 3 }> where T: Fn() -> u8 { a: u8 }", ItemKind::Struct},
    {"struct S<T: Iterator<Item = Vec<u8>>> { a: T }", ItemKind::Struct},
    {"enum E<T> { A(T), B { x: u8 }, C = 3 }", ItemKind::Enum},
    {"union U { a: u8, b: u16 }", ItemKind::Union},
    {"type T<U> where U: Copy = [U; { 2 }];", ItemKind::TypeAlias},
    {"const X: [u8; 2] = { [1, 2] };", ItemKind::Const},
    {"const _: bool = 1 < 2;", ItemKind::Const},
    {"static X: u8 = 0;", ItemKind::Static},
    {"pub static mut X: Option<fn() -> u8> = None;", ItemKind::Static},
    {"mod m;", ItemKind::Mod},
    {"#[cfg(test)] mod tests { fn f() {} }", ItemKind::Mod},
    {"pub use a::{b, c::{self, d}};", ItemKind::Use},
    {"extern crate alloc as std_alloc;", ItemKind::ExternCrate},
    {"extern \"C\" { fn f(); static X: u8; }", ItemKind::ExternBlock},
    {"extern { }", ItemKind::ExternBlock},
    {"unsafe extern \"C\" { safe fn f(); }", ItemKind::ExternBlock},
    {"pub trait T<A>: Fn() -> A where A: Copy { fn f(&self) {} }", ItemKind::Trait},
    {"unsafe trait T {}", ItemKind::Trait},
    {"auto trait T {}", ItemKind::Trait},
    {"unsafe auto trait T {}", ItemKind::Trait},
    {"trait A<T> = Fn() -> T where T: Copy;", ItemKind::TraitAlias},
    {"impl S { fn f() {} }", ItemKind::Impl},
    {"unsafe impl<T: Send> Send for S<T> {}", ItemKind::Impl},
    {"impl !Sync for S {}", ItemKind::Impl},
    {"impl Hash for ! { fn f() {} }", ItemKind::Impl},
    {"impl Tr for ty!{} { fn f() {} }", ItemKind::Impl},
    {"static mut dyn: u8 = 0;", ItemKind::Static},
    {"impl<T, const N: usize> Tr for [T; N] where T: Fn() -> u8, S<{ N }>: Copy {}", ItemKind::Impl},
    {"impl<F> Tr for F where F: Fn() -> Vec<Vec<u8>> {}", ItemKind::Impl},
    {"m!(a; b);", ItemKind::MacroCall},
    {"::a::m![x];", ItemKind::MacroCall},
    {"m! { struct S; }", ItemKind::MacroCall},
    {"union!(x);", ItemKind::MacroCall},
    {"macro_rules! m { () => {}; }", ItemKind::MacroRules},
    {"#[macro_export] macro_rules! m ( () => {} );", ItemKind::MacroRules},
};

TEST(Item, EveryKindParses) {
    for (const ItemRow& row : items) {
        // Names the row in a failure message, which the loop alone would not show.
        SCOPED_TRACE(row.source);
        test::Source s = test::lex_source(row.source);
        auto item = mb::parse_item(s.tokens);
        // An assertion leaves the test at the first row that does not parse, because `value()` is
        // read below. The streamed text is evaluated only on failure, when there is an error to
        // read.
        ASSERT_TRUE(item.ok()) << item.error().message() << " at `" << s.covered(item.error().start()) << "`";
        EXPECT_EQ(item.value().kind(), row.kind);
        // `fn()` gives a pointer only for a function with a body. `fn f();` is an `FnDecl` and
        // yields null, so callers can use the pointer as the test for a usable function.
        EXPECT_EQ(item.value().fn() != nullptr, row.kind == ItemKind::Fn);
        // Every item prints as written, token for token, spans included.
        EXPECT_TRUE(mb::tokens_equal(mb::to_tokens(item.value()), s.tokens, true));
    }
}

TEST(Item, OtherItemKeepsAttributesAndVisibility) {
    test::Source s = test::lex_source("/// d\n#[repr(C)] pub(crate) struct S { a: u8 }");
    auto item = mb::parse_item(s.tokens);
    ASSERT_TRUE(item.ok());
    // A struct is stored as the generic `OtherItem`. `std::get` throws if the node holds another
    // alternative, which fails the test.
    const auto& other = std::get<mb::OtherItem>(item.value().node);
    // The doc comment counts as an attribute, so there are two, in source order, and `#[repr(C)]`
    // is at index 1.
    ASSERT_EQ(other.attrs.size(), 2u);
    EXPECT_EQ(s.covered(other.attrs[1].start(), other.attrs[1].end()), "#[repr(C)]");
    // The visibility is more than one token, `pub` and the group `(crate)`, so the covered text
    // runs from the first span to the last.
    EXPECT_EQ(s.covered(other.vis.tokens.front().span, other.vis.tokens.back().span), "pub(crate)");
}

// `covered` is the source text from the start to the end of the error's span. It reads `<call
// site>` when the input ran out and there is no token to point at.
struct BadRow {
    const char* source;
    const char* message;
    const char* covered;
};

// Rows whose input ends too early have a message starting with `unexpected end of input`; the
// others point at the offending token, and a group is covered whole, as in `(x: u8)`. In `struct
// S<const N: usize = { 3 }> { a: u8 } ;` the braces of the default do not end the struct, the
// field list does, and so the `;` is what is left over. In `unsafe static X` the error is at
// `static`, since `unsafe` alone can still begin an item.
const BadRow bad[] = {
    {"", "unexpected end of input, expected item", "<call site>"},
    {"#[inline]", "unexpected end of input, expected item", "<call site>"},
    {"x + 1", "expected item", "x"},
    {"let x = 1;", "expected item", "let"},
    {"unsafe static X: u8 = 0;", "expected item", "static"},
    {"fn f() {} x", "unexpected token", "x"},
    {"struct S; struct T;", "unexpected token", "struct"},
    {"const X: [u8; 2] = { [1, 2] }; x", "unexpected token", "x"},
    {"struct S<const N: usize = { 3 }> { a: u8 } ;", "unexpected token", ";"},
    {"fn f()", "unexpected end of input, expected `;` or curly braces", "<call site>"},
    {"fn f() x {}", "expected `;` or curly braces", "x"},
    {"fn (x: u8) {}", "expected identifier", "(x: u8)"},
    {"struct {}", "expected identifier", "{}"},
    {"struct S<T", "unexpected end of input, expected `;` or curly braces", "<call site>"},
    {"enum E;", "expected curly braces", ";"},
    {"const X: u8 = 1", "unexpected end of input, expected `;`", "<call site>"},
    {"mod m", "unexpected end of input, expected `;` or curly braces", "<call site>"},
    {"impl {}", "expected type", "{}"},
    {"extern \"C\" fn", "unexpected end of input, expected identifier", "<call site>"},
    {"m!(x)", "unexpected end of input, expected `;`", "<call site>"},
    {"m! x", "expected delimited macro arguments", "x"},
};

TEST(Item, MalformedItemsAreReported) {
    for (const BadRow& row : bad) {
        SCOPED_TRACE(row.source);
        test::Source s = test::lex_source(row.source);
        auto item = mb::parse_item(s.tokens);
        // The kind is printed as a number, and only when the parse wrongly succeeded, so `value()`
        // is there to read.
        ASSERT_FALSE(item.ok()) << "parsed as kind " << static_cast<int>(item.value().kind());
        EXPECT_EQ(item.error().message(), row.message);
        // Both ends of the span are used, so an error that covered only the opening bracket of a
        // group would fail here.
        EXPECT_EQ(s.covered(item.error().start(), item.error().end()), row.covered);
    }
}

} // namespace
