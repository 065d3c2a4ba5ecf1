//! Test-only plug-in: its macros pass tokens through the bridge and the C++ side and
//! back, so that the compiler itself shows what survives the trip.
//!
//! - `roundtrip!(tokens)` and `#[echo(args)] item` check that the tokens came back
//!   alike in every respect the compiler shows (kinds, texts, raw flags, spacing,
//!   delimiters and spans), and expand to them; a difference is a compile error.
//! - `passthrough!(tokens)` expands to whatever the C++ side answered, unchecked.
//! - `fail!()` ends with a failure text, `throw!()` / `throw!(std)` with an exception
//!   thrown inside the C++ macro.
//! - `bad_span!()` answers a token whose span index is not in the span table.

extern crate proc_macro;

use proc_macro::{Span, TokenStream, TokenTree};

// The C++ entry points.
macro_bridge::extern_macros!(
    bridge_echo_concat,
    bridge_echo_bad_span,
    bridge_echo_fail,
    bridge_echo_throw
);

#[proc_macro]
pub fn roundtrip(input: TokenStream) -> TokenStream {
    let output = macro_bridge::expand(bridge_echo_concat, TokenStream::new(), input.clone());
    checked(input, output)
}

#[proc_macro_attribute]
pub fn echo(args: TokenStream, input: TokenStream) -> TokenStream {
    let output = macro_bridge::expand(bridge_echo_concat, args.clone(), input.clone());
    let mut expected = args;
    expected.extend(input);
    checked(expected, output)
}

#[proc_macro]
pub fn passthrough(input: TokenStream) -> TokenStream {
    macro_bridge::expand(bridge_echo_concat, TokenStream::new(), input)
}

#[proc_macro]
pub fn fail(input: TokenStream) -> TokenStream {
    macro_bridge::expand(bridge_echo_fail, TokenStream::new(), input)
}

#[proc_macro]
pub fn throw(input: TokenStream) -> TokenStream {
    macro_bridge::expand(bridge_echo_throw, TokenStream::new(), input)
}

#[proc_macro]
pub fn bad_span(input: TokenStream) -> TokenStream {
    macro_bridge::expand(bridge_echo_bad_span, TokenStream::new(), input)
}

/// `output` when it is alike to `expected`, otherwise a compile error naming the first
/// difference.
fn checked(expected: TokenStream, output: TokenStream) -> TokenStream {
    match compare(&expected, &output, "") {
        Ok(()) => output,
        Err(difference) => format!(
            "::core::compile_error!({:?});",
            format!("round trip changed the tokens: {difference}")
        )
        .parse()
        .expect("a compile_error! invocation"),
    }
}

fn span_text(span: Span) -> String {
    format!("{span:?}")
}

/// Everything about one token that the compiler shows; a group's own tokens are
/// compared separately.
fn describe(tt: &TokenTree) -> String {
    match tt {
        TokenTree::Ident(i) => format!("identifier `{i}` at {}", span_text(i.span())),
        TokenTree::Punct(p) => format!(
            "punct `{}` {:?} at {}",
            p.as_char(),
            p.spacing(),
            span_text(p.span())
        ),
        TokenTree::Literal(l) => format!("literal `{l}` at {}", span_text(l.span())),
        TokenTree::Group(g) => format!("group {:?} at {}", g.delimiter(), span_text(g.span())),
    }
}

fn compare(expected: &TokenStream, output: &TokenStream, path: &str) -> Result<(), String> {
    let expected: Vec<TokenTree> = expected.clone().into_iter().collect();
    let output: Vec<TokenTree> = output.clone().into_iter().collect();
    for (i, (e, o)) in expected.iter().zip(&output).enumerate() {
        let here = format!("{path}{i}");
        let (de, dout) = (describe(e), describe(o));
        if de != dout {
            return Err(format!("token {here}: expected {de}, got {dout}"));
        }
        if let (TokenTree::Group(ge), TokenTree::Group(go)) = (e, o) {
            compare(&ge.stream(), &go.stream(), &format!("{here}."))?;
        }
    }
    if expected.len() != output.len() {
        return Err(format!(
            "{} tokens at `{path}`, expected {}",
            output.len(),
            expected.len()
        ));
    }
    Ok(())
}
