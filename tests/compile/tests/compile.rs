//! Runs the real compiler on every fixture `fixtures/<group>/<name>.rs` with the
//! plug-ins built by this cargo run and the stand-in runtime `tolvane`
//! (`support/tolvane.rs`, which re-exports the attributes as the real runtime does),
//! and compares its diagnostics with `<name>.stderr` beside the fixture (no such
//! file: the fixture must compile without a word). Paths of the fixture's directory
//! print as `$DIR`.
//!
//! It also compiles every example of the plug-ins' documentation (the ```` ``` ````
//! or ```` ```rust ```` blocks of the doc comments in `tolvane_macros/src/lib.rs` and
//! `ostrel_macros/src/lib.rs`; lines starting with `# ` are hidden in the rendered
//! docs and compiled all the same) as a library crate with `-D warnings`, type-checked
//! only (`--emit=metadata`: the host cannot assemble the Thumb code that some
//! expansions hold). Each example must compile without a word; it is reported as
//! `docs/<crate>/<item>`. A block marked `ignore` or `compile_fail` is refused: every
//! example is to compile.
//!
//! The compiler is `$RUSTC`, else the `rustc` beside `$CARGO`. A fixture's first lines
//! may set options:
//!
//! ```text
//! //@ edition: 2024              edition of the fixture (default 2021)
//! //@ crate-type: bin            crate type (default lib)
//! //@ flags: -D warnings         more rustc flags
//! //@ check: exports SYMBOL...   compile to an object; each SYMBOL must be a defined global
//! //@ run                        build a binary for the host; it must exit with 0
//! //@ contains: TEXT             the compiler's output holds TEXT (our words within
//!                                one of the compiler's diagnostics, which the
//!                                comparison below does not read)
//! ```
//!
//! # What is compared
//!
//! The `.stderr` files hold the compiler's output in full, as one toolchain printed
//! it. Its wording and layout change from one toolchain to the next, our messages do
//! not, so both the expected and the actual output are first reduced, the same way, to
//! a list of diagnostics, and these lists are compared:
//!
//! - The output is cut into diagnostics, each starting at a line `error…` or
//!   `warning…` at the start of the line; the `help:` and `note:` lines that follow at
//!   the start of a line belong to the diagnostic before them. The compiler's closing
//!   lines (`error: aborting due to …`, `warning: N warnings emitted`, `For more
//!   information about …`, `Some errors have detailed explanations: …`) are dropped.
//! - A diagnostic with an error code (`error[E0599]: …`), and one that names the lint
//!   it comes from (a note such as ``#[warn(deprecated)]` on by default`` or
//!   ``-D dead-code` implied by `-D warnings``), is the compiler's own: it is reduced
//!   to its level, its code or lint (`-` for a warning whose lint is not named, as
//!   the compiler names it only at the lint's first diagnostic) and its primary span,
//!   the `file:line:col` of its first `-->` line:
//!   `error[E0599] at $DIR/unknown_name.rs:8:4`. Its message, notes, help and
//!   source snippet are not compared.
//! - Any other diagnostic (`error: <message>` without a code: the compile errors our
//!   macros emit, and a failed expansion, which the compiler reports as `error:
//!   custom attribute panicked` with our failure text under `= help: message:`) is
//!   compared exactly, line by line: message, location, the source snippet whose
//!   markers show the extent of the span, and every note.
//! - Text before the first diagnostic is compared exactly as well.
//!
//! The fixture is expected to fail to compile exactly when its expected diagnostics
//! hold an error. `OVERWRITE=1` writes the full output seen into the `.stderr` files
//! whose reduced form differs from it (and removes those that would be empty), so that
//! a run on another toolchain does not rewrite files that still hold: review the diff.
//! Arguments filter the fixtures by a part of `group/name`.

use std::collections::BTreeMap;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::{Duration, Instant, SystemTime};

/// The plug-ins handed to every fixture, as `--extern` names.
const PLUGINS: &[&str] = &["tolvane_macros", "ostrel_macros", "bridge_echo"];
/// How long a `//@ run` binary may take.
const RUN_TIMEOUT: Duration = Duration::from_secs(60);

