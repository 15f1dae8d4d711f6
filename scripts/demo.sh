#!/usr/bin/env bash
# Builds everything and runs the main job: the real CmosFlag.efi in the firmware simulator,
# setting, clearing and testing flag bits in a CMOS file that persists between two runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
cmos=$(mktemp -d)/cmos.bin
echo "== first boot: set 0x5, clear 0x1, get 0x4 (CMOS file $cmos)"
build/bin/efirun build/bin/CmosFlag.efi --cmos "$cmos" set 0x5 clear 0x1 get 0x4
echo "== second boot: the flag byte persisted"
build/bin/efirun build/bin/CmosFlag.efi --cmos "$cmos" get 0x4
