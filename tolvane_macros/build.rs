//! Compiles the plug-in's C++ macros into a static library; the bridge's headers come
//! with the build helper, its library with the bridge crate.
fn main() {
    macro_bridge_build::build_cpp("tolvane_macros_cpp", "src");
}
