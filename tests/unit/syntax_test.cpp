// The syntax layer: parsing Rust items the way the macros read them, and printing
// the parsed nodes back to tokens.
#include "support.hpp"

#include "macro_bridge/syntax_item.hpp"

#include "macro_bridge/syntax_fn.hpp"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using mb::Delimiter;
using mb::TokenStream;
using mb::TokenTree;
using mb::TypeKind;

// Printed form used for nearly every comparison below. test::normalized ends in the same
// mb::to_string, so spacing and line breaks in a row's source text make no difference once both
// sides have been lexed and printed.
std::string text(const TokenStream& ts) { return mb::to_string(ts); }

// Lexes without a span table, so the spans of these tokens cannot be traced back to text; tests
// that check covered text use test::lex_source instead. A source that does not lex records a
// non-fatal failure and yields an empty stream, so the calling test runs on.
mb::TokenStream lexed(std::string_view source) {
    auto r = mb::lex(source);
    EXPECT_TRUE(r.ok()) << source;
    return r.ok() ? std::move(r).value() : TokenStream{};
}

// An invisible group around the tokens of `source`, as a macro_rules substitution
// hands one over.
TokenTree invisible(std::string_view source) { return mb::make_group(Delimiter::None, lexed(source)); }

// Joins the parts in order into one stream. A single tree is passed as a one-element part, as in
// `{{invisible("a::b")}, lexed("(x)")}`, which is how hand-built groups are mixed with lexed text.
TokenStream cat(std::initializer_list<TokenStream> parts) {
    TokenStream out;
    for (const TokenStream& p : parts) mb::extend(out, p);
    return out;
}

// Summaries in Rust-like text; tests compare them after lexing both sides, so the
// expected side is written as plain source.
std::string describe(const mb::FnArg& a) {
    // The prefix records how the parser classified the parameter, and the part after the bar is
    // the type it split off. `a: u8` gives `arg(a: u8 | u8)`, while a plain `&self` has no type
    // and gives `self(&self)`.
    const bool receiver = a.kind == mb::FnArgKind::Receiver;
    std::string out = (receiver ? "self(" : "arg(") + text(mb::to_tokens(a));
    if (a.ty) out += " | " + text(a.ty->tokens);
    return out + ")";
}

// Writes a part only when the parser filled it in, and in a fixed order. A qualifier that was
// dropped or put in the wrong field therefore shows up as a text difference. Commas between
// parameters do not appear, because the arguments are printed one by one.
std::string describe(const mb::Signature& s) {
    std::string out;
    if (s.constness) out += "const ";
    if (s.asyncness) out += "async ";
    if (s.unsafety) out += "unsafe ";
    // The abi tokens include the word `extern` itself, so a bare `extern fn` prints `extern` and
    // stays distinct from a function without an abi.
    if (!s.abi.empty()) out += text(s.abi) + " ";
    out += "name(" + mb::ident_string(s.ident) + ")";
    if (!s.generics.tokens.empty()) {
        // Tells `fn f<>()` from `fn f()`: the first has generics tokens but no parameters and
        // prints `generics(<> empty)`, the second prints nothing here.
        out += " generics(" + text(s.generics.tokens) + (s.generics.has_params ? ")" : " empty)");
    }
    for (const mb::FnArg& a : s.inputs) out += " " + describe(a);
    // The variadic is held apart from the inputs, with its attributes in their own field: `#[a]
    // ...` prints `variadic(#[a] ...)`.
    if (s.variadic) out += " variadic(" + text(mb::to_tokens(s.variadic->attrs)) + " " + text(s.variadic->tokens) + ")";
    if (s.output) out += " output(" + text(s.arrow) + " " + text(s.output->tokens) + ")";
    if (s.where_clause) out += " where_clause(" + text(s.where_clause->tokens) + ")";
    return out;
}

std::string describe(const mb::Attribute& a) {
    // Indexed by the integer value of args_kind, so the order and number of these names must match
    // the enumerators of that type.
    static constexpr const char* kinds[] = {"none", "delimited", "name_value"};
    std::string out = a.style == mb::AttrStyle::Outer ? "outer" : "inner";
    out += " path(" + text(a.path.tokens) + ") ";
    // `#[inline]` ends in `none()`, `#[a(x)]` in `delimited(x)` and `#[a = 1]` in `name_value(1)`:
    // the arguments come without their delimiters or the `=`.
    out += kinds[static_cast<int>(a.args_kind)];
    return out + "(" + text(a.args) + ")";
}

// Shows where the parser drew the line between static items and everything else. The blank after
// each entry is harmless, since the callers normalize the result before comparing it.
std::string describe(const std::vector<mb::Stmt>& stmts) {
    std::string out;
    for (const mb::Stmt& s : stmts) {
        if (const mb::StaticItem* item = s.static_item()) {
            // Prints the whole item first and then the fields taken from it: `static mut X: u8 =
            // 0;` becomes `static(static mut X: u8 = 0; | mut X | u8 | 0)`. The last field is the
            // initializer without its `=` and `;`.
            out += "static(" + text(mb::to_tokens(*item)) + " | " + (item->mutability ? "mut " : "") +
                   mb::ident_string(item->ident) + " | " + text(item->ty.tokens) + " | " + text(item->expr) + ") ";
        } else {
            out += "tokens(" + text(mb::to_tokens(s)) + ") ";
        }
    }
    return out;
}

