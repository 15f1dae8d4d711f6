#!/usr/bin/env bash
# Writes a sample GPT disk image of 1 GiB (a sparse file) with an EFI system partition and a
# Linux one, for devpath disk-path and boot-add --disk: scripts/sample-disk.sh IMAGE [SECTOR-SIZE]
# SECTOR-SIZE is 512 (the default) or 4096; devpath reads the latter with --sector-size 4096.
# Partition 1 starts at 1 MiB and holds 512 MiB, partition 2 follows it with 256 MiB.
set -euo pipefail
image=${1:?usage: scripts/sample-disk.sh IMAGE [SECTOR-SIZE]}
sector=${2:-512}
case $sector in
  512 | 4096) ;;
  *) echo "sample-disk: SECTOR-SIZE is 512 or 4096, not $sector" >&2; exit 2 ;;
esac
mib=$((1024 * 1024 / sector))
sectors=$((1024 * mib))
last=$((sectors - 1))
entries=128 entry_size=128
array_sectors=$(((entries * entry_size + sector - 1) / sector))

# The bytes of a record are built in the array `bytes`, one number per byte.
bytes=()
le() { # le VALUE WIDTH: VALUE as WIDTH little-endian bytes
  local index
  for ((index = 0; index < $2; index++)); do bytes+=($((($1 >> (8 * index)) & 0xFF))); done
}
guid() { # guid 8-4-4-4-12: the first three groups little-endian, the rest as written
  local IFS=- part index
  read -r -a part <<<"$1"
  le $((16#${part[0]})) 4
  le $((16#${part[1]})) 2
  le $((16#${part[2]})) 2
  for index in 0 2; do bytes+=($((16#${part[3]:index:2}))); done
  for index in 0 2 4 6 8 10; do bytes+=($((16#${part[4]:index:2}))); done
}
zeros() { # zeros COUNT
  local index
  for ((index = 0; index < $1; index++)); do bytes+=(0); done
}
name() { # name TEXT: the partition name, UTF-16 in 72 bytes
  local index code
  for ((index = 0; index < ${#1}; index++)); do
    printf -v code '%d' "'${1:index:1}"
    le "$code" 2
  done
  zeros $((72 - 2 * ${#1}))
}

crc_table=()
for ((value = 0; value < 256; value++)); do
  crc=$value
  for ((bit = 0; bit < 8; bit++)); do crc=$(((crc >> 1) ^ (0xEDB88320 & -(crc & 1)))); done
  crc_table+=($crc)
done
crc32() { # crc32 BYTE...: the CRC32 of the bytes in `crc`
  crc=0xFFFFFFFF
  local byte
  for byte in "$@"; do crc=$(((crc >> 8) ^ crc_table[(crc ^ byte) & 0xFF])); done
  crc=$((crc ^ 0xFFFFFFFF))
}
put() { # put SECTOR BYTE...: the bytes written at that sector
  local lba=$1 escaped
  shift
  printf -v escaped '\\x%02x' "$@"
  printf "$escaped" | dd of="$image" bs="$sector" seek="$lba" conv=notrunc status=none
}

rm -f "$image"
truncate -s $((sectors * sector)) "$image"

# The protective MBR: one partition of type 0xEE over the whole disk.
bytes=()
zeros 446
bytes+=(0 0 2 0 0xEE 0xFF 0xFF 0xFF)
le 1 4
le $((last > 0xFFFFFFFF ? 0xFFFFFFFF : last)) 4
zeros 48
bytes+=(0x55 0xAA)
put 0 "${bytes[@]}"

# The partition entries: type GUID, unique GUID, first and last sector, attributes, name.
bytes=()
guid C12A7328-F81F-11D2-BA4B-00A0C93EC93B
guid 0E3A1B2C-4D5E-4F60-8A7B-9C0D1E2F3A4B
le $((mib)) 8
le $((513 * mib - 1)) 8
le 0 8
name 'EFI system partition'
guid 0FC63DAF-8483-4772-8E79-3D69D8477DE4
guid 6B7C8D9E-0F1A-4B2C-9D3E-4F5A6B7C8D9E
le $((513 * mib)) 8
le $((769 * mib - 1)) 8
le 0 8
name 'Linux'
zeros $(((entries - 2) * entry_size))
array=("${bytes[@]}")
crc32 "${array[@]}"
array_crc=$crc

# A header names itself, the other header and its own copy of the entries.
header() { # header SELF OTHER ENTRIES-LBA
  bytes=(0x45 0x46 0x49 0x20 0x50 0x41 0x52 0x54)
  le 0x00010000 4
  le 92 4
  le 0 8
  le "$1" 8
  le "$2" 8
  le $((2 + array_sectors)) 8
  le $((last - 1 - array_sectors)) 8
  guid 5A5A5A5A-1111-2222-3333-444455556666
  le "$3" 8
  le $entries 4
  le $entry_size 4
  le $array_crc 4
  crc32 "${bytes[@]}"
  local header_bytes=("${bytes[@]}")
  bytes=("${header_bytes[@]:0:16}")
  le $crc 4
  bytes+=("${header_bytes[@]:20}")
}
header 1 $last 2
put 1 "${bytes[@]}"
put 2 "${array[@]}"
put $((last - array_sectors)) "${array[@]}"
header $last 1 $((last - array_sectors))
put $last "${bytes[@]}"
