// The tool core's commands (the path conversions) and the usage text over the tables of
// every product's commands.
#include <cstdio>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"

namespace {

const TOOL_COMMAND kPathCommandRows[] = {
    {"to-text", "[--display-only] [--allow-shortcuts] [--node] HEX | --lines [FILE]",
     "    Prints the text of the device path given as hexadecimal bytes (either case,\n"
     "    whitespace ignored; HEX '-' reads standard input). The path must end with its\n"
     "    end-of-entire-path node and nothing may follow it. Characters that would not\n"
     "    show (controls, direction overrides, invisible ones) are written as \\xNN or\n"
     "    \\uNNNN.\n",
     RunToText,
     {
         {"--display-only", OptionSwitch, "      --display-only     the shorter display forms\n"},
         {"--allow-shortcuts", OptionSwitch, "      --allow-shortcuts  the named forms of well-known vendor nodes\n"},
         {"--node", OptionSwitch, "      --node             HEX is one node: exactly Length bytes, no end node\n"},
         {"--lines", OptionSwitch,
          "      --lines            converts each line of FILE (default '-', standard input)\n"
          "                         to one line of output; a bad line gives an empty line and\n"
          "                         its reason, with its line number, on stderr, and the run\n"
          "                         goes on (exit status 1 at the end)\n"},
     }},
    {"from-text", "[--node] [--strict] TEXT | --lines [FILE]",
     "    Prints the bytes of the device path written as TEXT (nodes joined by '/',\n"
     "    instances by ','; '-' reads standard input, less one final line end), end\n"
     "    node included, as upper-case hexadecimal. A parameter not stored as written\n"
     "    (too wide for its field, not parsed whole, no place for it), a node keyword\n"
     "    without parentheses, and a text read but not as meant (a file path written with\n"
     "    '/', an empty node, HD without its start and size, an address not in its\n"
     "    standard form, an HD table type that is no keyword) get a warning on stderr that\n"
     "    names the form it takes; File(PATH) and FvVol(GUID) are read as PATH and\n"
     "    Fv(GUID), with a warning.\n",
     RunFromText,
     {
         {"--node", OptionSwitch, "      --node             TEXT is one node; prints just that node\n"},
         {"--strict", OptionSwitch, "      --strict           the parameter warnings are errors: exit 1, nothing printed\n"},
         {"--lines", OptionSwitch,
          "      --lines            converts each line of FILE as to-text --lines does; each\n"
          "                         warning, too, starts with its line number\n"},
     }},
};

}  // namespace

const TOOL_COMMAND_TABLE kPathCommands = {kPathCommandRows, sizeof(kPathCommandRows) / sizeof(kPathCommandRows[0])};

std::string CommandUsage(const TOOL_COMMAND& Command) {
  return std::string("  devpath ") + Command.Name + " " + Command.Synopsis + "\n" + Command.Help +
         OptionHelp(Command.Options) + Command.After;
}

std::string ToolUsage(const TOOL_COMMAND_TABLE* const* Tables, unsigned TableCount) {
  std::string Text = "usage:\n";
  for (unsigned Table = 0; Table < TableCount; ++Table) {
    for (unsigned Row = 0; Row < Tables[Table]->Count; ++Row) Text += CommandUsage(Tables[Table]->Rows[Row]);
  }
  Text +=
      "  devpath --help | COMMAND --help\n"
      "    Prints this text, or one command's part of it.\n"
      "  devpath --version\n"
      "    Prints the version.\n"
      "  devpath --image IMAGE [--image-timeout SECONDS] COMMAND ...\n"
      "    Checks a built CmosFlag.efi, and is not needed otherwise: runs COMMAND through\n"
      "    the device-path library inside IMAGE, loaded into this process, instead of the\n"
      "    tool's own build. Output and exit status must be those of the same command\n"
      "    without --image. The pool given to the image checks that each call leaves\n"
      "    allocated nothing but its result, and the image runs under efirun's guard.\n";
  Text += OptionHelp(ImageOptions());
  Text +=
      "Arguments starting with '-' are flags, but '-' alone (standard input); after a lone\n"
      "'--' none are. An entry number NNNN is one to four hexadecimal digits (1 is Boot0001).\n"
      "exit status: 0 success; 1 input that is not a valid device path or device path text\n"
      "(one line on stderr naming the fault and its byte offset or character offset,\n"
      "both counted from 0), or input that could not be read, output that could not be\n"
      "written, memory that ran out (the line says which; a reader that closes the pipe\n"
      "early, as '| head' does, ends the output quietly with the status earned until then);\n"
      "2 usage error, or an IMAGE that\n"
      "does not load; 3 with --image, the image's library leaked a block, freed one twice\n"
      "or freed a pointer it was not given, the image faulted, or a call into it ran past\n"
      "--image-timeout (one line naming the fault and its image offset).\n";
  return Text;
}

const TOOL_COMMAND* FindToolCommand(const TOOL_COMMAND_TABLE* const* Tables, unsigned TableCount,
                                    const std::string& Name) {
  for (unsigned Table = 0; Table < TableCount; ++Table) {
    for (unsigned Row = 0; Row < Tables[Table]->Count; ++Row) {
      if (Name == Tables[Table]->Rows[Row].Name) return &Tables[Table]->Rows[Row];
    }
  }
  return NULL;
}
