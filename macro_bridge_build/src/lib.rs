//! Compiles a crate's C++ sources into a static library that Cargo links, for the
//! build scripts of the token bridge `macro_bridge` and of the proc-macro crates whose
//! macros are written in C++ on top of it.
//!
//! A build script takes this crate as a build dependency and calls [`build_cpp`]:
//!
//! ```no_run
//! // build.rs of a plug-in: its C++ in src/, the bridge's headers found through the
//! // bridge's `links` metadata.
//! macro_bridge_build::build_cpp(
//!     "my_macros_cpp",
//!     "src",
//!     &macro_bridge_build::bridge_dir_from_metadata(),
//! );
//! ```
//!
//! The compiler is `$CXX` (default `c++`); `$CXXFLAGS` (split on whitespace) comes
//! after our flags, the archiver is `$AR` (default `ar`). The code is always
//! optimised, whatever the Cargo profile: proc macros are usually built at
//! opt-level 0, and they run on every compilation of the firmware.

use std::env;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

const FLAGS: &[&str] = &[
    "-std=c++20",
    "-fPIC",
    "-fvisibility=hidden",
    "-O2",
    "-Wall",
    "-Wextra",
];

/// Compiles every `*.cpp` of `src_dir` (relative to the crate) into
/// `lib<lib_name>.a` in `OUT_DIR` and tells Cargo to link it. `bridge_dir` is the
/// bridge crate's directory: its `include/` is on the include path, and a change of
/// its headers reruns the build script.
pub fn build_cpp(lib_name: &str, src_dir: &str, bridge_dir: &Path) {
    let manifest_dir = PathBuf::from(env_var("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env_var("OUT_DIR"));
    let src_dir = manifest_dir.join(src_dir);
    let include_dir = bridge_dir.join("include");

    for var in ["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    println!("cargo:rerun-if-changed=build.rs");
    // A directory reruns the script when anything in it is added or changed.
    println!("cargo:rerun-if-changed={}", src_dir.display());
    println!("cargo:rerun-if-changed={}", include_dir.display());
    for header in files_with_extension(&include_dir.join("macro_bridge"), "hpp") {
        println!("cargo:rerun-if-changed={}", header.display());
    }
    for file in files_with_extension(&src_dir, "hpp") {
        println!("cargo:rerun-if-changed={}", file.display());
    }

    let sources = files_with_extension(&src_dir, "cpp");
    if sources.is_empty() {
        panic!("no C++ sources (*.cpp) in {}", src_dir.display());
    }
    for source in &sources {
        println!("cargo:rerun-if-changed={}", source.display());
    }

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_owned());
    let mut flags: Vec<String> = FLAGS.iter().map(|f| f.to_string()).collect();
    flags.push(format!("-I{}", include_dir.display()));
    flags.push(format!("-I{}", src_dir.display()));
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_owned));
    }

    let obj_dir = out_dir.join(format!("{lib_name}_objects"));
    // Objects of sources that no longer exist must not reach the archive.
    let _ = std::fs::remove_dir_all(&obj_dir);
    std::fs::create_dir_all(&obj_dir)
        .unwrap_or_else(|e| panic!("cannot create {}: {e}", obj_dir.display()));
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|s| {
            obj_dir
                .join(s.file_stem().expect("source file name"))
                .with_extension("o")
        })
        .collect();

    let outputs = compile_all(&cxx, &flags, &sources, &objects);
    let mut failed = Vec::new();
    for (source, output) in sources.iter().zip(&outputs) {
        let stderr = String::from_utf8_lossy(&output.stderr);
        if output.status.success() {
            for line in stderr.lines() {
                println!("cargo:warning={line}");
            }
        } else {
            eprintln!("{stderr}");
            failed.push(source.display().to_string());
        }
    }
    if !failed.is_empty() {
        panic!(
            "the C++ compiler `{cxx}` failed on {} (its messages are above)",
            failed.join(", ")
        );
    }

    let archive = out_dir.join(format!("lib{lib_name}.a"));
    let _ = std::fs::remove_file(&archive);
    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_owned());
    let output = Command::new(&ar)
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .output()
        .unwrap_or_else(|e| {
            panic!("cannot run the archiver `{ar}` (set AR to choose another): {e}")
        });
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stderr));
        panic!("the archiver `{ar}` failed to create {}", archive.display());
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={lib_name}");
}

/// The directory of the bridge crate, as its build script announces it to the
/// crates that depend on it (`DEP_MACRO_BRIDGE_ROOT`, from its `links` metadata).
pub fn bridge_dir_from_metadata() -> PathBuf {
    PathBuf::from(env_var("DEP_MACRO_BRIDGE_ROOT"))
}

/// Compiles each source into its object, in parallel, and returns the compiler's
/// output for each, in order.
fn compile_all(
    cxx: &str,
    flags: &[String],
    sources: &[PathBuf],
    objects: &[PathBuf],
) -> Vec<Output> {
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(usize::MAX);
    let cores = thread::available_parallelism()
        .map(|n| n.get())
        .unwrap_or(1);
    let workers = jobs.min(cores).min(sources.len()).max(1);

    let next = AtomicUsize::new(0);
    let results: Mutex<Vec<Option<Output>>> = Mutex::new(vec![None; sources.len()]);
    thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                if i >= sources.len() {
                    break;
                }
                let output = Command::new(cxx)
                    .args(flags)
                    .arg("-c")
                    .arg(&sources[i])
                    .arg("-o")
                    .arg(&objects[i])
                    .output()
                    .unwrap_or_else(|e| {
                        panic!(
                            "cannot run the C++ compiler `{cxx}` (set CXX to choose another): {e}"
                        )
                    });
                results.lock().unwrap()[i] = Some(output);
            });
        }
    });
    results
        .into_inner()
        .unwrap()
        .into_iter()
        .map(|o| o.expect("every source compiled"))
        .collect()
}

fn files_with_extension(dir: &Path, ext: &str) -> Vec<PathBuf> {
    let mut files: Vec<PathBuf> = match std::fs::read_dir(dir) {
        Ok(entries) => entries
            .filter_map(|e| e.ok().map(|e| e.path()))
            .filter(|p| p.is_file() && p.extension().is_some_and(|e| e == ext))
            .collect(),
        Err(_) => Vec::new(),
    };
    files.sort();
    files
}

fn env_var(name: &str) -> String {
    env::var(name)
        .unwrap_or_else(|_| panic!("{name} is not set; this runs as a Cargo build script"))
}
