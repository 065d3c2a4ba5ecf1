#!/usr/bin/env bash
# Runs every test: builds the plug-ins, the C++ unit tests (plain and with ASan and
# UBSan) under CTest, the compile tests and the round trip under cargo, and the
# firmware run when there is one. Stops at the first failure.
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

# A missing compiler: one clear message from each build script that ran, no panic.
missing_compiler() {
    local out rc=0
    out=$(HOST_CXX=/nonexistent/c++ cargo build -q -p ostrel_macros --target-dir target/no-cxx 2>&1) || rc=$?
    local said failed
    said=$(grep -c 'error: cannot run the C++ compiler `/nonexistent/c++` (from HOST_CXX)' <<<"$out" || true)
    failed=$(grep -c 'failed to run custom build command' <<<"$out" || true)
    if [ "$rc" -eq 0 ] || [ "$said" -lt 1 ] || [ "$said" -ne "$failed" ] || grep -q panicked <<<"$out"; then
        printf '%s\n' "$out"
        echo "expected a failed build with one message per build script (got $said for $failed)" >&2
        return 1
    fi
}

# The firmware build with a target's C++ flags set as the cc crate's conventions
# name them: they must not reach the plug-ins (built for the host, where -mthumb is
# no option), while HOST_CXX and HOST_CXXFLAGS do. The tag changes every run, so the
# build scripts run again and every compile of the three libraries is logged.
firmware_with_target_flags() {
    local log tag lib
    log=$(mktemp)
    tag="-DMB_HOST_FLAGS_SEEN=$(date +%s%N)"
    CXX_LOG=$log HOST_CXX="$PWD/tools/cxx-log.sh" HOST_CXXFLAGS="$tag" \
        CXXFLAGS_thumbv7m_none_eabi="-mthumb -mcpu=cortex-m3" TARGET_CXXFLAGS="-mthumb -mcpu=cortex-m3" \
        bash firmware/run.sh || return 1
    for lib in macro_bridge_cpp tolvane_macros_cpp ostrel_macros_cpp; do
        grep -q -- "/${lib}_units/.* -o " "$log" ||
            { echo "no compile of $lib through HOST_CXX (log: $log)" >&2; return 1; }
    done
    if grep -v -e "$tag" "$log" | grep -q .; then
        echo "a compile without HOST_CXXFLAGS (log: $log)" >&2
        return 1
    fi
    if grep -q -e -mthumb -e -mcpu "$log"; then
        echo "a target flag reached the host compiler (log: $log)" >&2
        return 1
    fi
    rm -f "$log"
}

step "plug-ins: cargo build --release" cargo build --release
step "build script: missing compiler" missing_compiler
step "C++ unit tests (build/)" unit_tests build
step "C++ unit tests with ASan+UBSan (build-asan/)" unit_tests build-asan -DSANITIZE=ON
step "compile tests and round trip: cargo test" cargo test --workspace
if [ -f firmware/run.sh ]; then
    step "firmware: firmware/run.sh, target C++ flags set" firmware_with_target_flags
fi

summary
echo "steps: ${#done_steps[@]} passed, 0 failed"