struct Options {
    edition: String,
    crate_type: String,
    flags: Vec<String>,
    exports: Vec<String>,
    contains: Vec<String>,
    run: bool,
}

struct Fixture {
    /// `group/name`, as reported.
    id: String,
    /// The fixture's file; for a doc example, the file whose docs hold it.
    path: PathBuf,
    name: String,
    /// The source of a doc example, with the line of `path` where it starts.
    doc_example: Option<(String, usize)>,
}

/// The crates whose doc examples are compiled.
const DOCUMENTED: &[&str] = &["tolvane_macros", "ostrel_macros"];

/// What every fixture compiles with.
struct Setup {
    rustc: String,
    nm: String,
    externs: Vec<(String, PathBuf)>,
    deps_dir: PathBuf,
    work_dir: PathBuf,
    sysroot: String,
    overwrite: bool,
}

enum Outcome {
    Passed,
    Updated,
    Failed(String),
}

fn main() -> ExitCode {
    let args: Vec<String> = env::args().skip(1).collect();
    let filters: Vec<&String> = args.iter().filter(|a| !a.starts_with('-')).collect();
    let fixtures_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("fixtures");
    let repo_root = Path::new(env!("CARGO_MANIFEST_DIR"))
        .ancestors()
        .nth(2)
        .expect("the repository above tests/compile");
    let mut found = find_fixtures(&fixtures_dir);
    for krate in DOCUMENTED {
        match find_doc_examples(repo_root, krate) {
            Ok(examples) => found.extend(examples),
            Err(e) => {
                eprintln!("compile tests cannot start: {e}");
                return ExitCode::FAILURE;
            }
        }
    }
    let fixtures: Vec<Fixture> = found
        .into_iter()
        .filter(|f| filters.is_empty() || filters.iter().any(|p| f.id.contains(p.as_str())))
        .collect();
    if args.iter().any(|a| a == "--list") {
        for f in &fixtures {
            println!("{}: test", f.id);
        }
        return ExitCode::SUCCESS;
    }

    let setup = match Setup::new() {
        Ok(s) => s,
        Err(e) => {
            eprintln!("compile tests cannot start: {e}");
            return ExitCode::FAILURE;
        }
    };

    if let Err(e) = check_reduction() {
        println!("the reduction of diagnostics is broken: {e}");
        return ExitCode::FAILURE;
    }
    println!("running {} compile fixtures", fixtures.len());
    let outcomes = run_parallel(&fixtures, |f| run_fixture(&setup, f));
    let mut failed = 0;
    for (f, outcome) in fixtures.iter().zip(&outcomes) {
        match outcome {
            Outcome::Passed => println!("fixture {} ... ok", f.id),
            Outcome::Updated => println!("fixture {} ... updated", f.id),
            Outcome::Failed(report) => {
                failed += 1;
                println!("fixture {} ... FAILED\n{}", f.id, indent(report));
            }
        }
    }
    println!();
    println!(
        "compile fixtures: {} passed, {failed} failed",
        fixtures.len() - failed
    );
    if failed == 0 {
        ExitCode::SUCCESS
    } else {
        ExitCode::FAILURE
    }
}

