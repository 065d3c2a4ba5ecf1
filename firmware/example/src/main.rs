//! Example firmware: exercises pre_init, the entry point and its resource,
//! SysTick, two external interrupts, DefaultHandler, an asm_cfg function and,
//! last, a HardFault raised on the main stack whose handler reports and exits
//! with the overall result.
//!
//! Every handler is written with the attribute macros, as firmware would.
#![no_std]
#![no_main]
// `#[pre_init]` is a deprecated attribute; its use is reported at the
// attribute, where an item-level `allow` does not reach.
#![allow(deprecated)]

mod asm_probe;
mod common;

use core::sync::atomic::{AtomicI32, AtomicPtr, AtomicU32, Ordering::SeqCst};

use common::check;
use tolvane::{interrupt, ExceptionFrame};
use tolvane_macros::{entry, exception, interrupt, pre_init};

// ---------------------------------------------------------------------------
// pre_init
//
// `__pre_init` runs before RAM is set up, so what it writes to .bss or .data
// is overwritten by Reset. It leaves two marks:
// * PRE_INIT_MARK lives in `.uninit`, which Reset leaves alone: main finds the
//   value there, so pre_init ran (QEMU starts with RAM cleared, so the value
//   cannot be left over from an earlier run);
// * ZEROED_AFTER_PRE_INIT lives in .bss: main finds it zero again, so Reset
//   cleared .bss after pre_init ran, i.e. pre_init ran before RAM init.
// DATA_WORD (in .data) shows the other half of RAM init: its initial value,
// which exists only in flash, has been copied.

const PRE_INIT_MAGIC: u32 = 0x5EED_1DEA;

#[link_section = ".uninit.PRE_INIT_MARK"]
static mut PRE_INIT_MARK: core::mem::MaybeUninit<u32> = core::mem::MaybeUninit::uninit();
static mut ZEROED_AFTER_PRE_INIT: u32 = 0;

/// In .data: Reset copies its initial value from flash.
const DATA_INITIAL: u32 = 0xDA7A_0001;
static DATA_WORD: AtomicU32 = AtomicU32::new(DATA_INITIAL);

#[export_name = "__pre_init"]
#[allow(missing_docs)]
pub unsafe fn before_main() {
    unsafe {
        core::ptr::write_volatile(core::ptr::addr_of_mut!(PRE_INIT_MARK).cast::<u32>(), PRE_INIT_MAGIC);
        core::ptr::write_volatile(core::ptr::addr_of_mut!(ZEROED_AFTER_PRE_INIT), PRE_INIT_MAGIC);
    }
}

// ---------------------------------------------------------------------------
// entry

/// main's resource, kept for the HardFault handler to read back.
static COUNT_REF: AtomicPtr<u32> = AtomicPtr::new(core::ptr::null_mut());

extern "C" {
    static __sbss: u32;
    static __ebss: u32;
    static _stack_start: u32;
}

fn in_bss(addr: usize) -> bool {
    let (start, end) = (core::ptr::addr_of!(__sbss) as usize, core::ptr::addr_of!(__ebss) as usize);
    (start..end).contains(&addr)
}

/// Stores a resource that must live for the rest of the program.
fn keep_forever(r: &'static mut u32) {
    COUNT_REF.store(r, SeqCst);
}

#[doc(hidden)]
#[export_name = "main"]
pub unsafe extern "C" fn __tolvane_main_trampoline() {
    #[allow(static_mut_refs)]
    __tolvane_main({
        static mut COUNT: u32 = 0;
        unsafe { &mut COUNT }
    })
}

