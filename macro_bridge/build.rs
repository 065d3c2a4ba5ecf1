// Compiles the bridge's C++ into a static library and tells the plug-ins (through the
// `links` metadata) where its headers and this crate are.
include!("build_cpp.rs");

fn main() {
    let root =
        std::path::PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    build_cpp::build_cpp("macro_bridge_cpp", "src", &root);
    println!("cargo:rustc-link-lib=dylib=stdc++");
    println!("cargo:include={}", root.join("include").display());
    println!("cargo:root={}", root.display());
}