impl Setup {
    fn new() -> Result<Setup, String> {
        let rustc = env::var("RUSTC").unwrap_or_else(|_| rustc_beside_cargo());
        let nm = env::var("NM").unwrap_or_else(|_| "nm".to_owned());
        // This binary lies in target/<profile>/deps, beside the plug-ins cargo built for it.
        let exe = env::current_exe().map_err(|e| format!("cannot find this test binary: {e}"))?;
        let deps_dir = exe
            .parent()
            .ok_or("test binary without a directory")?
            .to_path_buf();
        let work_dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("compile");
        fs::create_dir_all(&work_dir)
            .map_err(|e| format!("cannot create {}: {e}", work_dir.display()))?;

        let mut externs = Vec::new();
        for plugin in PLUGINS {
            externs.push((plugin.to_string(), newest_plugin(&deps_dir, plugin)?));
        }
        let sysroot = capture(Command::new(&rustc).args(["--print", "sysroot"]))?
            .trim()
            .to_owned();

        let runtime = Path::new(env!("CARGO_MANIFEST_DIR")).join("support/tolvane.rs");
        let rlib = work_dir.join("libtolvane.rlib");
        let (_, macros) = externs
            .iter()
            .find(|(name, _)| name == "tolvane_macros")
            .expect("tolvane_macros among the plug-ins");
        let out = Command::new(&rustc)
            .arg("--extern")
            .arg(format!("tolvane_macros={}", macros.display()))
            .args([
                "--edition",
                "2021",
                "--crate-type",
                "rlib",
                "--crate-name",
                "tolvane",
                "--color",
                "never",
            ])
            .arg(&runtime)
            .arg("-o")
            .arg(&rlib)
            .output()
            .map_err(|e| format!("cannot run `{rustc}`: {e}"))?;
        if !out.status.success() {
            return Err(format!(
                "the stand-in runtime {} does not compile:\n{}",
                runtime.display(),
                String::from_utf8_lossy(&out.stderr)
            ));
        }
        externs.push(("tolvane".to_owned(), rlib));

        let overwrite = env::var("OVERWRITE").is_ok_and(|v| v == "1");
        Ok(Setup {
            rustc,
            nm,
            externs,
            deps_dir,
            work_dir,
            sysroot,
            overwrite,
        })
    }
}

/// The compiler of the toolchain whose cargo runs this test, which built the
/// plug-ins: a plug-in loads only into the compiler that built it.
fn rustc_beside_cargo() -> String {
    env::var_os("CARGO")
        .map(|cargo| Path::new(&cargo).with_file_name(format!("rustc{}", env::consts::EXE_SUFFIX)))
        .filter(|rustc| rustc.is_file())
        .map(|rustc| rustc.display().to_string())
        .unwrap_or_else(|| "rustc".to_owned())
}

/// The shared object `lib<name>-<hash>.so` built last in `dir`.
fn newest_plugin(dir: &Path, name: &str) -> Result<PathBuf, String> {
    let prefix = format!("{}{name}-", env::consts::DLL_PREFIX);
    let mut best: Option<(SystemTime, PathBuf)> = None;
    for entry in fs::read_dir(dir).map_err(|e| format!("cannot read {}: {e}", dir.display()))? {
        let path = entry.map_err(|e| e.to_string())?.path();
        let file = path
            .file_name()
            .and_then(|f| f.to_str())
            .unwrap_or_default();
        if !(file.starts_with(&prefix) && file.ends_with(env::consts::DLL_SUFFIX)) {
            continue;
        }
        let modified = fs::metadata(&path)
            .and_then(|m| m.modified())
            .map_err(|e| e.to_string())?;
        if best.as_ref().is_none_or(|(t, _)| modified > *t) {
            best = Some((modified, path));
        }
    }
    best.map(|(_, p)| p).ok_or_else(|| {
        format!(
            "no {prefix}*{} in {}: is {name} a dev-dependency?",
            env::consts::DLL_SUFFIX,
            dir.display()
        )
    })
}

fn find_fixtures(dir: &Path) -> Vec<Fixture> {
    let mut fixtures = Vec::new();
    let Ok(groups) = fs::read_dir(dir) else {
        return fixtures;
    };
    for group in groups
        .filter_map(Result::ok)
        .map(|e| e.path())
        .filter(|p| p.is_dir())
    {
        let Ok(files) = fs::read_dir(&group) else {
            continue;
        };
        for path in files.filter_map(Result::ok).map(|e| e.path()) {
            if path.extension().is_some_and(|e| e == "rs") {
                let group_name = group.file_name().unwrap().to_string_lossy().into_owned();
                let name = path.file_stem().unwrap().to_string_lossy().into_owned();
                fixtures.push(Fixture {
                    id: format!("{group_name}/{name}"),
                    path,
                    name,
                    doc_example: None,
                });
            }
        }
    }
    fixtures.sort_by(|a, b| a.id.cmp(&b.id));
    fixtures
}

