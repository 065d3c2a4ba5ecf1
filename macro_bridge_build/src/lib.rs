//! Compiles a crate's C++ sources into a static library that Cargo links, for the
//! build scripts of the token bridge `macro_bridge` and of the proc-macro crates whose
//! macros are written in C++ on top of it.
//!
//! A build script takes this crate as a build dependency and calls [`build_cpp`]:
//!
//! ```no_run
//! // build.rs of a plug-in: its C++ in src/.
//! macro_bridge_build::build_cpp("my_macros_cpp", "src");
//! ```
//!
//! The bridge's headers ship in this crate ([`include_dir`]), so a plug-in's build
//! script needs nothing from the bridge's: both compile their C++ at the same time.
//!
//! # Tools and flags
//!
//! As the `cc` crate does, each of `CXX` (compiler, default `c++`), `CXXFLAGS` (split
//! on whitespace, after our flags) and `AR` (archiver, default `ar`) is looked up as
//! `<VAR>_<target>`, `<VAR>_<target with underscores>`, `HOST_<VAR>` (`TARGET_<VAR>`
//! when the build script's target is not the host), then `<VAR>`; the first one set
//! and not empty wins. A proc macro is built for the host, so a firmware build's
//! `CXXFLAGS_thumbv7m_none_eabi` or `TARGET_CXXFLAGS` never reach it. A `CXX` with
//! several words is a program and its first arguments (`ccache c++`).
//!
//! # Translation units
//!
//! The sources are compiled as a few unity units (each `#include`s several sources),
//! so that the standard headers are parsed a few times rather than once per source:
//! one unit per two of Cargo's jobs (`NUM_JOBS`; the bridge's and the plug-ins' build
//! scripts run at the same time), fewer when the sources are small. A unit in which
//! two sources clash (the same internal name in both) is split at the source that
//! fails, which then compiles alone, with a warning; a real error is reported as the
//! compiler gives it. At most `NUM_JOBS` compilers run at once, and, when Cargo
//! passes its jobserver, only as many as it grants besides the one this build script
//! stands for.
//!
//! The code is optimised at `-O1` whatever the Cargo profile: proc macros are
//! usually built at opt-level 0, and they run on every compilation of the firmware.
//! `-O2` would cost about a quarter more compile time for C++ that runs some 15%
//! faster, which is under 1% of the compiler's expansion time.

use std::env;
use std::fs::File;
use std::io::{Read, Write};
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::mpsc;
use std::thread;
use std::time::Duration;

const FLAGS: &[&str] = &[
    "-std=c++20",
    "-fPIC",
    "-fvisibility=hidden",
    "-O1",
    "-pipe",
    "-Wall",
    "-Wextra",
];

/// Below this many bytes of source a unit is not split further: each unit parses
/// the standard headers again.
const MIN_UNIT_BYTES: u64 = 12_000;

/// The include directory of the bridge's headers (`<macro_bridge/…>`), shipped in this
/// crate.
pub fn include_dir() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("include")
}

/// Compiles every `*.cpp` of `src_dir` (relative to the crate) into
/// `lib<lib_name>.a` in `OUT_DIR` and tells Cargo to link it. The bridge's headers
/// ([`include_dir`]) and `src_dir` are on the include path. On failure it prints
/// what went wrong and ends the build script with exit status 1.
pub fn build_cpp(lib_name: &str, src_dir: &str) {
    if let Err(message) = build(lib_name, src_dir) {
        eprintln!("error: {message}");
        std::process::exit(1);
    }
}

