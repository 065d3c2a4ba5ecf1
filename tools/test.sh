#!/usr/bin/env bash
# Runs every test, on a Debian machine with a Rust toolchain: installs the Debian
# packages it lacks, then runs the steps below in order. It prints one line per step
# (with the step's own count where it has one) and, when a step fails, the end of its
# output, and stops there. Each step's full output is kept in target/test-logs/.
#
#   tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if ! command -v cargo >/dev/null 2>&1; then
    if [ -x "$HOME/.cargo/bin/cargo" ]; then
        export PATH="$HOME/.cargo/bin:$PATH"
    else
        echo "tools/test.sh: cargo is not on PATH nor in \$HOME/.cargo/bin" >&2
        exit 1
    fi
fi
jobs=$(nproc 2>/dev/null || echo 4)
logs="$root/target/test-logs"
rm -rf "$logs"
mkdir -p "$logs"

# --- Debian packages ---------------------------------------------------------------
# Build tools and GoogleTest for the C++ unit tests; clang and its libFuzzer runtime
# for the fuzz targets; the Thumb assembler for the hard-fault stub's test; Debian's
# Rust toolchain and its clippy for the second run of the compile tests and the
# firmware's lints; the standard library's sources for the corpus test of the syntax
# layer (firmware/run.sh installs what the firmware run needs besides).
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
{ command -v ar && command -v nm && command -v readelf; } >/dev/null 2>&1 || missing+=(binutils)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
command -v arm-none-eabi-as >/dev/null 2>&1 || missing+=(binutils-arm-none-eabi)
for p in libclang-rt-14-dev rustc-web cargo-web libstd-rust-web-dev rust-web-clippy rust-web-src; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if ! { $sudo apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"; } </dev/null >"$logs/apt.log" 2>&1; then
        cat "$logs/apt.log"
        echo "tools/test.sh: installing the packages failed" >&2
        exit 1
    fi
fi
# rustfmt and clippy are components of rustup's default profile.
if ! { cargo fmt --version && cargo clippy --version; } >/dev/null 2>&1; then
    rustup component add rustfmt clippy
fi

# --- steps ---------------------------------------------------------------------------
passed=0
# step NAME COUNT_PATTERN COMMAND...: runs COMMAND with its output in a log; the last
# line of the log matching COUNT_PATTERN (if any) is shown after the step's name.
step() {
    local name=$1 pattern=$2 start=$SECONDS
    shift 2
    local log
    log="$logs/$(printf '%02d' $((passed + 1)))-$(tr -c 'a-zA-Z0-9\n' '-' <<<"$name" | tr -s '-' | sed 's/-$//').log"
    if "$@" </dev/null >"$log" 2>&1; then
        local count=""
        [ -n "$pattern" ] && count=$(grep -E "$pattern" "$log" | tail -n 1 | sed 's/^[^0-9]*//' || true)
        passed=$((passed + 1))
        printf 'ok      %-52s %4ss  %s\n' "$name" $((SECONDS - start)) "$count"
    else
        printf 'FAILED  %-52s %4ss  (log: %s)\n' "$name" $((SECONDS - start)) "${log#"$root"/}"
        echo "---- last 150 lines of the log ----"
        tail -n 150 "$log"
        echo "----"
        echo "steps: $passed passed, 1 failed"
        exit 1
    fi
}

unit_tests() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" &&
        cmake --build "$dir" -j "$jobs" &&
        (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# Debian's toolchain by full path, apart from rustup's settings, in its own target dir.
debian_compile_tests() {
    env -u RUSTUP_TOOLCHAIN -u RUSTC_WRAPPER -u RUSTFLAGS -u CARGO_TARGET_DIR \
        RUSTC=/usr/bin/rustc /usr/bin/cargo test --offline -p compile_tests \
        --target-dir target/debian
}

docs() {
    RUSTDOCFLAGS="-D warnings -W missing_docs" cargo doc --offline --no-deps \
        -p macro_bridge_build -p macro_bridge -p tolvane_macros -p ostrel_macros
}

# The README's firmware snippet, the first ```rust block, is the crate built for the
# target by the firmware run.
readme_snippet() {
    awk '/^```rust$/ { on = 1; next } on && /^```$/ { exit } on' README.md |
        diff -u - firmware/readme/src/main.rs
}

step "format: cargo fmt --check (host workspace)" "" cargo fmt --all --check
step "format: cargo fmt --check (firmware workspace)" "" \
    bash -c 'cd firmware && cargo fmt --all --check'
step "plug-ins: cargo build --release" "" cargo build --offline --release
step "clippy -D warnings (host workspace, all targets)" "" \
    cargo clippy --offline --workspace --all-targets -- -D warnings
step "clippy -D warnings (firmware workspace, Debian's)" "" bash firmware/run.sh clippy
step "docs: cargo doc, -D warnings -W missing_docs" "" docs
step "C++ unit tests (build/)" "tests passed" unit_tests build
step "C++ unit tests with ASan+UBSan (build-asan/)" "tests passed" \
    unit_tests build-asan -DSANITIZE=ON
step "cargo test --workspace (rustup's $(rustc --version | cut -d' ' -f2))" \
    "^compile fixtures: " cargo test --offline --workspace
step "compile tests (Debian's rustc $(/usr/bin/rustc --version | cut -d' ' -f2))" \
    "^compile fixtures: " debian_compile_tests
step "fuzz targets, ${FUZZ_SECONDS:-60} s each: tools/fuzz.sh" "" \
    bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"
step "packaging: tools/package_test.sh" "" bash tools/package_test.sh
step "README snippet is firmware/readme/src/main.rs" "" readme_snippet
step "firmware: firmware/run.sh" "^[0-9]+ passed, [0-9]+ failed$" bash firmware/run.sh

echo "steps: $passed passed, 0 failed"
