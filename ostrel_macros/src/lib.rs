//! Internal implementation details of `ostrel`.
//!
//! Do not use this crate directly.

extern crate proc_macro;

use macro_bridge::{LoadFn, MbBuffer};
use proc_macro::TokenStream;
use std::ffi::c_void;

// The C++ entry points (`MB_EXPORT_MACRO`), each a `macro_bridge::ExpandFn`.
extern "C" {
    fn ostrel_asm_cfg(
        _: *const u8,
        _: usize,
        _: *const u8,
        _: usize,
        _: LoadFn,
        _: *mut c_void,
        _: *mut MbBuffer,
    );
}

#[proc_macro_attribute]
pub fn asm_cfg(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(ostrel_asm_cfg, args, input)
}
