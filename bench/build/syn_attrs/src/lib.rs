//! A conventional proc macro built on syn, quote and proc-macro2: what the build
//! benchmark compares the plug-ins' build with. Its attributes do work of the same
//! kind (parse the function, take the leading `static mut`s as `&mut` parameters,
//! rename it, export a trampoline; keep a body under a `cfg` predicate), with none of
//! the plug-ins' checks. It is no replacement for them.

extern crate proc_macro;

use proc_macro::TokenStream;
use quote::{format_ident, quote};
use syn::{parse_macro_input, Item, ItemFn, Meta, Stmt};

fn trampoline(f: &mut ItemFn, export: &str, marker: Option<Stmt>) -> proc_macro2::TokenStream {
    let name = f.sig.ident.clone();
    let new = format_ident!("__bench_{}", name);
    let tramp = format_ident!("__bench_{}_trampoline", name);
    let (mut params, mut args) = (Vec::new(), Vec::new());
    while let Some(Stmt::Item(Item::Static(s))) = f.block.stmts.first() {
        if s.mutability.is_none() {
            break;
        }
        let (id, ty, init) = (&s.ident, &s.ty, &s.expr);
        params.push(quote!(#[allow(non_snake_case)] #id: &mut #ty));
        args.push(quote!({ static mut #id: #ty = #init; unsafe { &mut #id } }));
        f.block.stmts.remove(0);
    }
    f.block.stmts.splice(0..0, marker);
    f.sig.ident = new.clone();
    for p in params {
        f.sig.inputs.push(syn::parse2(p).expect("a parameter"));
    }
    let attrs = &f.attrs;
    quote! {
        #(#attrs)*
        #[doc(hidden)]
        #[export_name = #export]
        pub unsafe extern "C" fn #tramp() {
            #[allow(static_mut_refs)]
            #new(#(#args),*)
        }
        #f
    }
}

#[proc_macro_attribute]
pub fn entry(_args: TokenStream, input: TokenStream) -> TokenStream {
    let mut f = parse_macro_input!(input as ItemFn);
    trampoline(&mut f, "main", None).into()
}

#[proc_macro_attribute]
pub fn interrupt(_args: TokenStream, input: TokenStream) -> TokenStream {
    let mut f = parse_macro_input!(input as ItemFn);
    let name = f.sig.ident.clone();
    let marker = syn::parse_quote!({ interrupt::#name; });
    trampoline(&mut f, &name.to_string(), Some(marker)).into()
}

#[proc_macro_attribute]
pub fn asm_cfg(args: TokenStream, input: TokenStream) -> TokenStream {
    let predicate = parse_macro_input!(args as Meta);
    let f = parse_macro_input!(input as ItemFn);
    let (attrs, vis, sig, block) = (&f.attrs, &f.vis, &f.sig, &f.block);
    quote! {
        #(#attrs)* #[cfg(#predicate)] #vis #sig #block
        #(#attrs)* #[cfg(not(#predicate))] #vis #sig { unimplemented!() }
    }
    .into()
}
