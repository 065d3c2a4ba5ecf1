//! Internal implementation details of `tolvane`.
//!
//! Do not use this crate directly.

extern crate proc_macro;

use macro_bridge::{LoadFn, MbBuffer};
use proc_macro::TokenStream;
use std::ffi::c_void;

// The C++ entry points (`MB_EXPORT_MACRO`), each a `macro_bridge::ExpandFn`.
extern "C" {
    fn tolvane_entry(
        _: *const u8,
        _: usize,
        _: *const u8,
        _: usize,
        _: LoadFn,
        _: *mut c_void,
        _: *mut MbBuffer,
    );
    fn tolvane_exception(
        _: *const u8,
        _: usize,
        _: *const u8,
        _: usize,
        _: LoadFn,
        _: *mut c_void,
        _: *mut MbBuffer,
    );
    fn tolvane_interrupt(
        _: *const u8,
        _: usize,
        _: *const u8,
        _: usize,
        _: LoadFn,
        _: *mut c_void,
        _: *mut MbBuffer,
    );
    fn tolvane_pre_init(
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
pub fn entry(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_entry, args, input)
}

#[proc_macro_attribute]
pub fn exception(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_exception, args, input)
}

#[proc_macro_attribute]
pub fn interrupt(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_interrupt, args, input)
}

#[deprecated(note = "Use core::arch::global_asm! to define the __pre_init function instead")]
#[proc_macro_attribute]
pub fn pre_init(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_pre_init, args, input)
}
