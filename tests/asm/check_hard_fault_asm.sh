#!/bin/sh
# Assembles the HardFault entry stub that `#[exception]` emits, for a Cortex-M3 in
# Thumb state, and checks the object: `HardFault` is a global Thumb function of
# non-zero size in section `.HardFaultTrampoline` (allocated, executable), and
# `_HardFault` is left to the linker.
#
#   check_hard_fault_asm.sh PRINTER AS READELF WORKDIR
#
# Exit status 77 (skipped) when AS or READELF cannot be run.
set -eu

printer=$1
as=$2
readelf=$3
work=$4

for tool in "$as" "$readelf"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool not found"
        exit 77
    fi
done

mkdir -p "$work"
"$printer" >"$work/hard_fault.s"
echo "--- assembly"
cat "$work/hard_fault.s"
"$as" -mthumb -mcpu=cortex-m3 --fatal-warnings -o "$work/hard_fault.o" "$work/hard_fault.s"

"$readelf" -S -W "$work/hard_fault.o" >"$work/sections.txt"
"$readelf" -s -W "$work/hard_fault.o" >"$work/symbols.txt"
echo "--- sections"
cat "$work/sections.txt"
echo "--- symbols"
cat "$work/symbols.txt"

fail() {
    echo "FAILED: $*"
    exit 1
}

# `[ N] .HardFaultTrampoline PROGBITS addr off size es flags ...`: N and the flags.
section=$(sed -n 's/^ *\[ *\([0-9]*\)\] \.HardFaultTrampoline  *PROGBITS  *[0-9a-f]*  *[0-9a-f]*  *[0-9a-f]*  *[0-9a-f]*  *\([A-Z]*\) .*/\1 \2/p' \
    "$work/sections.txt")
[ -n "$section" ] || fail "no PROGBITS section .HardFaultTrampoline"
index=${section% *}
flags=${section#* }
[ "$flags" = "AX" ] || fail "section .HardFaultTrampoline has flags $flags, not AX"

# `Num: Value Size Type Bind Vis Ndx Name`
awk -v sec="$index" '
    $8 == "HardFault" {
        found = 1
        if ($4 != "FUNC" || $5 != "GLOBAL" || $7 != sec) {
            print "HardFault is " $4 " " $5 " in section " $7 ", not FUNC GLOBAL in section " sec; bad = 1
        }
        if ($3 + 0 == 0) { print "HardFault has no size"; bad = 1 }
        # A Thumb function symbol has bit 0 of its value set.
        if (substr($2, length($2)) !~ /[13579bdf]/) { print "HardFault is no Thumb function: value " $2; bad = 1 }
    }
    $8 == "_HardFault" {
        referenced = 1
        if ($7 != "UND") { print "_HardFault is defined here"; bad = 1 }
    }
    END {
        if (!found) { print "no symbol HardFault"; bad = 1 }
        if (!referenced) { print "no reference to _HardFault"; bad = 1 }
        exit bad
    }
' "$work/symbols.txt" || fail "symbol table"

echo "ok: HardFault is a global Thumb function in .HardFaultTrampoline (AX, section $index)"
