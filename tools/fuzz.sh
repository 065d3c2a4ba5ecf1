#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, ASan and UBSan) and runs
# every one of them in parallel for the given time, from the seed corpus that the
# compile-test fixtures give and the corpus of earlier runs.
#
#   tools/fuzz.sh [seconds]      default 60 seconds per target
#
# Prints one line per target: executions reached and the result. Exits non-zero
# when a target finds anything (crash, sanitizer report, failed check, timeout,
# out of memory); the input that did it is kept under build-fuzz/findings/ and the
# target's log under build-fuzz/logs/. Replay one with
# `build-fuzz/fuzz_<target> <file>`. Installs clang and libclang-rt-14-dev (Debian)
# when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
targets=(entry exception interrupt pre_init asm_cfg wire)

missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq </dev/null
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
fi

cmake -S . -B "$build" -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(( $(nproc 2>/dev/null || echo 4) < 8 ? $(nproc 2>/dev/null || echo 4) : 8 ))" >/dev/null

rm -rf "$build/seeds"
mapfile -t fixtures < <(find tests/compile/fixtures -name '*.rs' | sort)
"$build/make_seeds" "$build/seeds" "${fixtures[@]}" >/dev/null
mkdir -p "$build/logs" "$build/findings"

pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t"
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" "$build/seeds/$t" \
        >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
    t=${targets[$k]}
    rc=0
    wait "${pids[$k]}" || rc=$?
    execs=$(grep -a 'stat::number_of_executed_units' "$build/logs/$t.log" | awk '{print $2}' | tail -1)
    if [ "$rc" -eq 0 ]; then
        result=ok
    else
        failed=1
        artifact=$(grep -a -o "Test unit written to [^ ]*" "$build/logs/$t.log" | awk '{print $5}' | tail -1)
        result="FINDING (exit $rc) ${artifact:-see $build/logs/$t.log}"
    fi
    printf '%-10s %12s executions in %s s  %s\n' "$t" "${execs:-?}" "$seconds" "$result"
done
exit "$failed"