fn build(lib_name: &str, src_dir: &str) -> Result<(), String> {
    let manifest_dir = PathBuf::from(env_var("CARGO_MANIFEST_DIR")?);
    let out_dir = PathBuf::from(env_var("OUT_DIR")?);
    let target = env_var("TARGET")?;
    let host = env_var("HOST")?;
    let src_dir = manifest_dir.join(src_dir);
    let include_dir = include_dir();

    for var in ["CXX", "CXXFLAGS", "AR"] {
        for name in tool_var_names(var, &target, &host) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }
    println!("cargo:rerun-if-changed=build.rs");
    // A directory reruns the script when a file is added to it or removed.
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
        return Err(format!("no C++ sources (*.cpp) in {}", src_dir.display()));
    }
    for source in &sources {
        println!("cargo:rerun-if-changed={}", source.display());
    }

    let lookup = |var: &str| tool_var(var, &target, &host, |name| env::var(name).ok());
    let (cxx_var, cxx) = lookup("CXX").unwrap_or_else(|| ("CXX".into(), "c++".into()));
    let mut cxx_words = cxx.split_whitespace().map(str::to_owned);
    let program = cxx_words.next().unwrap_or_default();
    let mut flags: Vec<String> = cxx_words.collect();
    flags.extend(FLAGS.iter().map(|f| f.to_string()));
    flags.push(format!("-I{}", include_dir.display()));
    flags.push(format!("-I{}", src_dir.display()));
    if let Some((_, extra)) = lookup("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_owned));
    }
    let compiler = Compiler {
        program,
        flags,
        var: cxx_var,
    };

    let unit_dir = out_dir.join(format!("{lib_name}_units"));
    // Objects of sources that no longer exist must not reach the archive.
    let _ = std::fs::remove_dir_all(&unit_dir);
    std::fs::create_dir_all(&unit_dir)
        .map_err(|e| format!("cannot create {}: {e}", unit_dir.display()))?;

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1)
        .max(1);
    let sizes: Vec<u64> = sources
        .iter()
        .map(|s| std::fs::metadata(s).map(|m| m.len()).unwrap_or(0))
        .collect();
    let units = partition(&sizes, unit_count(&sizes, jobs));
    let units: Vec<Vec<PathBuf>> = units
        .into_iter()
        .map(|u| u.into_iter().map(|i| sources[i].clone()).collect())
        .collect();

    let objects = compile_units(&compiler, &unit_dir, units, jobs)?;

    let archive = out_dir.join(format!("lib{lib_name}.a"));
    let _ = std::fs::remove_file(&archive);
    let (ar_var, ar) = lookup("AR").unwrap_or_else(|| ("AR".into(), "ar".into()));
    let output = Command::new(&ar).arg("crs").arg(&archive).args(&objects).output().map_err(|e| {
        format!("cannot run the archiver `{ar}` (from {ar_var}; set HOST_AR or AR to choose another): {e}")
    })?;
    if !output.status.success() {
        return Err(format!(
            "the archiver `{ar}` failed to create {}:\n{}",
            archive.display(),
            String::from_utf8_lossy(&output.stderr)
        ));
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={lib_name}");
    Ok(())
}

/// The names under which `var` is looked up, first found wins (the `cc` crate's order).
fn tool_var_names(var: &str, target: &str, host: &str) -> [String; 4] {
    let kind = if target == host { "HOST" } else { "TARGET" };
    [
        format!("{var}_{target}"),
        format!("{var}_{}", target.replace('-', "_")),
        format!("{kind}_{var}"),
        var.to_owned(),
    ]
}

/// The first of [`tool_var_names`] that `get` finds set and not empty: its name and
/// value.
fn tool_var(
    var: &str,
    target: &str,
    host: &str,
    get: impl Fn(&str) -> Option<String>,
) -> Option<(String, String)> {
    tool_var_names(var, target, host)
        .into_iter()
        .find_map(|name| {
            get(&name)
                .filter(|v| !v.trim().is_empty())
                .map(|v| (name, v))
        })
}

/// How many units: one per two jobs, since the bridge's build script and those of
/// the plug-ins run side by side and share the jobs, but none smaller than
/// [`MIN_UNIT_BYTES`] unless a single source is.
fn unit_count(sizes: &[u64], jobs: usize) -> usize {
    let total: u64 = sizes.iter().sum();
    let by_size = (total / MIN_UNIT_BYTES).max(1) as usize;
    jobs.div_ceil(2).min(by_size).min(sizes.len()).max(1)
}