/// The examples in the doc comments of `<krate>/src/lib.rs`, named after the item
/// they document (`crate` for the crate's own docs).
fn find_doc_examples(root: &Path, krate: &str) -> Result<Vec<Fixture>, String> {
    let path = root.join(krate).join("src/lib.rs");
    let text =
        fs::read_to_string(&path).map_err(|e| format!("cannot read {}: {e}", path.display()))?;
    let mut found = Vec::new();
    // Examples of the doc comment being read: (source, first line), and whether
    // that comment is the crate's (`//!`).
    let mut pending: Vec<(String, usize)> = Vec::new();
    let mut crate_docs = false;
    // Inside a fence: the example so far (None for another language's block).
    let mut open: Option<(Option<String>, usize)> = None;
    for (i, line) in text.lines().enumerate() {
        let line_no = i + 1;
        let trimmed = line.trim_start();
        let doc = match (trimmed.strip_prefix("//!"), trimmed.strip_prefix("///")) {
            (Some(doc), _) => {
                crate_docs = true;
                doc
            }
            (None, Some(doc)) => doc,
            (None, None) => {
                if open.is_some() {
                    return Err(format!(
                        "{}:{line_no}: a doc example without its closing fence",
                        path.display()
                    ));
                }
                // The first line after a doc comment that is no attribute names its
                // examples.
                if trimmed.is_empty() || trimmed.starts_with("#[") {
                    continue;
                }
                let item = if crate_docs {
                    "crate".to_owned()
                } else {
                    item_name(trimmed).unwrap_or_else(|| format!("line{line_no}"))
                };
                for (n, (source, at)) in pending.drain(..).enumerate() {
                    let name = match n {
                        0 => item.clone(),
                        _ => format!("{item}_{}", n + 1),
                    };
                    found.push(Fixture {
                        id: format!("docs/{krate}/{name}"),
                        path: path.clone(),
                        name: format!("doc_{name}"),
                        doc_example: Some((source, at)),
                    });
                }
                crate_docs = false;
                continue;
            }
        };
        let doc = doc.strip_prefix(' ').unwrap_or(doc);
        if let Some(info) = doc.trim_start().strip_prefix("```") {
            match open.take() {
                Some((Some(source), at)) => pending.push((source, at)),
                Some((None, _)) => {}
                None => {
                    let tags: Vec<&str> = info.split(',').map(str::trim).collect();
                    if tags.iter().any(|t| *t == "ignore" || *t == "compile_fail") {
                        return Err(format!(
                            "{}:{line_no}: a doc example marked `{}`: every example is to compile",
                            path.display(),
                            info.trim()
                        ));
                    }
                    let rust = info.trim().is_empty() || tags.contains(&"rust");
                    open = Some((rust.then(String::new), line_no + 1));
                }
            }
            continue;
        }
        if let Some((Some(source), _)) = open.as_mut() {
            // Hidden lines (`# code`, or a lone `#`) are compiled too.
            let code = match doc.trim_start().strip_prefix('#') {
                Some("") => "",
                Some(rest) if rest.starts_with(' ') => &rest[1..],
                _ => doc,
            };
            source.push_str(code);
            source.push('\n');
        }
    }
    Ok(found)
}

/// The name of the function that a line declares, if it declares one.
fn item_name(line: &str) -> Option<String> {
    let rest = &line[line.find("fn ")? + 3..];
    let name: String = rest
        .chars()
        .take_while(|c| c.is_alphanumeric() || *c == '_')
        .collect();
    (!name.is_empty()).then_some(name)
}

