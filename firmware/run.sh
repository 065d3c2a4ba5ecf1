#!/usr/bin/env bash
# Builds the example firmware for thumbv7m-none-eabi with Debian's Rust
# toolchain and runs each binary under QEMU (lm3s6965evb, semihosting).
#
#   firmware/run.sh            build and run everything
#
# Steps: install missing Debian packages; build (or reuse) a sysroot holding
# `core` and `compiler_builtins` for the target; build the proc-macro crates
# of the repository when they are present; build the firmware; run each
# binary under a timeout. Exits non-zero when any run fails or hangs, and
# ends with a line "N passed, M failed" (one per firmware run).
set -euo pipefail

FW_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO_DIR="$(cd "$FW_DIR/.." && pwd)"
TARGET=thumbv7m-none-eabi
RUN_TIMEOUT="${FW_RUN_TIMEOUT:-20}"
BINS=(example psp_fault hardfault_raw)

log() { printf '[fw] %s\n' "$*" >&2; }

# --- Debian packages ---------------------------------------------------------
PKGS=(rustc-web cargo-web rust-web-src libstd-rust-web-dev binutils-arm-none-eabi qemu-system-arm)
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
# rustup's environment must not redirect Debian's cargo to another rustc.
unset RUSTUP_TOOLCHAIN RUSTC_WRAPPER RUSTC_WORKSPACE_WRAPPER CARGO_BUILD_RUSTC CARGO_TARGET_DIR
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

# --- the proc-macro crates ---------------------------------------------------
# A proc macro only loads into the rustc that built it, so they are built with
# Debian's cargo/rustc, in a target dir of their own. This step runs once the
# example depends on them (a package name below appears in
# example/Cargo.toml), or when FW_BUILD_MACROS=1; FW_BUILD_MACROS=0 skips it.
# With path dependencies cargo also builds them itself for the firmware (with
# the same rustc), so this step is an early, separate check that they build.
MACRO_PKGS=(tolvane_macros ostrel_macros)
MACRO_TARGET_DIR="$FW_DIR/target/macros"
want_macros="${FW_BUILD_MACROS:-auto}"
if [[ $want_macros == auto ]]; then
    want_macros=0
    for p in "${MACRO_PKGS[@]}"; do
        grep -q "^$p\b" "$FW_DIR/example/Cargo.toml" && want_macros=1
    done
fi
if [[ $want_macros == 1 ]]; then
    pkg_args=()
    for p in "${MACRO_PKGS[@]}"; do pkg_args+=(-p "$p"); done
    log "building proc macros: ${MACRO_PKGS[*]}"
    (cd "$REPO_DIR" && "$CARGO" build --release --offline "${pkg_args[@]}" --target-dir "$MACRO_TARGET_DIR")
fi

# --- the firmware -------------------------------------------------------------
log "building firmware"
export RUSTFLAGS="--sysroot $SYSROOT"
export CARGO_BUILD_TARGET=$TARGET
(cd "$FW_DIR" && "$CARGO" build --release --offline --target "$TARGET" --target-dir "$FW_DIR/target" -p example)

# --- QEMU runs ------------------------------------------------------------------
passed=0
failed=0
for bin in "${BINS[@]}"; do
    elf="$FW_DIR/target/$TARGET/release/$bin"
    echo "=== $bin"
    set +e
    out="$(timeout --kill-after=5 "$RUN_TIMEOUT" qemu-system-arm -M lm3s6965evb -cpu cortex-m3 \
        -nographic -monitor none -serial none -icount shift=0 \
        -chardev stdio,id=semi,signal=off -semihosting-config enable=on,target=native,chardev=semi \
        -kernel "$elf" </dev/null 2>&1)"
    rc=$?
    set -e
    printf '%s\n' "$out"
    if [[ $rc -eq 0 ]] && grep -q '^RESULT: PASS' <<<"$out"; then
        echo "=== $bin: PASS"
        passed=$((passed + 1))
    else
        if [[ $rc -eq 124 || $rc -eq 137 ]]; then
            echo "=== $bin: FAIL (timed out after ${RUN_TIMEOUT}s)"
        else
            echo "=== $bin: FAIL (exit status $rc)"
        fi
        failed=$((failed + 1))
    fi
done

echo "$passed passed, $failed failed"
((failed == 0))
