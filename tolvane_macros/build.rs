//! Compiles the plug-in's C++ macros into a static library; the bridge's library and
//! headers come from the bridge crate (its `links` metadata).
fn main() {
    macro_bridge_build::build_cpp(
        "tolvane_macros_cpp",
        "src",
        &macro_bridge_build::bridge_dir_from_metadata(),
    );
}
