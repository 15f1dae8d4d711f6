/*
 * Runs one input through a production routine and through its twin in namespace plain, and returns
 * the differences as text, one line for each, with an empty string when none was seen. Each
 * comparison fills its outputs with marker values, calls both sides, and hands the two results to
 * a Differences object, whose Text() is added to the report. The device path walkers and checks
 * hand back whole results to compare, while the parameter, append and pool comparisons run a
 * sequence of steps and stop at the first step that differs, because later steps build on earlier
 * ones. The pool runs swap the global DriverBootServices and the append runs arm a shared
 * allocation failure, so neither may overlap with other users of the pool.
 */
#include "tests/twins/FastMatchesPlain.h"

#include <cstdio>
#include <cstring>

#include "devpath/Params.h"
#include "devpath/TextCheck.h"
#include "devpath/Walkers.h"
#include "host/platform/HostPlatform.h"
#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "tests/twins/FreshPool.h"
#include "tests/twins/PlainAddresses.h"
#include "tests/twins/PlainNumbers.h"
#include "tests/twins/PlainPathText.h"
#include "tests/twins/PlainTextBuffer.h"
#include "tests/twins/PlainWalkers.h"

namespace twins {
namespace {

// Put into an output before the call, so a reader that leaves its output alone shows this value.
// The twins then have to agree on whether they write as well as on what they write.
const UINTN kUntouchedValue = 0x5A5A5A5A5A5A5A5Aull;
// Cannot be mistaken for End - Text when the end lies at or after the start of the text, since
// that distance is zero or more.
const INTN kNotWritten = -1;
const UINT8 kUntouchedByte = 0xA5;

// The longest result is "0x", 16 digits and the NUL, 19 characters, so 32 is enough for any
// UINT64.
std::string Number(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "0x%llX", (unsigned long long)Value);
  return Text;
}

// Collects the differences of one comparison, one line each.
class Differences {
 public:
  // Inside the parentheses Subject is the parameter, which hides the member of the same name; the
  // member is the one being initialized.
  explicit Differences(std::string Subject) : Subject(std::move(Subject)) {}
  // Both arguments share one type, and that type must pick a single Show overload. This is why
  // callers cast counts, enums and offsets to UINT64 or INTN first. Wide strings go to the
  // overload below instead, as a non-template is preferred on an equal match.
  template <typename Value>
  void Same(const char* What, const Value& Fast, const Value& Plain) {
    if (Fast == Plain) return;
    Found += Subject + ": " + What + " fast " + Show(Fast) + ", plain " + Show(Plain) + "\n";
  }
  // Long texts are shown from a little before where they part.
  void Same(const char* What, const std::u16string& Fast, const std::u16string& Plain) {
    if (Fast == Plain) return;
    // When one text is the start of the other, Parted ends at the shorter length, so From never
    // passes either end and substr cannot throw. Texts parting at 100 are shown from 60, up to 120
    // characters each, with "(from 60)" added; texts parting at 10 are shown from 0 without that
    // note.
    UINTN Parted = 0;
    while (Parted < Fast.size() && Parted < Plain.size() && Fast[Parted] == Plain[Parted]) ++Parted;
    UINTN From = Parted > 40 ? Parted - 40 : 0;
    Found += Subject + ": " + What + " parts at " + std::to_string(Parted) + ", fast " + Show(Fast.substr(From, 120)) +
             ", plain " + Show(Plain.substr(From, 120)) + (From != 0 ? " (from " + std::to_string(From) + ")" : "") +
             "\n";
  }
  void Add(const std::string& Line) { Found += Subject + ": " + Line + "\n"; }
  std::string Text() const { return Found; }

