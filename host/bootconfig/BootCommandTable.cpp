// The boot configuration's commands, as the tool's usage lists them after the path
// conversions: the listings of load options and variables, the builders of entries and
// disk paths, and the commands that change or save the configuration.
#include "host/bootconfig/BootCommandTable.h"

#include "host/bootconfig/BootCommands.h"
#include "host/bootconfig/DiskPath.h"
#include "host/bootconfig/EntryOptions.h"

namespace {

const TOOL_COMMAND kBootCommandRows[] = {
    {"load-option", "[--display-only] [--allow-shortcuts] [--hexdump] [--json] [--efivarfs | --raw] FILE",
     "    Prints the load option (the data of a Boot#### variable) in FILE (a regular file;\n"
     "    '-': standard input): attributes, description, one 'path[P]:' line per path instance (P counts\n"
     "    the device paths of the list; instances of one path share it), and the optional\n"
     "    data apart from the paths: as hexadecimal, and as text too when it is printable\n"
     "    ASCII, UTF-16 or UTF-8 text. A FILE whose name ends in\n"
     "    -8be4df61-93ca-11d2-aa0d-00e098032b8c is read in the efivarfs layout (a 4-byte\n"
     "    attribute word, then the data); any other, and standard input, as the bare\n"
     "    data. Characters that would not show are written as \\xNN or \\uNNNN.\n"
     "      --display-only     the shorter display forms of the paths\n"
     "      --allow-shortcuts  the named forms of well-known vendor nodes\n"
     "      --hexdump          the optional data as offset, hexadecimal and printable\n"
     "                         columns, as xxd shows bytes\n"
     "      --json             one JSON entry object (devpath(1) gives the schema)\n"
     "      --efivarfs         FILE starts with the attribute word, whatever its name\n"
     "      --raw              FILE is the bare data, whatever its name\n",
     RunLoadOption},
    {"variable", "[--display-only] [--allow-shortcuts] [--hexdump] [--json] [--efivarfs | --raw] FILE",
     "    Prints the boot-configuration variable in FILE as boot-entries shows it, decoded\n"
     "    by the name of the file: BootCurrent and BootNext (an entry number), Timeout\n"
     "    (seconds), BootOrder, DriverOrder and SysPrepOrder (lists of numbers),\n"
     "    Boot####, Driver####, SysPrep#### and PlatformRecovery#### (load options),\n"
     "    ConIn, ConOut, ErrOut, ConInDev, ConOutDev and ErrOutDev (device path lists).\n"
     "    The layout and the flags are those of load-option.\n",
     RunVariable},
    {"boot-entries",
     "[--display-only] [--allow-shortcuts] [--hexdump] [--json] [--efivarfs | --raw] [--efivars DIR | DIR]",
     "    Lists the boot configuration in the variable directory DIR (--efivars DIR, as the\n"
     "    commands that change it take it, or DIR; default /sys/firmware/efi/efivars),\n"
     "    each variable as soon as it is read: BootCurrent,\n"
     "    BootNext, Timeout, BootOrder, then each Boot#### it names, in its order ('*'\n"
     "    marks an active entry; [hidden, force-reconnect, app] the other attributes)\n"
     "    with description, paths and optional data as load-option shows them, then the\n"
     "    Boot#### variables it does not name, by number; DriverOrder and Driver####,\n"
     "    SysPrepOrder and SysPrep####, PlatformRecovery#### the same way; then the\n"
     "    console variables, one line per device path instance. Names may carry the\n"
     "    -8be4df61-... suffix (efivarfs layout) or not (bare data); the flags are those\n"
     "    of load-option. A bad or missing variable, a misnamed one (Boot000a), and a\n"
     "    name that is not a regular file (a symbolic link is not followed: efivarfs has\n"
     "    none) get a line of their own and the listing goes on; the exit status is then 1.\n",
     RunBootEntries},
    {"make-load-option", "--description TEXT [OPTIONS] PATH-TEXT",
     "    Builds a load option from the description, the path text (as from-text reads\n"
     "    it, with --strict unless --lenient), the attributes and the optional data, and\n"
     "    prints its bytes as hexadecimal. load-option reads them back. Valued options\n"
     "    also read --name=VALUE.\n"
     ENTRY_FLAGS_HELP
     "      -o FILE                writes the bytes to FILE ('-': standard output) in one\n"
     "                             write(), as efivarfs needs them\n"
     "      --efivarfs             puts the attribute word 0x7 (non-volatile, boot\n"
     "                             service, runtime) first, as efivarfs wants it\n",
     RunMakeLoadOption},
    {"disk-path", "DEVICE --part N [--loader PATH] [--sector-size BYTES]",
     "    Prints the path text of a loader on a partition of DEVICE (a block device or a\n"
     "    disk image file), read from its partition table with libblkid:\n"
     "    HD(N,GPT,GUID,START,SIZE) with the partition's unique GUID, first sector and\n"
     "    size in sectors, or HD(N,MBR,SIGNATURE,START,SIZE) with the disk signature on\n"
     "    an MBR disk; then \\LOADER. Firmware completes this short form with the disk's\n"
     "    own path. When the primary GPT header is damaged and the backup one is sound,\n"
     "    the backup serves, with a warning. No partition N, no valid table and a device\n"
     "    that cannot be read are refused.\n"
     DISK_FLAGS_HELP,
     RunDiskPath},
    {"boot-add", "--description TEXT [OPTIONS] [--number NNNN] [--last] PATH-TEXT | --disk DEVICE --part N [--loader PATH]",
     "    Adds the boot entry that make-load-option would build as Boot#### at the lowest\n"
     "    free number, puts it first in BootOrder and prints its number. The entry is\n"
     "    written before BootOrder names it.\n"
     ENTRY_FLAGS_HELP
     "      --number NNNN          that number instead; refused when it is in use\n"
     "      --last                 last in BootOrder instead of first\n"
     "      --disk DEVICE          the path disk-path DEVICE prints, instead of PATH-TEXT,\n"
     "                             with its flags:\n"
     DISK_FLAGS_HELP
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootAdd},
    {"boot-delete", "[OPTIONS] NNNN",
     "    Takes Boot#### out of BootOrder (and BootNext, if it names it), then removes it.\n"
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootDelete},
    {"boot-order", "[--force] [OPTIONS] NNNN,NNNN,...",
     "    Sets BootOrder; refuses a number named twice and one without its entry.\n"
     "      --force                names numbers without an entry all the same\n"
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootOrder},
    {"boot-next", "[OPTIONS] NNNN | --clear",
     "    Sets BootNext, the entry the next boot alone tries first, or removes it.\n"
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootNext},
    {"boot-timeout", "[OPTIONS] SECONDS | --clear",
     "    Sets Timeout, the seconds the firmware waits before it boots, or removes it.\n"
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootTimeout},
    {"boot-activate", "[OPTIONS] NNNN",
     "    Sets the active bit of Boot####; nothing else of it changes.\n"
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootActivate},
    {"boot-deactivate", "[OPTIONS] NNNN",
     "    Clears the active bit of Boot####; nothing else of it changes.\n"
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootDeactivate},
    {"boot-edit", "[OPTIONS] NNNN [PATH-TEXT | --disk DEVICE --part N [--loader PATH]]",
     "    Rewrites Boot#### with one write: PATH-TEXT, or the path disk-path makes,\n"
     "    replaces its first device path (any later paths stay), and each flag changes\n"
     "    one field; every field no flag names keeps what the entry holds. --dry-run\n"
     "    shows the entry as it is and as it would be written.\n"
     EDIT_FLAGS_HELP
     "      --disk DEVICE          the new path from the partition table of DEVICE\n"
     DISK_FLAGS_HELP
     BOOT_VARIABLE_FLAGS_HELP,
     RunBootEdit},
    {"boot-save", "[--efivars DIR] [--wait SECONDS] FILE",
     "    Writes the whole boot configuration of the variable directory to FILE ('-':\n"
     "    standard output) as one JSON document: every variable boot-entries lists, with\n"
     "    its attribute word and its bytes as hexadecimal, and the fields boot-entries\n"
     "    decodes from them beside them. A variable that does not decode is saved as it\n"
     "    is, with a warning; one that cannot be read fails the save. An earlier save\n"
     "    in FILE stays whole until the new one is (a temporary file and a rename).\n"
     "      --efivars DIR          the variable directory (default /sys/firmware/efi/efivars)\n"
     "      --wait SECONDS         how long to wait for another command's lock on DIR\n"
     "                             (0 to 86400, default 10) before giving up\n",
     RunBootSave},
    {"boot-restore", "[--exact] [OPTIONS] FILE",
     "    Brings the variable directory back to the configuration boot-save wrote to FILE\n"
     "    ('-': standard input): writes each saved variable that is missing or differs,\n"
     "    entries first and the orders last, and says on stderr in one line what changed\n"
     "    (or 'nothing changed'), as every command that changes variables does. The\n"
     "    whole FILE is checked first: a document of another schema, or a variable whose\n"
     "    decoded fields are not what its bytes say, is refused and nothing is written.\n"
     "    BootCurrent and the variables saved without the non-volatile bit (ConInDev,\n"
     "    ...) are the firmware's state of one boot: saved for information, never written.\n"
     "      --exact                also removes the variables FILE does not hold, each\n"
     "                             entry only once no order and no BootNext names it\n"
     "      --efivars DIR          the variable directory (default /sys/firmware/efi/efivars);\n"
     "                             efivarfs, or a plain directory in its layout\n"
     "      --dry-run              prints each variable it would add or change (an entry\n"
     "                             as load-option shows it, any other as boot-entries\n"
     "                             does) and each it would remove, and changes nothing\n"
     "      --wait SECONDS         how long to wait for another command's lock on DIR\n"
     "                             (0 to 86400, default 10) before giving up\n",
     RunBootRestore},
};

}  // namespace

const TOOL_COMMAND_TABLE kBootCommands = {kBootCommandRows, sizeof(kBootCommandRows) / sizeof(kBootCommandRows[0])};
