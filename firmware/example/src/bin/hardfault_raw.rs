//! Example firmware: a HardFault handler without the trampoline, a Rust
//! function placed directly in the vector table (it has no access to the
//! stacked frame).
#![no_std]
#![no_main]

#[path = "../common.rs"]
mod common;

use core::sync::atomic::{AtomicBool, Ordering::SeqCst};

use common::check;
use tolvane::{entry, exception};

static ABOUT_TO_FAULT: AtomicBool = AtomicBool::new(false);

#[entry]
fn main() -> ! {
    tolvane::hprintln!("hardfault_raw firmware: start");
    ABOUT_TO_FAULT.store(true, SeqCst);
    unsafe { common::fault_on_current_stack(0, 0, 0, 0) };
    check(
        "HardFault was taken",
        false,
        format_args!("execution went past the fault"),
    );
    common::finish()
}

#[exception(trampoline = false)]
unsafe fn HardFault() -> ! {
    let ipsr = common::ipsr();
    let reached = ABOUT_TO_FAULT.load(SeqCst);
    check(
        "HardFault handler without trampoline",
        ipsr == 3 && reached,
        format_args!("IPSR {}, fault point reached {}", ipsr, reached),
    );
    common::finish()
}