 private:
  static std::string Show(UINT64 Value) { return Number(Value); }
  static std::string Show(INTN Value) { return std::to_string(Value); }
  static std::string Show(bool Value) { return Value ? "true" : "false"; }
  static std::string Show(const std::u16string& Value) { return "\"" + Printable(Value) + "\""; }
  static std::string Show(const std::string& Value) { return Value; }
  // Bytes appear as hex pairs without spaces, so 01 and AB give "01AB". An empty vector gives
  // "(none)", which keeps a missing result visible in the report.
  static std::string Show(const std::vector<UINT8>& Bytes) {
    std::string Text;
    for (UINT8 Byte : Bytes) {
      char Pair[4];
      std::snprintf(Pair, sizeof(Pair), "%02X", Byte);
      Text += Pair;
    }
    return Text.empty() ? "(none)" : Text;
  }
  std::string Subject;
  std::string Found;
};

// ---- Numbers ----

using READER = EFI_STATUS(EFIAPI*)(const CHAR16*, const CHAR16**, UINTN*);
using PLAIN_READER = EFI_STATUS (*)(const CHAR16*, const CHAR16**, UINTN*);

// What one reader made of one text in two calls, the second with NULL for the end pointer, as a
// reader may take another route when the caller does not ask where the number stopped.
struct READING {
  EFI_STATUS Status;
  UINTN Value;
  INTN End;  // kNotWritten when the end pointer was left as it was
  UINTN ValueWithoutEnd;
  EFI_STATUS StatusWithoutEnd;
};

// A template because the two reader types differ in EFIAPI, and so may differ in calling
// convention; one function pointer type would not fit both.
template <typename Reader>
READING Read(Reader Parse, const CHAR16* Text) {
  // A local array has an address that no pointer into Text can equal, so finding End still here
  // means the reader did not write it.
  const CHAR16 Sentinel[] = u"?";
  const CHAR16* End = Sentinel;
  READING Result;
  Result.Value = kUntouchedValue;
  Result.Status = Parse(Text, &End, &Result.Value);
  Result.End = End == Sentinel ? kNotWritten : (INTN)(End - Text);
  Result.ValueWithoutEnd = kUntouchedValue;
  Result.StatusWithoutEnd = Parse(Text, NULL, &Result.ValueWithoutEnd);
  return Result;
}

void CompareReader(const char* Name, READER Fast, PLAIN_READER Plain, const CHAR16* Text, std::string* Found) {
  READING FastReading = Read(Fast, Text);
  READING PlainReading = Read(Plain, Text);
  Differences Check(Name);
  Check.Same("status", FastReading.Status, PlainReading.Status);
  Check.Same("value", FastReading.Value, PlainReading.Value);
  Check.Same("end", FastReading.End, PlainReading.End);
  Check.Same("status without end", FastReading.StatusWithoutEnd, PlainReading.StatusWithoutEnd);
  Check.Same("value without end", FastReading.ValueWithoutEnd, PlainReading.ValueWithoutEnd);
  *Found += Check.Text();
}

// NextParam, or NextUintParam, walked over two copies of the text, one more step than it has
// parameters: what each step returns, where the cursor stands, and the text as it was cut.
void CompareParameterWalk(bool Numbers, const std::u16string& Text, std::string* Found) {
  // The walk writes into the text it cuts, so each side needs its own copy. Pointers into
  // different copies cannot be compared directly, which is why pieces and cursors are turned into
  // offsets from the start of their copy.
  std::u16string FastText = Text;
  std::u16string PlainText = Text;
  CHAR16* FastCursor = &FastText[0];
  CHAR16* PlainCursor = &PlainText[0];
  // The text "a,,b" has two commas, so Steps is 3 and the loop makes four calls, the last with the
  // parameters used up. An empty text still gets two calls.
  UINTN Steps = 1;
  for (char16_t Character : Text) Steps += Character == u',' ? 1 : 0;
  for (UINTN Step = 0; Step <= Steps; ++Step) {
    Differences Check(std::string(Numbers ? "NextUintParam" : "NextParam") + " step " + std::to_string(Step));
    if (Numbers) {
      Check.Same("value", (UINT64)NextUintParam(&FastCursor), (UINT64)plain::NextUintParam(&PlainCursor));
    } else {
      CHAR16* FastPiece = NextParam(&FastCursor);
      CHAR16* PlainPiece = plain::NextParam(&PlainCursor);
      Check.Same("piece at", (INTN)(FastPiece - &FastText[0]), (INTN)(PlainPiece - &PlainText[0]));
    }
    Check.Same("cursor at", (INTN)(FastCursor - &FastText[0]), (INTN)(PlainCursor - &PlainText[0]));
    *Found += Check.Text();
    // Once the cursors or values disagree, the two walks are no longer at the same place, and
    // further steps would only report the same difference again.
    if (!Check.Text().empty()) return;
  }
  // Every cut stays in the text: one look at the end sees them all.
  Differences Check(Numbers ? "NextUintParam" : "NextParam");
  Check.Same("text after the walk", FastText, PlainText);
  *Found += Check.Text();
}

void CompareNumbersAt(const CHAR16* Text, std::string* Found) {
  CompareReader("ParseDecimal", ParseDecimal, plain::ParseDecimal, Text, Found);
  CompareReader("ParseHex", ParseHex, plain::ParseHex, Text, Found);
  CompareReader("ScanDecimal", ScanDecimal, plain::ScanDecimal, Text, Found);
  CompareReader("ScanHex", ScanHex, plain::ScanHex, Text, Found);
  CompareReader("ScanNumber", ScanNumber, plain::ScanNumber, Text, Found);
  Differences Check("values");
  Check.Same("HexTextValue", (UINT64)HexTextValue(Text), (UINT64)plain::HexTextValue(Text));
  Check.Same("ParseUint", (UINT64)ParseUint(Text), (UINT64)plain::ParseUint(Text));
  // Into a place one byte off its alignment, as in a packed node.
  UINT8 FastField[9] = {};
  UINT8 PlainField[9] = {};
  ParseUint64(Text, (UNALIGNED_UINT64*)(FastField + 1));
  plain::ParseUint64(Text, PlainField + 1);
  // All nine bytes are compared, so a write to byte 0, just ahead of the field, is seen along with
  // the value in bytes 1 to 8.
  Check.Same("ParseUint64", std::vector<UINT8>(FastField, FastField + 9), std::vector<UINT8>(PlainField, PlainField + 9));
  *Found += Check.Text();
}

// The text itself and, as a converter meets them, the parameters after each comma.
template <typename Visit>
void ForTextAndParameters(const std::u16string& Text, Visit Run) {
  // Run reads from its start again for each comma, so a text of nothing but commas would otherwise
  // cost time that grows with the square of its length. At most 33 calls are made: one for the
  // whole text and 32 after commas. A comma at the very end gives Run an empty text.
  const UINTN kMostParameters = 32;
  Run(Text.c_str());
  UINTN Parameters = 0;
  for (UINTN Index = 0; Index < Text.size() && Parameters < kMostParameters; ++Index) {
    if (Text[Index] != u',') continue;
    Run(Text.c_str() + Index + 1);
    ++Parameters;
  }
}

// ---- Addresses ----

template <UINTN Size, typename Fast, typename Plain>
void CompareBytesReader(const char* Name, Fast FastRead, Plain PlainRead, std::string* Found) {
  // Name labels the report, and the two callables take just the output buffer, with the text and
  // any other arguments captured by the caller. Size is the whole buffer compared, which may be
  // more than the reader is told about.
  UINT8 FastBytes[Size];
  UINT8 PlainBytes[Size];
  // Both buffers start alike and are compared in full even when the status is an error, so bytes
  // written before a failure, or left out after a success, must match too.
  std::memset(FastBytes, kUntouchedByte, Size);
  std::memset(PlainBytes, kUntouchedByte, Size);
  EFI_STATUS FastStatus = FastRead(FastBytes);
  EFI_STATUS PlainStatus = PlainRead(PlainBytes);
  Differences Check(Name);
  Check.Same("status", FastStatus, PlainStatus);
  Check.Same("bytes", std::vector<UINT8>(FastBytes, FastBytes + Size), std::vector<UINT8>(PlainBytes, PlainBytes + Size));
  *Found += Check.Text();
}

// ---- Walkers ----

// The bytes of a node, or of a path through its end node; the result goes back to its pool.
std::vector<UINT8> ResultBytes(const TEXT_WALKERS& Walkers, EFI_DEVICE_PATH_PROTOCOL* Result, bool Path) {
  // A NULL result gives no bytes and nothing is freed. Otherwise the size is taken and the bytes
  // copied before the block goes back, so the caller must not touch Result after this call.
  if (Result == NULL) return {};
  UINTN Size = Path ? CheckDevicePath(Result, MAX_UINTN, NULL) : Result->Length;
  std::vector<UINT8> Bytes((const UINT8*)Result, (const UINT8*)Result + Size);
  Walkers.Free(Result);
  return Bytes;
}

// Takes over Fast: ResultBytes gives it back to the pool. The NULL test therefore comes first, and
// nothing after the bytes line may read through the pointer.
void CompareWalk(const TEXT_WALKERS& Walkers, const char* Name, EFI_DEVICE_PATH_PROTOCOL* Fast,
                 const DEVICE_PATH_ERROR& FastError, bool Path, const plain::WALK_RESULT& Plain, std::string* Found) {
  Differences Check(Name);
  Check.Same("built", Fast != NULL, Plain.Built);
  Check.Same("bytes", ResultBytes(Walkers, Fast, Path), Plain.Bytes);
  Check.Same("fault", (UINT64)FastError.Fault, (UINT64)Plain.Error.Fault);
  Check.Same("position", (UINT64)FastError.Position, (UINT64)Plain.Error.Position);
  *Found += Check.Text();
}

VOID FreeHostNode(VOID* Node) { FreeBuffer(Node); }

// A walker's text as a string, the text going back to its pool.
std::u16string TakeText(const PATH_WALKERS& Walkers, CHAR16* Text) {
  // NULL and an empty text both come back as u"", so callers compare "built" separately, and do so
  // before this call frees the text.
  if (Text == NULL) return u"";
  std::u16string Copy(Text);
  Walkers.Free(Text);
  return Copy;
}

// ---- Text buffer ----

// The string arguments of one step, kept while it runs.
struct STEP_STRINGS {
  std::string Ascii;
  std::vector<UINT8> Unaligned;  // the wide text and its NUL from byte 1
};

// Two arguments for a row: strings by pointer, numbers as they are, in 64-bit slots.
UINT64 Argument(APPEND_ARGUMENT Kind, const APPEND_STEP& Step, const STEP_STRINGS& Strings) {
  // The returned pointers refer to Step and Strings and hold only as long as both are alive, which
  // in RunAppends is until the end of the step. AppendNullText gives 0, which the format reads as
  // a NULL string; for AppendNoArgument the 0 merely fills the slot.
  switch (Kind) {
    case AppendWide: return (UINT64)(UINTN)Step.Text.c_str();
    case AppendUnaligned: return (UINT64)(UINTN)(Strings.Unaligned.data() + 1);
    case AppendAscii: return (UINT64)(UINTN)Strings.Ascii.c_str();
    case AppendNumber: return Step.Number;
    case AppendNullText:
    case AppendNoArgument: return 0;
  }
  return 0;
}

using APPEND = CHAR16*(EFIAPI*)(TEXT_BUFFER*, const CHAR16*, ...);

// A copy of the buffer after one append. It owns its text, so it stays valid when a later append
// moves or frees the buffer's block.
struct BUFFER_STATE {
  bool Returned;  // the append returned the buffer's text (not NULL)
  bool Spent;
  UINTN Length;
  UINTN Size;
  std::u16string Text;  // up to Length, and its NUL as the last character
};

std::vector<BUFFER_STATE> RunAppends(APPEND Append, const APPEND_SCRIPT& Script, bool* FailureMet) {
  TEXT_BUFFER Buffer = {};
  // With no initial text and no slack the buffer stays all zero with a NULL Text, so the first
  // append has to allocate. Otherwise the script starts from a block that already exists.
  if (!Script.Initial.empty() || Script.Slack != 0) {
    Buffer.Length = Script.Initial.size();
    // Length counts characters and Size counts bytes. For "ab" with a Slack of 4, Length is 2 and
    // Size is 2 * 2 + 2 + 4 = 10: four bytes of text, two of NUL and four spare.
    Buffer.Size = 2 * Buffer.Length + 2 + Script.Slack;
    Buffer.Text = (CHAR16*)AllocateBuffer(Buffer.Size);
    // The spare bytes are made nonzero so that they cannot pass for a NUL. An append into them
    // that leaves out its terminator shows 0xEEEE as the last character of the recorded text.
    std::memset(Buffer.Text, 0xEE, Buffer.Size);
    std::memcpy(Buffer.Text, Script.Initial.c_str(), 2 * Buffer.Length + 2);
  }
  // Armed after the block above is allocated, so FailAt counts from the first allocation made by
  // the appends.
  HostFailAllocation(Script.FailAt);
  std::vector<BUFFER_STATE> States;
  for (const APPEND_STEP& Step : Script.Steps) {
    // The remainder lets a script hold any number as its format and still land on a row.
    const APPEND_FORMAT& Row = kAppendFormats[Step.Format % kAppendFormatCount];
    STEP_STRINGS Strings;
    // Keeps seven bits of each character: U+0141 becomes 'A', while U+0100 becomes 0 and ends the
    // string there for whoever reads it as C text. Both runs derive the same string, so the
    // comparison holds either way.
    for (char16_t Character : Step.Text) Strings.Ascii += (char)(Character & 0x7F);
    // One pad byte, then the text and its NUL. "ab" takes 1 + 2 * 3 = 7 bytes, and the text from
    // byte 1 lies at an odd address.
    Strings.Unaligned.assign(1 + 2 * (Step.Text.size() + 1), 0);
    std::memcpy(Strings.Unaligned.data() + 1, Step.Text.c_str(), 2 * (Step.Text.size() + 1));
    // Both arguments are passed whatever the row needs; a format with fewer conversions leaves the
    // rest unread. The arguments must match the kinds named in the row, since the compiler cannot
    // check a format picked at run time.
    CHAR16* Result =
        Append(&Buffer, Row.Format, Argument(Row.First, Step, Strings), Argument(Row.Second, Step, Strings));
    BUFFER_STATE State = {Result != NULL && Result == Buffer.Text, TextBufferSpent(&Buffer) != 0, Buffer.Length,
                          Buffer.Size, u""};
    // The extra character is the NUL at Text[Length], recorded so that a missing terminator counts
    // as a difference.
    if (Buffer.Text != NULL) State.Text.assign(Buffer.Text, Buffer.Text + Buffer.Length + 1);
    States.push_back(State);
  }
  *FailureMet = HostAllocationFailed() != 0;
  // Disarms, so the next run does not inherit this script's failure. The flag is read before this
  // call because the call may reset it.
  HostFailAllocation(0);
  if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
  return States;
}

// ---- Pools ----

struct POOL {
  // The boot services table that RunPool installs, with the controls and counters below belonging
  // to that same pool. Mixing members of two pools would make the live counts and failure marks
  // meaningless.
  EFI_BOOT_SERVICES* Services;
  VOID (*FailAllocation)(UINTN Nth);
  BOOLEAN (*AllocationFailed)();
  UINTN (*LiveAllocations)();
};

// One slot of a pool run. The size of Expected also serves as the size of the block, so the two
// fields must change together.
struct LIVE_BLOCK {
  UINT8* Bytes;  // NULL: the slot is empty
  std::vector<UINT8> Expected;
};

// A block's pattern: its step number and place, so no two blocks look alike.
void Fill(UINT8* Bytes, UINTN Size, UINTN Step) {
  // Step 2 at index 3 gives 74 + 33 + 1 = 108. Sums above 255 wrap in the cast to a byte.
  for (UINTN Index = 0; Index < Size; ++Index) Bytes[Index] = (UINT8)(Step * 37 + Index * 11 + 1);
}

// One line per step: what the step gave, the live count, the failure mark, and every live
// block whose contents are not what they should be.
std::vector<std::string> RunPool(const POOL& Pool, const std::vector<POOL_STEP>& Steps) {
  // The pool is chosen through this global, so all blocks of the run have to be freed before the
  // old table is put back at the end.
  EFI_BOOT_SERVICES* Previous = DriverBootServices;
  DriverBootServices = Pool.Services;
  Pool.FailAllocation(0);
  // Counts in the trace are relative to this, so two pools with different blocks already live can
  // still give equal lines.
  UINTN LiveAtStart = Pool.LiveAllocations();
  LIVE_BLOCK Slots[kPoolSlots] = {};
  std::vector<std::string> Trace;
  for (UINTN StepIndex = 0; StepIndex < Steps.size(); ++StepIndex) {
    const POOL_STEP& Step = Steps[StepIndex];
    LIVE_BLOCK& Slot = Slots[Step.Block % kPoolSlots];
    std::string Line;
    switch (Step.Action) {
      case PoolAllocate:
      case PoolCopy: {
        // A step may name a slot that is in use. Its old block is freed first, so that overwriting
        // the slot does not leave it live.
        if (Slot.Bytes != NULL) FreeBuffer(Slot.Bytes);
        Slot = {};
        // Serves as the input of a copy and, for both actions, as the contents expected from now
        // on.
        std::vector<UINT8> Source(Step.Size);
        Fill(Source.data(), Step.Size, StepIndex);
        UINT8* Bytes = (UINT8*)(Step.Action == PoolCopy ? AllocateCopy(Step.Size, Source.data()) : AllocateBuffer(Step.Size));
        Line = Bytes == NULL ? "NULL" : "block";
        if (Bytes == NULL) break;
        // A plain allocation is filled before anything looks at it, so its first contents stay out
        // of the comparison. A copied block is left as it came, and the check below tests whether
        // the copy was right.
        if (Step.Action == PoolAllocate) Fill(Bytes, Step.Size, StepIndex);
        Slot = {Bytes, Source};
        break;
      }
      case PoolReallocate: {
        // For an empty slot this is 0 and the pointer is NULL, so the step asks for a new block
        // through the same call.
        UINTN OldSize = Slot.Expected.size();
        UINT8* Bytes = (UINT8*)ReallocateBuffer(OldSize, Step.Size, Slot.Bytes);
        // Whether the block moved is part of the trace, so both pools must make the same choice
        // here.
        Line = Bytes == NULL ? "NULL" : Bytes == Slot.Bytes ? "same block" : "block";
        // On NULL the slot keeps its old block and contents, and the check below then requires
        // that block to be unchanged.
        if (Bytes == NULL) break;
        // Keeps the contents both sizes share and expects zeros in whatever is added: going from 4
        // to 6 bytes, bytes 4 and 5 must be 0. Going from 6 to 4 drops the last two from the
        // check.
        Slot.Expected.resize(Step.Size, 0);
        Slot.Bytes = Bytes;
        break;
      }
      case PoolFree:
        Line = Slot.Bytes == NULL ? "nothing" : "freed";
        if (Slot.Bytes != NULL) FreeBuffer(Slot.Bytes);
        Slot = {};
        break;
      case PoolFail:
        // For this action Size is not a byte count but which allocation is to fail.
        Pool.FailAllocation(Step.Size);
        Line = "armed";
        break;
    }
    Line += " live " + std::to_string(Pool.LiveAllocations() - LiveAtStart);
    Line += Pool.AllocationFailed() ? " failed" : "";
    // All slots are checked after every step, not just the one in use, so a step that spoils a
    // neighbor's block is named in its own line.
    for (UINTN Index = 0; Index < kPoolSlots; ++Index) {
      const LIVE_BLOCK& Live = Slots[Index];
      if (Live.Bytes != NULL && Live.Expected != std::vector<UINT8>(Live.Bytes, Live.Bytes + Live.Expected.size())) {
        Line += " slot " + std::to_string(Index) + " changed";
      }
    }
    Trace.push_back(Line);
  }
  // The leftovers are freed here so that the live count below can only differ for blocks the steps
  // themselves lost track of.
  for (LIVE_BLOCK& Slot : Slots) {
    if (Slot.Bytes != NULL) FreeBuffer(Slot.Bytes);
  }
  Pool.FailAllocation(0);
  // This adds a line beyond the number of steps, so the traces of two pools may differ in length.
  if (Pool.LiveAllocations() != LiveAtStart) Trace.push_back("blocks left live");
  DriverBootServices = Previous;
  return Trace;
}

}  // namespace