// Span by span, delimiters included.
bool same_spans(const TokenStream& a, const TokenStream& b) {
    // Equal sizes are settled first, which keeps the index into `b` below in range.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Kinds are compared along with spans, so once this line is passed `b[i]` is a group
        // whenever `a[i]` is one, and the group fields and inner streams of both can be read.
        // Token text is not compared.
        if (a[i].span != b[i].span || a[i].kind() != b[i].kind()) return false;
        if (a[i].kind() == mb::TokenKind::Group &&
            (a[i].open != b[i].open || a[i].close != b[i].close || !same_spans(a[i].stream(), b[i].stream())))
            return false;
    }
    return true;
}

// Round trip through parse_item_fn and to_tokens, compared as text. A token lost, added or moved
// by either step makes the two sides differ.
TEST(Syntax, ItemFnPrintsAsParsed) {
    struct Row {
        const char* source;
        const char* printed;  // every token as written, a trailing comma included
    };
    // The doc comment row has a different source and printed form: `/// outer` comes back as
    // `#[doc = " outer"]`, with the blank after the slashes kept in the string. The other rows
    // must print exactly the tokens they were written with.
    const Row rows[] = {
        {"#[inline] pub(crate) const unsafe extern \"C\" fn f<T: Copy>(a: T, b: u8,) -> T where T: Clone "
         "{ #![allow(x)] static mut X: u8 = 0; a }",
         "#[inline] pub(crate) const unsafe extern \"C\" fn f<T: Copy>(a: T, b: u8,) -> T where T: Clone "
         "{ #![allow(x)] static mut X: u8 = 0; a }"},
        {"/// outer\nfn f() {\n//! inner\n}", "#[doc = \" outer\"] fn f() { #![doc = \" inner\"] }"},
        {"#[a] fn f() { #![b] #[c] static X: u8 = 1; #[d] let y = 2; }",
         "#[a] fn f() { #![b] #[c] static X: u8 = 1; #[d] let y = 2; }"},
        {"unsafe extern \"C\" fn f(fmt: *const u8, mut args: ...,) {}",
         "unsafe extern \"C\" fn f(fmt: *const u8, mut args: ...,) {}"},
        {"extern fn f(#[a] ...) {}", "extern fn f(#[a] ...) {}"},
        {"async fn f(&mut self, (a, b): (u8, u8)) -> impl Fn(u8) -> Vec<Vec<u8>> { todo!() }",
         "async fn f(&mut self, (a, b): (u8, u8)) -> impl Fn(u8) -> Vec<Vec<u8>> { todo!() }"},
        {"fn r#HardFault(ef: &'static mut [u8; 4]) -> ! { loop {} }",
         "fn r#HardFault(ef: &'static mut [u8; 4]) -> ! { loop {} }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        test::Source src = test::lex_source(row.source);
        auto f = mb::parse_item_fn(src.tokens);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a successful result. ASSERT also leaves the test at that point, which keeps
        // value() on the next line from being reached without a value.
        ASSERT_TRUE(f.ok()) << f.error().message() << " at `" << src.covered(f.error().start(), f.error().end()) << "`";
        EXPECT_EQ(text(mb::to_tokens(f.value())), test::normalized(row.printed));
    }
}

TEST(Syntax, PrintingKeepsEverySpan) {
    // With at most one parameter no comma is rewritten, so every token comes back
    // with the span it was lexed with.
    const char* rows[] = {
        "#[a] pub unsafe fn f(x: u8) -> u8 { #![b] static mut X: [u8; 2] = [0; 2]; x }",
        "extern \"C\" fn f(...) where u8: Copy { let a = 1; }",
        "fn f<'a>(&'a self) {}",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        test::Source src = test::lex_source(row);
        auto f = mb::parse_item_fn(src.tokens);
        ASSERT_TRUE(f.ok()) << f.error().message();
        // Spans are compared instead of text because a printer that made fresh tokens could still
        // give the right text, yet later errors on those tokens would no longer point at the
        // user's source.
        EXPECT_TRUE(same_spans(mb::to_tokens(f.value()), src.tokens));
    }
}

// Parses only the signature, from a cursor, and checks how it was split into fields. The body
// stays in the rows because it gives the signature something to stop at.
TEST(Syntax, SignatureParts) {
    struct Row {
        const char* source;
        const char* described;
    };
    // Boundary cases: `where {}` is a where clause holding only its keyword; in `Vec<Vec<u8>>,
    // Vec<u8>: Copy` the double `>` closes two levels; `self::A(x): self::A` starts with `self`
    // but is an ordinary argument, since a path follows, while `self: Box<Self>` is a receiver
    // with a type.
    const Row rows[] = {
        {"fn main() {}", "name(main)"},
        {"const async unsafe extern \"C\" fn f<>() {}", "const async unsafe extern \"C\" name(f) generics(<> empty)"},
        {"extern r\"C\" fn r#HardFault() {}", "extern r\"C\" name(r#HardFault)"},
        {"unsafe extern fn f<'a, T: Fn() -> u8>(x: &'a T) -> u8 where T: Copy {}",
         "unsafe extern name(f) generics(<'a, T: Fn() -> u8>) arg(x: &'a T | &'a T) output(-> u8) "
         "where_clause(where T: Copy)"},
        {"fn f() -> u8 where {}", "name(f) output(-> u8) where_clause(where)"},
        {"fn f<F>(f: F) where F: Fn(u8) -> Vec<Vec<u8>>, Vec<u8>: Copy {}",
         "name(f) generics(<F>) arg(f: F | F) where_clause(where F: Fn(u8) -> Vec<Vec<u8>>, Vec<u8>: Copy)"},
        {"fn f<const N: usize>(a: [u8; N]) -> <T as Trait>::Out {}",
         "name(f) generics(<const N: usize>) arg(a: [u8; N] | [u8; N]) output(-> <T as Trait>::Out)"},
        {"fn f(self, mut self, &self, &mut self, &'a self, &'a mut self) {}",
         "name(f) self(self) self(mut self) self(&self) self(&mut self) self(&'a self) self(&'a mut self)"},
        {"fn f(self: Box<Self>, mut self: Pin<&mut Self>, self::A(x): self::A) {}",
         "name(f) self(self: Box<Self> | Box<Self>) self(mut self: Pin<&mut Self> | Pin<&mut Self>) "
         "arg(self::A(x): self::A | self::A)"},
        {"fn f(#[cfg(x)] mut a: u8, _: HashMap<K, V>, S { x, .. }: S, b: ::core::primitive::u8) {}",
         "name(f) arg(#[cfg(x)] mut a: u8 | u8) arg(_: HashMap<K, V> | HashMap<K, V>) arg(S { x, .. }: S | S) "
         "arg(b: ::core::primitive::u8 | ::core::primitive::u8)"},
        {"fn f(fmt: *const u8, #[a] ...) {}", "name(f) arg(fmt: *const u8 | *const u8) variadic(#[a] ...)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        TokenStream ts = lexed(row.source);
        mb::Cursor c(ts);
        auto sig = mb::parse_signature(c);
        ASSERT_TRUE(sig.ok()) << sig.error().message();
        EXPECT_EQ(test::normalized(describe(sig.value())), test::normalized(row.described));
        // The cursor must now stand on the body. A return type or where clause that ran too far
        // would have swallowed the brace, and one that stopped early would leave other tokens in
        // front of it.
        EXPECT_TRUE(c.peek_group(Delimiter::Brace));
    }
}

// Checks three things about parse_type: where the type ends, how it is classified, and for
// references whether the outer `&` has a lifetime or a `mut`.
TEST(Syntax, TypeBoundariesAndKinds) {
    struct Row {
        const char* source;
        const char* type;
        const char* rest;  // what the type stops at
        TypeKind kind;
        // Both flags default to false, so only the reference rows that set one need to spell them
        // out.
        bool ref_lifetime = false;
        bool ref_mut = false;
    };
    // Parentheses hold a tuple only with a comma of their own: `(u8,)` is a Tuple, while the comma
    // in `(HashMap<K, V>)` sits inside angle brackets and leaves it a Paren. `(u8) + Send` is
    // Other because tokens follow the group. In `&&mut T` the `mut` belongs to the inner
    // reference, so ref_mut stays false. A single `=` ends a type, as in `Vec<u8>= vec![]`, but
    // `==` does not.
    const Row rows[] = {
        {"! {}", "!", "{}", TypeKind::Never},
        {"() ;", "()", ";", TypeKind::Unit},
        {"(()) , x", "(())", ", x", TypeKind::Paren},
        {"(!)", "(!)", "", TypeKind::Paren},
        {"(HashMap<K, V>) = 1", "(HashMap<K, V>)", "= 1", TypeKind::Paren},
        {"(u8,) where", "(u8,)", "where", TypeKind::Tuple},
        {"(u8, Vec<u8>)", "(u8, Vec<u8>)", "", TypeKind::Tuple},
        {"&u8", "&u8", "", TypeKind::Reference},
        {"&'static mut [u8; 4] = X", "&'static mut [u8; 4]", "= X", TypeKind::Reference, true, true},
        {"&'a T, b", "&'a T", ", b", TypeKind::Reference, true, false},
        {"&mut T", "&mut T", "", TypeKind::Reference, false, true},
        {"&&mut T", "&&mut T", "", TypeKind::Reference, false, false},
        {"impl Fn(u8) -> Vec<Vec<u8>> {}", "impl Fn(u8) -> Vec<Vec<u8>>", "{}", TypeKind::Other},
        {"<T as Trait>::Out where T: X", "<T as Trait>::Out", "where T: X", TypeKind::Other},
        {"Vec<u8>= vec![]", "Vec<u8>", "= vec![]", TypeKind::Other},
        {"impl Iterator<Item = u8> + 'a, x", "impl Iterator<Item = u8> + 'a", ", x", TypeKind::Other},
        {"Foo<{ N }, Bar<U>> {}", "Foo<{ N }, Bar<U>>", "{}", TypeKind::Other},
        {"fn() -> u8 = f", "fn() -> u8", "= f", TypeKind::Other},
        {"[u8; N] == x", "[u8; N] == x", "", TypeKind::Other},
        {"(u8) + Send", "(u8) + Send", "", TypeKind::Other},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        TokenStream ts = lexed(row.source);
        mb::Cursor c(ts);
        auto t = mb::parse_type(c);
        ASSERT_TRUE(t.ok()) << t.error().message();
        EXPECT_EQ(text(mb::to_tokens(t.value())), test::normalized(row.type));
        // parse_type moves the cursor past what it took, so the rest must begin with the token
        // that ended the type. It is empty when the type used up the input.
        EXPECT_EQ(text(c.rest()), test::normalized(row.rest));
        EXPECT_EQ(t.value().kind, row.kind);
        EXPECT_EQ(t.value().ref_lifetime, row.ref_lifetime);
        EXPECT_EQ(t.value().ref_mut, row.ref_mut);
    }
}

TEST(Syntax, AttributesKeepPathAndRawArguments) {
    struct Row {
        const char* source;
        const char* described;  // one per attribute read
        const char* rest;
    };
    // Reading outer attributes stops without an error at the first token that does not start one.
    // `#![x]` is an inner attribute and stays in the rest, and a source that opens with one gives
    // an empty list.
    const Row rows[] = {
        {"#[unsafe(link_section = \".x\")] fn", "outer path(unsafe) delimited(link_section = \".x\")", "fn"},
        {"#[export_name = \"main\"] #[inline] #![x]",
         "outer path(export_name) name_value(\"main\") outer path(inline) none()", "#![x]"},
        {"/// a doc\n#[::a::b::<T>[x]] static", "outer path(doc) name_value(\" a doc\") outer path(::a::b::<T>) delimited(x)",
         "static"},
        {"#[cfg_attr(x, y = 1)] #[a = b + c]", "outer path(cfg_attr) delimited(x, y = 1) outer path(a) name_value(b + c)",
         ""},
        {"#![no_std] fn", "", "#![no_std] fn"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        TokenStream ts = lexed(row.source);
        mb::Cursor c(ts);
        auto attrs = mb::parse_outer_attributes(c);
        ASSERT_TRUE(attrs.ok()) << attrs.error().message();
        std::string described;
        for (const mb::Attribute& a : attrs.value()) described += describe(a) + " ";
        EXPECT_EQ(test::normalized(described), test::normalized(row.described));
        EXPECT_EQ(text(c.rest()), test::normalized(row.rest));
        // Cursor(ts).until(c) gives the tokens from the start of the source up to where parsing
        // stopped. Printing the attributes must reproduce just that stretch, which also covers
        // parts that describe() leaves out, such as the brackets.
        EXPECT_EQ(text(mb::to_tokens(attrs.value())), text(mb::Cursor(ts).until(c)));
    }

    // The mirror case: the inner parser takes `#![no_std]` and the `//!` comment, read as a `doc`
    // attribute, and leaves the outer attribute alone.
    TokenStream inner = lexed("#![no_std] //! doc\n#[outer] fn");
    mb::Cursor c(inner);
    auto attrs = mb::parse_inner_attributes(c);
    ASSERT_TRUE(attrs.ok());
    // A fatal check, because the two elements are indexed right after it.
    ASSERT_EQ(attrs.value().size(), 2u);
    EXPECT_EQ(test::normalized(describe(attrs.value()[0]) + " " + describe(attrs.value()[1])),
              test::normalized("inner path(no_std) none() inner path(doc) name_value(\" doc\")"));
    EXPECT_EQ(text(c.rest()), test::normalized("#[outer] fn"));
}

TEST(Syntax, MetaItemsAndPaths) {
    struct Row {
        const char* source;
        mb::MetaKind kind;
        const char* path;
        const char* single_ident;  // nullptr when the path is more than one identifier
    };
    // Any of the three delimiters after the path makes a List, and a lone `=` makes a NameValue. A
    // path counts as a single identifier only when nothing else belongs to it: `a::<T>` and `::a`
    // do not qualify, while `r#type` does and keeps its raw prefix.
    const Row rows[] = {
        {"inline", mb::MetaKind::Path, "inline", "inline"},
        {"unsafe(export_name = \"x\")", mb::MetaKind::List, "unsafe", "unsafe"},
        {"a::b[c]", mb::MetaKind::List, "a::b", nullptr},
        {"::a {}", mb::MetaKind::List, "::a", nullptr},
        {"a::<T>", mb::MetaKind::Path, "a::<T>", nullptr},
        {"a<T>::b", mb::MetaKind::Path, "a<T>::b", nullptr},
        {"r#type = -1", mb::MetaKind::NameValue, "r#type", "r#type"},
        {"self::x = (1, 2)", mb::MetaKind::NameValue, "self::x", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        TokenStream ts = lexed(row.source);
        auto m = mb::parse_meta(ts);
        ASSERT_TRUE(m.ok()) << m.error().message();
        EXPECT_EQ(m.value().kind, row.kind);
        EXPECT_EQ(text(mb::to_tokens(m.value().path)), test::normalized(row.path));
        EXPECT_EQ(text(mb::to_tokens(m.value())), text(ts));
        const TokenTree* single = m.value().path.single_ident();
        // `-` stands for "no single identifier" on both sides, so neither null pointer is
        // dereferenced or compared as a string.
        EXPECT_EQ(single ? mb::ident_string(*single) : "-", row.single_ident ? row.single_ident : "-");
    }

    // Inside a list, one meta item stops at its comma.
    TokenStream list = lexed("a = f(1, 2), b");
    // The cursor overload may leave tokens behind, whereas parse_meta on a whole stream reports
    // them, as the `a, b` row in the Errors test shows. The comma in `f(1, 2)` lies inside a group
    // and so does not end the item.
    mb::Cursor c(list);
    auto m = mb::parse_meta(c);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(text(c.rest()), test::normalized(", b"));
}

TEST(Syntax, Visibility) {
    struct Row {
        const char* source;
        const char* vis;
        const char* rest;
    };
    // A parenthesized group belongs to the visibility only when it is a proper restriction. `(u8,
    // u16)` and `(crate, x)` are left in the rest and the visibility is a bare `pub`. `r#pub` is a
    // raw identifier, not the keyword, so nothing is read.
    const Row rows[] = {
        {"fn", "", "fn"},
        {"pub fn", "pub", "fn"},
        {"pub(crate) fn", "pub(crate)", "fn"},
        {"pub(self) static", "pub(self)", "static"},
        {"pub(super) x", "pub(super)", "x"},
        {"pub(in crate::a::b) fn", "pub(in crate::a::b)", "fn"},
        {"pub (u8, u16)", "pub", "(u8, u16)"},
        {"pub(crate, x)", "pub", "(crate, x)"},
        {"r#pub fn", "", "r#pub fn"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        TokenStream ts = lexed(row.source);
        mb::Cursor c(ts);
        auto v = mb::parse_visibility(c);
        ASSERT_TRUE(v.ok());
        EXPECT_EQ(text(mb::to_tokens(v.value())), test::normalized(row.vis));
        // An empty expected text means that no visibility was written, which is exactly when
        // inherited() has to be true.
        EXPECT_EQ(v.value().inherited(), *row.vis == '\0');
        EXPECT_EQ(text(c.rest()), test::normalized(row.rest));
    }
}

TEST(Syntax, BodyStatementsStaticItemsFirst) {
    struct Row {
        const char* body;
        const char* described;
    };
    // Only static items at the head of a body are split off. From the first other statement on,
    // everything stays in a single token run, so `static Z` after `let a = 1;` is not parsed as an
    // item. `static || 1` and `static move || 1` start with the keyword but are closures and
    // remain tokens.
    const Row rows[] = {
        {"", ""},
        {"static mut X: u8 = 0; pub(crate) static Y: &'static str = \"a\"; let a = 1; static Z: u8 = 2;",
         "static(static mut X: u8 = 0; | mut X | u8 | 0) "
         "static(pub(crate) static Y: &'static str = \"a\"; | Y | &'static str | \"a\") "
         "tokens(let a = 1; static Z: u8 = 2;)"},
        {"#[a] static X: Vec<u8>= vec![1, 2]; #[b] let f = || {};",
         "static(#[a] static X: Vec<u8>= vec![1, 2]; | X | Vec<u8> | vec![1, 2]) tokens(#[b] let f = || {};)"},
        {"static F: fn(u8) -> u8 = { |x| x }; static r#T: [u8; 2] = [0; 2]; loop {}",
         "static(static F: fn(u8) -> u8 = { |x| x }; | F | fn(u8) -> u8 | { |x| x }) "
         "static(static r#T: [u8; 2] = [0; 2]; | r#T | [u8; 2] | [0; 2]) tokens(loop {})"},
        {"static || 1", "tokens(static || 1)"},
        {"static move || 1", "tokens(static move || 1)"},
        {"#[a] x", "tokens(#[a] x)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        auto stmts = mb::parse_stmts(lexed(row.body));
        ASSERT_TRUE(stmts.ok()) << stmts.error().message();
        EXPECT_EQ(test::normalized(describe(stmts.value())), test::normalized(row.described));
    }
}

TEST(Syntax, OneStatement) {
    struct Row {
        const char* source;
        const char* described;
    };
    // parse_stmt takes its whole input as one statement. Input that does not start with a static
    // item becomes a single token run, even when it holds several statements; tokens after a
    // leading static item are an error, tested in the Errors rows.
    const Row rows[] = {
        {"static X: u8 = 0;", "static(static X: u8 = 0; | X | u8 | 0)"},
        {"let x = 1; static X: u8 = 0;", "tokens(let x = 1; static X: u8 = 0;)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        auto s = mb::parse_stmt(lexed(row.source));
        ASSERT_TRUE(s.ok()) << s.error().message();
        // Wrapped in a vector to reuse the describe() overload for statement lists.
        EXPECT_EQ(test::normalized(describe(std::vector<mb::Stmt>{s.value()})), test::normalized(row.described));
    }
}

TEST(Syntax, ItemFnCoversFirstTokenToBody) {
    struct Row {
        const char* source;
        const char* covered;
    };
    // The range runs from the first attribute, visibility or qualifier to the closing brace.
    // Leading blanks in the source are outside it, as the row that starts with two spaces shows.
    const Row rows[] = {
        {"#[a] pub fn f() {}", "#[a] pub fn f() {}"},
        {"pub(crate) fn f() {}", "pub(crate) fn f() {}"},
        {"  async unsafe fn f() { x }", "async unsafe fn f() { x }"},
        {"extern \"C\" fn f() {}", "extern \"C\" fn f() {}"},
        {"fn f() { #![inner] }", "fn f() { #![inner] }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        // lex_source keeps the span table next to the text, which covered() needs to turn the
        // function's start and end spans back into source.
        test::Source src = test::lex_source(row.source);
        auto f = mb::parse_item_fn(src.tokens);
        ASSERT_TRUE(f.ok()) << f.error().message();
        EXPECT_EQ(src.covered(f.value().start(), f.value().end()), row.covered);
    }
}

TEST(Syntax, InvisibleGroupsAreLookedThrough) {
    // fn $name() -> $ty {}: the name and the type's kind are read through the groups.
    TokenTree params = mb::make_group(Delimiter::Parenthesis, cat({lexed("a:"), {invisible("&'a mut u8")}}));
    // Stands for `fn $name(a: $a) -> $ty {}` after substitution: the name, the parameter type and
    // the return type each arrive as one invisible group instead of as loose tokens.
    TokenStream item =
        cat({lexed("fn"), {invisible("r#main"), params}, lexed("->"), {invisible("(u8, u16)")}, lexed("{}")});
    auto f = mb::parse_item_fn(item);
    ASSERT_TRUE(f.ok()) << f.error().message();
    EXPECT_EQ(mb::ident_string(f.value().sig.ident), "r#main");
    // Fatal, since the first input is indexed on the next line.
    ASSERT_EQ(f.value().sig.inputs.size(), 1u);
    const mb::Type& arg = f.value().sig.inputs[0].ty.value();
    EXPECT_EQ(arg.kind, TypeKind::Reference);
    EXPECT_TRUE(arg.ref_lifetime && arg.ref_mut);
    EXPECT_EQ(f.value().sig.output.value().kind, TypeKind::Tuple);
    // This compares printed text with plain source, so it checks the tokens and their order but
    // not whether the invisible groups are still there. The tokens_equal checks further down cover
    // that for the body.
    EXPECT_EQ(text(mb::to_tokens(f.value())), test::normalized("fn r#main(a: &'a mut u8) -> (u8, u16) {}"));

    // fn f() -> $ty $b: a `$b:block` body, also inside a second group, is a block
    // (its statements read, a type ends before it) and prints in its groups.
    for (std::size_t depth : {1u, 2u}) {
        SCOPED_TRACE(depth);
        TokenTree body = invisible("{ static mut X: u8 = 0; x }");
        if (depth == 2) body = mb::make_group(Delimiter::None, {body});
        TokenStream with_block = cat({lexed("fn f() ->"), {invisible("!"), body}});
        // Goes through parse_item, so the function is reached by fn(), a pointer that is null for
        // another kind of item and is checked before use.
        auto b = mb::parse_item(with_block);
        ASSERT_TRUE(b.ok()) << b.error().message();
        const mb::ItemFn* fb = b.value().fn();
        ASSERT_NE(fb, nullptr);
        EXPECT_EQ(fb->sig.output.value().kind, TypeKind::Never);
        // The static item and the trailing `x` make two statements, which shows that the block's
        // contents were read and not kept as one opaque token.
        ASSERT_EQ(fb->block.stmts.size(), 2u);
        EXPECT_NE(fb->block.stmts[0].static_item(), nullptr);
        EXPECT_TRUE(mb::tokens_equal(mb::to_tokens(b.value()), with_block));
        // The block alone must also turn back into the tree it was read from, with its one or two
        // outer groups around the braces.
        EXPECT_TRUE(mb::tokens_equal({mb::to_group(fb->block)}, {body}));
    }

    // Nested groups, and a group holding a whole type among other tokens: an atom.
    TokenStream nested = {mb::make_group(Delimiter::None, TokenStream{invisible("!")})};
    mb::Cursor c(nested);
    EXPECT_EQ(mb::parse_type(c).value().kind, TypeKind::Never);
    // `Foo<u8, u8` has an open angle bracket and a comma. Were the group opened here, the comma or
    // the unclosed `<` could move the end of the type; as an atom it counts as one token, and the
    // type ends at the comma after it.
    TokenStream atom = cat({{invisible("Foo<u8, u8")}, lexed(", x")});
    mb::Cursor a(atom);
    EXPECT_EQ(mb::parse_type(a).value().tokens.size(), 1u);

    // $vis fn: an empty substitution is no visibility, a written one is kept whole.
    for (const char* vis : {"", "pub(crate)"}) {
        SCOPED_TRACE(vis);
        // With the empty string the stream begins with a group that holds no tokens. The parser
        // has to step over it to find `fn` and still report an inherited visibility.
        auto g = mb::parse_item_fn(cat({{invisible(vis)}, lexed("fn f() {}")}));
        ASSERT_TRUE(g.ok()) << g.error().message();
        EXPECT_EQ(g.value().vis.inherited(), *vis == '\0');
        EXPECT_EQ(text(mb::to_tokens(g.value())), test::normalized(std::string(vis) + " fn f() {}"));
    }

    // #[$m] and $m with a `$m:meta` substitution; #[$p(x)] with a `$p:path`.
    TokenStream attrs = {mb::make_punct('#'),
                         mb::make_group(Delimiter::Bracket, {invisible("link_section = \".x\"")}),
                         mb::make_punct('#'),
                         mb::make_group(Delimiter::Bracket, cat({{invisible("a::b")}, lexed("(x)")}))};
    mb::Cursor at(attrs);
    auto parsed = mb::parse_outer_attributes(at);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    ASSERT_EQ(parsed.value().size(), 2u);
    EXPECT_EQ(test::normalized(describe(parsed.value()[0]) + " " + describe(parsed.value()[1])),
              test::normalized("outer path(link_section) name_value(\".x\") outer path(a::b) delimited(x)"));
    // Two segments show that the path was read inside its group; taken as one atom it could not
    // have been split at the `::`.
    EXPECT_EQ(parsed.value()[1].path.segments.size(), 2u);

    // Here the invisible group is the entire input, so parse_meta must look inside it to find the
    // path and the `=`.
    auto meta = mb::parse_meta(TokenStream{invisible("export_name = \"x\"")});
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta.value().kind, mb::MetaKind::NameValue);
    EXPECT_EQ(mb::ident_string(*meta.value().path.single_ident()), "export_name");
}

// Selects the entry point that a row of the Errors test is sent through.
enum class Parser { ItemFn, Meta, FnArg, Stmt, Type };

// Gives the error of the chosen parser, or nullopt when the parse succeeded, which the caller
// treats as a test failure.
std::optional<mb::Error> parse_error(Parser p, const TokenStream& ts) {
    // A generic lambda, because the parsers return results with different value types while the
    // error type is the same.
    auto failed = [](const auto& r) -> std::optional<mb::Error> {
        if (r.ok()) return std::nullopt;
        return r.error();
    };
    // Used only for Type, which reads from a cursor. The other four take the stream itself and so
    // also report tokens left over at its end.
    mb::Cursor c(ts);
    switch (p) {
    case Parser::ItemFn: return failed(mb::parse_item_fn(ts));
    case Parser::Meta: return failed(mb::parse_meta(ts));
    case Parser::FnArg: return failed(mb::parse_fn_arg(ts));
    case Parser::Stmt: return failed(mb::parse_stmt(ts));
    case Parser::Type: return failed(mb::parse_type(c));
    }
    return std::nullopt;
}

// Pins down both the message and the source text an error points at, since a macro's user sees the
// two together.
TEST(Syntax, Errors) {
    struct Row {
        Parser parser;
        const char* source;
        const char* message;
        const char* covered;
    };
    // The position follows from where parsing stopped. An unexpected token is covered itself;
    // input that ends inside a group points at the closing delimiter, so `fn f(a: ) {}` covers
    // `)`; input that ends at the top level has no token to show and gives `<call site>`. In `fn
    // f<T() {}` the unclosed `<` takes in everything after it, so the error comes at the end of
    // input and not at the parenthesis.
    const Row rows[] = {
        {Parser::ItemFn, "struct S;", "expected `fn`", "struct"},
        {Parser::ItemFn, "#[a] pub static X: u8 = 0;", "expected `fn`", "static"},
        {Parser::ItemFn, "const X: u8 = 0;", "expected `fn`", "X"},
        {Parser::ItemFn, "unsafe extern \"C\" { fn f(); }", "expected `fn`", "{ fn f(); }"},
        {Parser::ItemFn, "fn f();", "expected curly braces", ";"},
        {Parser::ItemFn, "fn f()", "unexpected end of input, expected curly braces", "<call site>"},
        {Parser::ItemFn, "fn f() {} fn g() {}", "unexpected token", "fn"},
        {Parser::ItemFn, "fn match() {}", "expected identifier, found keyword `match`", "match"},
        {Parser::ItemFn, "fn _() {}", "expected identifier, found `_`", "_"},
        {Parser::ItemFn, "fn 1() {}", "expected identifier", "1"},
        {Parser::ItemFn, "fn f<T() {}", "unexpected end of input, expected `>`", "<call site>"},
        {Parser::ItemFn, "fn f {}", "expected parentheses", "{}"},
        {Parser::ItemFn, "fn f() -> {}", "expected type", "{}"},
        {Parser::ItemFn, "fn f(a u8) {}", "unexpected end of input, expected `:`", ")"},
        {Parser::ItemFn, "fn f(a: u8; b: u8) {}", "expected `,` or `)`", ";"},
        {Parser::ItemFn, "fn f(a: u8,, b: u8) {}", "expected pattern", ","},
        {Parser::ItemFn, "fn f(#[a]) {}", "unexpected end of input, expected pattern", ")"},
        {Parser::ItemFn, "fn f(a: ) {}", "unexpected end of input, expected type", ")"},
        {Parser::ItemFn, "fn f(..., a: u8) {}", "`...` must be the last parameter", "a"},
        {Parser::ItemFn, "fn f(args: ... u8) {}", "expected `,` or `)`", "u8"},
        {Parser::ItemFn, "#[a b] fn f() {}", "unexpected token", "b"},
        {Parser::ItemFn, "#[= 1] fn f() {}", "expected identifier", "="},
        {Parser::ItemFn, "#[doc =] fn f() {}", "unexpected end of input, expected expression", "]"},
        {Parser::ItemFn, "#[a::<T] fn f() {}", "unexpected end of input, expected `>`", "]"},
        {Parser::ItemFn, "fn f() { static X: u8 = 0 }", "unexpected end of input, expected `;`", "}"},
        {Parser::ItemFn, "fn f() { static mut X u8 = 0; }", "expected `:`", "u8"},
        {Parser::ItemFn, "fn f() { static X: u8; }", "expected `=`", ";"},
        {Parser::ItemFn, "fn f() { static X: u8 = ; }", "expected expression", ";"},
        {Parser::ItemFn, "fn f() { static X: = 1; }", "expected type", "="},
        {Parser::ItemFn, "fn f() { static mut fn: u8 = 1; }", "expected identifier, found keyword `fn`", "fn"},
        {Parser::ItemFn, "fn f() { #[a b] static X: u8 = 0; }", "unexpected token", "b"},
        {Parser::Meta, "", "unexpected end of input, expected identifier", "<call site>"},
        {Parser::Meta, "a, b", "unexpected token", ","},
        {Parser::Meta, "1", "expected identifier", "1"},
        {Parser::Meta, "a::", "unexpected end of input, expected identifier", "<call site>"},
        {Parser::Meta, "a =", "unexpected end of input, expected expression", "<call site>"},
        {Parser::Meta, "a == b", "unexpected token", "="},
        {Parser::FnArg, "x: ...", "expected parameter, found variadic `...`", "x: ..."},
        {Parser::FnArg, "a: u8,", "unexpected token", ","},
        {Parser::Stmt, "", "unexpected end of input, expected statement", "<call site>"},
        {Parser::Stmt, "static X: u8 = 0; let y = 2;", "unexpected token", "let"},
        {Parser::Type, "", "unexpected end of input, expected type", "<call site>"},
        {Parser::Type, "= 1", "expected type", "="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        test::Source src = test::lex_source(row.source);
        std::optional<mb::Error> e = parse_error(row.parser, src.tokens);
        // Fatal, because the optional is dereferenced below; a row whose source parses stops the
        // test here.
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->message(), row.message);
        // Covers the range from the error's first to its last span, which can be several tokens:
        // the variadic row expects all of `x: ...`.
        EXPECT_EQ(src.covered(e->start(), e->end()), row.covered);
    }
}

// `$crate` reaches a macro as an identifier token (from a macro_rules expansion) but
// is no name: taken as a handler's name it made `__tolvane_$crate_trampoline`.
TEST(Syntax, DollarCrateIsNoName) {
    // One name at the top level and one inside the body's braces, so that both the function name
    // and the static item name are checked.
    for (const char* source : {"fn NAME() {}", "fn f() { static mut NAME: u8 = 0; }"}) {
        SCOPED_TRACE(source);
        test::Source src = test::lex_source(source);
        // The lexer makes no `$crate` identifier; put one where NAME stands.
        std::vector<mb::TokenStream*> todo{&src.tokens};
        // Walks the stream and its nested groups with a worklist. Tokens are replaced in place and
        // no stream grows or shrinks, so the stored pointers stay valid.
        while (!todo.empty()) {
            mb::TokenStream* ts = todo.back();
            todo.pop_back();
            for (mb::TokenTree& t : *ts) {
                // The new token takes over the span of NAME. That is why the error's covered text
                // at the end of the test reads `NAME` although the message speaks of `$crate`.
                if (mb::is_ident(t, "NAME")) t = mb::detail::Trusted::ident("$crate", t.span, false);
                if (t.kind() == mb::TokenKind::Group) todo.push_back(&t.stream());
            }
        }
        std::optional<mb::Error> e = parse_error(Parser::ItemFn, src.tokens);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->message(), "expected identifier, found reserved identifier `$crate`");
        EXPECT_EQ(src.covered(e->start(), e->end()), "NAME");
    }
}

} // namespace
