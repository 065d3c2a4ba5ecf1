//! Compiles the bridge's C++ into a static library and tells the plug-ins (through the
//! `links` metadata) where its headers and this crate are.
fn main() {
    let root =
        std::path::PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    macro_bridge_build::build_cpp("macro_bridge_cpp", "src", &root);
    println!("cargo:rustc-link-lib=dylib=stdc++");
    println!("cargo:include={}", root.join("include").display());
    println!("cargo:root={}", root.display());
}
