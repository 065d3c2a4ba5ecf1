//! Token streams between the compiler and the C++ macros of the plug-ins.
//!
//! [`expand`] walks the argument and input streams into the wire form that
//! `macro_bridge/wire.hpp` describes (the build helper `macro_bridge_build` ships the
//! headers), one level at a time: every group is
//! sent as a reference (its delimiter, its spans and a handle into the list of the
//! compiler's groups kept here), and the C++ side asks for a group's contents
//! through `load_group` only when a macro looks inside it. Every span goes into a
//! table (index 0: the call site). The macro's answer is rebuilt in one batch, each
//! token with its span from the table; a reference in it is answered with the
//! compiler's own group, so an untouched body is neither sent nor rebuilt and keeps
//! every span, those of its delimiters included (which `Group::set_span` cannot give
//! back: the compiler's errors at a `}` would otherwise underline the whole body).
//! A failure text from the macro becomes a panic, which the compiler reports as the
//! macro's error.
//!
//! Nothing here recurses, so the depth of the compiler's token trees is no limit of
//! ours.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;

/// A buffer the C++ side allocates for its answer; freed with `mb_buffer_free`.
#[repr(C)]
pub struct MbBuffer {
    /// The answer's bytes, or null when there is none.
    pub data: *mut u8,
    /// The number of bytes at `data`.
    pub len: usize,
}

/// How the C++ side fetches a group's contents (see `mb_load_fn`).
pub type LoadFn = unsafe extern "C" fn(*mut c_void, u32, *mut *const u8, *mut usize) -> bool;

/// The C entry point of one macro (see `MB_EXPORT_MACRO`): the encoded arguments,
/// the encoded input, the loader of groups with its context, and the buffer that
/// receives the answer.
pub type ExpandFn =
    unsafe extern "C" fn(*const u8, usize, *const u8, usize, LoadFn, *mut c_void, *mut MbBuffer);

/// Declares C++ entry points (each defined with `MB_EXPORT_MACRO`) as functions of the
/// [`ExpandFn`] signature, for [`expand`]:
///
/// ```ignore
/// macro_bridge::extern_macros!(tolvane_entry, tolvane_exception);
/// ```
#[macro_export]
macro_rules! extern_macros {
    ($($name:ident),+ $(,)?) => {
        extern "C" {
            $(
                fn $name(
                    args: *const u8,
                    args_len: usize,
                    input: *const u8,
                    input_len: usize,
                    load: $crate::LoadFn,
                    context: *mut ::std::ffi::c_void,
                    out: *mut $crate::MbBuffer,
                );
            )+
        }
    };
}

extern "C" {
    fn mb_buffer_free(data: *mut u8);
}

const IDENT: u8 = 0;
const PUNCT: u8 = 1;
const LITERAL: u8 = 2;
const GROUP: u8 = 3;
const GROUP_REF: u8 = 4;

