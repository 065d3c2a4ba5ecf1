//! Example firmware: a HardFault raised while thread mode runs on the
//! process stack. The HardFault stub must hand its handler the frame stacked
//! on PSP.
#![no_std]
#![no_main]

#[path = "../common.rs"]
mod common;

use core::sync::atomic::{AtomicU32, Ordering::SeqCst};

use common::check;
use tolvane::ExceptionFrame;
use tolvane::{entry, exception};

/// Process stack, 8-byte aligned; its top is where the frame is stacked from.
#[repr(C, align(8))]
struct ProcessStack([u8; 1024]);
static mut PROCESS_STACK: ProcessStack = ProcessStack([0; 1024]);

/// Top of the process stack, as set by main.
static PSP_TOP: AtomicU32 = AtomicU32::new(0);

#[entry]
fn main() -> ! {
    tolvane::hprintln!("psp_fault firmware: start");
    let top = core::ptr::addr_of_mut!(PROCESS_STACK) as u32 + 1024;
    PSP_TOP.store(top, SeqCst);
    unsafe { common::fault_on_process_stack(top) }
}

#[exception]
unsafe fn HardFault(ef: &ExceptionFrame) -> ! {
    let want = common::process_stack_fault_pc();
    let top = PSP_TOP.load(SeqCst);
    let at = ef as *const _ as u32;
    // Eight words stacked below an 8-byte aligned top, with R0 = the top and
    // R1 = 2 as fault_on_process_stack left them.
    check(
        "HardFault frame from the process stack",
        ef.pc() == want
            && at == top - 32
            && ef.r0() == top
            && ef.r1() == 2
            && ef.xpsr() & common::XPSR_T != 0
            && common::ipsr() == 3,
        format_args!(
            "pc {:#x} (fault at {:#x}), frame at {:#x} (PSP top {:#x}), r0 {:#x}, r1 {}",
            ef.pc(),
            want,
            at,
            top,
            ef.r0(),
            ef.r1()
        ),
    );
    common::finish()
}
