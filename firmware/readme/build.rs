//! Links the snippet with the runtime's link.x, as a firmware crate's own
//! configuration would.
fn main() {
    println!("cargo:rustc-link-arg-bins=-Tlink.x");
    println!("cargo:rerun-if-changed=build.rs");
}
