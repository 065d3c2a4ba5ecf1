// Compiles the plug-in's C++ macros into a static library; the bridge's library and
// headers come from the bridge crate (its `links` metadata).
include!("../macro_bridge/build_cpp.rs");

fn main() {
    build_cpp::build_cpp(
        "tolvane_macros_cpp",
        "src",
        &build_cpp::bridge_dir_from_metadata(),
    );
}