fn __tolvane_main(#[allow(non_snake_case)] COUNT: &'static mut u32) -> ! {
    tolvane::hprintln!("example firmware: start");

    // 1. pre_init
    let mark = unsafe { core::ptr::read_volatile(core::ptr::addr_of!(PRE_INIT_MARK).cast::<u32>()) };
    let zeroed = unsafe { core::ptr::read_volatile(core::ptr::addr_of!(ZEROED_AFTER_PRE_INIT)) };
    let data = unsafe { core::ptr::read_volatile(DATA_WORD.as_ptr()) };
    check("pre_init ran", mark == PRE_INIT_MAGIC, format_args!("mark {:#x}", mark));
    check(
        "RAM set up after pre_init",
        zeroed == 0 && data == DATA_INITIAL,
        format_args!(".bss word {:#x}, .data word {:#x}", zeroed, data),
    );

    // 2. entry resource: a zero-initialised static in .bss, handed out as
    // &'static mut; its value is read back at the end by the HardFault handler.
    let addr = &*COUNT as *const u32 as usize;
    let initial = *COUNT;
    *COUNT += 41;
    *COUNT += 1;
    check(
        "entry resource is a static",
        initial == 0 && in_bss(addr),
        format_args!("at {:#x}, initial value {}", addr, initial),
    );
    keep_forever(COUNT);

    // 3. asm_cfg: the target body runs here.
    let v = f();
    check("asm_cfg selects the target body", v == 1, format_args!("f() = {}", v));

    // 4. SysTick with a resource.
    const TICKS_WANTED: u32 = 5;
    common::systick_start(4_000 - 1);
    let reached = common::wait_until(20_000_000, || SYSTICK_CALLS.load(SeqCst) >= TICKS_WANTED);
    common::systick_stop();
    let (calls, last) = (SYSTICK_CALLS.load(SeqCst), SYSTICK_LAST.load(SeqCst));
    check(
        "SysTick handler and its resource",
        reached && last == calls,
        format_args!("{} calls, resource counted {}", calls, last),
    );

    // 5. UART0 (IRQ 0) with a resource, pended three times.
    let irq = interrupt::UART0.number();
    common::nvic_enable(irq);
    common::nvic_trigger(irq);
    common::nvic_trigger(irq);
    common::nvic_pend(irq);
    common::nvic_disable(irq);
    let (calls, last) = (UART0_CALLS.load(SeqCst), UART0_LAST.load(SeqCst));
    check(
        "interrupt UART0 and its resource",
        calls == 3 && last == 3,
        format_args!("{} calls, resource counted {}", calls, last),
    );

    // 6. DefaultHandler: an enabled interrupt without a handler of its own
    // (TIMER1, IRQ 5), then PendSV (exception 14, irqn -2).
    let irq = interrupt::TIMER1.number();
    common::nvic_enable(irq);
    common::nvic_pend(irq);
    common::nvic_disable(irq);
    let (calls, irqn) = (DEFAULT_CALLS.load(SeqCst), DEFAULT_IRQN.load(SeqCst));
    check(
        "DefaultHandler gets the IRQ number",
        calls == 1 && irqn == 5,
        format_args!("{} calls, irqn {}", calls, irqn),
    );
    common::pend_pendsv();
    let (calls, irqn) = (DEFAULT_CALLS.load(SeqCst), DEFAULT_IRQN.load(SeqCst));
    check(
        "DefaultHandler gets a negative number for PendSV",
        calls == 2 && irqn == -2,
        format_args!("{} calls, irqn {}", calls, irqn),
    );

    // 7. HardFault on the main stack; its handler ends the run.
    unsafe { common::fault_on_current_stack(0x1111_1111, 0x2222_2222, 0x3333_3333, 0x4444_4444) };
    check("HardFault was taken", false, format_args!("execution went past the fault"));
    common::finish()
}

// ---------------------------------------------------------------------------
// asm_cfg

#[allow(unused)]
fn f() -> u32 {
    #[cfg(target_arch = "arm")]
    {
        // Thread mode: IPSR reads 0.
        let ipsr: u32;
        unsafe { core::arch::asm!("mrs {}, IPSR", out(reg) ipsr, options(nomem, nostack)) };
        ipsr + 1
    }
    #[cfg(not(target_arch = "arm"))]
    unimplemented!()
}

