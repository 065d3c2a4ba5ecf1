#!/usr/bin/env bash
# Builds the example firmware for thumbv7m-none-eabi with Debian's Rust
# toolchain and runs each binary under QEMU (lm3s6965evb, semihosting) with
# `cargo run`, through the runner of .cargo/config.toml; builds the README's
# firmware snippet (readme/src/main.rs); also runs the host-side check of the
# example (host_check, `cargo test`).
#
#   firmware/run.sh            build and run everything
#   firmware/run.sh clippy     instead, lint the firmware workspace with
#                              Debian's clippy (for the target, warnings denied)
#
# Steps: install missing Debian packages; build (or reuse) a sysroot holding
# `core` and `compiler_builtins` for the target; build the firmware (cargo
# builds the proc-macro crates of the repository, path dependencies of the
# example, for the host with the same rustc); run each binary under a
# timeout; run the host check. Prints the output of every run, ends with a
# line "N passed, M failed" (one per firmware binary, plus the host check)
# and exits non-zero when anything fails, hangs or does not build.
set -euo pipefail

FW_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TARGET=thumbv7m-none-eabi
RUN_TIMEOUT="${FW_RUN_TIMEOUT:-20}"
BINS=(example psp_fault hardfault_raw)

log() { printf '[fw] %s\n' "$*" >&2; }

# --- Debian packages ---------------------------------------------------------
MODE="${1:-run}"
case $MODE in run | clippy) ;; *) log "unknown mode $MODE (run or clippy)"; exit 2 ;; esac
PKGS=(rustc-web cargo-web rust-web-src libstd-rust-web-dev binutils-arm-none-eabi qemu-system-arm)
[[ $MODE == clippy ]] && PKGS+=(rust-web-clippy)
# The plug-ins' build scripts compile C++ with $CXX (default c++) and archive with ar.
command -v "${CXX:-c++}" >/dev/null || PKGS+=(g++)
command -v "${AR:-ar}" >/dev/null || PKGS+=(binutils)
missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    log "installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -eq 0 ]] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's toolchain by full path: rustup's proxies may come first on PATH.
RUSTC=/usr/bin/rustc
CARGO=/usr/bin/cargo
for tool in "$RUSTC" "$CARGO" /usr/bin/arm-none-eabi-ld /usr/bin/qemu-system-arm; do
    [[ -x $tool ]] || { log "missing $tool"; exit 1; }
done
RUST_SRC=/usr/lib/rustlib/src/rust/library
[[ -f $RUST_SRC/core/src/lib.rs ]] || { log "missing Rust sources in $RUST_SRC"; exit 1; }
# rustup's environment must not redirect Debian's cargo to another rustc, nor
# flags from outside (a calling cargo's among them) reach either build.
unset RUSTUP_TOOLCHAIN RUSTC_WRAPPER RUSTC_WORKSPACE_WRAPPER CARGO_BUILD_RUSTC CARGO_TARGET_DIR \
    RUSTFLAGS CARGO_ENCODED_RUSTFLAGS CARGO_BUILD_RUSTFLAGS CARGO_BUILD_TARGET
export RUSTC CARGO
export PATH="/usr/bin:$PATH"

# --- sysroot for the target --------------------------------------------------
# Layout <sysroot>/lib/rustlib/<target>/lib, used with --sysroot. The host's
# libraries are linked in beside it so that proc macros (built for the host)
# still find `std` and `proc_macro` from this sysroot.
SYSROOT_RECIPE=1   # bump when the flags below change
rustc_id="$("$RUSTC" -vV | sha256sum | cut -c1-16)"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-fw-sysroot"
SYSROOT="$CACHE_ROOT/$rustc_id-r$SYSROOT_RECIPE"
SYSROOT_LIB="$SYSROOT/lib/rustlib/$TARGET/lib"
HOST="$("$RUSTC" -vV | sed -n 's/^host: //p')"

