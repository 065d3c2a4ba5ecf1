//! Internal implementation details of `tolvane`.
//!
//! Do not use this crate directly.
//!
//! These are the attributes of the Cortex-M runtime `tolvane`, which re-exports them;
//! firmware writes them as `tolvane::entry` and so on (and `#[interrupt]` through its
//! device crate). They check the function they are written on and turn it into the
//! exported symbols, trampolines and link sections that the runtime's vector table and
//! link script expect; a function that breaks a rule gets one compile error at the
//! offending code.
//!
//! # What the expansions need
//!
//! The generated code names the runtime by absolute paths, so the firmware crate must
//! depend on it under the name `tolvane`, and the runtime must provide:
//!
//! - `tolvane::Exception`, an enum whose variants include every exception that
//!   [`macro@exception`] may define a handler for besides `DefaultHandler`, `HardFault`
//!   and `NonMaskableInt` on the target: `MemoryManagement`, `BusFault`, `UsageFault`,
//!   `SecureFault`, `SVCall`, `DebugMonitor`, `PendSV`, `SysTick`. A handler whose
//!   name has no variant fails to compile, at its name;
//! - `tolvane::exception::NonMaskableInt` and `tolvane::exception::<name>` for those
//!   names, each a value path (for instance `pub use crate::Exception::*;` in
//!   `mod exception`);
//! - `tolvane::ExceptionFrame`, the registers that the processor stacks on exception
//!   entry, which a `HardFault` handler receives by reference;
//! - at link time, a vector table and reset code that use the symbols the attributes
//!   export (`main`, `__pre_init`, `DefaultHandler`, `HardFault`, `_HardFault`, each
//!   exception's and each interrupt's name), and a link script that places the
//!   sections `.HardFault.user` and `.HardFaultTrampoline`.
//!
//! The device crate (the one that describes the chip) provides for [`macro@interrupt`]
//! an enum named `interrupt` with one variant per interrupt of the chip, which must be
//! in scope where a handler is written; device crates usually re-export the attribute
//! beside it, so that one `use device::interrupt;` brings both.
//!
//! # Resources
//!
//! [`macro@entry`], [`macro@exception`] (except on `DefaultHandler` and `HardFault`)
//! and [`macro@interrupt`] take the `static mut` items that open the handler's body
//! as its resources: each keeps its value from one call to the next, and the body
//! uses it through a mutable reference of the same name, without `unsafe`, since no
//! other code can reach it. Only the run of `static` items at the head of the body
//! counts; a plain `static` there stays as written.
//!
//! # Attributes allowed on a handler
//!
//! Besides `cfg` (which is also put on the generated code), a marked function may
//! carry only `doc` comments and the attributes `link_section`, `allow`, `warn`,
//! `deny`, `forbid`, `expect`, `cold` and `naked` (also inside `unsafe(...)`); any
//! other is a compile error at that attribute.

extern crate proc_macro;

use proc_macro::TokenStream;

// The C++ entry points.
macro_bridge::extern_macros!(
    tolvane_entry,
    tolvane_exception,
    tolvane_interrupt,
    tolvane_pre_init
);

/// Marks the firmware's entry point: the function that the runtime's reset code calls
/// once memory is initialised.
///
/// The function must have the signature `[unsafe] fn() -> !`: no parameters, no
/// generic parameters or `where` clause, no `pub`, no `const`, no ABI, and it never
/// returns. Whatever its name, it is exported as the symbol `main`, through a
/// trampoline; the function itself is renamed, and no other code calls it. The
/// attribute takes no arguments.
///
/// `static mut` items at the head of the body are resources (see the [crate docs]):
/// here each becomes a `&'static mut` reference, since the entry point runs once and
/// never returns.
///
/// [crate docs]: crate#resources
///
/// # Example
///
/// ```
/// # #![no_std]
/// use tolvane::entry;
///
/// #[entry]
/// fn main() -> ! {
///     static mut BUFFER: [u8; 16] = [0; 16];
///     // `BUFFER` is a `&'static mut [u8; 16]`, to keep or hand on.
///     let buffer: &'static mut [u8; 16] = BUFFER;
///     buffer[0] = 1;
///     loop {}
/// }
/// ```
#[proc_macro_attribute]
pub fn entry(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_entry, args, input)
}

