#include "host/devpath-tool/PathTextSlips.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "devpath/Walkers.h"
#include "host/devpath-tool/Lanes.h"
#include "host/devpath-tool/SafeText.h"
#include "support/Memory.h"

std::vector<NODE_SPAN> SplitNodes(const std::u16string& Text) {
  std::vector<NODE_SPAN> Spans;
  if (Text.empty()) return Spans;
  size_t Depth = 0;
  size_t Start = 0;
  char16_t Before = 0;
  for (size_t Index = 0; Index <= Text.size(); ++Index) {
    char16_t Character = Index < Text.size() ? Text[Index] : 0;
    if (Character == u'(') ++Depth;
    if (Character == u')' && Depth != 0) --Depth;
    bool Separator = Depth == 0 && (Character == u'/' || Character == u',');
    if (Index < Text.size() && !Separator) continue;
    Spans.push_back(NODE_SPAN{Start, Index, Before, Character});
    Before = Character;
    Start = Index + 1;
  }
  return Spans;
}

namespace {

// keyword(parameters): the keyword, and each parameter with its offset in the whole text;
// views into the text that was cut.
struct NODE_PARTS {
  std::u16string_view Keyword;
  std::vector<std::u16string_view> Params;
  std::vector<size_t> At;
};

// The first Character in [From, End), or End. Searches stay inside their node: one that ran on
// to the end of the text would make a long path of nodes without commas quadratic.
// Eight units a step: an address node's parameters run to a hundred characters.
size_t FindBefore(const std::u16string& Text, char16_t Character, size_t From, size_t End) {
  for (; From + 8 <= End; From += 8) {
    UNIT_LANES Units;
    std::memcpy(&Units, &Text[From], sizeof Units);
    UNIT_LANES Hits = (UNIT_LANES)(Units == (UINT16)Character);
    HALF_BYTE_LANES Bytes = __builtin_convertvector(Hits, HALF_BYTE_LANES);
    UINT64 Mask;
    std::memcpy(&Mask, &Bytes, sizeof Mask);
    if (Mask != 0) return From + (size_t)__builtin_ctzll(Mask) / 8;
  }
  for (; From < End; ++From)
    if (Text[From] == Character) return From;
  return End;
}

bool CutNode(const std::u16string& Text, size_t Start, size_t End, NODE_PARTS* Parts) {
  size_t Open = FindBefore(Text, u'(', Start, End);
  if (Open >= End || Text[End - 1] != u')') return false;
  std::u16string_view Whole(Text);
  Parts->Keyword = Whole.substr(Start, Open - Start);
  for (size_t From = Open + 1;;) {
    size_t Stop = FindBefore(Text, u',', From, End - 1);
    Parts->Params.push_back(Whole.substr(From, Stop - From));
    Parts->At.push_back(From);
    if (Stop == End - 1) return true;
    From = Stop + 1;
  }
}

// The text the library writes for the node it builds from NodeText; "" when it builds none.
std::u16string StoredText(const std::u16string& NodeText) {
  EFI_DEVICE_PATH_PROTOCOL* Node = TextToDeviceNode(NodeText.c_str());
  if (Node == NULL) return u"";
  CHAR16* Written = DeviceNodeToText(Node, FALSE, FALSE);
  FreeBuffer(Node);
  if (Written == NULL) return u"";
  std::u16string Text(Written);
  FreeBuffer(Written);
  return Text;
}

std::vector<std::u16string> StoredParams(const std::u16string& NodeText) {
  std::u16string Stored = StoredText(NodeText);
  NODE_PARTS Parts;
  if (Stored.empty() || !CutNode(Stored, 0, Stored.size(), &Parts)) return {};
  return std::vector<std::u16string>(Parts.Params.begin(), Parts.Params.end());
}

std::string Visible(std::u16string_view Text) { return VisibleText(std::u16string(Text)); }

std::string Quoted(std::u16string_view Text) { return "\"" + Visible(Text) + "\""; }

std::string ParameterName(const NODE_PARTS& Parts, size_t Index) {
  return Visible(Parts.Keyword) + " parameter " + std::to_string(Index + 1) + " " + Quoted(Parts.Params[Index]);
}

bool IsDecimal(char16_t Character) { return Character >= u'0' && Character <= u'9'; }
bool IsHex(char16_t Character) {
  // Either case of a letter is its capital with bit 0x20 set.
  return IsDecimal(Character) || (char16_t)((Character | 0x20) - u'a') < 6;
}

// Four decimal numbers from 0 to 255 joined by '.', and nothing else; Bytes gets them.
bool ReadIpv4(std::u16string_view Text, unsigned Bytes[4]) {
  size_t Index = 0;
  for (int Number = 0; Number < 4; ++Number) {
    if (Number != 0 && (Index >= Text.size() || Text[Index++] != u'.')) return false;
    size_t First = Index;
    unsigned Value = 0;
    for (; Index < Text.size() && IsDecimal(Text[Index]); ++Index) {
      Value = Value * 10 + (unsigned)(Text[Index] - u'0');
      if (Value > 255) return false;
    }
    if (Index == First) return false;
    Bytes[Number] = Value;
  }
  return Index == Text.size();
}

bool IsIpv4(std::u16string_view Text) {
  unsigned Bytes[4];
  return ReadIpv4(Text, Bytes);
}

// The groups of a run of one-to-four-digit groups joined by single ':' ("" holds none);
// with Last, its final group may be a dotted IPv4 address, two groups. -1 for any other text.
int CountGroups(std::u16string_view Run, bool Last, bool* Dotted) {
  if (Run.empty()) return 0;
  int Count = 0;
  for (size_t Start = 0;;) {
    size_t Colon = Run.find(u':', Start);
    std::u16string_view Group = Run.substr(Start, Colon - Start);  // to the end after the last ':'
    if (Colon == std::u16string_view::npos && Last && Group.find(u'.') != std::u16string_view::npos) {
      *Dotted = true;
      return IsIpv4(Group) ? Count + 2 : -1;
    }
    if (Group.empty() || Group.size() > 4) return -1;
    for (char16_t Character : Group) {
      if (!IsHex(Character)) return -1;
    }
    ++Count;
    if (Colon == std::u16string_view::npos) return Count;
    Start = Colon + 1;
  }
}

enum IPV6_FORM { Ipv6NotAnAddress, Ipv6Address, Ipv6DottedTail };

// Eight groups of one to four hexadecimal digits joined by ':', or fewer with one '::'
// for the zero groups left out; the last two may be written as a dotted IPv4 address,
// which is a form of its own since the library's parser does not read it.
IPV6_FORM Ipv6Form(std::u16string_view Text) {
  // The form the library writes, eight groups of four digits, is told in one look at each.
  bool Written = Text.size() == 8 * 5 - 1;
  for (size_t Group = 0; Written && Group < 8; ++Group) {
    const char16_t* Digits = &Text[5 * Group];
    Written = IsHex(Digits[0]) && IsHex(Digits[1]) && IsHex(Digits[2]) && IsHex(Digits[3]) &&
              (Group == 7 || Digits[4] == u':');
  }
  if (Written) return Ipv6Address;
  bool Dotted = false;
  size_t Double = Text.find(u"::");
  if (Double == std::u16string_view::npos) {
    if (CountGroups(Text, true, &Dotted) != 8) return Ipv6NotAnAddress;
  } else {
    if (Text.find(u"::", Double + 1) != std::u16string_view::npos) return Ipv6NotAnAddress;
    int Head = CountGroups(Text.substr(0, Double), false, &Dotted);
    int Tail = CountGroups(Text.substr(Double + 2), true, &Dotted);
    if (Head < 0 || Tail < 0 || Head + Tail > 7) return Ipv6NotAnAddress;
  }
  return Dotted ? Ipv6DottedTail : Ipv6Address;
}

// The address with its dotted tail as two hexadecimal groups: ::ffff:1.2.3.4 is ::ffff:102:304.
std::string HexTail(std::u16string_view Text) {
  size_t Tail = Text.rfind(u':') + 1;
  unsigned Bytes[4] = {0, 0, 0, 0};
  ReadIpv4(Text.substr(Tail), Bytes);
  char Groups[16];
  std::snprintf(Groups, sizeof Groups, "%x:%x", Bytes[0] << 8 | Bytes[1], Bytes[2] << 8 | Bytes[3]);
  return Visible(Text.substr(0, Tail)) + Groups;
}

const char kIpv4Form[] = "four numbers from 0 to 255 joined by '.'";
const char kIpv6Form[] =
    "eight groups of one to four hexadecimal digits joined by ':', or fewer with one '::' for the zero groups";

enum ADDRESS_FAMILY { FamilyIpv4, FamilyIpv6, FamilyOfFirstAddress };

// The nodes whose parameters are addresses, and which of them (bit i: parameter i + 1).
struct ADDRESS_NODE {
  std::u16string_view Keyword;
  ADDRESS_FAMILY Family;
  unsigned Slots;  // 0: every parameter
};
const ADDRESS_NODE kAddressNodes[] = {
    {u"IPv4", FamilyIpv4, 0x39},  // remote, local, gateway, subnet mask
    {u"IPv6", FamilyIpv6, 0x29},  // remote, local, gateway
    {u"Dns", FamilyOfFirstAddress, 0},
};

// A Dns node's one family is that of its text's first '.' or ':' (IPv4 when neither).
ADDRESS_FAMILY FamilyOfText(const std::u16string& Text, size_t Start, size_t End) {
  for (size_t Index = Start; Index < End; ++Index) {
    if (Text[Index] == u'.') return FamilyIpv4;
    if (Text[Index] == u':') return FamilyIpv6;
  }
  return FamilyIpv4;
}

bool IsAddressOf(ADDRESS_FAMILY Family, std::u16string_view Param) {
  return Family == FamilyIpv4 ? IsIpv4(Param) : Ipv6Form(Param) == Ipv6Address;
}

// A parameter of an address slot that is written but is no address of the node's family;
// one left out is the node's default, not an address written wrong.
bool IsAddressSlip(const ADDRESS_NODE& Node, ADDRESS_FAMILY Family, size_t Index, std::u16string_view Param) {
  bool Slot = Node.Slots == 0 || (Index < 32 && (Node.Slots >> Index & 1) != 0);
  return Slot && !Param.empty() && !IsAddressOf(Family, Param);
}

// What is wrong with an address parameter of the family, and how it is stored (As).
std::string AddressSlip(ADDRESS_FAMILY Family, bool FamilyOfFirst, std::u16string_view Param,
                        const std::string& As) {
  std::string Name = Family == FamilyIpv4 ? "IPv4" : "IPv6";
  if (Family == FamilyIpv6 && Ipv6Form(Param) == Ipv6DottedTail) {
    return " ends in a dotted IPv4 address, which is not read" + As + "; in hexadecimal groups it is " +
           HexTail(Param);
  }
  ADDRESS_FAMILY Other = Family == FamilyIpv4 ? FamilyIpv6 : FamilyIpv4;
  if (FamilyOfFirst && (IsAddressOf(Other, Param) || (Other == FamilyIpv6 && Ipv6Form(Param) == Ipv6DottedTail))) {
    return " is not an " + Name + " address, the family of the node's first address" + As;
  }
  return " is not an " + Name + " address (" + (Family == FamilyIpv4 ? kIpv4Form : kIpv6Form) + ")" + As;
}

void CheckAddresses(const std::u16string& Text, const NODE_SPAN& Span, const NODE_PARTS& Parts,
                    PATH_TEXT_SLIPS* Found) {
  for (const ADDRESS_NODE& Node : kAddressNodes) {
    if (Parts.Keyword != Node.Keyword) continue;
    bool FamilyOfFirst = Node.Family == FamilyOfFirstAddress;
    ADDRESS_FAMILY Family = FamilyOfFirst ? FamilyOfText(Text, Parts.At[0], Span.End - 1) : Node.Family;
    std::vector<std::u16string> Stored;
    for (size_t Index = 0; Index < Parts.Params.size(); ++Index) {
      std::u16string_view Param = Parts.Params[Index];
      if (!IsAddressSlip(Node, Family, Index, Param)) continue;
      if (Stored.empty()) Stored = StoredParams(Text.substr(Span.Start, Span.End - Span.Start));
      std::string As = Index < Stored.size() ? ": stored as " + VisibleText(Stored[Index]) : "";
      std::string Line = ParameterName(Parts, Index) + AddressSlip(Family, FamilyOfFirst, Param, As);
      Found->Slips.push_back(PATH_TEXT_SLIP{Parts.At[Index], Line, true});
    }
  }
}

// HD(N,TYPE,SIGNATURE,START,SIZE): TYPE is MBR, GPT or a number, and a partition has a start
// and a size, which read as 0 when left out.
bool IsTableTypeOrNone(std::u16string_view Type) {
  if (Type.empty() || Type == u"MBR" || Type == u"GPT") return true;
  bool Hex = Type.size() > 2 && Type[0] == u'0' && (Type[1] == u'x' || Type[1] == u'X');
  for (size_t Index = Hex ? 2 : 0; Index < Type.size(); ++Index) {
    if (!(Hex ? IsHex(Type[Index]) : IsDecimal(Type[Index]))) return false;
  }
  return true;
}

void CheckHardDrive(const std::u16string& Text, const NODE_SPAN& Span, const NODE_PARTS& Parts,
                    PATH_TEXT_SLIPS* Found) {
  if (Parts.Keyword != u"HD") return;
  if (Parts.Params.size() > 1) {
    std::u16string_view Type = Parts.Params[1];
    if (!IsTableTypeOrNone(Type)) {
      Found->Slips.push_back(
          PATH_TEXT_SLIP{Parts.At[1], ParameterName(Parts, 1) + " is not MBR, GPT or a number (the signature after it "
                                                                "is read for that type, and not checked)", true});
      // What the library finds in the parameters after it follows from this one.
      Found->Quiet.push_back(TEXT_RANGE{Parts.At[1] + Type.size(), Span.End});
    }
  }
  bool NoStart = Parts.Params.size() < 4 || Parts.Params[3].empty();
  bool NoSize = Parts.Params.size() < 5 || Parts.Params[4].empty();
  if (!NoStart && !NoSize) return;
  std::string Missing = NoStart && NoSize ? "start and size" : NoStart ? "start" : "size";
  std::u16string Stored = StoredText(Text.substr(Span.Start, Span.End - Span.Start));
  Found->Slips.push_back(PATH_TEXT_SLIP{
      Span.Start,
      "HD leaves out the partition's " + Missing + ": it is stored as " +
          (Stored.empty() ? std::string("0") : VisibleText(Stored)) +
          ", which no firmware finds; write the partition's first sector and its size in sectors",
      false});
}

// A file-path node text: no keyword and parentheses, and not empty.
bool IsFilePath(const std::u16string& Text, const NODE_SPAN& Span) {
  if (Span.Start == Span.End) return false;
  return FindBefore(Text, u'(', Span.Start, Span.End) == Span.End;
}

// Nodes of a file path joined by '/' where one is meant, as "EFI/debian/grubx64.efi" is
// pasted; "\EFI\a/\b.efi", as the library writes two file-path nodes, is left alone.
void CheckFilePathRuns(const std::u16string& Text, const std::vector<NODE_SPAN>& Spans, PATH_TEXT_SLIPS* Found) {
  for (size_t First = 0; First < Spans.size();) {
    size_t Last = First;
    bool Pasted = false;
    if (IsFilePath(Text, Spans[First])) {
      while (Last + 1 < Spans.size() && Spans[Last + 1].Before == u'/' && IsFilePath(Text, Spans[Last + 1])) {
        ++Last;
        Pasted = Pasted || Text[Spans[Last].Start] != u'\\';
      }
    }
    if (Pasted) {
      std::u16string Joined;
      for (size_t Index = First; Index <= Last; ++Index) {
        size_t Start = Spans[Index].Start;
        size_t End = Spans[Index].End;
        while (Start < End && Text[Start] == u'\\') ++Start;
        while (End > Start && Text[End - 1] == u'\\') --End;
        Joined += u"\\" + Text.substr(Start, End - Start);
      }
      std::u16string Run = Text.substr(Spans[First].Start, Spans[Last].End - Spans[First].Start);
      Found->Slips.push_back(PATH_TEXT_SLIP{
          Spans[First].Start,
          Quoted(Run) + " is read as " + std::to_string(Last - First + 1) +
              " file-path nodes; one file path is written with '\\', as " + VisibleText(Joined),
          false});
    }
    First = Last + 1;
  }
}

std::string SeparatorName(char16_t Separator) { return Separator == u'/' ? "'/'" : "','"; }

// A separator doubled, or one at an end, leaves an empty node text: an empty file path.
void CheckEmptyNodes(const std::u16string& Text, const std::vector<NODE_SPAN>& Spans, PATH_TEXT_SLIPS* Found) {
  auto IsEmpty = [](const NODE_SPAN& Span) { return Span.Start == Span.End; };
  if (std::none_of(Spans.begin(), Spans.end(), IsEmpty)) return;
  std::u16string Without;
  char16_t Pending = 0;
  for (const NODE_SPAN& Span : Spans) {
    if (Span.Before == u',') Pending = u',';
    if (Span.Before == u'/' && Pending == 0) Pending = u'/';
    if (IsEmpty(Span)) continue;
    if (!Without.empty()) Without += Pending;
    Without += Text.substr(Span.Start, Span.End - Span.Start);
    Pending = 0;
  }
  for (const NODE_SPAN& Span : Spans) {
    if (Span.Start != Span.End) continue;
    std::string Where = Span.Before == 0   ? "nothing before the first " + SeparatorName(Span.After)
                        : Span.After == 0  ? "nothing after the last " + SeparatorName(Span.Before)
                                           : "nothing between " + SeparatorName(Span.Before) + " and " +
                                                SeparatorName(Span.After);
    Found->Slips.push_back(PATH_TEXT_SLIP{
        Span.Start, Where + " is read as an empty file-path node; without it: " + VisibleText(Without), false});
  }
}

// Whether the node text's keyword, up to its "(", is one whose parameters have checks here.
bool HasParameterChecks(const std::u16string& Text, const NODE_SPAN& Span) {
  size_t Open = FindBefore(Text, u'(', Span.Start, Span.End);
  if (Open == Span.End) return false;
  std::u16string_view Keyword(&Text[Span.Start], Open - Span.Start);
  if (Keyword == u"HD") return true;
  for (const ADDRESS_NODE& Node : kAddressNodes) {
    if (Keyword == Node.Keyword) return true;
  }
  return false;
}

// HD, IPv4, IPv6 and Dns: most keywords are none of them by their first letter.
inline bool MayHaveParameterChecks(char16_t First) { return First == u'H' || First == u'I' || First == u'D'; }

// Whether the node text Text[Start, End), its first '(' at Open (End without one), has a slip
// in its parameters: the checks of CheckHardDrive and CheckAddresses, walked in place.
bool HasParameterSlip(const std::u16string& Text, size_t Start, size_t Open, size_t End) {
  if (Open >= End || Text[End - 1] != u')' || !MayHaveParameterChecks(Text[Start])) return false;
  std::u16string_view Keyword(&Text[Start], Open - Start);
  const ADDRESS_NODE* Address = NULL;
  for (const ADDRESS_NODE& Node : kAddressNodes) {
    if (Keyword == Node.Keyword) Address = &Node;
  }
  bool Drive = Keyword == u"HD";
  if (Address == NULL && !Drive) return false;
  ADDRESS_FAMILY Family = FamilyIpv4;
  if (Address != NULL) {
    Family = Address->Family == FamilyOfFirstAddress ? FamilyOfText(Text, Open + 1, End - 1) : Address->Family;
  }
  std::u16string_view Whole(Text);
  size_t Index = 0;
  for (size_t From = Open + 1;; ++Index) {
    size_t Stop = FindBefore(Text, u',', From, End - 1);
    std::u16string_view Param = Whole.substr(From, Stop - From);
    if (Drive && ((Index == 1 && !IsTableTypeOrNone(Param)) || (Index >= 3 && Index <= 4 && Param.empty()))) {
      return true;
    }
    if (Address != NULL && IsAddressSlip(*Address, Family, Index, Param)) return true;
    if (Stop == End - 1) break;
    From = Stop + 1;
  }
  // Index is the last parameter's: HD leaves out its start or size with fewer than five.
  return Drive && Index < 4;
}

// Bit 8i set where unit i of the eight at Text cuts or nests.
UINT64 BlockHits(const char16_t* Text) {
  UNIT_LANES Units;
  std::memcpy(&Units, Text, sizeof Units);
  UNIT_LANES Hits = (UNIT_LANES)((Units == (UINT16)'(') | (Units == (UINT16)')') | (Units == (UINT16)',') |
                                 (Units == (UINT16)'/'));
  HALF_BYTE_LANES Bytes = __builtin_convertvector(Hits, HALF_BYTE_LANES);
  UINT64 Mask;
  std::memcpy(&Mask, &Bytes, sizeof Mask);
  return Mask & 0x0101010101010101ull;
}

// Most node keywords share no first letter with the keywords looked for: one bit tells.
// Each of 0x40 to 0x7E has a bit of its own; every other character shares the last.
UINT64 FirstCharacterBit(char16_t First) { return First >= 0x40 && First < 0x7F ? 1ull << (First - 0x40) : 1ull << 63; }

}  // namespace