fn delimiter_byte(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

/// The characters `Punct::new` accepts.
fn is_punct_char(b: u8) -> bool {
    matches!(
        b,
        b'=' | b'<'
            | b'>'
            | b'!'
            | b'~'
            | b'+'
            | b'-'
            | b'*'
            | b'/'
            | b'%'
            | b'^'
            | b'&'
            | b'|'
            | b'@'
            | b'.'
            | b','
            | b';'
            | b':'
            | b'#'
            | b'$'
            | b'?'
            | b'\''
    )
}

/// The literal written `text`, made without the compiler's lexer where the
/// constructors give exactly that text: a string of printable ASCII without escapes,
/// or an unsuffixed decimal integer. Every other literal is lexed from its text.
fn plain_literal(text: &str) -> Option<Literal> {
    let b = text.as_bytes();
    let n = b.len();
    if n >= 2 && b[0] == b'"' && b[n - 1] == b'"' {
        let inner = &b[1..n - 1];
        if inner
            .iter()
            .all(|&c| (0x20..0x7f).contains(&c) && c != b'"' && c != b'\\')
        {
            return Some(Literal::string(&text[1..n - 1]));
        }
        return None;
    }
    if (1..=38).contains(&n) && b.iter().all(u8::is_ascii_digit) && (n == 1 || b[0] != b'0') {
        return text.parse().ok().map(Literal::u128_unsuffixed);
    }
    None
}

/// Runs the C++ macro `f` on `args` and `input`.
pub fn expand(f: ExpandFn, args: TokenStream, input: TokenStream) -> TokenStream {
    let mut walk = Walk {
        spans: vec![Span::call_site()],
        groups: Vec::new(),
        group_spans: Vec::new(),
        sent: Vec::new(),
        loads: Vec::new(),
    };
    let mut args_bytes = Vec::new();
    walk.encode(args, &mut args_bytes);
    let mut input_bytes = Vec::new();
    walk.encode(input, &mut input_bytes);
    let mut answer = Answer(MbBuffer {
        data: std::ptr::null_mut(),
        len: 0,
    });
    // SAFETY: both inputs are live for the call; `walk` is used only through the
    // loader while the callee runs; the callee writes a malloc'ed buffer (or
    // nothing) into `answer`, which then owns it.
    unsafe {
        f(
            args_bytes.as_ptr(),
            args_bytes.len(),
            input_bytes.as_ptr(),
            input_bytes.len(),
            load_group,
            &mut walk as *mut Walk as *mut c_void,
            &mut answer.0,
        )
    };
    walk.loads.sort_unstable_by_key(|(h, _)| *h);
    decode_answer(answer.bytes(), &walk)
}

/// What the walk over the inputs keeps: the span table, the compiler's groups (a
/// handle is an index), and the encoding of the group loaded last.
struct Walk {
    spans: Vec<Span>,
    groups: Vec<Group>,
    /// The span index of each group (its open and close spans follow it), rising
    /// with the handle.
    group_spans: Vec<u32>,
    /// Every group's contents as the C++ side was given them, one after the other...
    sent: Vec<u8>,
    /// ...and where: the handle, and the range in `sent`.
    loads: Vec<(u32, std::ops::Range<usize>)>,
}

impl Walk {
    /// The compiler's own group for a group of the answer that holds exactly the
    /// contents it was given (`contents`: the answer from the group's count on) and
    /// has its delimiter and spans, with the length of those contents.
    fn unchanged(
        &self,
        delimiter: u8,
        spans: [u32; 3],
        contents: &[u8],
    ) -> Option<(&Group, usize)> {
        let handle = self.group_spans.binary_search(&spans[0]).ok()?;
        if spans[1] != spans[0] + 1 || spans[2] != spans[0] + 2 {
            return None;
        }
        let group = &self.groups[handle];
        if delimiter_byte(group.delimiter()) != delimiter {
            return None;
        }
        // `loads` is in the order of the handles (sorted before the answer is read).
        let first = self.loads.partition_point(|(h, _)| (*h as usize) < handle);
        for (h, range) in &self.loads[first..] {
            if *h as usize != handle {
                break;
            }
            if contents.starts_with(&self.sent[range.clone()]) {
                return Some((group, range.len()));
            }
        }
        None
    }
}

/// The loader the C++ side calls: encodes the stream inside group `handle` into the
/// walk's buffer and hands out its bytes, valid until the next call. False for a
/// handle it never gave out (or a panic on the way, which must not cross into C++).
unsafe extern "C" fn load_group(
    ctx: *mut c_void,
    handle: u32,
    data: *mut *const u8,
    len: *mut usize,
) -> bool {
    let loaded = std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| {
        // SAFETY: `ctx` is the `Walk` that `expand` lent for the call.
        let walk = unsafe { &mut *(ctx as *mut Walk) };
        let stream = walk.groups.get(handle as usize)?.stream();
        let mut sent = std::mem::take(&mut walk.sent);
        let start = sent.len();
        walk.encode(stream, &mut sent);
        walk.sent = sent;
        walk.loads.push((handle, start..walk.sent.len()));
        Some((walk.sent[start..].as_ptr(), walk.sent.len() - start))
    }));
    match loaded {
        Ok(Some((p, n))) => {
            // SAFETY: the C++ side passes two valid out-pointers.
            unsafe {
                *data = p;
                *len = n;
            }
            true
        }
        _ => false,
    }
}

