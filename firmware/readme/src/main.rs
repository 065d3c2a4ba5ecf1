#![no_std]
#![no_main]

use core::panic::PanicInfo;
use tolvane::{entry, exception};

#[entry]
fn main() -> ! {
    // A resource: a `&'static mut u32` in the body.
    static mut BOOTS: u32 = 0;
    *BOOTS += 1;
    loop {
        // Sleep until an interrupt or exception comes.
        unsafe { core::arch::asm!("wfi") };
    }
}

#[exception]
fn SysTick() {
    // Keeps its value from one tick to the next.
    static mut TICKS: u32 = 0;
    *TICKS = TICKS.wrapping_add(1);
}

#[panic_handler]
fn panic(_: &PanicInfo) -> ! {
    loop {}
}