/// Splits the sources (given by size) into `count` units of about the same size,
/// largest first; each unit lists its sources in their original (name) order.
fn partition(sizes: &[u64], count: usize) -> Vec<Vec<usize>> {
    let mut order: Vec<usize> = (0..sizes.len()).collect();
    order.sort_by_key(|&i| std::cmp::Reverse(sizes[i]));
    let mut units: Vec<(u64, Vec<usize>)> = vec![(0, Vec::new()); count.max(1)];
    for i in order {
        let unit = units
            .iter_mut()
            .min_by_key(|(total, _)| *total)
            .expect("at least one unit");
        unit.0 += sizes[i];
        unit.1.push(i);
    }
    units
        .into_iter()
        .filter(|(_, u)| !u.is_empty())
        .map(|(_, mut u)| {
            u.sort_unstable();
            u
        })
        .collect()
}

struct Compiler {
    program: String,
    flags: Vec<String>,
    /// The variable the compiler came from, for messages.
    var: String,
}

/// One unit to compile: its sources, the file that includes them, its object.
struct Unit {
    sources: Vec<PathBuf>,
    file: PathBuf,
    object: PathBuf,
}

/// Compiles the units, at most `jobs` at once (and only with the jobserver's tokens
/// beyond the first), and returns the objects.
fn compile_units(
    compiler: &Compiler,
    unit_dir: &Path,
    units: Vec<Vec<PathBuf>>,
    jobs: usize,
) -> Result<Vec<PathBuf>, String> {
    let mut made = 0usize;
    let mut make_unit = |sources: Vec<PathBuf>| -> Result<Unit, String> {
        let stem = format!("unit{made}");
        made += 1;
        let file = unit_dir.join(format!("{stem}.cpp"));
        let mut text = String::new();
        for source in &sources {
            text.push_str(&format!("#include \"{}\"\n", source.display()));
        }
        std::fs::write(&file, text).map_err(|e| format!("cannot write {}: {e}", file.display()))?;
        Ok(Unit {
            sources,
            file,
            object: unit_dir.join(format!("{stem}.o")),
        })
    };
    let mut pending: Vec<Unit> = Vec::new();
    for sources in units.into_iter().rev() {
        pending.push(make_unit(sources)?);
    }

    let jobserver = Jobserver::from_env();
    let (tx, rx) = mpsc::channel::<(Unit, std::io::Result<Output>, Option<Token>)>();
    let mut running = 0usize;
    let mut own_slot_free = true;
    let mut objects = Vec::new();
    let mut errors: Vec<String> = Vec::new();
    let mut cannot_run: Option<String> = None;
    loop {
        // Start what the job count and the jobserver allow; stop starting on any error.
        while errors.is_empty() && cannot_run.is_none() && running < jobs && !pending.is_empty() {
            let token = if own_slot_free {
                own_slot_free = false;
                None
            } else {
                match jobserver.as_ref().map(Jobserver::try_acquire) {
                    None => Some(Token(None)),
                    Some(Some(token)) => Some(token),
                    Some(None) => break,
                }
            };
            let unit = pending.pop().expect("a pending unit");
            let mut command = Command::new(&compiler.program);
            command
                .args(&compiler.flags)
                .arg("-c")
                .arg(&unit.file)
                .arg("-o")
                .arg(&unit.object);
            let tx = tx.clone();
            thread::spawn(move || {
                let output = command.output();
                let _ = tx.send((unit, output, token));
            });
            running += 1;
        }
        if running == 0 {
            break;
        }
        let waiting_for_token =
            errors.is_empty() && cannot_run.is_none() && running < jobs && !pending.is_empty();
        let received = if waiting_for_token {
            match rx.recv_timeout(Duration::from_millis(5)) {
                Ok(r) => r,
                Err(_) => continue,
            }
        } else {
            rx.recv().expect("a compile thread answers")
        };
        let (unit, output, token) = received;
        running -= 1;
        match token {
            None => own_slot_free = true,
            Some(token) => drop(token),
        }
        let output = match output {
            Ok(output) => output,
            Err(e) => {
                cannot_run.get_or_insert_with(|| {
                    format!(
                        "cannot run the C++ compiler `{}` (from {}): {e}\n\
                         Install a C++20 compiler, or name one in HOST_CXX or CXX.",
                        compiler.program, compiler.var
                    )
                });
                continue;
            }
        };
        let stderr = String::from_utf8_lossy(&output.stderr);
        if output.status.success() {
            for line in stderr.lines() {
                println!("cargo:warning={line}");
            }
            objects.push(unit.object);
            continue;
        }
        // A unit of several sources that fails in one of its later sources may fail
        // only because of a source before it: split it there and try both parts.
        let lines: Vec<&str> = stderr.lines().collect();
        let first_error = lines
            .iter()
            .position(|l| l.contains(": error:") || l.contains("fatal error:"))
            .unwrap_or(lines.len().saturating_sub(1));
        let first_failing = lines[..lines.len().min(first_error + 1)]
            .iter()
            .rev()
            .find_map(|line| {
                unit.sources
                    .iter()
                    .position(|s| line.contains(&*s.to_string_lossy()))
            });
        match first_failing {
            Some(at) if at > 0 => {
                // The failing source compiles alone: a name of its own that clashes
                // with an earlier source's likely clashes with a later one's too.
                let mut sources = unit.sources;
                let mut rest = sources.split_off(at);
                let alone = rest.remove(0);
                println!(
                    "cargo:warning={} does not compile after {} in one translation unit; \
                     compiled alone (first message: {})",
                    file_name(&alone),
                    sources
                        .iter()
                        .map(|s| file_name(s))
                        .collect::<Vec<_>>()
                        .join(", "),
                    lines.get(first_error).map_or("none", |l| l.trim())
                );
                pending.push(make_unit(sources)?);
                pending.push(make_unit(vec![alone])?);
                if !rest.is_empty() {
                    pending.push(make_unit(rest)?);
                }
            }
            _ => errors.push(format!(
                "{}\nthe C++ compiler `{}` failed on {}",
                stderr.trim_end(),
                compiler.program,
                unit.sources
                    .iter()
                    .map(|s| s.display().to_string())
                    .collect::<Vec<_>>()
                    .join(", ")
            )),
        }
    }
    if let Some(message) = cannot_run {
        return Err(message);
    }
    if !errors.is_empty() {
        return Err(errors.join("\n"));
    }
    // In a fixed order, whichever finished first: the same archive every build.
    objects.sort();
    Ok(objects)
}

