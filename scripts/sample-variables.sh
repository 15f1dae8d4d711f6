#!/usr/bin/env bash
# Writes a sample UEFI variable directory in the efivarfs layout, with every variable that
# devpath boot-entries lists: scripts/sample-variables.sh DIR [DEVPATH]
# The load options are built by devpath make-load-option (default build/bin/devpath).
set -euo pipefail
dir=${1:?usage: scripts/sample-variables.sh DIR [DEVPATH]}
devpath=${2:-"$(dirname "$0")/../build/bin/devpath"}
suffix=-8be4df61-93ca-11d2-aa0d-00e098032b8c
mkdir -p "$dir"

# A variable that is not a load option: the attribute word 0x7 (non-volatile, boot
# service, runtime), then the data given as octal escapes for printf.
variable() { printf '\007\000\000\000'"$2" >"$dir/$1$suffix"; }
option() {
  local name=$1
  shift
  "$devpath" make-load-option --efivarfs -o "$dir/$name$suffix" "$@"
}

disk='HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)'
variable BootCurrent '\001\000'
variable BootNext '\003\000'
variable Timeout '\005\000'
variable BootOrder '\001\000\000\000\003\000'
option Boot0001 --description Fedora "$disk/\\EFI\\fedora\\shimx64.efi"
option Boot0000 --description 'Windows Boot Manager' --optional-data 57494E444F5753000100 \
  "$disk/\\EFI\\Microsoft\\Boot\\bootmgfw.efi"
option Boot0003 --description 'UEFI Shell' --attributes 0x109 --optional-data 2D0076000000 \
  'Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)'
option Boot0004 --description 'PXE IPv4' --attributes 0 --optional-data 424F \
  'PciRoot(0x0)/Pci(0x3,0x0)/MAC(525400123456,0x1)/IPv4(0.0.0.0)'
variable DriverOrder '\000\000'
option Driver0000 --description 'NVMe driver' --attributes 0x3 "$disk/\\EFI\\drivers\\nvme.efi"
variable SysPrepOrder '\001\000'
option SysPrep0001 --description 'Firmware update' "$disk/\\EFI\\update\\capsule.efi"
option PlatformRecovery0000 --description 'Default boot' 'PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)'
# A device path list from its text: from-text's hexadecimal, written as bytes.
path() {
  local hex
  hex=$("$devpath" from-text "$2")
  printf '\007\000\000\000'"$(sed 's/../\\x&/g' <<<"$hex")" >"$dir/$1$suffix"
}
keyboard='PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)'
screen='PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)'
serial='PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()'
path ConIn "$keyboard"
path ConOut "$screen,$serial"  # two instances: the output goes to both
path ErrOut "$serial"
path ConInDev "$keyboard,$serial"
path ConOutDev "$screen,$serial"
path ErrOutDev "$serial"