fn parse_options(source: &str) -> Result<Options, String> {
    let mut o = Options {
        edition: "2021".to_owned(),
        crate_type: "lib".to_owned(),
        flags: Vec::new(),
        exports: Vec::new(),
        contains: Vec::new(),
        run: false,
    };
    for line in source
        .lines()
        .map(str::trim)
        .take_while(|l| l.starts_with("//"))
    {
        let Some(option) = line.strip_prefix("//@") else {
            continue;
        };
        let option = option.trim();
        let (key, value) = option
            .split_once(':')
            .map(|(k, v)| (k.trim(), v.trim()))
            .unwrap_or((option, ""));
        match key {
            "edition" => o.edition = value.to_owned(),
            "crate-type" => o.crate_type = value.to_owned(),
            "flags" => o.flags.extend(value.split_whitespace().map(str::to_owned)),
            "check" => match value.split_whitespace().collect::<Vec<_>>().split_first() {
                Some((&"exports", symbols)) if !symbols.is_empty() => {
                    o.exports.extend(symbols.iter().map(|s| s.to_string()))
                }
                _ => {
                    return Err(format!(
                        "unknown check `{value}` (known: `exports SYMBOL...`)"
                    ))
                }
            },
            "contains" => o.contains.push(value.to_owned()),
            "run" => {
                o.run = true;
                o.crate_type = "bin".to_owned();
            }
            _ => return Err(format!("unknown option `{key}`")),
        }
    }
    if o.run && !o.exports.is_empty() {
        return Err("`run` and `check: exports` do not go together".to_owned());
    }
    Ok(o)
}

fn run_fixture(setup: &Setup, f: &Fixture) -> Outcome {
    match check_fixture(setup, f) {
        Ok(outcome) => outcome,
        Err(report) => Outcome::Failed(report),
    }
}

fn check_fixture(setup: &Setup, f: &Fixture) -> Result<Outcome, String> {
    let out_dir = setup.work_dir.join(&f.id);
    let _ = fs::remove_dir_all(&out_dir);
    fs::create_dir_all(&out_dir)
        .map_err(|e| format!("cannot create {}: {e}", out_dir.display()))?;
    let crate_name = f.name.replace('-', "_");
    let (source_path, options) = match &f.doc_example {
        None => {
            let source = fs::read_to_string(&f.path)
                .map_err(|e| format!("cannot read {}: {e}", f.path.display()))?;
            (f.path.clone(), parse_options(&source)?)
        }
        Some((source, _)) => {
            let example = out_dir.join(format!("{crate_name}.rs"));
            fs::write(&example, source)
                .map_err(|e| format!("cannot write {}: {e}", example.display()))?;
            let mut options = parse_options("")?;
            options
                .flags
                .extend(["-D", "warnings", "--emit=metadata"].map(str::to_owned));
            (example, options)
        }
    };

    let mut cmd = Command::new(&setup.rustc);
    cmd.arg(&source_path)
        .args([
            "--crate-name",
            &crate_name,
            "--edition",
            &options.edition,
            "--crate-type",
            &options.crate_type,
        ])
        .args(["--color", "never"])
        .arg("-L")
        .arg(format!("dependency={}", setup.deps_dir.display()))
        .env("RUST_BACKTRACE", "0");
    for (name, path) in &setup.externs {
        cmd.arg("--extern")
            .arg(format!("{name}={}", path.display()));
    }
    let object = out_dir.join(format!("{crate_name}.o"));
    let binary = out_dir.join(&crate_name);
    if !options.exports.is_empty() {
        cmd.args(["--emit=obj", "-C", "codegen-units=1", "-o"])
            .arg(&object);
    } else if options.run {
        cmd.arg("-o").arg(&binary);
    } else {
        cmd.arg("--out-dir").arg(&out_dir);
    }
    cmd.args(&options.flags);
    let output = cmd
        .output()
        .map_err(|e| format!("cannot run `{}`: {e}", setup.rustc))?;

    let fixture_dir = source_path.parent().expect("fixture directory");
    let actual = normalise(
        &String::from_utf8_lossy(&output.stderr),
        fixture_dir,
        &setup.sysroot,
    );
    if let Some((source, line)) = &f.doc_example {
        if !output.status.success() || !actual.is_empty() {
            return Err(format!(
                "the doc example at {}:{line} does not compile cleanly:\n{actual}\nas compiled:\n{source}",
                f.path.display()
            ));
        }
        return Ok(Outcome::Passed);
    }
    let expected_path = f.path.with_extension("stderr");
    let mut outcome = Outcome::Passed;
    if setup.overwrite {
        let old = fs::read_to_string(&expected_path).unwrap_or_default();
        if reduce(&old) != reduce(&actual) {
            let written = if actual.is_empty() {
                fs::remove_file(&expected_path)
            } else {
                fs::write(&expected_path, &actual)
            };
            written.map_err(|e| format!("cannot update {}: {e}", expected_path.display()))?;
            outcome = Outcome::Updated;
        }
    } else {
        let expected = fs::read_to_string(&expected_path).unwrap_or_default();
        let (reduced_expected, reduced_actual) = (reduce(&expected), reduce(&actual));
        if reduced_expected != reduced_actual {
            return Err(format!(
                "diagnostics differ from {} (reduced; -expected +actual):\n{}\nfull output:\n{actual}",
                relative(&expected_path),
                diff(&reduced_expected.join("\n"), &reduced_actual.join("\n"))
            ));
        }
        if let Some(text) = options
            .contains
            .iter()
            .find(|t| !actual.contains(t.as_str()))
        {
            return Err(format!(
                "the compiler's output does not hold `{text}`:\n{actual}"
            ));
        }
        let expect_failure = expected.lines().any(|l| l.starts_with("error"));
        if output.status.success() == expect_failure {
            return Err(format!(
                "rustc {}, expected {} ({})",
                if output.status.success() {
                    "succeeded"
                } else {
                    "failed"
                },
                if expect_failure { "failure" } else { "success" },
                output.status
            ));
        }
    }
    if !output.status.success() {
        return Ok(outcome);
    }

    if !options.exports.is_empty() {
        let out = Command::new(&setup.nm)
            .args(["-g", "--defined-only"])
            .arg(&object)
            .output()
            .map_err(|e| format!("cannot run `{}`: {e}", setup.nm))?;
        if !out.status.success() {
            return Err(format!(
                "nm failed on {}:\n{}",
                object.display(),
                String::from_utf8_lossy(&out.stderr)
            ));
        }
        let listing = String::from_utf8_lossy(&out.stdout);
        let defined: Vec<&str> = listing
            .lines()
            .filter_map(|l| l.split_whitespace().last())
            .collect();
        let missing: Vec<&String> = options
            .exports
            .iter()
            .filter(|s| !defined.contains(&s.as_str()))
            .collect();
        if !missing.is_empty() {
            return Err(format!(
                "not exported: {missing:?}; the object defines these globals:\n{listing}"
            ));
        }
    }
    if options.run {
        let out = run_with_timeout(Command::new(&binary).current_dir(&out_dir))?;
        if !out.status.success() {
            return Err(format!(
                "the binary ended with {}\nstdout:\n{}\nstderr:\n{}",
                out.status,
                String::from_utf8_lossy(&out.stdout),
                String::from_utf8_lossy(&out.stderr)
            ));
        }
    }
    Ok(outcome)
}

