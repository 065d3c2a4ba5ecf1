//! Example firmware: a HardFault handler without the trampoline, a Rust
//! function placed directly in the vector table (it has no access to the
//! stacked frame). Handlers are written out in the form the attribute
//! macros expand to.
#![no_std]
#![no_main]
// The handlers keep the exception's name in their function names, as the
// attribute macros' expansion does.
#![allow(non_snake_case)]

#[path = "../common.rs"]
mod common;

use core::sync::atomic::{AtomicBool, Ordering::SeqCst};

use common::check;

static ABOUT_TO_FAULT: AtomicBool = AtomicBool::new(false);

#[doc(hidden)]
#[export_name = "main"]
pub unsafe extern "C" fn __tolvane_main_trampoline() {
    __tolvane_main()
}

fn __tolvane_main() -> ! {
    tolvane::hprintln!("hardfault_raw firmware: start");
    ABOUT_TO_FAULT.store(true, SeqCst);
    unsafe { common::fault_on_current_stack(0, 0, 0, 0) };
    check("HardFault was taken", false, format_args!("execution went past the fault"));
    common::finish()
}

#[doc(hidden)]
#[export_name = "_HardFault"]
unsafe extern "C" fn __tolvane_HardFault_trampoline() {}

#[export_name = "HardFault"]
#[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
unsafe fn __tolvane_HardFault() -> ! {
    let ipsr = common::ipsr();
    let reached = ABOUT_TO_FAULT.load(SeqCst);
    check(
        "HardFault handler without trampoline",
        ipsr == 3 && reached,
        format_args!("IPSR {}, fault point reached {}", ipsr, reached),
    );
    common::finish()
}
