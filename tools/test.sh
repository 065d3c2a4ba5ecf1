#!/usr/bin/env bash
# Runs every test: builds the plug-ins, the C++ unit tests (plain and with ASan and
# UBSan) under CTest, the compile tests and the round trip under cargo, every fuzz
# target for a minute ($FUZZ_SECONDS), and the firmware run when there is one.
# Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v cargo >/dev/null 2>&1; then
    if [ -x "$HOME/.cargo/bin/cargo" ]; then
        export PATH="$HOME/.cargo/bin:$PATH"
    else
        echo "tools/test.sh: cargo is not on PATH nor in \$HOME/.cargo/bin" >&2
        exit 1
    fi
fi
jobs=$(nproc 2>/dev/null || echo 4)

done_steps=()
summary() {
    echo
    echo "==> summary"
    for s in "${done_steps[@]}"; do echo "    ok      $s"; done
    if [ -n "${1:-}" ]; then echo "    FAILED  $1"; fi
}
step() {
    local name=$1 start=$SECONDS
    shift
    echo
    echo "==> $name"
    if ! "$@"; then
        summary "$name"
        echo "steps: ${#done_steps[@]} passed, 1 failed"
        exit 1
    fi
    done_steps+=("$name ($((SECONDS - start)) s)")
}

unit_tests() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" &&
        cmake --build "$dir" -j "$jobs" &&
        (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

step "plug-ins: cargo build --release" cargo build --release
step "C++ unit tests (build/)" unit_tests build
step "C++ unit tests with ASan+UBSan (build-asan/)" unit_tests build-asan -DSANITIZE=ON
step "compile tests and round trip: cargo test" cargo test --workspace
step "fuzz targets, ${FUZZ_SECONDS:-60} s each: tools/fuzz.sh" bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"
if [ -f firmware/run.sh ]; then
    step "firmware: firmware/run.sh" bash firmware/run.sh
fi

summary
echo "steps: ${#done_steps[@]} passed, 0 failed"