/// The compiler's diagnostics with the paths that differ between machines replaced.
fn normalise(stderr: &str, fixture_dir: &Path, sysroot: &str) -> String {
    let mut s = stderr.replace(&format!("{}/", fixture_dir.display()), "$DIR/");
    if !sysroot.is_empty() {
        s = s.replace(sysroot, "$SYSROOT");
    }
    // Sources of the standard library as the compiler names them: /rustc/<commit hash>/
    let mut out = String::with_capacity(s.len());
    let mut rest = s.as_str();
    while let Some(at) = rest.find("/rustc/") {
        out.push_str(&rest[..at]);
        let after = &rest[at + "/rustc/".len()..];
        let hash_len = after.bytes().take_while(u8::is_ascii_hexdigit).count();
        if hash_len >= 7 && after[hash_len..].starts_with('/') {
            out.push_str("$RUST");
            rest = &after[hash_len..];
        } else {
            out.push_str("/rustc/");
            rest = after;
        }
    }
    out.push_str(rest);
    let trimmed: Vec<&str> = out.lines().map(str::trim_end).collect();
    let text = trimmed.join("\n");
    let text = text.trim_end();
    if text.is_empty() {
        String::new()
    } else {
        format!("{text}\n")
    }
}

/// The diagnostics of `text` as they are compared (see the crate docs): one entry per
/// diagnostic, the whole text of ours, the level, code and primary span of the
/// compiler's own.
fn reduce(text: &str) -> Vec<String> {
    let mut blocks: Vec<Vec<&str>> = vec![Vec::new()];
    let mut dropping = false;
    for line in text.lines() {
        if is_header(line) {
            dropping = is_closing_line(line);
            blocks.push(Vec::new());
        } else if line.starts_with("For more information about")
            || line.starts_with("Some errors have detailed explanations")
        {
            dropping = true;
            continue;
        }
        if !dropping {
            blocks.last_mut().expect("a block").push(line);
        }
    }
    blocks
        .into_iter()
        .map(|mut b| {
            while b.last().is_some_and(|l| l.trim().is_empty()) {
                b.pop();
            }
            b
        })
        .filter(|b| !b.is_empty())
        .map(|b| reduce_diagnostic(&b))
        .collect()
}