/// Marks an exception handler, named after the processor exception it handles.
///
/// The accepted names are `DefaultHandler`, `HardFault`, `NonMaskableInt`,
/// `MemoryManagement`, `BusFault`, `UsageFault`, `SecureFault`, `SVCall`,
/// `DebugMonitor`, `PendSV` and `SysTick`; any other is a compile error at the name.
/// The handler is exported under its name, through a trampoline; the function itself
/// is renamed, and no other code calls it. No handler may be `pub`, `const`,
/// generic or have an ABI.
///
/// - `NonMaskableInt` and the others: `[unsafe] fn() [-> !]` (a return type of `()`
///   is accepted too); only `NonMaskableInt` must be `unsafe fn`. `static mut` items
///   at the head of the body are resources (see the [crate docs]), each seen as a
///   `&mut` reference that lives for the call.
/// - `DefaultHandler`, the handler of every exception and interrupt without one of
///   its own: `unsafe fn(irqn: i16) [-> !]`. It receives the number of the active
///   interrupt: `0` and up for the device's interrupts, negative for the processor's
///   exceptions (for instance `-1` for `SysTick`), read from the interrupt control
///   and state register (`0xE000_ED04`).
/// - `HardFault`: `unsafe fn(&ExceptionFrame) -> !`. An assembly stub passes it the
///   registers that the processor stacked, on the main or the process stack,
///   whichever was in use. With `#[exception(trampoline = false)]` it is
///   `unsafe fn() -> !` instead, placed in the vector table itself, and receives
///   nothing. `trampoline` is the only argument, on `HardFault` only, and takes `true`
///   (the default) or `false`.
///
/// `DefaultHandler` and `HardFault` take no resources: a `static mut` in their body
/// stays a plain `static mut`. The names other than these three are checked against
/// `tolvane::Exception` at compile time, so a handler for an exception that the
/// target lacks fails to compile.
///
/// [crate docs]: crate#resources
///
/// # Example
///
/// ```
/// # #![no_std]
/// use tolvane::{exception, ExceptionFrame};
///
/// #[exception]
/// fn SysTick() {
///     static mut TICKS: u32 = 0;
///     *TICKS += 1;
/// }
///
/// #[exception]
/// unsafe fn DefaultHandler(irqn: i16) {
///     let _ = irqn;
/// }
///
/// #[exception]
/// unsafe fn HardFault(frame: &ExceptionFrame) -> ! {
///     // The registers at the fault, to report or inspect.
///     let _registers: &ExceptionFrame = frame;
///     loop {}
/// }
/// ```
#[proc_macro_attribute]
pub fn exception(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_exception, args, input)
}

/// Marks an interrupt handler, named after the device interrupt it handles.
///
/// The function must have the signature `[unsafe] fn() [-> !]` (a return type of
/// `()` is accepted too): no parameters, no generic parameters or `where` clause, no
/// `pub`, no `const`, no ABI. It is exported under its name, through a trampoline;
/// the function itself is renamed, and no other code calls it. The attribute
/// takes no arguments.
///
/// The name is resolved as `interrupt::<name>` where the handler is written: an enum
/// `interrupt` of the device crate, with one variant per interrupt, must be in scope,
/// and a name that is no variant fails to compile, at the name. `static mut` items at
/// the head of the body are resources (see the [crate docs]), each seen as a `&mut`
/// reference that lives for the call.
///
/// [crate docs]: crate#resources
///
/// # Example
///
/// ```
/// # #![no_std]
/// // What a device crate provides: the attribute, and the chip's interrupts.
/// pub mod device {
///     pub use tolvane::interrupt;
///
///     #[allow(non_camel_case_types)]
///     pub enum interrupt {
///         UART0,
///         TIMER0,
///     }
/// }
///
/// use device::interrupt;
///
/// #[interrupt]
/// fn UART0() {
///     static mut RECEIVED: u32 = 0;
///     *RECEIVED += 1;
/// }
/// ```
#[proc_macro_attribute]
pub fn interrupt(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_interrupt, args, input)
}

/// Marks the function that the runtime's reset code calls first, before it
/// initialises memory.
///
/// The function must have the signature `unsafe fn()`: no parameters, no generic
/// parameters or `where` clause, no `pub`, no `const`, no ABI, and no return type other
/// than `()`. It keeps its name and is exported as the symbol `__pre_init`. The
/// attribute takes no arguments and takes no resources. Since it runs before `static`
/// variables are initialised, its body must not read or write any.
///
/// Deprecated: write the `__pre_init` function in assembly with
/// `core::arch::global_asm!` instead, which does not depend on code the compiler
/// generates before memory is set up.
///
/// # Example
///
/// ```
/// # #![no_std]
/// #![allow(deprecated)]
/// use tolvane::pre_init;
///
/// #[pre_init]
/// unsafe fn before_main() {
///     // Runs first after reset: no `static` may be used here.
/// }
/// ```
#[deprecated(note = "Use core::arch::global_asm! to define the __pre_init function instead")]
#[proc_macro_attribute]
pub fn pre_init(args: TokenStream, input: TokenStream) -> TokenStream {
    macro_bridge::expand(tolvane_pre_init, args, input)
}
