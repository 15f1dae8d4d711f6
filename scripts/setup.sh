#!/usr/bin/env bash
# Installs what the build needs and the machine lacks (Debian packages; run as root).
set -euo pipefail

packages=(
  cmake make g++            # host build
  clang-14 lld-14 llvm-14   # the image (clang, lld-link) and llvm-readobj
  clang lld llvm            # their unversioned names (clang++, lld-link), as the fuzz build uses
  libclang-rt-14-dev        # libFuzzer and the sanitizer runtimes for clang
  libgtest-dev libgmock-dev # tests
  libbenchmark-dev          # benchmarks
  strace                    # tests: a variable goes out in one write()
  libblkid-dev              # devpath: partition tables of disks and disk images
  nlohmann-json3-dev        # devpath: reading saved boot configurations
  zsh fish                  # tests: the zsh and fish completions run in their shells
  python3-jsonschema        # tests: devpath's JSON documents against their schema
  dpkg-dev                  # packages: dpkg-shlibdeps states the .deb's dependencies
  gnuplot-nox jq            # scripts/plot-bench.sh: the benchmark's scaling rows as an SVG
  libxml2-utils             # tests: xmllint checks the plot's SVG
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages and not root; install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