std::string Printable(const std::u16string& Text) {
  std::string Shown;
  for (char16_t Character : Text) {
    if (Character >= 0x20 && Character < 0x7F && Character != u'\\') {
      Shown += (char)Character;
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof(Escape), "\\u%04X", (unsigned)Character);
      Shown += Escape;
    }
  }
  return Shown;
}

std::string CompareNumberReaders(const std::u16string& Text) {
  std::string Found;
  ForTextAndParameters(Text, [&](const CHAR16* At) { CompareNumbersAt(At, &Found); });
  CompareParameterWalk(false, Text, &Found);
  CompareParameterWalk(true, Text, &Found);
  return Found;
}

std::string CompareHexBytes(const std::u16string& Text, UINTN Count, UINTN BufferSize) {
  const UINTN kRoom = 64;
  std::string Found;
  // Keeps the stated size within the buffer that CompareBytesReader provides. All 64 bytes are
  // still compared, so with a BufferSize of 7 a write to any of bytes 7 to 63 shows up.
  if (BufferSize > kRoom) BufferSize = kRoom;
  CompareBytesReader<kRoom>(
      "ParseHexBytes", [&](UINT8* Bytes) { return ParseHexBytes(Text.c_str(), Count, Bytes, BufferSize); },
      [&](UINT8* Bytes) { return plain::ParseHexBytes(Text.c_str(), Count, Bytes, BufferSize); }, &Found);
  return Found;
}

