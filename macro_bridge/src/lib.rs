//! Token streams between the compiler and the C++ macros of the plug-ins.
//!
//! [`expand`] walks the argument and input streams once into the wire form that
//! `macro_bridge/wire.hpp` describes (the build helper `macro_bridge_build` ships the
//! headers), keeping every span in a table
//! (index 0: the call site), calls the C++ macro, and rebuilds the tokens it answers
//! in one batch, each with its span from the table. A failure text from the macro
//! becomes a panic, which the compiler reports as the macro's error.
//!
//! A group that comes back exactly as it went (same bytes: same tokens, same span
//! indices) is answered with the compiler's own group: an untouched function body is
//! not rebuilt token by token, and it keeps the spans of its delimiters, which
//! `Group::set_span` cannot give back (the compiler's errors at a `}` would otherwise
//! underline the whole body).

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// A buffer the C++ side allocates for its answer; freed with `mb_buffer_free`.
#[repr(C)]
pub struct MbBuffer {
    /// The answer's bytes, or null when there is none.
    pub data: *mut u8,
    /// The number of bytes at `data`.
    pub len: usize,
}

/// The C entry point of one macro (see `MB_EXPORT_MACRO`): the encoded arguments,
/// the encoded input, and the buffer that receives the answer.
pub type ExpandFn = unsafe extern "C" fn(*const u8, usize, *const u8, usize, *mut MbBuffer);

extern "C" {
    fn mb_buffer_free(data: *mut u8);
}

const IDENT: u8 = 0;
const PUNCT: u8 = 1;
const LITERAL: u8 = 2;
const GROUP: u8 = 3;

/// The characters `Punct::new` accepts.
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

/// Runs the C++ macro `f` on `args` and `input`.
pub fn expand(f: ExpandFn, args: TokenStream, input: TokenStream) -> TokenStream {
    let mut walk = Walk {
        spans: vec![Span::call_site()],
        groups: Vec::new(),
    };
    let inputs = [walk.encode(args, 0), walk.encode(input, 1)];
    let mut answer = Answer(MbBuffer {
        data: std::ptr::null_mut(),
        len: 0,
    });
    // SAFETY: both inputs are live for the call; the callee writes a malloc'ed
    // buffer (or nothing) into `answer`, which then owns it.
    unsafe {
        f(
            inputs[0].as_ptr(),
            inputs[0].len(),
            inputs[1].as_ptr(),
            inputs[1].len(),
            &mut answer.0,
        )
    };
    decode_answer(answer.bytes(), &walk, &inputs)
}

/// What the walk over the inputs keeps: the span table, and every group with where
/// its encoding lies, in the order of their span indices.
struct Walk {
    spans: Vec<Span>,
    groups: Vec<Original>,
}

struct Original {
    span: u32,
    input: usize,
    bytes: std::ops::Range<usize>,
    group: Group,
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
    put_u32(
        out,
        u32::try_from(s.len()).expect("token text longer than 4 GiB"),
    );
    out.extend_from_slice(s.as_bytes());
}

impl Walk {
    fn put_span(&mut self, out: &mut Vec<u8>, span: Span) -> u32 {
        let index = u32::try_from(self.spans.len()).expect("more than 4 Gi spans");
        put_u32(out, index);
        self.spans.push(span);
        index
    }