build_sysroot() {
    local tmp="$SYSROOT.tmp.$$"
    rm -rf "$tmp"
    mkdir -p "$tmp/lib/rustlib/$TARGET/lib"
    local out="$tmp/lib/rustlib/$TARGET/lib"
    local common=(--target "$TARGET" -C opt-level=3 -C panic=abort -C debuginfo=1
        -C embed-bitcode=yes -Z force-unstable-if-unmarked --cap-lints allow
        --sysroot "$tmp" --crate-type rlib)
    local t0=$SECONDS
    log "building core for $TARGET (once per rustc)"
    RUSTC_BOOTSTRAP=1 "$RUSTC" "${common[@]}" --edition 2024 --crate-name core \
        "$RUST_SRC/core/src/lib.rs" -o "$out/libcore.rlib"
    # The cfgs that compiler_builtins' build script sets for thumbv7m-none-eabi
    # (and f16/f128 support, which rustc reports as reliable on this target).
    log "building compiler_builtins for $TARGET"
    RUSTC_BOOTSTRAP=1 "$RUSTC" "${common[@]}" --edition 2024 --crate-name compiler_builtins \
        -C codegen-units=10000 \
        --cfg 'feature="compiler-builtins"' --cfg 'feature="mem"' --cfg 'feature="unstable-intrinsics"' \
        --cfg thumb --cfg intrinsics_enabled --cfg arch_enabled --cfg optimizations_enabled \
        --cfg f16_enabled --cfg f128_enabled \
        --extern core="$out/libcore.rlib" \
        "$RUST_SRC/compiler-builtins/compiler-builtins/src/lib.rs" -o "$out/libcompiler_builtins.rlib"
    ln -s "/usr/lib/rustlib/$HOST" "$tmp/lib/rustlib/$HOST"
    rm -rf "$SYSROOT"
    mv "$tmp" "$SYSROOT"
    log "sysroot built in $((SECONDS - t0))s: $SYSROOT"
}

if [[ -f $SYSROOT_LIB/libcore.rlib && -f $SYSROOT_LIB/libcompiler_builtins.rlib && -e $SYSROOT/lib/rustlib/$HOST ]]; then
    log "sysroot cached: $SYSROOT"
else
    mkdir -p "$CACHE_ROOT"
    build_sysroot
fi

# --- lints ----------------------------------------------------------------------
# The README's snippet apart from the rest: it brings its own panic handler, so
# the runtime's feature `panic-handler` must stay off (features unify within one
# cargo run).
if [[ $MODE == clippy ]]; then
    lint() { (cd "$FW_DIR" && "$CARGO" clippy --release --offline --target-dir "$FW_DIR/target" --all-targets "$@" -- -D warnings); }
    RUSTFLAGS="--sysroot $SYSROOT" lint --target "$TARGET" -p tolvane -p example
    RUSTFLAGS="--sysroot $SYSROOT" lint --target "$TARGET" -p readme
    lint --target "$HOST" -p host_check
    log "clippy: no warnings"
    exit 0
fi

# --- the firmware -------------------------------------------------------------
# RUSTFLAGS reach only the target's crates (--target is given): build scripts
# and the proc macros are built for the host against Debian's own sysroot.
log "building firmware"
built=1
export RUSTFLAGS="--sysroot $SYSROOT"
(cd "$FW_DIR" && "$CARGO" build --release --offline \
    --target "$TARGET" --target-dir "$FW_DIR/target" -p example) || built=0

passed=0
failed=0
pass() { echo "=== $1: PASS"; passed=$((passed + 1)); }
fail() { echo "=== $1: FAIL ($2)"; failed=$((failed + 1)); }

# --- QEMU runs ------------------------------------------------------------------
for bin in "${BINS[@]}"; do
    echo "=== $bin"
    if ((!built)); then
        fail "$bin" "firmware build failed"
        continue
    fi
    set +e
    # `cargo run` builds nothing new here and starts the runner (QEMU) on the
    # binary; QEMU's notice about the board's zero-period timer is noise.
    out="$(cd "$FW_DIR" && timeout --kill-after=5 "$RUN_TIMEOUT" "$CARGO" run -q --release --offline \
        --target "$TARGET" --target-dir "$FW_DIR/target" -p example --bin "$bin" </dev/null 2>&1)"
    rc=$?
    set -e
    out="$(grep -v 'Timer with period zero, disabling' <<<"$out" || true)"
    printf '%s\n' "$out"
    if [[ $rc -eq 0 ]] && grep -q '^RESULT: PASS' <<<"$out"; then
        pass "$bin"
    elif [[ $rc -eq 124 || $rc -eq 137 ]]; then
        fail "$bin" "timed out after ${RUN_TIMEOUT}s"
    else
        fail "$bin" "exit status $rc"
    fi
done

# --- the README's snippet --------------------------------------------------------
# Built on its own, for the reason given under lints.
echo "=== readme"
if (cd "$FW_DIR" && "$CARGO" build -q --release --offline --target "$TARGET" \
    --target-dir "$FW_DIR/target" -p readme 2>&1); then
    pass readme
else
    fail readme "the README's firmware snippet does not build"
fi

# --- host check -------------------------------------------------------------------
# The example's asm_cfg function, from the same source, built and called on
# the host, where it must panic with "not implemented".
echo "=== host_check"
if (cd "$FW_DIR" && env -u RUSTFLAGS "$CARGO" test --release --offline --target "$HOST" \
    --target-dir "$FW_DIR/target" -p host_check 2>&1); then
    pass host_check
else
    fail host_check "cargo test failed"
fi

echo "$passed passed, $failed failed"
((failed == 0))
