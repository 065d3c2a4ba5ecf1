#!/usr/bin/env bash
# rustc's `macro_expand_crate` time for a crate of N `#[interrupt]` handlers, each with
# one `static mut` resource, in three forms: expanded by our plug-in (ours), by the
# floor macro of floor/ (one walk, text through `TokenStream::from_str`), and written
# out by hand (no macro). Rounds are interleaved; the medians and the ratio
# (ours - hand) / (floor - hand) are printed, and the same of the fastest runs, which
# other load on the machine disturbs least.
#
#   bench/expand/run.sh                   N=1000 handlers, 11 rounds
#   N=50 ROUNDS=1 bench/expand/run.sh     smoke run
#   WORK=<dir>                            where the crates are generated
#                                         (default: target/bench/expand)
#
# Everything builds in the default dev profile, as a user's `cargo build` does; Cargo
# builds proc macros and their dependencies with that profile's `build-override`
# settings (opt-level 0 unless the user's Cargo.toml says otherwise). The script
# prints the flags Cargo gave the plug-in.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
N=${N:-1000}
ROUNDS=${ROUNDS:-11}
WORK=${WORK:-$repo/target/bench/expand}
export RUSTC_BOOTSTRAP=1 CARGO_INCREMENTAL=0

variants=(ours floor hand)
mkdir -p "$WORK"
cd "$WORK"

# --- the crates -------------------------------------------------------------------
cat >Cargo.toml <<TOML
[workspace]
resolver = "2"
members = ["ours", "floor", "hand", "floor_macro"]
TOML
rm -rf floor_macro && cp -r "$repo/bench/expand/floor" floor_macro

preamble() {
    cat <<'RS'
#![allow(warnings)]

#[allow(non_camel_case_types)]
pub enum interrupt {
RS
    for ((i = 0; i < N; i++)); do echo "    IRQ$i,"; done
    echo "}"
    echo
}

for v in "${variants[@]}"; do
    mkdir -p "$v/src"
    {
        echo '[package]'
        echo "name = \"expand_$v\""
        echo 'version = "0.1.0"'
        echo 'edition = "2021"'
        echo 'publish = false'
        echo '[lib]'
        echo 'path = "src/lib.rs"'
        echo '[dependencies]'
        case $v in
        ours) echo "tolvane_macros = { path = \"$repo/tolvane_macros\" }" ;;
        floor) echo 'floor_macro = { path = "../floor_macro" }' ;;
        esac
    } >"$v/Cargo.toml"
done

{
    preamble
    echo 'use tolvane_macros::interrupt;'
    for ((i = 0; i < N; i++)); do
        printf '\n#[interrupt]\nfn IRQ%d() {\n    static mut COUNT: u32 = 0;\n    *COUNT += 1;\n}\n' "$i"
    done
} >ours/src/lib.rs.new
sed 's/^use tolvane_macros::interrupt;/use floor_macro::interrupt;/' ours/src/lib.rs.new >floor/src/lib.rs.new
{
    preamble
    for ((i = 0; i < N; i++)); do
        cat <<RS

#[doc(hidden)]
#[export_name = "IRQ$i"]
pub unsafe extern "C" fn __tolvane_IRQ${i}_trampoline() {
    #[allow(static_mut_refs)]
    __tolvane_IRQ$i({
        static mut COUNT: u32 = 0;
        unsafe { &mut COUNT }
    })
}
fn __tolvane_IRQ$i(#[allow(non_snake_case)] COUNT: &mut u32) {
    {
        interrupt::IRQ$i;
    }
    *COUNT += 1;
}
RS
    done
} >hand/src/lib.rs.new
for v in "${variants[@]}"; do
    # Rewritten only when changed, so that a rerun does not rebuild for nothing.
    if cmp -s "$v/src/lib.rs.new" "$v/src/lib.rs"; then rm "$v/src/lib.rs.new"; else mv "$v/src/lib.rs.new" "$v/src/lib.rs"; fi
done

# --- dependencies, once ---------------------------------------------------------------
echo "building the plug-ins and the floor macro (dev profile) in $WORK ..." >&2
cargo build --offline -v -p expand_ours -p expand_floor -p expand_hand 2>build.log || { cat build.log >&2; exit 1; }
# The plug-in's rustc command shows the profile Cargo gives a proc macro (kept from
# the build that last compiled it).
flags_line=$(grep -E 'Running `.*--crate-name tolvane_macros ' build.log || true)
if [ -n "$flags_line" ]; then
    flags=$(echo "$flags_line" | grep -oE -- '-C (opt-level|debuginfo|codegen-units)=[^ ]*' | tr '\n' ' ' || true)
    case $flags in *opt-level*) ;; *) flags="$flags(no -C opt-level, so opt-level 0)" ;; esac
    echo "$flags" >plugin-flags.txt
fi

# --- rounds -----------------------------------------------------------------------
declare -A samples
for ((r = 0; r < ROUNDS; r++)); do
    for ((k = 0; k < ${#variants[@]}; k++)); do
        v=${variants[$(((k + r) % ${#variants[@]}))]}
        touch "$v/src/lib.rs"
        cargo rustc --offline -p "expand_$v" --lib -- -Z time-passes >"time-$v.log" 2>&1 ||
            { cat "time-$v.log" >&2; exit 1; }
        t=$(awk '$NF == "macro_expand_crate" { sub(";", "", $2); print $2; exit }' "time-$v.log")
        [ -n "$t" ] || { echo "no macro_expand_crate line in $WORK/time-$v.log" >&2; exit 1; }
        samples[$v]="${samples[$v]:-} $t"
    done
done

python3 - "$N" "$ROUNDS" "${samples[ours]}" "${samples[floor]}" "${samples[hand]}" <<'PY'
import statistics, sys
n, rounds = sys.argv[1], int(sys.argv[2])
runs = {v: [float(x) for x in s.split()] for v, s in zip(("ours", "floor", "hand"), sys.argv[3:])}
med = {v: statistics.median(xs) for v, xs in runs.items()}
low = {v: min(xs) for v, xs in runs.items()}
print(f"macro_expand_crate, {n} #[interrupt] handlers with one static mut each, {rounds} interleaved rounds")
print(f"  {'':<6} {'median':>8} {'fastest':>8}   runs")
for v in ("ours", "floor", "hand"):
    print(f"  {v:<6} {med[v]:7.3f}s {low[v]:7.3f}s   {' '.join(f'{x:.3f}' for x in runs[v])}")
def ratio(m):
    den = m["floor"] - m["hand"]
    return (m["ours"] - m["hand"]) / den if den > 0 else float("nan")
print(f"  ratio (ours - hand) / (floor - hand): {ratio(med):.2f} of the medians, {ratio(low):.2f} of the fastest runs   (target: at most 2)")
PY
[ -f plugin-flags.txt ] && echo "  plug-in compiled by Cargo with: $(cat plugin-flags.txt)"
rustc --version | sed 's/^/  /'
