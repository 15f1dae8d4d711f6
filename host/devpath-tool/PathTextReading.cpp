#include "host/devpath-tool/PathTextReading.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "devpath/PathUtil.h"
#include "devpath/TextCheck.h"
#include "host/devpath-tool/PathTextSlips.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolText.h"

namespace {

// Keywords of the boot listings common on Linux that the tables do not have, and the
// keyword of the standard node each stands for ("" for the bare file path).
struct PASTED_FORM {
  std::u16string_view Keyword;
  const char16_t* Standard;
};
constexpr PASTED_FORM kPastedForms[] = {{u"File", u""}, {u"FvVol", u"Fv"}};
// The keywords alone, as the survey of a text looks for them.
constexpr std::u16string_view kPastedKeywords[] = {kPastedForms[0].Keyword, kPastedForms[1].Keyword};
static_assert(sizeof kPastedKeywords / sizeof kPastedKeywords[0] == sizeof kPastedForms / sizeof kPastedForms[0],
              "every pasted form's keyword");

// The text the library reads, with the offset in the given text of each of its characters
// and of its end; no offsets while it is the given text itself.
struct REWRITTEN_TEXT {
  std::u16string Text;
  std::vector<size_t> Origin;
};

// Where the character at Position of the text the library read stands in the given text;
// past the end, the given text's end.
size_t GivenOffset(const REWRITTEN_TEXT& Read, size_t Position) {
  if (Read.Origin.empty()) return Position < Read.Text.size() ? Position : Read.Text.size();
  return Position < Read.Origin.size() ? Read.Origin[Position] : Read.Origin.back();
}

void Keep(REWRITTEN_TEXT* Out, std::u16string_view Piece, size_t Origin, bool Spread) {
  Out->Text += Piece;
  for (size_t Index = 0; Index < Piece.size(); ++Index) Out->Origin.push_back(Spread ? Origin + Index : Origin);
}

std::string Quoted(std::u16string_view Text) { return "\"" + VisibleText(std::u16string(Text)) + "\""; }

// One node text, Given[Start, End): kept as it is, or rewritten from a pasted form.
void RewriteNode(const std::u16string& Given, size_t Start, size_t End, REWRITTEN_TEXT* Out,
                 std::vector<std::string>* Warnings, std::vector<size_t>* WarningsAt) {
  std::u16string_view Node = std::u16string_view(Given).substr(Start, End - Start);
  size_t Open = Node.find(u'(');
  for (const PASTED_FORM& Form : kPastedForms) {
    if (Open == std::u16string::npos || Node.compare(0, Open, Form.Keyword) != 0 || Node.back() != u')') continue;
    std::u16string Inner(Node.substr(Open + 1, Node.size() - Open - 2));
    // A bare file path cannot hold these; such a text is left to the walker's refusal.
    if (Form.Standard[0] == 0 && Inner.find_first_of(u"/,()") != std::u16string::npos) break;
    std::u16string Standard = Form.Standard[0] == 0 ? Inner : std::u16string(Form.Standard) + u"(" + Inner + u")";
    Warnings->push_back(Quoted(Node) + " at character offset " + std::to_string(Start) +
                        " is not a standard node text: read as " + Quoted(Standard));
    WarningsAt->push_back(Start);
    if (Form.Standard[0] != 0) Keep(Out, std::u16string(Form.Standard) + u"(", Start, false);
    Keep(Out, Inner, Start + Open + 1, true);
    if (Form.Standard[0] != 0) Keep(Out, u")", End - 1, false);
    return;
  }
  Keep(Out, Node, Start, true);
}

// Node texts end at '/' or ',' outside parentheses, as the walker cuts them.
REWRITTEN_TEXT RewritePastedForms(const std::u16string& Given, std::vector<std::string>* Warnings,
                                  std::vector<size_t>* WarningsAt) {
  REWRITTEN_TEXT Out;
  // A rewritten text is never longer than the given one.
  Out.Text.reserve(Given.size());
  Out.Origin.reserve(Given.size() + 1);
  for (const NODE_SPAN& Span : SplitNodes(Given)) {
    RewriteNode(Given, Span.Start, Span.End, &Out, Warnings, WarningsAt);
    if (Span.After != 0) Keep(&Out, std::u16string_view(&Given[Span.End], 1), Span.End, true);
  }
  Out.Origin.push_back(Given.size());
  return Out;
}

// A finding of the library's check or of the slips, at its place in the text it read.
struct FINDING {
  size_t Position;
  std::string Line;  // without the offset
};

void AddFinding(VOID* Context, const TEXT_CHECK_FINDING* Finding) {
  auto* Findings = (std::vector<FINDING>*)Context;
  std::string Parameter = VisibleText(Finding->Keyword) + " parameter " + std::to_string(Finding->Parameter + 1) +
                          " " + Quoted(Finding->Written);
  switch (Finding->Kind) {
    case TextCheckNotAsWritten:
      Findings->push_back(FINDING{Finding->Position, Parameter + " is stored as " + VisibleText(Finding->Stored)});
      return;
    case TextCheckIgnored:
      Findings->push_back(FINDING{Finding->Position, Parameter + " is not read: the node has no place for it"});
      return;
    case TextCheckKeywordAsFile:
      Findings->push_back(FINDING{Finding->Position, Quoted(Finding->Written) +
                                                         " is read as a file path; a node keyword needs its "
                                                         "parentheses, as " +
                                                         VisibleText(Finding->Written) + "(...)"});
      return;
    case TEXT_CHECK_KIND_COUNT:
      return;
  }
}

// The library's findings and the slips in text order: a slip stands for the library's
// finding of the same parameter, and a quiet range drops the library's findings in it.
std::vector<PATH_TEXT_FINDING> MergeFindings(const REWRITTEN_TEXT& Read, const std::vector<FINDING>& Library,
                                             const PATH_TEXT_SLIPS& Slips) {
  std::vector<FINDING> All;
  for (const FINDING& Finding : Library) {
    bool Dropped = false;
    for (const TEXT_RANGE& Range : Slips.Quiet) {
      Dropped = Dropped || (Finding.Position >= Range.Start && Finding.Position < Range.End);
    }
    for (const PATH_TEXT_SLIP& Slip : Slips.Slips) {
      Dropped = Dropped || (Slip.Replaces && Slip.Position == Finding.Position);
    }
    if (!Dropped) All.push_back(Finding);
  }
  for (const PATH_TEXT_SLIP& Slip : Slips.Slips) All.push_back(FINDING{Slip.Position, Slip.Line});
  std::stable_sort(All.begin(), All.end(),
                   [](const FINDING& Left, const FINDING& Right) { return Left.Position < Right.Position; });
  std::vector<PATH_TEXT_FINDING> Given;
  for (const FINDING& Finding : All) Given.push_back(PATH_TEXT_FINDING{GivenOffset(Read, Finding.Position), Finding.Line});
  return Given;
}

}  // namespace

