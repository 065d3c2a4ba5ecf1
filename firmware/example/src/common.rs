//! Helpers shared by the example firmware binaries: core peripheral
//! registers, the check report, and code that faults at a known address.
#![allow(dead_code)]

use core::ptr::{read_volatile, write_volatile};
use core::sync::atomic::{AtomicU32, Ordering};

use tolvane::hio;

// System control block and SysTick.
pub const SCB_ICSR: *mut u32 = 0xE000_ED04 as *mut u32;
pub const ICSR_PENDSVSET: u32 = 1 << 28;
pub const SYST_CSR: *mut u32 = 0xE000_E010 as *mut u32;
pub const SYST_RVR: *mut u32 = 0xE000_E014 as *mut u32;
pub const SYST_CVR: *mut u32 = 0xE000_E018 as *mut u32;
// NVIC.
pub const NVIC_ISER0: *mut u32 = 0xE000_E100 as *mut u32;
pub const NVIC_ICER0: *mut u32 = 0xE000_E180 as *mut u32;
pub const NVIC_ISPR0: *mut u32 = 0xE000_E200 as *mut u32;
pub const NVIC_STIR: *mut u32 = 0xE000_EF00 as *mut u32;

/// Waits for a memory write to take effect and for a pending exception of
/// higher priority to be taken before the next instruction.
#[inline(always)]
pub fn barrier() {
    unsafe { core::arch::asm!("dsb", "isb", options(nostack, preserves_flags)) };
}

pub fn nvic_enable(irq: u16) {
    unsafe { write_volatile(NVIC_ISER0, 1 << irq) };
    barrier();
}

pub fn nvic_disable(irq: u16) {
    unsafe { write_volatile(NVIC_ICER0, 1 << irq) };
    barrier();
}

/// Pends `irq` through the software trigger register.
pub fn nvic_trigger(irq: u16) {
    unsafe { write_volatile(NVIC_STIR, irq as u32) };
    barrier();
}

/// Pends `irq` through the set-pending register.
pub fn nvic_pend(irq: u16) {
    unsafe { write_volatile(NVIC_ISPR0, 1 << irq) };
    barrier();
}

pub fn pend_pendsv() {
    unsafe { write_volatile(SCB_ICSR, ICSR_PENDSVSET) };
    barrier();
}

/// Starts SysTick on the processor clock with the given reload value, with
/// its exception enabled.
pub fn systick_start(reload: u32) {
    unsafe {
        write_volatile(SYST_RVR, reload);
        write_volatile(SYST_CVR, 0);
        write_volatile(SYST_CSR, 0b111); // CLKSOURCE | TICKINT | ENABLE
    }
    barrier();
}

pub fn systick_stop() {
    unsafe { write_volatile(SYST_CSR, 0) };
    barrier();
}

/// Current IPSR: 0 in thread mode, the exception number in a handler.
#[inline(always)]
pub fn ipsr() -> u32 {
    let v: u32;
    unsafe {
        core::arch::asm!("mrs {}, IPSR", out(reg) v, options(nomem, nostack, preserves_flags))
    };
    v
}

/// Spins until `cond` holds or about `limit` rounds have passed; returns
/// whether it held.
pub fn wait_until(limit: u32, mut cond: impl FnMut() -> bool) -> bool {
    for _ in 0..limit {
        if cond() {
            return true;
        }
        core::hint::spin_loop();
    }
    cond()
}

pub fn read(p: *const u32) -> u32 {
    unsafe { read_volatile(p) }
}

// ---------------------------------------------------------------------------
// Report

static CHECKS: AtomicU32 = AtomicU32::new(0);
static FAILURES: AtomicU32 = AtomicU32::new(0);

/// Prints `check <name>: ok|FAIL (<detail>)` and records the result.
pub fn check(name: &str, ok: bool, detail: core::fmt::Arguments) {
    CHECKS.fetch_add(1, Ordering::Relaxed);
    if !ok {
        FAILURES.fetch_add(1, Ordering::Relaxed);
    }
    hio::print("check ");
    hio::print(name);
    hio::print(if ok { ": ok (" } else { ": FAIL (" });
    hio::_print(detail);
    hio::print(")\n");
}

/// Prints the summary and exits: success only when at least one check ran
/// and none failed.
pub fn finish() -> ! {
    let checks = CHECKS.load(Ordering::Relaxed);
    let failures = FAILURES.load(Ordering::Relaxed);
    let pass = checks > 0 && failures == 0;
    hio::print("RESULT: ");
    hio::print(if pass { "PASS" } else { "FAIL" });
    hio::print(" (");
    hio::print_u32(checks - failures);
    hio::print(" of ");
    hio::print_u32(checks);
    hio::print(" checks held)\n");
    tolvane::exit(pass)
}

// ---------------------------------------------------------------------------
// Faults at known addresses
//
// `udf` is an undefined instruction: with UsageFault disabled (its reset
// state) it escalates to HardFault, and the stacked PC is the address of the
// `udf` itself.
core::arch::global_asm!(
    ".section .text.example_faults, \"ax\"
    .global fault_on_current_stack
    .type fault_on_current_stack,%function
    .thumb_func
fault_on_current_stack:
    udf #0
    bx lr
    .size fault_on_current_stack, . - fault_on_current_stack

    .global fault_on_process_stack
    .type fault_on_process_stack,%function
    .thumb_func
fault_on_process_stack:
    msr PSP, r0
    movs r1, #2
    msr CONTROL, r1
    isb
    .global fault_on_process_stack_udf
    .type fault_on_process_stack_udf,%function
    .thumb_func
fault_on_process_stack_udf:
    udf #0
    b .
    .size fault_on_process_stack, . - fault_on_process_stack"
);

extern "C" {
    /// Faults at its first instruction, with R0..R3 as passed.
    pub fn fault_on_current_stack(r0: u32, r1: u32, r2: u32, r3: u32);
    /// Sets PSP to `psp`, switches thread mode to the process stack
    /// (CONTROL.SPSEL, with R1 = 2) and faults at `fault_on_process_stack_udf`.
    pub fn fault_on_process_stack(psp: u32) -> !;
    fn fault_on_process_stack_udf();
}

/// Address of the faulting instruction of `fault_on_current_stack`.
pub fn current_stack_fault_pc() -> u32 {
    (fault_on_current_stack as *const () as usize as u32) & !1
}

/// Address of the faulting instruction of `fault_on_process_stack`.
pub fn process_stack_fault_pc() -> u32 {
    (fault_on_process_stack_udf as *const () as usize as u32) & !1
}

/// Thumb state bit of xPSR, set in every valid stacked frame.
pub const XPSR_T: u32 = 1 << 24;
