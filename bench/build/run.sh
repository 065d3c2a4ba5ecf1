#!/usr/bin/env bash
# Clean-build cost of the plug-ins for a user: builds a generated user crate that uses
# both plug-ins (by path) from an empty target directory, and, alternately in the same
# run, the same crate on a small syn-based proc macro (syn_attrs/: Debian's syn 1 with
# "full", quote and proc-macro2, through a local directory source, no registry).
# Prints the median wall and CPU (user+sys) time of each, per job count, and the
# ratios ours/syn.
#
#   bench/build/run.sh                    5 runs each, with -j1, -j4 and -j$(nproc)
#   RUNS=1 JOBS="4" bench/build/run.sh    smoke run
#   WORK=<dir>                            where the crates are generated
#                                         (default: target/bench/build)
#   DEBIAN_REGISTRY=<dir>                 default /usr/share/cargo/registry
#
# Dev profile (`cargo build`), CARGO_INCREMENTAL=0 unless set: path dependencies are
# otherwise built incrementally, which a user who takes the plug-ins from git or a
# registry never pays. Times come from GNU time (/usr/bin/time) around cargo and
# include every process it waits for (rustc, build scripts, the C++ compiler).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
RUNS=${RUNS:-5}
JOBS=${JOBS:-"1 4 $(nproc)"}
WORK=${WORK:-$repo/target/bench/build}
DEBIAN_REGISTRY=${DEBIAN_REGISTRY:-/usr/share/cargo/registry}
export CARGO_INCREMENTAL=${CARGO_INCREMENTAL:-0}
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian: time)" >&2; exit 1; }
for c in syn quote proc-macro2; do
    ls -d "$DEBIAN_REGISTRY/$c"-[0-9]* >/dev/null 2>&1 ||
        { echo "no $c in $DEBIAN_REGISTRY (Debian: librust-$c-dev)" >&2; exit 1; }
done

mkdir -p "$WORK"
cd "$WORK"
rm -rf syn_attrs && cp -r "$repo/bench/build/syn_attrs" syn_attrs

# The user crate: the same source for both, but for the `use` lines.
user_crate() { # <dir> <use lines> <dependencies>
    mkdir -p "$1/src"
    cat >"$1/Cargo.toml" <<TOML
[package]
name = "user_crate"
version = "0.1.0"
edition = "2021"
publish = false

[lib]
path = "src/lib.rs"

[dependencies]
$3

[workspace]
TOML
    cat >"$1/src/lib.rs" <<RS
#![allow(warnings)]
$2

#[allow(non_camel_case_types)]
pub enum interrupt {
    UART0,
    TIMER0,
}

#[entry]
fn main() -> ! {
    static mut COUNT: u32 = 0;
    loop {
        *COUNT += 1;
    }
}

#[interrupt]
fn UART0() {
    static mut RECEIVED: u32 = 0;
    *RECEIVED += 1;
}

#[interrupt]
fn TIMER0() {}

#[asm_cfg(target_os = "none")]
pub fn wait_for_interrupt() -> u32 {
    0
}
RS
}
user_crate ours "use tolvane_macros::{entry, interrupt};
use ostrel_macros::asm_cfg;" "tolvane_macros = { path = \"$repo/tolvane_macros\" }
ostrel_macros = { path = \"$repo/ostrel_macros\" }"
user_crate syn "use syn_attrs::{asm_cfg, entry, interrupt};" 'syn_attrs = { path = "../syn_attrs" }'
mkdir -p syn/.cargo
cat >syn/.cargo/config.toml <<TOML
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$DEBIAN_REGISTRY"

[net]
offline = true
TOML

# One warm-up build of each: lock files, and a check that both crates build.
for v in ours syn; do
    (cd "$v" && cargo build --offline -q --target-dir "$WORK/target-$v" 2>"$WORK/warmup-$v.log") ||
        { cat "$WORK/warmup-$v.log" >&2; exit 1; }
done

# --- runs -------------------------------------------------------------------------
results=$WORK/results.txt
: >"$results"
for j in $JOBS; do
    for ((r = 0; r < RUNS; r++)); do
        order="ours syn"
        ((r % 2)) && order="syn ours"
        for v in $order; do
            rm -rf "$WORK/target-$v"
            (cd "$v" && /usr/bin/time -f '%e %U %S' -o "$WORK/time.txt" \
                cargo build --offline -q -j "$j" --target-dir "$WORK/target-$v" 2>"$WORK/run-$v.log") ||
                { cat "$WORK/run-$v.log" >&2; exit 1; }
            echo "$j $v $(tail -n 1 "$WORK/time.txt")" >>"$results"
            echo "  -j$j run $((r + 1))/$RUNS $v: $(tail -n 1 "$WORK/time.txt") (wall user sys, s)" >&2
        done
    done
done

python3 - "$results" "$RUNS" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    j, v, wall, user, sys_ = line.split()
    runs.setdefault(int(j), {}).setdefault(v, []).append((float(wall), float(user) + float(sys_)))
print(f"clean build of a user crate on both plug-ins (ours) or on syn+quote+proc-macro2 (syn), "
      f"median of {sys.argv[2]} runs each")
print(f"{'jobs':>4}  {'wall ours':>9} {'wall syn':>9} {'ours/syn':>8}  {'cpu ours':>9} {'cpu syn':>9} {'ours/syn':>8}")
for j in sorted(runs):
    m = {v: (statistics.median(w for w, _ in xs), statistics.median(c for _, c in xs)) for v, xs in runs[j].items()}
    (wo, co), (ws, cs) = m["ours"], m["syn"]
    print(f"{j:>4}  {wo:8.2f}s {ws:8.2f}s {wo / ws:8.2f}  {co:8.2f}s {cs:8.2f}s {co / cs:8.2f}")
PY
echo "dev profile, CARGO_INCREMENTAL=$CARGO_INCREMENTAL; $(rustc --version); $(${CXX:-c++} --version | head -n 1)"