bool ReadPathText(const LIBRARY_BACKEND* Library, const std::string& Name, const std::string& Text, bool Node,
                  PATH_TEXT_READING* Reading, std::string* Why, DEVICE_PATH_ERROR* Refusal) {
  std::u16string Given;
  size_t BadOffset = 0;
  if (!Utf8ToUtf16(Text, &Given, &BadOffset)) {
    *Why = (Name.empty() ? "" : Name + " is ") + "not UTF-8 at byte offset " + std::to_string(BadOffset);
    return false;
  }
  std::vector<std::string> Pasted;
  std::vector<size_t> PastedAt;
  // Most texts have no pasted form and no slip: one pass shows it, before any node text is
  // cut or line written, and the text is read as it is. Only a node whose keyword is a
  // pasted form's is rewritten, so the pass looks for those keywords.
  PATH_TEXT_SURVEY Survey =
      SurveyPathText(Given, Node, kPastedKeywords, sizeof kPastedKeywords / sizeof kPastedKeywords[0]);
  REWRITTEN_TEXT Read;
  if (Survey.Keyword) {
    Read = RewritePastedForms(Given, &Pasted, &PastedAt);
    Survey.Slips = HoldsPathTextSlips(Read.Text, Node);
  } else {
    Read.Text = std::move(Given);
  }
  DEVICE_PATH_ERROR Error = {DevicePathNoFault, 0};
  EFI_DEVICE_PATH_PROTOCOL* Path = Node ? Library->TextToDeviceNodeWithError(Read.Text.c_str(), &Error)
                                        : Library->TextToDevicePathWithError(Read.Text.c_str(), &Error);
  if (Path == NULL) {
    size_t Position = GivenOffset(Read, Error.Position);
    SetDevicePathError(Refusal, Error.Fault, Position);
    *Why = Error.Fault == DevicePathOutOfResources
               ? std::string("out of memory")
               : (Name.empty() ? "" : Name + ": ") + DevicePathFaultText(Error.Fault) + " at character offset " +
                     std::to_string(Position);
    return false;
  }
  // The walker built this path, so its size is found within any bound.
  UINTN Size = Node ? NodeLength(Path) : CheckDevicePath(Path, (UINTN)-1, NULL);
  Reading->Bytes.assign((const UINT8*)Path, (const UINT8*)Path + Size);
  Library->FreeResult(Path);
  std::vector<FINDING> Findings;
  // The host's own path stands for the nodes the check builds; an image's is not trusted to.
  const EFI_DEVICE_PATH_PROTOCOL* Built =
      Library == HostLibraryBackend() && !Node ? (const EFI_DEVICE_PATH_PROTOCOL*)Reading->Bytes.data() : NULL;
  CheckBuiltDevicePathText(Read.Text.c_str(), Built, AddFinding, &Findings);
  Reading->Pasted = std::move(Pasted);
  Reading->PastedAt = std::move(PastedAt);
  Reading->Warnings.clear();
  if (Findings.empty() && !Survey.Slips) {
    Reading->Findings.clear();
    return true;
  }
  Reading->Findings =
      MergeFindings(Read, Findings, Survey.Slips ? FindPathTextSlips(Read.Text, Node) : PATH_TEXT_SLIPS());
  for (const PATH_TEXT_FINDING& Finding : Reading->Findings) {
    Reading->Warnings.push_back("at character offset " + std::to_string(Finding.Offset) + ": " + Finding.Line);
  }
  return true;
}

bool ReportPathTextWarnings(const char* Command, const PATH_TEXT_READING& Reading, bool Strict,
                            const std::string& Where) {
  if (!Reading.Pasted.empty() || !Reading.Warnings.empty()) std::fflush(stdout);
  for (const std::string& Line : Reading.Pasted) {
    std::fprintf(stderr, "devpath %s: %swarning: %s\n", Command, Where.c_str(), Line.c_str());
  }
  for (const std::string& Warning : Reading.Warnings) {
    std::fprintf(stderr, "devpath %s: %s%s%s\n", Command, Where.c_str(), Strict ? "" : "warning: ", Warning.c_str());
  }
  return !Strict || Reading.Warnings.empty();
}