std::string CompareAddressReaders(const std::u16string& Text) {
  std::string Found;
  ForTextAndParameters(Text, [&](const CHAR16* At) {
    CompareBytesReader<sizeof(EFI_GUID)>(
        "ParseGuid", [&](UINT8* Bytes) { return ParseGuid(At, (EFI_GUID*)Bytes); },
        [&](UINT8* Bytes) { return plain::ParseGuid(At, (EFI_GUID*)Bytes); }, &Found);
    CompareBytesReader<sizeof(EFI_IPv4_ADDRESS)>(
        "ParseIpv4Address", [&](UINT8* Bytes) { return ParseIpv4Address(At, (EFI_IPv4_ADDRESS*)Bytes); },
        [&](UINT8* Bytes) { return plain::ParseIpv4Address(At, (EFI_IPv4_ADDRESS*)Bytes); }, &Found);
    CompareBytesReader<sizeof(EFI_IPv6_ADDRESS)>(
        "ParseIpv6Address", [&](UINT8* Bytes) { return ParseIpv6Address(At, (EFI_IPv6_ADDRESS*)Bytes); },
        [&](UINT8* Bytes) { return plain::ParseIpv6Address(At, (EFI_IPv6_ADDRESS*)Bytes); }, &Found);
  });
  // Every even count up to the text's end and one past it, and an odd one, each into a
  // buffer that takes it and one a byte short.
  UINTN Length = 0;
  while (Length < Text.size() && Text[Length] != 0) ++Length;
  // Length stops at the first NUL. For "abcd" it is 4 and the counts are 0, 2, 4, 6 and 5, so 5
  // and 6 ask for more than the text has. For "abcde" the list is the same, but 5 now fits.
  for (UINTN Count : {(UINTN)0, (UINTN)2, Length & ~(UINTN)1, (Length + 2) & ~(UINTN)1, Length | 1}) {
    Found += CompareHexBytes(Text, Count, Count / 2);
    // The test keeps Count / 2 - 1 from wrapping below zero: Count is 0 in the list, and 1 when
    // the text is empty.
    if (Count >= 2) Found += CompareHexBytes(Text, Count, Count / 2 - 1);
  }
  return Found;
}