/// Owns the answer buffer and frees it, also when rebuilding the tokens panics.
struct Answer(MbBuffer);

impl Answer {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            panic!("internal error in macro: it returned no answer (out of memory)");
        }
        // SAFETY: the C++ side allocated `len` bytes at `data`, which stay valid
        // until `mb_buffer_free` in `drop`.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        if !self.0.data.is_null() {
            // SAFETY: the buffer came from the C++ side and is freed exactly once.
            unsafe { mb_buffer_free(self.0.data) };
        }
    }
}

fn put_u32(out: &mut Vec<u8>, v: u32) {
    out.extend_from_slice(&v.to_le_bytes());
}

fn put_str(out: &mut Vec<u8>, s: &str) {
    // The compiler's tokens and spans are far fewer than 4 Gi, and no token's text
    // is that long: the counts fit.
    put_u32(out, s.len() as u32);
    out.extend_from_slice(s.as_bytes());
}

impl Walk {
    fn put_span(&mut self, out: &mut Vec<u8>, span: Span) {
        put_u32(out, self.spans.len() as u32);
        self.spans.push(span);
    }

    /// One level of `ts` into `out`: its groups as references.
    fn encode(&mut self, ts: TokenStream, out: &mut Vec<u8>) {
        let count_at = out.len();
        put_u32(out, 0);
        let mut count: u32 = 0;
        for tt in ts {
            count += 1;
            match tt {
                TokenTree::Ident(i) => {
                    let text = i.to_string();
                    let (raw, text) = match text.strip_prefix("r#") {
                        Some(rest) => (1, rest),
                        None => (0, text.as_str()),
                    };
                    out.extend_from_slice(&[IDENT, raw]);
                    self.put_span(out, i.span());
                    put_str(out, text);
                }
                TokenTree::Punct(p) => {
                    let spacing = match p.spacing() {
                        Spacing::Alone => 0,
                        _ => 1,
                    };
                    out.extend_from_slice(&[PUNCT, spacing]);
                    self.put_span(out, p.span());
                    let c = p.as_char();
                    out.push(if c.is_ascii() { c as u8 } else { 0 });
                }
                TokenTree::Literal(l) => {
                    out.push(LITERAL);
                    self.put_span(out, l.span());
                    put_str(out, &l.to_string());
                }
                TokenTree::Group(g) => {
                    out.extend_from_slice(&[GROUP_REF, delimiter_byte(g.delimiter())]);
                    self.group_spans.push(self.spans.len() as u32);
                    self.put_span(out, g.span());
                    self.put_span(out, g.span_open());
                    self.put_span(out, g.span_close());
                    put_u32(out, self.groups.len() as u32);
                    self.groups.push(g);
                }
            }
        }
        out[count_at..count_at + 4].copy_from_slice(&count.to_le_bytes());
    }
}

/// Reads the answer; a malformed one is a bug of the bridge, reported as a panic.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

// The plug-ins' Rust is built at opt-level 0 in users' builds, where every call of
// a generic helper costs: the reads below stay with plain indexing.
impl<'a> Reader<'a> {
    fn need(&self, n: usize) {
        if self.bytes.len() - self.pos < n {
            panic!("internal error in macro: its answer is truncated");
        }
    }

    fn take(&mut self, n: usize) -> &'a [u8] {
        self.need(n);
        let s = &self.bytes[self.pos..self.pos + n];
        self.pos += n;
        s
    }

    fn u8(&mut self) -> u8 {
        self.need(1);
        let v = self.bytes[self.pos];
        self.pos += 1;
        v
    }

    fn u32(&mut self) -> u32 {
        self.need(4);
        let (b, p) = (self.bytes, self.pos);
        self.pos += 4;
        b[p] as u32 | (b[p + 1] as u32) << 8 | (b[p + 2] as u32) << 16 | (b[p + 3] as u32) << 24
    }

    fn str(&mut self) -> &'a str {
        let n = self.u32() as usize;
        std::str::from_utf8(self.take(n)).unwrap_or_else(|_| {
            panic!("internal error in macro: its answer holds a text that is not UTF-8")
        })
    }

    /// The span at the index read. An index outside the table is a bug of the
    /// bridge, reported as such rather than hidden behind the call site.
    fn span(&mut self, spans: &[Span]) -> Span {
        let index = self.u32();
        span_at(spans, index)
    }
}

