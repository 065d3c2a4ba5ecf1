// Tokens of every kind through the bridge and back. `roundtrip!` and `#[echo]` fail
// the build when anything about a token changed; the tests below then check that
// what came back also means the same.

// The fixtures are written for their tokens, not for style.
#![allow(clippy::all)]

use bridge_echo::{echo, roundtrip};

// Identifiers: raw ones (also of keywords), non-ASCII, `$crate` from a macro.
roundtrip! {
    pub mod r#type {
        pub fn r#fn(r#in: u32, größe: u32) -> u32 {
            r#in + größe
        }
        #[allow(non_camel_case_types)]
        pub struct r#match {
            pub r#ref: u32,
        }
    }
}

pub const VALUE: u32 = 7;

macro_rules! through_dollar_crate {
    () => {
        roundtrip!($crate::VALUE)
    };
}

// Punctuation, alone and joint: `->`, `::`, `..=`, `<<=`, `=>`, lifetimes and labels,
// `#` of attributes, `$` of a nested macro, `@` of a binding, `?`.
roundtrip! {
    pub fn operators<'a, T: ::core::fmt::Debug + 'a>(x: &'a T, n: u32) -> (&'a T, u32) {
        let mut m = n;
        m <<= 2; m >>= 1; m += 1; m -= 1; m *= 3; m /= 3; m %= 1000; m ^= 1; m ^= 1; m &= 0xffff; m |= 0;
        let small = (m == 1) || (m != 2) && (m <= 3) | (m >= 4) & !false;
        let class = match m { 0..=9 => 1, k @ 10.. if small => k.min(2), _ => 3 };
        let _: fn() -> () = || {};
        let inner = 'outer: loop { break 'outer class; };
        let _slices = (&[1, 2, 3][..], ..1, 1.., ..=2);
        #[allow(unused_macros)]
        macro_rules! twice { ($v:expr) => { $v * 2 }; }
        (x, twice!(inner))
    }

    pub fn question(v: Option<u32>) -> Option<u32> {
        Some(v? + 1)
    }

    pub fn first<'b>(s: &'b str, _unused: &'static str, _anon: &'_ str) -> &'b str {
        s
    }
}

// Literals of every kind, escapes and suffixes kept.
roundtrip! {
    pub const STR: &str = "tab\t quote\" backslash\\ newline\n emoji\u{1F600} nul\0 \x41";
    pub const RAW_STR: &str = r#"raw "quoted" \n"#;
    pub const RAW_STR2: &str = r##"with "# inside"##;
    pub const BYTE_STR: &[u8] = b"bytes\x00\xff\n";
    pub const RAW_BYTE_STR: &[u8] = br#"raw "bytes" \n"#;
    pub const BYTE: u8 = b'\'';
    pub const C_STR: &::core::ffi::CStr = c"c string\n";
    pub const RAW_C_STR: &::core::ffi::CStr = cr#"raw "c""#;
    pub const CHARS: [char; 4] = ['a', '\n', '\'', '\u{e9}'];
    pub const INTS: (u8, i16, usize, u64, u8) = (0xffu8, -0o17i16, 0b1010_1010usize, 1_000_000u64, 255_u8);
    pub const FLOATS: (f64, f32, f64, f32, f64) = (1e10, 2.5e-3f32, 1.0f64, 3f32, 6.02E23);
}

// Doc comments, outer and inner, line and block.
roundtrip! {
    /// Outer doc with "quotes" and a \ backslash.
    /** Block doc. */
    pub mod documented {
        //! Inner doc.
        /*! Inner block doc. */
        pub struct Documented;
    }
}

// Invisible groups, as `macro_rules!` fragments hand them over. (The parser honours
// an invisible group's precedence only in the very stream the compiler handed over;
// in any stream a proc macro builds, `$e * 3` of `1 + 2` is `1 + 2 * 3`. So only the
// group itself is checked here, by `roundtrip!`.)
macro_rules! times_three {
    ($e:expr) => {
        roundtrip!($e * 3)
    };
}

macro_rules! max_of {
    ($t:ty) => {
        roundtrip!(<$t>::MAX)
    };
}

// The attribute form: arguments and item share one span table.
#[echo(#[derive(Debug, Clone, PartialEq)])]
pub struct Echoed {
    pub a: [u8; 2],
    pub b: (u16,),
    pub c: Option<Box<Echoed>>,
}

#[echo]
fn echoed_fn() -> u32 {
    {
        [(1u32, 2u32)][0].0
    }
}

#[test]
fn identifiers_keep_meaning() {
    assert_eq!(r#type::r#fn(1, 2), 3);
    assert_eq!(r#type::r#match { r#ref: 4 }.r#ref, 4);
    assert_eq!(through_dollar_crate!(), 7);
}

#[test]
fn punctuation_keeps_meaning() {
    assert_eq!(operators(&"x", 20), (&"x", 4));
    assert_eq!(operators(&(), 2).1, 2);
    assert_eq!(question(Some(1)), Some(2));
    assert_eq!(question(None), None);
    assert_eq!(first("s", "", ""), "s");
}

#[test]
fn literals_keep_their_values() {
    assert_eq!(
        STR,
        "tab\t quote\" backslash\\ newline\n emoji\u{1F600} nul\0 A"
    );
    assert_eq!(RAW_STR, "raw \"quoted\" \\n");
    assert_eq!(RAW_STR2, "with \"# inside");
    assert_eq!(BYTE_STR, &[b'b', b'y', b't', b'e', b's', 0, 0xff, b'\n']);
    assert_eq!(RAW_BYTE_STR, "raw \"bytes\" \\n".as_bytes());
    assert_eq!(BYTE, 39);
    assert_eq!(C_STR.to_bytes(), b"c string\n");
    assert_eq!(RAW_C_STR.to_bytes(), b"raw \"c\"");
    assert_eq!(CHARS, ['a', '\n', '\'', 'é']);
    assert_eq!(INTS, (255, -15, 170, 1_000_000, 255));
    assert_eq!(FLOATS, (10_000_000_000.0, 0.0025, 1.0, 3.0, 6.02e23));
}

#[test]
fn invisible_groups_come_back() {
    assert_eq!(times_three!(2), 6);
    assert_eq!(max_of!(u8), 255);
}

#[test]
fn attribute_arguments_and_item_come_back() {
    let e = Echoed {
        a: [1, 2],
        b: (3,),
        c: None,
    };
    assert_eq!(e.clone(), e);
    assert_eq!(format!("{e:?}"), "Echoed { a: [1, 2], b: (3,), c: None }");
    assert_eq!(echoed_fn(), 1);
    let _ = documented::Documented;
}