std::string CompareTextWalkers(const TEXT_WALKERS& Walkers, const std::u16string& Text) {
  // The plain walker gets the same table and the same Free as the walkers it is compared with, so
  // a difference points at the walking and not at the converter rows.
  const plain::TEXT_WALKER Walker = {Walkers.Table, Walkers.Free};
  std::string Found;
  DEVICE_PATH_ERROR Error = {DEVICE_PATH_FAULT_COUNT, kUntouchedValue};
  EFI_DEVICE_PATH_PROTOCOL* Node = Walkers.TextToDeviceNodeWithError(Text.c_str(), &Error);
  CompareWalk(Walkers, "TextToDeviceNode", Node, Error, false, plain::TextToDeviceNode(Walker, Text.c_str()), &Found);
  // Marked afresh, as otherwise a path walker that writes no error would appear to report the node
  // walker's.
  Error = {DEVICE_PATH_FAULT_COUNT, kUntouchedValue};
  EFI_DEVICE_PATH_PROTOCOL* Path = Walkers.TextToDevicePathWithError(Text.c_str(), &Error);
  CompareWalk(Walkers, "TextToDevicePath", Path, Error, true, plain::TextToDevicePath(Walker, Text.c_str()), &Found);
  return Found;
}

// The same comparison for the walkers linked into this program, with FreeHostNode giving their
// results back.
std::string CompareTextWalkers(const std::u16string& Text) {
  const TEXT_WALKERS Host = {TextToDeviceNodeWithError, TextToDevicePathWithError, TextToNodeRows(), FreeHostNode};
  return CompareTextWalkers(Host, Text);
}