// The node texts as SplitNodes cuts them, walked in one pass: only the characters that cut
// or nest are visited, found eight units a step, as most of a text is none of them.
PATH_TEXT_SURVEY SurveyPathText(const std::u16string& Text, bool Node, const std::u16string_view* Keywords,
                                size_t KeywordCount) {
  PATH_TEXT_SURVEY Survey = {false, false};
  const char16_t* Chars = Text.data();
  size_t Size = Text.size();
  if (Size == 0) return Survey;
  UINT64 Firsts = 0;
  for (size_t Which = 0; Which < KeywordCount; ++Which) {
    if (!Keywords[Which].empty()) Firsts |= FirstCharacterBit(Keywords[Which][0]);
  }
  size_t Depth = 0;
  size_t Start = 0;         // of the node text
  size_t Open = Size;       // its first '(', or none
  size_t FirstOpen = Size;  // the text's first '('
  bool AfterFilePath = false;  // the node before is a file path that a '/' ends
  auto EndNode = [&](size_t End, char16_t Separator) {
    bool FilePath = Open == Size;
    if (!Node && !Survey.Slips) {
      bool Empty = Start == End;
      bool Pasted = FilePath && !Empty && AfterFilePath && Chars[Start] != u'\\';
      Survey.Slips = Empty || Pasted ||
                     (!FilePath && MayHaveParameterChecks(Chars[Start]) && HasParameterSlip(Text, Start, Open, End));
    }
    AfterFilePath = FilePath && Start != End && Separator == u'/';
    Start = End + 1;
    Open = Size;
  };
  for (size_t Block = 0; Block < Size; Block += 8) {
    UINT64 Hits;
    if (Block + 8 <= Size) {
      Hits = BlockHits(Chars + Block);
    } else {
      // The last units, fewer than eight, in a block of their own that ends in NULs.
      char16_t Last[8] = {};
      std::memcpy(Last, Chars + Block, (Size - Block) * sizeof(char16_t));
      Hits = BlockHits(Last);
    }
    for (; Hits != 0; Hits &= Hits - 1) {
      size_t Index = Block + (size_t)__builtin_ctzll(Hits) / 8;
      char16_t Character = Chars[Index];
      if (Character == u'(') {
        if (FirstOpen == Size) FirstOpen = Index;
        if (Open == Size && (FirstCharacterBit(Chars[Start]) & Firsts) != 0 && Index != Start) {
          std::u16string_view Keyword(Chars + Start, Index - Start);
          for (size_t Which = 0; Which < KeywordCount; ++Which) Survey.Keyword |= Keyword == Keywords[Which];
        }
        if (Open == Size) Open = Index;
        ++Depth;
      } else if (Character == u')') {
        if (Depth != 0) --Depth;
      } else if (Depth == 0) {
        EndNode(Index, Character);
      }
    }
  }
  EndNode(Size, 0);
  if (Node) Survey.Slips = HasParameterSlip(Text, 0, FirstOpen, Size);
  return Survey;
}