/// The reduction on outputs that two toolchains printed for the same fault, and on
/// changes that must not go unnoticed.
fn check_reduction() -> Result<(), String> {
    // E0599 in the wording of rustc 1.95 and of 1.96.
    let older = "error[E0599]: no variant or associated item named `UART1` found for enum `interrupt` in the current scope\n --> $DIR/unknown_name.rs:8:4\n  |\n8 | fn UART1() {}\n  |    ^^^^^ variant or associated item not found in `interrupt`\n\nerror: aborting due to 1 previous error\n\nFor more information about this error, try `rustc --explain E0599`.\n";
    let newer = "error[E0599]: no variant, associated function, or constant named `UART1` found for enum `interrupt` in the current scope\n --> $DIR/unknown_name.rs:8:4\n  |\n8 | fn UART1() {}\n  |    ^^^^^ variant, associated function, or constant not found in `interrupt`\n\nerror: aborting due to 1 previous error\n\nFor more information about this error, try `rustc --explain E0599`.\n";
    let ours = "error: This attribute accepts no arguments\n --> $DIR/a.rs:3:1\n  |\n3 | #[entry(x)]\n  | ^^^^^^^^^^^\n\nerror: aborting due to 1 previous error\n";
    let checks = [
        ("rustc's wording", reduce(older) == reduce(newer)),
        (
            "rustc's span",
            reduce(older) != reduce(&newer.replace("8:4", "8:5")),
        ),
        (
            "rustc's code",
            reduce(older) != reduce(&newer.replace("E0599", "E0425")),
        ),
        (
            "our message",
            reduce(ours) != reduce(&ours.replace("no arguments", "no argument")),
        ),
        (
            "our span",
            reduce(ours) != reduce(&ours.replace("^^^^^^^^^^^", "^^^^^^^^^^")),
        ),
        (
            "an extra diagnostic",
            reduce(ours) != reduce(&format!("{ours}{older}")),
        ),
    ];
    match checks.iter().find(|(_, holds)| !holds) {
        Some((what, _)) => Err(format!("it does not tell {what} apart as it should")),
        None => Ok(()),
    }
}

/// A line that starts a diagnostic: `error`, `warning`, optionally a code in brackets,
/// then `: `.
fn is_header(line: &str) -> bool {
    ["error", "warning"].iter().any(|level| {
        line.strip_prefix(level).is_some_and(|rest| {
            rest.starts_with(": ")
                || rest
                    .strip_prefix('[')
                    .and_then(|r| r.split_once(']'))
                    .is_some_and(|(_, r)| r.starts_with(": "))
        })
    })
}

fn is_closing_line(line: &str) -> bool {
    line.starts_with("error: aborting due to")
        || (line.starts_with("warning: ")
            && (line.ends_with("warning emitted") || line.ends_with("warnings emitted")))
}

