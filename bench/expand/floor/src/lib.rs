//! The floor of `#[interrupt]`'s cost: walks the item once and returns the text of
//! the expansion through `TokenStream::from_str`. No checks, no spans; it handles the
//! handlers that `bench/expand/run.sh` generates (a leading run of `static mut`).

extern crate proc_macro;

use proc_macro::{Delimiter, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn interrupt(_args: TokenStream, input: TokenStream) -> TokenStream {
    let (mut name, mut body, mut after_fn) = (String::new(), None, false);
    for tt in input {
        match tt {
            TokenTree::Ident(i) if after_fn && name.is_empty() => name = i.to_string(),
            TokenTree::Ident(i) if i.to_string() == "fn" => after_fn = true,
            TokenTree::Group(g) if g.delimiter() == Delimiter::Brace => body = Some(g.stream()),
            _ => {}
        }
    }
    // Statements of the body, split at top-level `;`: the leading `static mut`s
    // become parameters and argument blocks, everything else stays as it is.
    let text = |ts: &[TokenTree]| ts.iter().cloned().collect::<TokenStream>().to_string();
    let (mut params, mut args, mut rest) = (Vec::new(), Vec::new(), Vec::new());
    let mut stmt: Vec<TokenTree> = Vec::new();
    for tt in body.unwrap_or_default() {
        if !rest.is_empty() {
            rest.push(tt);
            continue;
        }
        let end = matches!(&tt, TokenTree::Punct(p) if p.as_char() == ';');
        stmt.push(tt);
        if !end {
            continue;
        }
        let word = |i: usize| stmt.get(i).map(|t| t.to_string());
        let eq = stmt.iter().position(|t| matches!(t, TokenTree::Punct(p) if p.as_char() == '='));
        match (word(0).as_deref(), word(1).as_deref(), eq) {
            (Some("static"), Some("mut"), Some(eq)) => {
                let (res, ty, init) = (text(&stmt[2..3]), text(&stmt[4..eq]), text(&stmt[eq + 1..stmt.len() - 1]));
                params.push(format!("#[allow(non_snake_case)] {res}: &mut {ty}"));
                args.push(format!("{{ static mut {res}: {ty} = {init}; unsafe {{ &mut {res} }} }}"));
                stmt.clear();
            }
            _ => rest.append(&mut stmt),
        }
    }
    rest.append(&mut stmt);
    let rest = text(&rest);
    let (params, args) = (params.join(", "), args.join(", "));
    format!(
        "#[doc(hidden)] #[export_name = \"{name}\"] pub unsafe extern \"C\" fn __tolvane_{name}_trampoline() \
         {{ #[allow(static_mut_refs)] __tolvane_{name}({args}) }} \
         fn __tolvane_{name}({params}) {{ {{ interrupt::{name}; }} {rest} }}"
    )
    .parse()
    .expect("the expansion is Rust")
}
