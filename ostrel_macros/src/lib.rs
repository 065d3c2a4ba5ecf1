//! Internal implementation details of `ostrel`.
//!
//! Do not use this crate directly.
//!
//! This is the attribute of the support library `ostrel`, which re-exports it:
//! [`macro@asm_cfg`] keeps a function's body only where a configuration predicate holds,
//! so that code written for one target (inline assembly, as a rule) is not compiled
//! for another. Its expansion names no other crate.

extern crate proc_macro;

use proc_macro::TokenStream;

// The C++ entry points.
macro_bridge::extern_macros!(ostrel_asm_cfg);

/// Compiles a function's body only where the configuration predicate holds.
///
/// The argument is one predicate, written as in `#[cfg(...)]`: `target_arch = "arm"`,
/// `all(target_arch = "arm", target_os = "none")`, `unix` and so on. The function
/// keeps its attributes, visibility and signature; its body is compiled where the
/// predicate holds, and elsewhere the function calls `unimplemented!()`, which panics
/// with "not implemented" when it is reached. Any function is accepted (`pub`,
/// `const`, `async`, `unsafe`, generic, with an ABI); inner attributes at the head of
/// the body still apply to the whole function, and the function is marked
/// `#[allow(unused)]`, since one of the two bodies leaves parameters unused.
///
/// On an item other than a function, the expansion fails with "not implemented".
///
/// # Example
///
/// ```
/// use ostrel_macros::asm_cfg;
///
/// /// Waits for an interrupt on the target, panics on any other machine.
/// #[asm_cfg(all(target_arch = "arm", target_os = "none"))]
/// pub fn wait_for_interrupt() {
///     unsafe { core::arch::asm!("wfi") }
/// }
/// ```
#[proc_macro_attribute]
pub fn asm_cfg(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(ostrel_asm_cfg, args, input)
}