namespace {

// Each finding of a check, one line each.
VOID AddCheckFinding(VOID* Context, const TEXT_CHECK_FINDING* Finding) {
  // Context is the string that CompareTextChecks passes along with this callback. The numbers are
  // written as position, kind, parameter, and widening them one char at a time is enough because
  // digits, signs and spaces are ASCII.
  auto* Lines = (std::u16string*)Context;
  std::u16string Position = u"";
  for (char Digit : std::to_string(Finding->Position) + " " + std::to_string(Finding->Kind) + " " +
                        std::to_string(Finding->Parameter) + " ") {
    Position += (char16_t)Digit;
  }
  *Lines += Position + Finding->Keyword + u" " + Finding->Written + u" -> " + Finding->Stored + u"\n";
}

}  // namespace

std::string CompareTextChecks(const std::u16string& Text) {
  EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Text.c_str());
  // Text that builds no path gives neither check anything to work on, so an empty result here
  // means not compared rather than agreed.
  if (Path == NULL) return "";
  std::u16string Fast;
  std::u16string Plain;
  // Both checks read the same built path, which is why it is freed only after the second.
  UINTN FastCount = CheckBuiltDevicePathText(Text.c_str(), Path, AddCheckFinding, &Fast);
  UINTN PlainCount = CheckWrittenBackDevicePathText(Text.c_str(), Path, AddCheckFinding, &Plain);
  FreeBuffer(Path);
  Differences Check("CheckBuiltDevicePathText");
  Check.Same("findings", Fast, Plain);
  Check.Same("count", (UINT64)FastCount, (UINT64)PlainCount);
  return Check.Text();
}

