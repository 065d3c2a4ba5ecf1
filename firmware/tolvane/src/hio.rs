//! Semihosting console output (SYS_WRITE0), for the emulator's stdio.

use core::fmt;

const SYS_WRITE0: u32 = 0x04;

/// Makes semihosting call `op` with parameter `arg` (`bkpt 0xAB` on M-profile).
#[inline(always)]
pub unsafe fn semihost(op: u32, arg: usize) -> usize {
    let ret: usize;
    unsafe {
        core::arch::asm!(
            "bkpt #0xab",
            inout("r0") op as usize => ret,
            in("r1") arg,
            options(nostack, preserves_flags),
        );
    }
    ret
}

/// Writes `s` to the semihosting console.
pub fn print(s: &str) {
    // SYS_WRITE0 takes a NUL-terminated string: send `s` in NUL-terminated chunks.
    let mut buf = [0u8; 65];
    for chunk in s.as_bytes().chunks(buf.len() - 1) {
        buf[..chunk.len()].copy_from_slice(chunk);
        buf[chunk.len()] = 0;
        unsafe { semihost(SYS_WRITE0, buf.as_ptr() as usize) };
    }
}

/// Writes `v` in decimal.
pub fn print_u32(mut v: u32) {
    let mut buf = [0u8; 10];
    let mut i = buf.len();
    loop {
        i -= 1;
        buf[i] = b'0' + (v % 10) as u8;
        v /= 10;
        if v == 0 {
            break;
        }
    }
    // Only ASCII digits were written.
    print(unsafe { core::str::from_utf8_unchecked(&buf[i..]) });
}

/// Writes `v` as `0x` followed by eight hexadecimal digits.
pub fn print_hex(v: u32) {
    let mut buf = *b"0x00000000";
    for i in 0..8 {
        let nibble = (v >> (28 - 4 * i)) & 0xF;
        buf[2 + i] = b"0123456789abcdef"[nibble as usize];
    }
    print(unsafe { core::str::from_utf8_unchecked(&buf) });
}

/// A [`fmt::Write`] sink for the semihosting console.
pub struct Console;

impl fmt::Write for Console {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        print(s);
        Ok(())
    }
}

#[doc(hidden)]
pub fn _print(args: fmt::Arguments) {
    let _ = fmt::Write::write_fmt(&mut Console, args);
}

/// Prints to the semihosting console.
#[macro_export]
macro_rules! hprint {
    ($($arg:tt)*) => { $crate::hio::_print(format_args!($($arg)*)) };
}

/// Prints to the semihosting console, with a newline.
#[macro_export]
macro_rules! hprintln {
    () => { $crate::hio::print("\n") };
    ($($arg:tt)*) => {{
        $crate::hio::_print(format_args!($($arg)*));
        $crate::hio::print("\n");
    }};
}
