//! A function whose body only exists on the target: `#[asm_cfg]` keeps the
//! written body where the predicate holds and puts `unimplemented!()` in its
//! place elsewhere. The firmware calls it on the processor; `host_check`
//! includes this same file and calls it on the host.

use ostrel_macros::asm_cfg;

/// IPSR + 1: 1 in thread mode, the exception number + 1 in a handler.
#[asm_cfg(target_arch = "arm")]
pub fn ipsr_plus_one() -> u32 {
    let ipsr: u32;
    unsafe { core::arch::asm!("mrs {}, IPSR", out(reg) ipsr, options(nomem, nostack)) };
    ipsr + 1
}