std::string ComparePathWalkers(const PATH_WALKERS& Walkers, const std::vector<UINT8>& Bytes, BOOLEAN DisplayOnly,
                               BOOLEAN AllowShortcuts) {
  const plain::NODE_WALKER Walker = {Walkers.Table, Walkers.Names, Walkers.Free};
  // An exactly sized block, so a read past the bytes leaves it (AddressSanitizer).
  std::vector<UINT8> Exact(Bytes);
  Exact.shrink_to_fit();
  const EFI_DEVICE_PATH_PROTOCOL* Path = (const EFI_DEVICE_PATH_PROTOCOL*)Exact.data();
  std::string Found;
  // The data pointer of an empty vector may be NULL, so the walkers are not called for it.
  if (Exact.empty()) return Found;

  DEVICE_PATH_ERROR Error = {DEVICE_PATH_FAULT_COUNT, kUntouchedValue};
  CHAR16* FastText = Walkers.DevicePathToTextWithError(Path, Exact.size(), DisplayOnly, AllowShortcuts, &Error);
  plain::TEXT_RESULT Plain = plain::DevicePathToText(Walker, Path, Exact.size(), DisplayOnly, AllowShortcuts);
  Differences PathCheck("DevicePathToText");
  PathCheck.Same("built", FastText != NULL, Plain.Built);
  // TakeText frees FastText, so the NULL test has to stand above this line. The variable is given
  // a new text before it is used again below.
  PathCheck.Same("text", TakeText(Walkers, FastText), Plain.Text);
  PathCheck.Same("fault", (UINT64)Error.Fault, (UINT64)Plain.Error.Fault);
  PathCheck.Same("position", (UINT64)Error.Position, (UINT64)Plain.Error.Position);
  Found += PathCheck.Text();

  // DeviceNodeToText is given no size and has only the node's own Length to go by, so it runs only
  // when that length lies within the bytes. The first test must stay first: it makes sure the
  // header is there before Length is read. Ten bytes whose header says 12 end here with the path
  // comparison alone.
  if (Exact.size() < NODE_HEADER_LENGTH || Path->Length > Exact.size()) return Found;
  FastText = Walkers.DeviceNodeToText(Path, DisplayOnly, AllowShortcuts);
  Plain = plain::DeviceNodeToText(Walker, Path, DisplayOnly, AllowShortcuts);
  Differences NodeCheck("DeviceNodeToText");
  NodeCheck.Same("built", FastText != NULL, Plain.Built);
  NodeCheck.Same("text", TakeText(Walkers, FastText), Plain.Text);
  return Found + NodeCheck.Text();
}

// The same comparison for the walkers linked into this program.
std::string ComparePathWalkers(const std::vector<UINT8>& Bytes, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const PATH_WALKERS Host = {DeviceNodeToText, DevicePathToTextWithError, NodeToTextRows(), NodeTypeNameRows(),
                             FreeHostNode};
  return ComparePathWalkers(Host, Bytes, DisplayOnly, AllowShortcuts);
}

