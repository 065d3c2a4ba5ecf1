//! Internal implementation details of `ostrel`.
//!
//! Do not use this crate directly.

extern crate proc_macro;

use macro_bridge::MbBuffer;
use proc_macro::TokenStream;

// The C++ entry points (`MB_EXPORT_MACRO`), each a `macro_bridge::ExpandFn`.
extern "C" {
    fn ostrel_asm_cfg(_: *const u8, _: usize, _: *const u8, _: usize, _: *mut MbBuffer);
}

#[proc_macro_attribute]
pub fn asm_cfg(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(ostrel_asm_cfg, args, input)
}