/// The span at `index` of the table. An index outside it is a bug of the bridge.
fn span_at(spans: &[Span], index: u32) -> Span {
    match spans.get(index as usize) {
        Some(span) => *span,
        None => panic!(
            "internal error in macro: its answer names span {index} of a table of {}",
            spans.len()
        ),
    }
}

/// A group being rebuilt: its delimiter and span, the tokens still to read, and the
/// tokens read so far.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    left: u32,
    tokens: Vec<TokenTree>,
}

fn decode_answer(bytes: &[u8], walk: &Walk) -> TokenStream {
    let spans = walk.spans.as_slice();
    let mut r = Reader { bytes, pos: 0 };
    match r.u8() {
        0 => {}
        1 => panic!("{}", r.str()),
        status => panic!("internal error in macro: unknown answer status {status}"),
    }
    let root = Frame {
        delimiter: Delimiter::None,
        span: Span::call_site(),
        left: r.u32(),
        tokens: Vec::new(),
    };
    let mut stack = vec![root];
    let stream = loop {
        let top = stack.last_mut().expect("a group being rebuilt");
        if top.left == 0 {
            let done = stack.pop().expect("a group being rebuilt");
            // An empty stream needs no call into the compiler.
            let stream: TokenStream = if done.tokens.is_empty() {
                TokenStream::new()
            } else {
                done.tokens.into_iter().collect()
            };
            match stack.last_mut() {
                None => break stream,
                Some(parent) => {
                    let mut group = Group::new(done.delimiter, stream);
                    group.set_span(done.span);
                    parent.tokens.push(TokenTree::Group(group));
                }
            }
            continue;
        }
        top.left -= 1;
        match r.u8() {
            IDENT => {
                let raw = r.u8() != 0;
                let span = r.span(spans);
                let text = r.str();
                let ident = if raw {
                    Ident::new_raw(text, span)
                } else {
                    Ident::new(text, span)
                };
                top.tokens.push(TokenTree::Ident(ident));
            }
            PUNCT => {
                let spacing = if r.u8() != 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let span = r.span(spans);
                let b = r.u8();
                let c = char::from(b);
                if !is_punct_char(b) {
                    panic!("internal error in macro: it produced the punctuation character {c:?}, which is not one");
                }
                let mut punct = Punct::new(c, spacing);
                punct.set_span(span);
                top.tokens.push(TokenTree::Punct(punct));
            }
            LITERAL => {
                let span = r.span(spans);
                let text = r.str();
                let mut literal = plain_literal(text).unwrap_or_else(|| {
                    text.parse().unwrap_or_else(|_| {
                        panic!(
                            "internal error in macro: it produced `{text}`, which is not a literal"
                        )
                    })
                });
                literal.set_span(span);
                top.tokens.push(TokenTree::Literal(literal));
            }
            GROUP_REF => {
                let _delimiter = r.u8();
                let _spans = r.take(12);
                let handle = r.u32() as usize;
                let group = walk.groups.get(handle).unwrap_or_else(|| {
                    panic!("internal error in macro: its answer refers to group {handle}, which it was not given")
                });
                top.tokens.push(TokenTree::Group(group.clone()));
            }
            GROUP => {
                let delimiter = match r.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => panic!("internal error in macro: unknown delimiter {d} in its answer"),
                };
                let indices = [r.u32(), r.u32(), r.u32()];
                let span = span_at(spans, indices[0]);
                if let Some((group, len)) =
                    walk.unchanged(bytes[r.pos - 13], indices, &bytes[r.pos..])
                {
                    r.pos += len;
                    top.tokens.push(TokenTree::Group(group.clone()));
                    continue;
                }
                let left = r.u32();
                stack.push(Frame {
                    delimiter,
                    span,
                    left,
                    tokens: Vec::new(),
                });
            }
            kind => panic!("internal error in macro: unknown token kind {kind} in its answer"),
        }
    };
    if r.pos != bytes.len() {
        panic!("internal error in macro: bytes left after the tokens of its answer");
    }
    stream
}