// Pieces the copy path takes (a lone "%s", one plain character) beside pieces it must leave
// to the print engine (a format stop, a NULL string, anything longer).
const APPEND_FORMAT kAppendFormats[] = {
    {u"%s", AppendWide, AppendNoArgument},
    {u"%s", AppendUnaligned, AppendNoArgument},
    {u"/", AppendNoArgument, AppendNoArgument},
    {u",", AppendNoArgument, AppendNoArgument},
    {u"x", AppendNoArgument, AppendNoArgument},
    {u"%s", AppendNullText, AppendNoArgument},
    {u"%", AppendNoArgument, AppendNoArgument},
    {u"\n", AppendNoArgument, AppendNoArgument},
    {u"", AppendNoArgument, AppendNoArgument},
    {u"%%", AppendNoArgument, AppendNoArgument},
    {u"(%s)", AppendWide, AppendNoArgument},
    {u"%s%s", AppendWide, AppendWide},
    {u"%a", AppendAscii, AppendNoArgument},
    {u"0x%lx", AppendNumber, AppendNoArgument},
    {u"%d,%s", AppendNumber, AppendWide},
    {u"%-9s|", AppendWide, AppendNoArgument},
    {u"%.3s", AppendWide, AppendNoArgument},
    {u"%*s", AppendNumber, AppendWide},
};
// A script's Format is taken modulo this count, so adding or removing a row changes what existing
// scripts mean: with 18 rows a Format of 20 picks row 2, with 19 it would pick row 1.
const UINTN kAppendFormatCount = ARRAY_SIZE(kAppendFormats);

std::string CompareAppends(const APPEND_SCRIPT& Script) {
  bool FastFailed = false;
  bool PlainFailed = false;
  std::vector<BUFFER_STATE> Fast = RunAppends(AppendText, Script, &FastFailed);
  std::vector<BUFFER_STATE> Plain = RunAppends(plain::AppendText, Script, &PlainFailed);
  std::string Found;
  // RunAppends records one state per step, even after a failed append, so Fast, Plain and
  // Script.Steps have equal lengths and share one index.
  for (UINTN Index = 0; Index < Fast.size(); ++Index) {
    const APPEND_STEP& Step = Script.Steps[Index];
    Differences Check("append " + std::to_string(Index) + " of \"" +
                      Printable(kAppendFormats[Step.Format % kAppendFormatCount].Format) + "\" with \"" +
                      Printable(Step.Text) + "\"");
    Check.Same("returned the text", Fast[Index].Returned, Plain[Index].Returned);
    Check.Same("spent", Fast[Index].Spent, Plain[Index].Spent);
    Check.Same("Length", (UINT64)Fast[Index].Length, (UINT64)Plain[Index].Length);
    Check.Same("Size", (UINT64)Fast[Index].Size, (UINT64)Plain[Index].Size);
    Check.Same("text", Fast[Index].Text, Plain[Index].Text);
    Found += Check.Text();
    if (!Found.empty()) return Found;  // the steps after the first difference only repeat it
  }
  // Reached only when every step agreed. It catches the case where one side asked for fewer
  // allocations and never came to the armed failure, though its texts look the same.
  Differences Check("appends");
  Check.Same("the armed failure came", FastFailed, PlainFailed);
  return Found + Check.Text();
}

std::string ComparePools(const std::vector<POOL_STEP>& Steps) {
  const POOL Host = {HostBootServices(), HostFailAllocation, HostAllocationFailed, HostLiveAllocations};
  const POOL Fresh = {plain::FreshPoolBootServices(), plain::FreshPoolFailAllocation, plain::FreshPoolAllocationFailed,
                      plain::FreshPoolLiveAllocations};
  // The runs follow each other and do not interleave, as each takes over the global boot services
  // table while it lasts.
  std::vector<std::string> FastTrace = RunPool(Host, Steps);
  std::vector<std::string> PlainTrace = RunPool(Fresh, Steps);
  std::string Found;
  // Goes on to the end of the longer trace, so a final "blocks left live" from just one pool is
  // set against "(none)" and reported.
  for (UINTN Index = 0; Index < FastTrace.size() || Index < PlainTrace.size(); ++Index) {
    std::string FastLine = Index < FastTrace.size() ? FastTrace[Index] : "(none)";
    std::string PlainLine = Index < PlainTrace.size() ? PlainTrace[Index] : "(none)";
    Differences Check("pool step " + std::to_string(Index));
    Check.Same("gave", FastLine, PlainLine);
    // The plain pool's own line must be clean: a changed block there is the model's fault.
    if (PlainLine.find("changed") != std::string::npos) Check.Add("the plain pool changed a block: " + PlainLine);
    Found += Check.Text();
    if (!Found.empty()) return Found;
  }
  return Found;
}

}  // namespace twins