// ---------------------------------------------------------------------------
// exception SysTick

static SYSTICK_CALLS: AtomicU32 = AtomicU32::new(0);
static SYSTICK_LAST: AtomicU32 = AtomicU32::new(0);

const _: () = {
    let _ = ::tolvane::Exception::SysTick;
};

#[doc(hidden)]
#[export_name = "SysTick"]
pub unsafe extern "C" fn __tolvane_SysTick_trampoline() {
    #[allow(static_mut_refs)]
    __tolvane_SysTick({
        static mut TICKS: u32 = 0;
        unsafe { &mut TICKS }
    })
}

fn __tolvane_SysTick(#[allow(non_snake_case)] TICKS: &mut u32) {
    {
        ::tolvane::exception::SysTick;
    }
    *TICKS += 1;
    SYSTICK_CALLS.fetch_add(1, SeqCst);
    SYSTICK_LAST.store(*TICKS, SeqCst);
}

// ---------------------------------------------------------------------------
// interrupt UART0

static UART0_CALLS: AtomicU32 = AtomicU32::new(0);
static UART0_LAST: AtomicU32 = AtomicU32::new(0);

#[doc(hidden)]
#[export_name = "UART0"]
pub unsafe extern "C" fn __tolvane_UART0_trampoline() {
    #[allow(static_mut_refs)]
    __tolvane_UART0({
        static mut CALLS: u32 = 0;
        unsafe { &mut CALLS }
    })
}

fn __tolvane_UART0(#[allow(non_snake_case)] CALLS: &mut u32) {
    {
        interrupt::UART0;
    }
    *CALLS += 1;
    UART0_CALLS.fetch_add(1, SeqCst);
    UART0_LAST.store(*CALLS, SeqCst);
}

// ---------------------------------------------------------------------------
// DefaultHandler

static DEFAULT_CALLS: AtomicU32 = AtomicU32::new(0);
static DEFAULT_IRQN: AtomicI32 = AtomicI32::new(i32::MIN);

#[doc(hidden)]
#[export_name = "DefaultHandler"]
pub unsafe extern "C" fn __tolvane_DefaultHandler_trampoline() {
    extern crate core;
    const SCB_ICSR: *const u32 = 0xE000_ED04 as *const u32;
    let irqn = unsafe { (core::ptr::read_volatile(SCB_ICSR) & 0x1FF) as i16 - 16 };
    __tolvane_DefaultHandler(irqn)
}

unsafe fn __tolvane_DefaultHandler(irqn: i16) {
    DEFAULT_IRQN.store(irqn as i32, SeqCst);
    DEFAULT_CALLS.fetch_add(1, SeqCst);
}

// ---------------------------------------------------------------------------
// exception HardFault (with the trampoline)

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
    let want = common::current_stack_fault_pc();
    let at = ef as *const _ as usize;
    let ram_start = 0x2000_0000;
    let stack_end = core::ptr::addr_of!(_stack_start) as usize;
    check(
        "HardFault frame from the main stack",
        ef.pc() == want
            && (ef.r0(), ef.r1(), ef.r2(), ef.r3()) == (0x1111_1111, 0x2222_2222, 0x3333_3333, 0x4444_4444)
            && ef.xpsr() & common::XPSR_T != 0
            && (ram_start..stack_end).contains(&at)
            && common::ipsr() == 3,
        format_args!(
            "pc {:#x} (fault at {:#x}), r0 {:#x}, frame at {:#x}, IPSR {}",
            ef.pc(),
            want,
            ef.r0(),
            at,
            common::ipsr()
        ),
    );
    let count = COUNT_REF.load(SeqCst);
    let value = if count.is_null() { None } else { Some(unsafe { *count }) };
    check(
        "entry resource persists",
        value == Some(42),
        format_args!("value {:?}", value),
    );
    common::finish()
}
