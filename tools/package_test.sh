#!/usr/bin/env bash
# Packages the publishable crates (the build helper, the bridge and both plug-ins)
# as a registry would receive them, with cargo's verification (each package builds
# from its own files, the others coming from their packages), unpacks them into a
# directory source that stands in for the registry, and builds a crate that uses
# both plug-ins from the unpacked packages alone.
set -euo pipefail
cd "$(dirname "$0")/.."

crates=(macro_bridge_build macro_bridge tolvane_macros ostrel_macros)
work="$PWD/target/package-test"
rm -rf "$work"
mkdir -p "$work/registry" "$work/user/src" "$work/user/.cargo"
# A Cargo home of its own: the verification unpacks the packages it depends on into
# the home's registry cache, where an earlier run's packages of the same version
# would otherwise be taken as they were.
export CARGO_HOME="$work/cargo-home"

# --allow-dirty: what is packaged is the working tree as it is.
cargo package --offline --allow-dirty "${crates[@]/#/-p}"

for c in "${crates[@]}"; do
    version=$(sed -n 's/^version = "\(.*\)"$/\1/p' "$c/Cargo.toml" | head -n 1)
    file="target/package/$c-$version.crate"
    tar -xzf "$file" -C "$work/registry"
    # A directory source checks each package against its checksum file.
    printf '{"files":{},"package":"%s"}\n' "$(sha256sum "$file" | cut -d' ' -f1)" \
        >"$work/registry/$c-$version/.cargo-checksum.json"
done

cat >"$work/user/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "unpacked"

[source.unpacked]
directory = "$work/registry"
TOML

cat >"$work/user/Cargo.toml" <<'TOML'
[package]
name = "user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
tolvane_macros = "0.1.0"
ostrel_macros = "0.1.0"

[workspace]
TOML

cat >"$work/user/src/lib.rs" <<'RUST'
//! Expands an attribute of each plug-in.

/// What a device crate names its interrupts by.
#[allow(non_camel_case_types)]
pub enum interrupt {
    /// The one interrupt.
    UART0,
}

#[tolvane_macros::interrupt]
fn UART0() {}

/// One on Unix, `unimplemented!()` elsewhere.
#[ostrel_macros::asm_cfg(unix)]
pub fn one() -> u32 {
    1
}
RUST

(cd "$work/user" && cargo build -q --offline --target-dir "$work/user/target")
# Every crate of the build came from the unpacked packages.
metadata=$(cd "$work/user" && cargo metadata --offline --format-version 1)
for c in "${crates[@]}"; do
    grep -q "\"manifest_path\":\"$work/registry/$c-[^/]*/Cargo.toml\"" <<<"$metadata" || {
        echo "$c was not taken from its unpacked package" >&2
        exit 1
    }
done
echo "packaged and built from the packages: ${crates[*]}"
