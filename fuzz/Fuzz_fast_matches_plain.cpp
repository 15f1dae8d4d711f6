// Every fast path against its plain twin on the same input; any difference is a finding.
// The first byte chooses how the input is read: below 0xC0 it is a text (one character a
// byte, up to a NUL) for the number, address and parameter readers (on the text and on it
// with zeros added after each prefix), the text walkers and the strict check's settling of
// nodes, so a plain text is a seed as it stands; from 0xC0 the rest is a script of appends
// to a text buffer; from 0xD0 a binary path for the node-to-text walkers (the low two bits
// are DisplayOnly and AllowShortcuts); from 0xE0 a script of pool steps. Under
// AddressSanitizer the host pool keeps no free lists, so here the pool steps check the
// helpers, the counts and the injected failures; the lists themselves meet their twin in
// tests/platform.
#include "fuzz/FuzzCommon.h"
#include "tests/twins/FastMatchesPlain.h"

namespace {

// Bytes taken one at a time; 0 once they run out.
class ByteReader {
 public:
  ByteReader(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
  bool Done() const { return Offset >= Size; }
  UINT8 Next() { return Offset < Size ? Data[Offset++] : 0; }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Offset = 0;
};

twins::APPEND_SCRIPT AppendScriptOf(const uint8_t* Data, size_t Size) {
  const UINTN kMostSteps = 12;
  ByteReader Bytes(Data, Size);
  twins::APPEND_SCRIPT Script;
  Script.Initial.assign(Bytes.Next() % 8, u'i');
  Script.Slack = Bytes.Next() % 24;
  UINT8 Fail = Bytes.Next();
  Script.FailAt = Fail < 0xC0 ? 0 : Fail % 6;
  while (!Bytes.Done() && Script.Steps.size() < kMostSteps) {
    twins::APPEND_STEP Step;
    Step.Format = Bytes.Next() % twins::kAppendFormatCount;
    UINTN Length = Bytes.Next() % 40;
    for (UINTN Index = 0; Index < Length && !Bytes.Done(); ++Index) Step.Text += (char16_t)Bytes.Next();
    // Small numbers mostly, so that a "%*s" width stays a short piece.
    UINT8 Kind = Bytes.Next();
    Step.Number = Kind < 0xF0 ? Kind : ~(UINT64)0 >> (Kind & 63);
    Script.Steps.push_back(Step);
  }
  return Script;
}

// Sizes on both sides of every size class of the host pool, and past the largest.
const UINTN kPoolSizes[] = {0, 1, 7, 8, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 80, 81,
                            129, 130, 144, 145, 260, 272, 273, 520, 528, 529, 1000, 4096};

std::vector<twins::POOL_STEP> PoolScriptOf(const uint8_t* Data, size_t Size) {
  const UINTN kMostSteps = 64;
  ByteReader Bytes(Data, Size);
  std::vector<twins::POOL_STEP> Steps;
  while (!Bytes.Done() && Steps.size() < kMostSteps) {
    UINT8 Choice = Bytes.Next();
    UINT8 Amount = Bytes.Next();
    twins::POOL_STEP Step;
    Step.Action = (twins::POOL_ACTION)(Choice % 5);
    Step.Block = (Choice / 5) % twins::kPoolSlots;
    Step.Size = Step.Action == twins::PoolFail ? 1 + Amount % 4 : kPoolSizes[Amount % ARRAY_SIZE(kPoolSizes)];
    Steps.push_back(Step);
  }
  return Steps;
}

// The text with sixteen more zeros behind every x that follows a '0': zeros after a prefix
// never change a value, so the readers must agree on this text as well, and it puts every
// number of the input at the length where a digit count would go wrong.
std::u16string WithZerosAfterEachPrefix(const std::u16string& Text) {
  std::u16string Padded;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    Padded += Text[Index];
    bool Prefix = (Text[Index] == u'x' || Text[Index] == u'X') && Index > 0 && Text[Index - 1] == u'0';
    if (Prefix) Padded.append(16, u'0');
  }
  return Padded;
}

void Require(const std::string& Found, const std::u16string& Text) {
  if (Found.empty()) return;
  std::fprintf(stderr, "fuzz: fast and plain differ on \"%s\":\n%s", twins::Printable(Text).c_str(), Found.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::PoolBalance Balance;
  std::u16string Text = fuzz::TextOf(Data, Size);
  if (Size == 0 || Data[0] < 0xC0) {
    Require(twins::CompareNumberReaders(Text), Text);
    std::u16string Padded = WithZerosAfterEachPrefix(Text);
    if (Padded.size() != Text.size()) Require(twins::CompareNumberReaders(Padded), Padded);
    Require(twins::CompareAddressReaders(Text), Text);
    Require(twins::CompareTextWalkers(Text), Text);
    Require(twins::CompareTextChecks(Text), Text);
  } else if (Data[0] < 0xD0) {
    Require(twins::CompareAppends(AppendScriptOf(Data + 1, Size - 1)), Text);
  } else if (Data[0] < 0xE0) {
    std::vector<UINT8> Path(Data + 1, Data + Size);
    Require(twins::ComparePathWalkers(Path, (Data[0] & 1) != 0, (Data[0] & 2) != 0), Text);
  } else {
    Require(twins::ComparePools(PoolScriptOf(Data + 1, Size - 1)), Text);
  }
  return 0;
}
