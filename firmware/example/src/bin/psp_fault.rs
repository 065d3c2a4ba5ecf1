//! Example firmware: a HardFault raised while thread mode runs on the
//! process stack. The HardFault stub must hand its handler the frame stacked
//! on PSP. Handlers are written out in the form the attribute macros expand to.
#![no_std]
#![no_main]
// The handlers keep the exception's name in their function names, as the
// attribute macros' expansion does.
#![allow(non_snake_case)]

#[path = "../common.rs"]
mod common;

use core::sync::atomic::{AtomicU32, Ordering::SeqCst};

use common::check;

/// Process stack, 8-byte aligned; its top is where the frame is stacked from.
#[repr(C, align(8))]
struct ProcessStack([u8; 1024]);
static mut PROCESS_STACK: ProcessStack = ProcessStack([0; 1024]);

/// Top of the process stack, as set by main.
static PSP_TOP: AtomicU32 = AtomicU32::new(0);

#[doc(hidden)]
#[export_name = "main"]
pub unsafe extern "C" fn __tolvane_main_trampoline() {
    __tolvane_main()
}

fn __tolvane_main() -> ! {
    tolvane::hprintln!("psp_fault firmware: start");
    let top = core::ptr::addr_of_mut!(PROCESS_STACK) as u32 + 1024;
    PSP_TOP.store(top, SeqCst);
    unsafe { common::fault_on_process_stack(top) }
}

core::arch::global_asm!(
".cfi_sections .debug_frame
                        .section .HardFaultTrampoline, \"ax\"
                        .global HardFault
                        .type HardFault,%function
                        .thumb_func
                        .cfi_startproc
                        HardFault:",
"mov r0, lr
                            movs r1, #4
                            tst r0, r1
                            bne 0f
                            mrs r0, MSP
                            b _HardFault
                        0:
                            mrs r0, PSP
                            b _HardFault",
".cfi_endproc
                        .size HardFault, . - HardFault",
);

#[doc(hidden)]
#[export_name = "_HardFault"]
#[cfg_attr(target_os = "none", link_section = ".HardFault.user")]
unsafe extern "C" fn __tolvane_HardFault_trampoline(frame: &::tolvane::ExceptionFrame) {
    __tolvane_HardFault(frame)
}

unsafe fn __tolvane_HardFault(ef: &::tolvane::ExceptionFrame) -> ! {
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
