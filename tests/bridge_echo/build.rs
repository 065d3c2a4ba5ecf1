// Compiles the echo macros' C++ like a plug-in's.
include!("../../macro_bridge/build_cpp.rs");

fn main() {
    build_cpp::build_cpp(
        "bridge_echo_cpp",
        "src",
        &build_cpp::bridge_dir_from_metadata(),
    );
}