fn reduce_diagnostic(lines: &[&str]) -> String {
    let header = lines[0];
    let level = if header.starts_with("error") {
        "error"
    } else if header.starts_with("warning") {
        "warning"
    } else {
        // Text before the first diagnostic.
        return lines.join("\n");
    };
    let code = header[level.len()..]
        .strip_prefix('[')
        .and_then(|r| r.split_once(']'))
        .map(|(code, _)| code.to_owned())
        .or_else(|| lines.iter().find_map(|l| lint_named(l)));
    let code = match (code, level) {
        (Some(code), _) => code,
        (None, "warning") => "-".to_owned(),
        (None, _) => return lines.join("\n"),
    };
    let span = lines
        .iter()
        .find_map(|l| l.trim_start().strip_prefix("--> "))
        .unwrap_or("-");
    format!("{level}[{code}] at {span}")
}

/// The lint that a note of the compiler names: ``#[warn(NAME)]` on by default``,
/// ``-D NAME` implied by `-D warnings``, or the level set in the source.
fn lint_named(line: &str) -> Option<String> {
    let note = line.trim_start().strip_prefix("= note: `")?;
    let name = ["#[warn(", "#[deny(", "#[forbid(", "-D ", "-W ", "-F "]
        .iter()
        .find_map(|p| note.strip_prefix(p))?;
    let name: String = name
        .chars()
        .take_while(|c| c.is_alphanumeric() || *c == '_' || *c == '-' || *c == ':')
        .collect();
    (!name.is_empty()).then(|| name.replace('-', "_"))
}

/// A line diff of `a` and `b` by their longest common subsequence.
fn diff(a: &str, b: &str) -> String {
    let a: Vec<&str> = a.lines().collect();
    let b: Vec<&str> = b.lines().collect();
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] {
                lcs[i + 1][j + 1] + 1
            } else {
                lcs[i + 1][j].max(lcs[i][j + 1])
            };
        }
    }
    let (mut i, mut j, mut out) = (0, 0, String::new());
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            out += &format!(" {}\n", a[i]);
            i += 1;
            j += 1;
        } else if j < b.len() && (i == a.len() || lcs[i][j + 1] >= lcs[i + 1][j]) {
            out += &format!("+{}\n", b[j]);
            j += 1;
        } else {
            out += &format!("-{}\n", a[i]);
            i += 1;
        }
    }
    out
}

fn run_with_timeout(cmd: &mut Command) -> Result<Output, String> {
    let mut child = cmd
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .map_err(|e| format!("cannot start the binary: {e}"))?;
    let start = Instant::now();
    loop {
        match child.try_wait().map_err(|e| e.to_string())? {
            Some(_) => return child.wait_with_output().map_err(|e| e.to_string()),
            None if start.elapsed() > RUN_TIMEOUT => {
                let _ = child.kill();
                let _ = child.wait();
                return Err(format!("the binary ran longer than {RUN_TIMEOUT:?}"));
            }
            None => thread::sleep(Duration::from_millis(20)),
        }
    }
}

/// Runs `job` on every item, on as many threads as there are cores; the outcomes in
/// the items' order.
fn run_parallel<T: Sync, R: Send>(items: &[T], job: impl Fn(&T) -> R + Sync) -> Vec<R> {
    let workers = thread::available_parallelism()
        .map(|n| n.get())
        .unwrap_or(1)
        .min(items.len())
        .max(1);
    let next = AtomicUsize::new(0);
    let results = Mutex::new(BTreeMap::new());
    thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                if i >= items.len() {
                    break;
                }
                let r = job(&items[i]);
                results.lock().unwrap().insert(i, r);
            });
        }
    });
    results.into_inner().unwrap().into_values().collect()
}

fn capture(cmd: &mut Command) -> Result<String, String> {
    let out = cmd
        .output()
        .map_err(|e| format!("cannot run {cmd:?}: {e}"))?;
    if !out.status.success() {
        return Err(format!(
            "{cmd:?} failed: {}",
            String::from_utf8_lossy(&out.stderr)
        ));
    }
    Ok(String::from_utf8_lossy(&out.stdout).into_owned())
}

fn relative(path: &Path) -> String {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    path.strip_prefix(root)
        .unwrap_or(path)
        .display()
        .to_string()
}

fn indent(text: &str) -> String {
    text.lines().map(|l| format!("    {l}\n")).collect()
}
