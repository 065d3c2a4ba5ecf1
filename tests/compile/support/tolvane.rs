//! A stand-in for the firmware runtime, for compile tests on the host: the items that
//! the plug-ins' expansions name, and nothing that needs the target.
#![no_std]

/// The registers the hardware stacks on exception entry.
#[repr(C)]
#[derive(Clone, Copy, Debug)]
pub struct ExceptionFrame {
    pub r0: u32,
    pub r1: u32,
    pub r2: u32,
    pub r3: u32,
    pub r12: u32,
    pub lr: u32,
    pub pc: u32,
    pub xpsr: u32,
}

/// The exceptions a handler can be defined for by name.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Exception {
    NonMaskableInt,
    HardFault,
    MemoryManagement,
    BusFault,
    UsageFault,
    SecureFault,
    SVCall,
    DebugMonitor,
    PendSV,
    SysTick,
}

pub mod exception {
    pub use crate::Exception::*;
}

// The attributes, re-exported as the runtime does for the firmware.
pub use tolvane_macros::{entry, exception, interrupt, pre_init};