    /// One walk over `ts` (input number `input`), without recursion: a stack of the
    /// streams being walked, each with the position of its count in `out`, the
    /// tokens counted so far, and the group it is the inside of.
    fn encode(&mut self, ts: TokenStream, input: usize) -> Vec<u8> {
        struct Level {
            tokens: proc_macro::token_stream::IntoIter,
            count_at: usize,
            count: u32,
            group: Option<(u32, usize, Group)>,
        }
        let mut out = Vec::new();
        let mut stack = vec![Level {
            tokens: ts.into_iter(),
            count_at: 0,
            count: 0,
            group: None,
        }];
        put_u32(&mut out, 0);
        while let Some(top) = stack.last_mut() {
            let Some(tt) = top.tokens.next() else {
                let done = stack.pop().expect("a stream being walked");
                out[done.count_at..done.count_at + 4].copy_from_slice(&done.count.to_le_bytes());
                if let Some((span, start, group)) = done.group {
                    self.groups.push(Original {
                        span,
                        input,
                        bytes: start..out.len(),
                        group,
                    });
                }
                continue;
            };
            top.count += 1;
            match tt {
                TokenTree::Ident(i) => {
                    let text = i.to_string();
                    let (raw, text) = match text.strip_prefix("r#") {
                        Some(rest) => (1, rest),
                        None => (0, text.as_str()),
                    };
                    out.extend_from_slice(&[IDENT, raw]);
                    self.put_span(&mut out, i.span());
                    put_str(&mut out, text);
                }
                TokenTree::Punct(p) => {
                    let spacing = match p.spacing() {
                        Spacing::Alone => 0,
                        _ => 1,
                    };
                    out.extend_from_slice(&[PUNCT, spacing]);
                    self.put_span(&mut out, p.span());
                    let c = p.as_char();
                    out.push(if c.is_ascii() { c as u8 } else { 0 });
                }
                TokenTree::Literal(l) => {
                    out.push(LITERAL);
                    self.put_span(&mut out, l.span());
                    put_str(&mut out, &l.to_string());
                }
                TokenTree::Group(g) => {
                    let delimiter = match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    let start = out.len();
                    out.extend_from_slice(&[GROUP, delimiter]);
                    let span = self.put_span(&mut out, g.span());
                    self.put_span(&mut out, g.span_open());
                    self.put_span(&mut out, g.span_close());
                    let count_at = out.len();
                    put_u32(&mut out, 0);
                    let tokens = g.stream().into_iter();
                    stack.push(Level {
                        tokens,
                        count_at,
                        count: 0,
                        group: Some((span, start, g)),
                    });
                }
            }
        }
        // Groups end inside out, so they were recorded out of order.
        self.groups.sort_unstable_by_key(|o| o.span);
        out
    }

    /// The input's group whose encoding `answer` (from a group's kind byte on) starts
    /// with, if any.
    fn original(&self, answer: &[u8], inputs: &[Vec<u8>; 2]) -> Option<&Original> {
        let span = u32::from_le_bytes(answer.get(2..6)?.try_into().ok()?);
        let i = self.groups.binary_search_by_key(&span, |o| o.span).ok()?;
        let o = &self.groups[i];
        answer
            .starts_with(&inputs[o.input][o.bytes.clone()])
            .then_some(o)
    }
}

/// Reads the answer; a malformed one is a bug of the bridge, reported as a panic.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> &'a [u8] {
        if self.bytes.len() - self.pos < n {
            panic!("internal error in macro: its answer is truncated");
        }
        let s = &self.bytes[self.pos..self.pos + n];
        self.pos += n;
        s
    }

    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }

    fn u32(&mut self) -> u32 {
        u32::from_le_bytes(self.take(4).try_into().expect("four bytes"))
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
        match spans.get(index as usize) {
            Some(span) => *span,
            None => panic!(
                "internal error in macro: its answer names span {index} of a table of {}",
                spans.len()
            ),
        }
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

fn decode_answer(bytes: &[u8], walk: &Walk, inputs: &[Vec<u8>; 2]) -> TokenStream {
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
            let stream: TokenStream = done.tokens.into_iter().collect();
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
                let c = char::from(r.u8());
                if !PUNCT_CHARS.contains(c) {
                    panic!("internal error in macro: it produced the punctuation character {c:?}, which is not one");
                }
                let mut punct = Punct::new(c, spacing);
                punct.set_span(span);
                top.tokens.push(TokenTree::Punct(punct));
            }
            LITERAL => {
                let span = r.span(spans);
                let text = r.str();
                let mut literal: Literal = text.parse().unwrap_or_else(|_| {
                    panic!("internal error in macro: it produced `{text}`, which is not a literal")
                });
                literal.set_span(span);
                top.tokens.push(TokenTree::Literal(literal));
            }
            GROUP => {
                let start = r.pos - 1;
                if let Some(o) = walk.original(&bytes[start..], inputs) {
                    r.pos = start + o.bytes.len();
                    top.tokens.push(TokenTree::Group(o.group.clone()));
                    continue;
                }
                let delimiter = match r.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => panic!("internal error in macro: unknown delimiter {d} in its answer"),
                };
                let span = r.span(spans);
                let _open = r.u32();
                let _close = r.u32();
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
