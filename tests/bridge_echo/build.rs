//! Compiles the echo macros' C++ like a plug-in's.
fn main() {
    macro_bridge_build::build_cpp(
        "bridge_echo_cpp",
        "src",
        &macro_bridge_build::bridge_dir_from_metadata(),
    );
}
