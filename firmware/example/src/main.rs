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
use tolvane::{entry, exception, interrupt, pre_init, ExceptionFrame};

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

#[pre_init]
unsafe fn before_main() {
    unsafe {
        core::ptr::write_volatile(
            core::ptr::addr_of_mut!(PRE_INIT_MARK).cast::<u32>(),
            PRE_INIT_MAGIC,
        );
        core::ptr::write_volatile(
            core::ptr::addr_of_mut!(ZEROED_AFTER_PRE_INIT),
            PRE_INIT_MAGIC,
        );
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
    let (start, end) = (
        core::ptr::addr_of!(__sbss) as usize,
        core::ptr::addr_of!(__ebss) as usize,
    );
    (start..end).contains(&addr)
}

/// Stores a resource that must live for the rest of the program: only a
/// `&'static mut` is accepted.
fn keep_forever(r: &'static mut u32) {
    COUNT_REF.store(r, SeqCst);
}

#[entry]
fn main() -> ! {
    static mut COUNT: u32 = 0;

    tolvane::hprintln!("example firmware: start");

    // 1. pre_init
    let mark =
        unsafe { core::ptr::read_volatile(core::ptr::addr_of!(PRE_INIT_MARK).cast::<u32>()) };
    let zeroed = unsafe { core::ptr::read_volatile(core::ptr::addr_of!(ZEROED_AFTER_PRE_INIT)) };
    let data = unsafe { core::ptr::read_volatile(DATA_WORD.as_ptr()) };
    check(
        "pre_init ran",
        mark == PRE_INIT_MAGIC,
        format_args!("mark {:#x}", mark),
    );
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
    let v = asm_probe::ipsr_plus_one();
    check(
        "asm_cfg selects the target body",
        v == 1,
        format_args!("ipsr_plus_one() = {}", v),
    );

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

    // 5. UART0 (IRQ 0) and UART1 (IRQ 1), whose resources share a name but
    // not their storage: UART0 is pended three times, UART1 twice.
    let (uart0, uart1) = (interrupt::UART0.number(), interrupt::UART1.number());
    common::nvic_enable(uart0);
    common::nvic_enable(uart1);
    common::nvic_trigger(uart0);
    common::nvic_trigger(uart1);
    common::nvic_trigger(uart0);
    common::nvic_pend(uart1);
    common::nvic_pend(uart0);
    common::nvic_disable(uart0);
    common::nvic_disable(uart1);
    let (calls0, last0) = (UART0_CALLS.load(SeqCst), UART0_LAST.load(SeqCst));
    let (calls1, last1) = (UART1_CALLS.load(SeqCst), UART1_LAST.load(SeqCst));
    check(
        "interrupts UART0 and UART1 and their resources",
        (calls0, last0, calls1, last1) == (3, 3, 2, 2),
        format_args!(
            "UART0: {} calls, resource counted {}; UART1: {} calls, resource counted {}",
            calls0, last0, calls1, last1
        ),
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
    check(
        "HardFault was taken",
        false,
        format_args!("execution went past the fault"),
    );
    common::finish()
}

// ---------------------------------------------------------------------------
// exception SysTick

static SYSTICK_CALLS: AtomicU32 = AtomicU32::new(0);
static SYSTICK_LAST: AtomicU32 = AtomicU32::new(0);

#[exception]
fn SysTick() {
    static mut TICKS: u32 = 0;

    *TICKS += 1;
    SYSTICK_CALLS.fetch_add(1, SeqCst);
    SYSTICK_LAST.store(*TICKS, SeqCst);
}

// ---------------------------------------------------------------------------
// interrupts UART0 and UART1

static UART0_CALLS: AtomicU32 = AtomicU32::new(0);
static UART0_LAST: AtomicU32 = AtomicU32::new(0);
static UART1_CALLS: AtomicU32 = AtomicU32::new(0);
static UART1_LAST: AtomicU32 = AtomicU32::new(0);

#[interrupt]
fn UART0() {
    static mut CALLS: u32 = 0;

    *CALLS += 1;
    UART0_CALLS.fetch_add(1, SeqCst);
    UART0_LAST.store(*CALLS, SeqCst);
}

#[interrupt]
fn UART1() {
    static mut CALLS: u32 = 0;

    *CALLS += 1;
    UART1_CALLS.fetch_add(1, SeqCst);
    UART1_LAST.store(*CALLS, SeqCst);
}

// ---------------------------------------------------------------------------
// DefaultHandler

static DEFAULT_CALLS: AtomicU32 = AtomicU32::new(0);
static DEFAULT_IRQN: AtomicI32 = AtomicI32::new(i32::MIN);

#[exception]
unsafe fn DefaultHandler(irqn: i16) {
    DEFAULT_IRQN.store(irqn as i32, SeqCst);
    DEFAULT_CALLS.fetch_add(1, SeqCst);
}

// ---------------------------------------------------------------------------
// exception HardFault (with the trampoline)

#[exception]
unsafe fn HardFault(ef: &ExceptionFrame) -> ! {
    let want = common::current_stack_fault_pc();
    let at = ef as *const _ as usize;
    let ram_start = 0x2000_0000;
    let stack_end = core::ptr::addr_of!(_stack_start) as usize;
    check(
        "HardFault frame from the main stack",
        ef.pc() == want
            && (ef.r0(), ef.r1(), ef.r2(), ef.r3())
                == (0x1111_1111, 0x2222_2222, 0x3333_3333, 0x4444_4444)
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
    let value = if count.is_null() {
        None
    } else {
        Some(unsafe { *count })
    };
    check(
        "entry resource persists",
        value == Some(42),
        format_args!("value {:?}", value),
    );
    common::finish()
}