fn file_name(path: &Path) -> String {
    path.file_name()
        .map(|n| n.to_string_lossy().into_owned())
        .unwrap_or_default()
}

/// Cargo's jobserver (`CARGO_MAKEFLAGS`: `--jobserver-auth=R,W` or `fifo:PATH`),
/// opened anew without blocking so that asking for a token never stalls the build.
struct Jobserver {
    read: File,
    write: File,
}

/// A token of the jobserver (or a stand-in when there is none), given back on drop.
struct Token(Option<(File, u8)>);

impl Drop for Token {
    fn drop(&mut self) {
        if let Some((write, byte)) = &mut self.0 {
            let _ = write.write_all(&[*byte]);
        }
    }
}

impl Jobserver {
    fn from_env() -> Option<Jobserver> {
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        let auth = flags.split_whitespace().rev().find_map(|f| {
            f.strip_prefix("--jobserver-auth=")
                .or_else(|| f.strip_prefix("--jobserver-fds="))
        })?;
        let (read_path, write_path) = match auth.strip_prefix("fifo:") {
            Some(path) => (PathBuf::from(path), PathBuf::from(path)),
            None => {
                let (r, w) = auth.split_once(',')?;
                let (r, w) = (r.parse::<u32>().ok()?, w.parse::<u32>().ok()?);
                (
                    PathBuf::from(format!("/proc/self/fd/{r}")),
                    PathBuf::from(format!("/proc/self/fd/{w}")),
                )
            }
        };
        Some(Jobserver {
            read: open_nonblocking(&read_path, false)?,
            write: open_nonblocking(&write_path, true)?,
        })
    }

    fn try_acquire(&self) -> Option<Token> {
        // The handle that gives the token back is made before the token is taken, so
        // that no failure can lose a token of the whole build.
        let write = self.write.try_clone().ok()?;
        let mut byte = [0u8];
        match (&self.read).read(&mut byte) {
            Ok(1) => Some(Token(Some((write, byte[0])))),
            _ => None,
        }
    }
}

