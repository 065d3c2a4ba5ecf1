//! Compiles the bridge's C++ into a static library, which reaches the plug-ins' link
//! through this crate. Its headers ship in the build helper, so the plug-ins' build
//! scripts do not wait for this one.
fn main() {
    macro_bridge_build::build_cpp("macro_bridge_cpp", "src");
    println!("cargo:rustc-link-lib=dylib=stdc++");
}