bool HoldsPathTextSlips(const std::u16string& Text, bool Node) { return SurveyPathText(Text, Node, NULL, 0).Slips; }

PATH_TEXT_SLIPS FindPathTextSlips(const std::u16string& Text, bool Node) {
  PATH_TEXT_SLIPS Found;
  std::vector<NODE_SPAN> Spans = Node ? std::vector<NODE_SPAN>{{0, Text.size(), 0, 0}} : SplitNodes(Text);
  if (!Node) CheckEmptyNodes(Text, Spans, &Found);
  if (!Node) CheckFilePathRuns(Text, Spans, &Found);
  for (const NODE_SPAN& Span : Spans) {
    // Cutting a node into its parameters costs copies: only the checked keywords are cut.
    NODE_PARTS Parts;
    if (!HasParameterChecks(Text, Span) || !CutNode(Text, Span.Start, Span.End, &Parts)) continue;
    CheckHardDrive(Text, Span, Parts, &Found);
    CheckAddresses(Text, Span, Parts, &Found);
  }
  auto Before = [](const PATH_TEXT_SLIP& Left, const PATH_TEXT_SLIP& Right) { return Left.Position < Right.Position; };
  std::stable_sort(Found.Slips.begin(), Found.Slips.end(), Before);
  return Found;
}