#[cfg(target_os = "linux")]
fn open_nonblocking(path: &Path, write: bool) -> Option<File> {
    use std::os::unix::fs::OpenOptionsExt;
    const O_NONBLOCK: i32 = 0o4000;
    std::fs::OpenOptions::new()
        .read(!write)
        .write(write)
        .custom_flags(O_NONBLOCK)
        .open(path)
        .ok()
}

#[cfg(not(target_os = "linux"))]
fn open_nonblocking(_path: &Path, _write: bool) -> Option<File> {
    // Without it at most NUM_JOBS compilers run, as Cargo asked.
    None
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

fn env_var(name: &str) -> Result<String, String> {
    env::var(name).map_err(|_| format!("{name} is not set; this runs as a Cargo build script"))
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn tool_variables_first_found_wins_in_the_cc_order() {
        let host = "x86_64-unknown-linux-gnu";
        let fw = "thumbv7m-none-eabi";
        // (variables set, target, expected winner)
        type Case<'a> = (&'a [(&'a str, &'a str)], &'a str, Option<&'a str>);
        let cases: &[Case] = &[
            (
                &[("CXXFLAGS", "-a"), ("HOST_CXXFLAGS", "-b")],
                host,
                Some("HOST_CXXFLAGS"),
            ),
            (
                &[
                    ("HOST_CXXFLAGS", "-b"),
                    ("CXXFLAGS_x86_64_unknown_linux_gnu", "-c"),
                ],
                host,
                Some("CXXFLAGS_x86_64_unknown_linux_gnu"),
            ),
            (
                &[
                    ("CXXFLAGS_x86_64_unknown_linux_gnu", "-c"),
                    ("CXXFLAGS_x86_64-unknown-linux-gnu", "-d"),
                ],
                host,
                Some("CXXFLAGS_x86_64-unknown-linux-gnu"),
            ),
            // A firmware build's settings never reach the host's compiler.
            (
                &[
                    ("CXXFLAGS_thumbv7m_none_eabi", "-mthumb"),
                    ("TARGET_CXXFLAGS", "-mthumb"),
                ],
                host,
                None,
            ),
            (
                &[("TARGET_CXXFLAGS", "-mthumb"), ("HOST_CXXFLAGS", "-b")],
                host,
                Some("HOST_CXXFLAGS"),
            ),
            (
                &[("TARGET_CXXFLAGS", "-mthumb"), ("HOST_CXXFLAGS", "-b")],
                fw,
                Some("TARGET_CXXFLAGS"),
            ),
            // Set but empty counts as not set.
            (
                &[("HOST_CXXFLAGS", " "), ("CXXFLAGS", "-a")],
                host,
                Some("CXXFLAGS"),
            ),
        ];
        for (vars, target, expected) in cases {
            let got = tool_var("CXXFLAGS", target, host, |name| {
                vars.iter()
                    .find(|(n, _)| *n == name)
                    .map(|(_, v)| v.to_string())
            });
            assert_eq!(
                got.map(|(name, _)| name).as_deref(),
                *expected,
                "{vars:?} for {target}"
            );
        }
    }

    #[test]
    fn units_follow_the_job_count_and_balance_sizes() {
        // One job, or small sources: one unit with everything, in name order.
        assert_eq!(
            partition(&[5, 9, 1], unit_count(&[5, 9, 1], 1)),
            vec![vec![0, 1, 2]]
        );
        assert_eq!(unit_count(&[100, 100, 100], 8), 1);
        // One unit per two jobs, never more than sources.
        let big = [MIN_UNIT_BYTES; 5];
        assert_eq!(unit_count(&big, 2), 1);
        assert_eq!(unit_count(&big, 4), 2);
        assert_eq!(unit_count(&big, 16), 5);
        // Largest first onto the lightest unit.
        assert_eq!(
            partition(&[8, 3, 4, 5, 1], 2),
            vec![vec![0, 1], vec![2, 3, 4]]
        );
    }
}
