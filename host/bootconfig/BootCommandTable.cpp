// The boot configuration's commands, as the tool's usage lists them after the path
// conversions: the listings of load options and variables, the builders of entries and
// disk paths, and the commands that change or save the configuration.
#include "host/bootconfig/BootCommandTable.h"

#include "host/bootconfig/BootCommands.h"
#include "host/bootconfig/DiskPath.h"

namespace {

// ---- the flag groups several commands share, each row with its help lines

// load-option's; variable and boot-entries take them too, and their help points here.
const std::vector<OPTION> kShowOptions = {
    {"--display-only", OptionSwitch, "      --display-only     the shorter display forms of the paths\n"},
    {"--allow-shortcuts", OptionSwitch, "      --allow-shortcuts  the named forms of well-known vendor nodes\n"},
    {"--hexdump", OptionSwitch,
     "      --hexdump          the optional data as offset, hexadecimal and printable\n"
     "                         columns, as xxd shows bytes\n"},
    {"--json", OptionSwitch, "      --json             one JSON entry object (devpath(1) gives the schema)\n"},
    {"--efivarfs", OptionSwitch, "      --efivarfs         FILE starts with the attribute word, whatever its name\n"},
    {"--raw", OptionSwitch, "      --raw              FILE is the bare data, whatever its name\n"},
};

// The flags that describe a boot entry: make-load-option's and boot-add's.
const std::vector<OPTION> kEntryOptions = {
    {"--description", OptionText, "      --description TEXT     the entry's name (required)\n"},
    {"--inactive", OptionSwitch,
     "      --inactive, --hidden, --force-reconnect\n"
     "                             clear the active bit, set the hidden or the\n"
     "                             force-reconnect bit\n"},
    {"--hidden", OptionSwitch, ""},
    {"--force-reconnect", OptionSwitch, ""},
    {"--category", OptionText, "      --category boot|app    the category bits (default boot)\n"},
    {"--attributes", OptionText,
     "      --attributes N         the whole attribute word, decimal or 0x hexadecimal\n"
     "                             (default 0x1, active); the flags above apply to it\n"},
    {"--optional-data-text", OptionText,
     "      --optional-data-text TEXT\n"
     "                             optional data: TEXT as UTF-16 with its terminator, the\n"
     "                             form loaders read (a kernel command line)\n"},
    {"--optional-data-file", OptionText, "      --optional-data-file FILE  optional data: the bytes of FILE\n"},
    {"--optional-data", OptionText, "      --optional-data HEX    optional data: the bytes, written as to-text's HEX\n"},
    {"--lenient", OptionSwitch, "      --lenient              a path text not read as written is used, with warnings\n"},
};

// boot-edit's: each names one change, and some undo what an entry's flag sets.
const std::vector<OPTION> kEditOptions = {
    {"--description", OptionText, "      --description TEXT     the entry's new name\n"},
    {"--active", OptionSwitch, "      --active, --inactive   set or clear the active bit\n"},
    {"--inactive", OptionSwitch, ""},
    {"--hidden", OptionSwitch, "      --hidden, --visible    set or clear the hidden bit\n"},
    {"--visible", OptionSwitch, ""},
    {"--force-reconnect", OptionSwitch,
     "      --force-reconnect, --no-force-reconnect\n"
     "                             set or clear the force-reconnect bit\n"},
    {"--no-force-reconnect", OptionSwitch, ""},
    {"--category", OptionText, "      --category boot|app    the category bits\n"},
    {"--attributes", OptionText,
     "      --attributes N         the whole attribute word, decimal or 0x hexadecimal;\n"
     "                             the flags above apply to it\n"},
    {"--optional-data-text", OptionText,
     "      --optional-data-text TEXT, --optional-data-file FILE, --optional-data HEX\n"
     "                             new optional data, as boot-add takes it\n"},
    {"--optional-data-file", OptionText, ""},
    {"--optional-data", OptionText, ""},
    {"--clear-optional-data", OptionSwitch, "      --clear-optional-data  no optional data\n"},
    {"--lenient", OptionSwitch, "      --lenient              a path text not read as written is used, with warnings\n"},
};

// Where on a disk the loader is: disk-path's, and --disk's of boot-add and boot-edit.
const std::vector<OPTION> kDiskOptions = {
    {"--part", OptionText, "      --part N               the partition's number in its table, from 1 (required)\n"},
    {"--loader", OptionText,
     "      --loader PATH          the loader's file on it, '/' or '\\' between names;\n"
     "                             without it the path names the partition alone, and\n"
     "                             firmware boots its default loader\n"},
    {"--sector-size", OptionText,
     "      --sector-size BYTES    the sector size of a disk image file (default 512); a\n"
     "                             block device's own is used, and no other is taken\n"},
};

// One row shared by kStoreOptions, boot-save and boot-restore, so that the three lists agree on
// the limits. It has to stand above them: objects of one source file are initialized from top to
// bottom, and a list that copied it earlier would copy an empty row. The numbers 0 and 86400 (one
// day) are the limits, and they stand again in the help text, so a change must be made in both.
// The last field is the text of a refusal: with boot-add and 90000 it reads "boot-add: --wait
// 90000 is not a number of seconds from 0 to 86400".
const OPTION kWait = {"--wait", OptionNumber,
                      "      --wait SECONDS         how long to wait for another command's lock on DIR\n"
                      "                             (0 to 86400, default 10) before giving up\n",
                      0, 86400, NULL, false,
                      "{command}: --wait {value} is not a number of seconds from {least} to {most}"};

// The flags of every command that changes the configuration, and what they all report.
const std::vector<OPTION> kStoreOptions = {
    {"--efivars", OptionText,
     "      --efivars DIR          the variable directory (default /sys/firmware/efi/efivars);\n"
     "                             efivarfs, or a plain directory in its layout\n"},
    {"--dry-run", OptionSwitch,
     "      --dry-run              prints each variable it would write or delete, as\n"
     "                             load-option shows it, and changes nothing\n"},
    kWait,
};
// Goes into the last field of the rows that take the whole of kStoreOptions, so the note stands
// once for all of them. The rows for boot-save and boot-restore leave that field out: boot-save
// changes no variable, and the help of boot-restore tells of its one line on stderr itself, since
// that line can also be 'nothing changed'.
const char kStoreNote[] =
    "    After the changes one line on stderr says what changed (Boot0004 added;\n"
    "    BootOrder 0004,0001,0000); a risky but valid change gets a warning first.\n";

// A row holds the name, the arguments, the help, the function, the flags and sometimes a note.
// Flags whose help is "" are described by a row just before them (--hidden under --inactive); NULL
// marks those with no help line of their own, such as --clear, which the arguments already show.
// Order counts in the joined lists: the --disk line of boot-add ends in "with its flags:", so
// kDiskOptions must come next. boot-restore takes kStoreOptions[0], which has to stay --efivars.
// The function of a command binds its flags to variables separately (--number here and in
// BootAdd), so a new flag needs both places.
const TOOL_COMMAND kBootCommandRows[] = {
    {"load-option", "[--display-only] [--allow-shortcuts] [--hexdump] [--json] [--efivarfs | --raw] FILE",
     "    Prints the load option (the data of a Boot#### variable) in FILE (a regular file;\n"
     "    '-': standard input): attributes, description, one 'path[P]:' line per path instance (P counts\n"
     "    the device paths of the list; instances of one path share it), and the optional\n"
     "    data apart from the paths: as hexadecimal, and as text too when it is printable\n"
     "    ASCII, UTF-16 or UTF-8 text. A FILE whose name ends in\n"
     "    -8be4df61-93ca-11d2-aa0d-00e098032b8c is read in the efivarfs layout (a 4-byte\n"
     "    attribute word, then the data); any other, and standard input, as the bare\n"
     "    data. Characters that would not show are written as \\xNN or \\uNNNN.\n",
     RunLoadOption, kShowOptions},
    {"variable", "[--display-only] [--allow-shortcuts] [--hexdump] [--json] [--efivarfs | --raw] FILE",
     "    Prints the boot-configuration variable in FILE as boot-entries shows it, decoded\n"
     "    by the name of the file: BootCurrent and BootNext (an entry number), Timeout\n"
     "    (seconds), BootOrder, DriverOrder and SysPrepOrder (lists of numbers),\n"
     "    Boot####, Driver####, SysPrep#### and PlatformRecovery#### (load options),\n"
     "    ConIn, ConOut, ErrOut, ConInDev, ConOutDev and ErrOutDev (device path lists).\n"
     "    The layout and the flags are those of load-option.\n",
     RunVariable, Undescribed(kShowOptions)},
    {"boot-entries",
     "[--display-only] [--allow-shortcuts] [--hexdump] [--json | --tree] [--efivarfs | --raw] [--efivars DIR | DIR]",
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
     RunBootEntries,
     JoinOptions({Undescribed(kShowOptions),
                  {{"--efivars", OptionText, NULL},
                   {"--tree", OptionSwitch,
                    "      --tree             the same listing as a tree drawn in ASCII ('|-- ', '`-- '):\n"
                    "                         each entry below its order (or 'not in BootOrder:'),\n"
                    "                         its paths below it as path[P] with each node on a line\n"
                    "                         of its own (instance[I] between them for a path of\n"
                    "                         several instances), its optional data last; a\n"
                    "                         console's instances or nodes below it\n"}}})},
    {"make-load-option", "--description TEXT [OPTIONS] PATH-TEXT",
     "    Builds a load option from the description, the path text (as from-text reads\n"
     "    it, with --strict unless --lenient), the attributes and the optional data, and\n"
     "    prints its bytes as hexadecimal. load-option reads them back. Valued options\n"
     "    also read --name=VALUE.\n",
     RunMakeLoadOption,
     JoinOptions({kEntryOptions,
                  {{"-o", OptionText,
                    "      -o FILE                writes the bytes to FILE ('-': standard output) in one\n"
                    "                             write(), as efivarfs needs them\n"},
                   {"--efivarfs", OptionSwitch,
                    "      --efivarfs             puts the attribute word 0x7 (non-volatile, boot\n"
                    "                             service, runtime) first, as efivarfs wants it\n"}}})},
    {"disk-path", "DEVICE --part N [--loader PATH] [--sector-size BYTES]",
     "    Prints the path text of a loader on a partition of DEVICE (a block device or a\n"
     "    disk image file), read from its partition table with libblkid:\n"
     "    HD(N,GPT,GUID,START,SIZE) with the partition's unique GUID, first sector and\n"
     "    size in sectors, or HD(N,MBR,SIGNATURE,START,SIZE) with the disk signature on\n"
     "    an MBR disk; then \\LOADER. Firmware completes this short form with the disk's\n"
     "    own path. When the primary GPT header is damaged and the backup one is sound,\n"
     "    the backup serves, with a warning. No partition N, no valid table and a device\n"
     "    that cannot be read are refused.\n",
     RunDiskPath, kDiskOptions},
    {"boot-add", "--description TEXT [OPTIONS] [--number NNNN] [--last] PATH-TEXT | --disk DEVICE --part N [--loader PATH]",
     "    Adds the boot entry that make-load-option would build as Boot#### at the lowest\n"
     "    free number, puts it first in BootOrder and prints its number. The entry is\n"
     "    written before BootOrder names it.\n",
     RunBootAdd,
     JoinOptions({kEntryOptions,
                  {{"--number", OptionText, "      --number NNNN          that number instead; refused when it is in use\n"},
                   {"--last", OptionSwitch, "      --last                 last in BootOrder instead of first\n"},
                   {"--disk", OptionText,
                    "      --disk DEVICE          the path disk-path DEVICE prints, instead of PATH-TEXT,\n"
                    "                             with its flags:\n"}},
                  kDiskOptions, kStoreOptions}),
     kStoreNote},
    {"boot-delete", "[OPTIONS] NNNN",
     "    Takes Boot#### out of BootOrder (and BootNext, if it names it), then removes it.\n",
     RunBootDelete, kStoreOptions, kStoreNote},
    {"boot-order", "[--force] [OPTIONS] NNNN,NNNN,...",
     "    Sets BootOrder; refuses a number named twice and one without its entry.\n",
     RunBootOrder,
     JoinOptions({{{"--force", OptionSwitch, "      --force                names numbers without an entry all the same\n"}},
                  kStoreOptions}),
     kStoreNote},
    {"boot-next", "[OPTIONS] NNNN | --clear",
     "    Sets BootNext, the entry the next boot alone tries first, or removes it.\n",
     RunBootNext, JoinOptions({{{"--clear", OptionSwitch, NULL}}, kStoreOptions}), kStoreNote},
    {"boot-timeout", "[OPTIONS] SECONDS | --clear",
     "    Sets Timeout, the seconds the firmware waits before it boots, or removes it.\n",
     RunBootTimeout, JoinOptions({{{"--clear", OptionSwitch, NULL}}, kStoreOptions}), kStoreNote},
    {"boot-activate", "[OPTIONS] NNNN",
     "    Sets the active bit of Boot####; nothing else of it changes.\n",
     RunBootActivate, kStoreOptions, kStoreNote},
    {"boot-deactivate", "[OPTIONS] NNNN",
     "    Clears the active bit of Boot####; nothing else of it changes.\n",
     RunBootDeactivate, kStoreOptions, kStoreNote},
    {"boot-edit", "[OPTIONS] NNNN [PATH-TEXT | --disk DEVICE --part N [--loader PATH]]",
     "    Rewrites Boot#### with one write: PATH-TEXT, or the path disk-path makes,\n"
     "    replaces its first device path (any later paths stay), and each flag changes\n"
     "    one field; every field no flag names keeps what the entry holds. --dry-run\n"
     "    shows the entry as it is and as it would be written.\n",
     RunBootEdit,
     JoinOptions({kEditOptions,
                  {{"--disk", OptionText, "      --disk DEVICE          the new path from the partition table of DEVICE\n"}},
                  kDiskOptions, kStoreOptions}),
     kStoreNote},
    {"boot-save", "[--efivars DIR] [--wait SECONDS] FILE",
     "    Writes the whole boot configuration of the variable directory to FILE ('-':\n"
     "    standard output) as one JSON document: every variable boot-entries lists, with\n"
     "    its attribute word and its bytes as hexadecimal, and the fields boot-entries\n"
     "    decodes from them beside them. A variable that does not decode is saved as it\n"
     "    is, with a warning; one that cannot be read fails the save. An earlier save\n"
     "    in FILE stays whole until the new one is (a temporary file and a rename).\n",
     RunBootSave,
     // --dry-run is read to be refused with a reason of its own.
     {{"--efivars", OptionText, "      --efivars DIR          the variable directory (default /sys/firmware/efi/efivars)\n"},
      kWait,
      {"--dry-run", OptionSwitch, NULL}}},
    {"boot-restore", "[--exact] [OPTIONS] FILE",
     "    Brings the variable directory back to the configuration boot-save wrote to FILE\n"
     "    ('-': standard input): writes each saved variable that is missing or differs,\n"
     "    entries first and the orders last, and says on stderr in one line what changed\n"
     "    (or 'nothing changed'), as every command that changes variables does. The\n"
     "    whole FILE is checked first: a document of another schema, or a variable whose\n"
     "    decoded fields are not what its bytes say, is refused and nothing is written.\n"
     "    BootCurrent and the variables saved without the non-volatile bit (ConInDev,\n"
     "    ...) are the firmware's state of one boot: saved for information, never written.\n",
     RunBootRestore,
     {{"--exact", OptionSwitch,
       "      --exact                also removes the variables FILE does not hold, each\n"
       "                             entry only once no order and no BootNext names it\n"},
      kStoreOptions[0],
      {"--dry-run", OptionSwitch,
       "      --dry-run              prints each variable it would add or change (an entry\n"
       "                             as load-option shows it, any other as boot-entries\n"
       "                             does) and each it would remove, and changes nothing\n"},
      kWait}},
};

}  // namespace

// The count comes from the array itself, 15 rows now, so a new row needs no other change here;
// this works only while kBootCommandRows is an array and not a pointer. The rows hold vectors that
// are filled as the program starts, so the initializers of other source files must not read them.
// The extern declaration in the header gives this constant its outside linkage, which a const at
// this level would otherwise not have. BootCommands.cpp has a different table of the same name
// inside its unnamed namespace.
const TOOL_COMMAND_TABLE kBootCommands = {kBootCommandRows, sizeof(kBootCommandRows) / sizeof(kBootCommandRows[0])};
