//! The example firmware's `#[asm_cfg(target_arch = "arm")]` function, built
//! from the same source file for the host: there the predicate fails, so the
//! function's body is `unimplemented!()`. run.sh runs this with `cargo test`
//! for the host.
#![no_std]

#[cfg(test)]
extern crate std;

// The check means something only where the predicate fails.
#[cfg(test)]
const _: () = assert!(!cfg!(target_arch = "arm"));

#[path = "../../example/src/asm_probe.rs"]
pub mod asm_probe;

#[cfg(test)]
mod tests {
    use std::string::String;

    #[test]
    fn asm_cfg_function_is_unimplemented_off_target() {
        let err = std::panic::catch_unwind(super::asm_probe::ipsr_plus_one)
            .expect_err("the target body ran on the host");
        let msg = err
            .downcast_ref::<&str>()
            .copied()
            .map(String::from)
            .or_else(|| err.downcast_ref::<String>().cloned())
            .unwrap_or_default();
        assert_eq!(msg, "not implemented");
    }
}
