// The nodes whose size only the 16-bit Length bounds, both ways, at about 1 KiB, at 16 KiB
// and at their largest. Linear code keeps the cost per node byte flat across the sizes.
#include <cstdio>
#include <string>

#include "bench/Groups.h"
#include "devpath/Walkers.h"
#include "support/Memory.h"

namespace {

// One row gives a node's whole size: FixedBytes + ItemBytes * count + TrailingBytes. The dns row
// at its first count is 5 + 16 * 64 = 1029 bytes.
struct LARGE_KIND {
  const char* Name;
  UINT8 Type;
  UINT8 SubType;
  UINTN FixedBytes;     // header and fixed fields before the items
  UINTN ItemBytes;      // bytes of one data byte, address, value or character
  UINTN TrailingBytes;  // a terminator after the items
  UINTN Counts[3];      // items at about 1 KiB, at 16 KiB and at the largest Length
};

// The last count of each row must keep the node within 65535 bytes, the most Length can hold: dns
// reaches 5 + 16 * 4095 = 65525, and one more address would pass it. FillItem and BuildNode choose
// their bytes by Name, so a renamed row needs its branches renamed too.
const LARGE_KIND kKinds[] = {
    {"vendor", 0x01, 0x04, 20, 1, 0, {1004, 16364, 65515}},
    {"dns", 0x03, 0x1F, 5, 16, 0, {64, 1024, 4095}},
    {"acpi-adr", 0x02, 0x03, 4, 4, 0, {255, 4095, 16382}},
    {"uri", 0x03, 0x18, 4, 1, 0, {1020, 16380, 65531}},
    {"wwid", 0x03, 0x10, 10, 2, 0, {507, 8187, 32762}},
    // Written in the generic form: a hardware subtype without a row.
    {"generic", 0x01, 0x7E, 4, 1, 0, {1020, 16380, 65531}},
    {"file-path", 0x04, 0x04, 4, 2, 2, {509, 8189, 32764}},
};

const char kUriAlphabet[] = "http://boot.example/efi/images/";
const char kSerialAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Prepare derives Text from Node, so the two directions convert the same data.
struct LARGE_CASE {
  std::vector<UINT8> Node;
  std::u16string Text;
};

// Item Index's bytes: varied, and for the texts printable characters without separators.
VOID FillItem(const LARGE_KIND& Kind, UINT8* Item, UINTN Index) {
  std::string Name = Kind.Name;
  if (Name == "vendor") {
    Item[0] = (UINT8)(Index * 37 + 11);
  } else if (Name == "dns") {
    // Only the first 4 of the 16 bytes are set and the rest stay zero, as an IPv4 address is
    // stored. Item 300 becomes 10.1.44.53.
    const UINT8 Address[4] = {10, (UINT8)(Index >> 8), (UINT8)Index, (UINT8)(Index * 7 + 1)};
    for (UINTN Byte = 0; Byte < 4; ++Byte) Item[Byte] = Address[Byte];
  } else if (Name == "acpi-adr") {
    // Stored low byte first: item 1 is 0x80011211, bytes 11 12 01 80.
    UINT32 Value = 0x80010100u + (UINT32)Index * 0x1111u;
    for (UINTN Byte = 0; Byte < 4; ++Byte) Item[Byte] = (UINT8)(Value >> (8 * Byte));
  } else if (Name == "uri") {
    Item[0] = (UINT8)kUriAlphabet[Index % (sizeof(kUriAlphabet) - 1)];
  } else if (Name == "generic") {
    Item[0] = (UINT8)(Index * 53 + 7);
  } else if (Name == "file-path") {
    // A backslash opens the name and returns every 16 characters, so no component is longer than
    // 15. Only the low byte is written; the high byte of the 16-bit character is already zero.
    Item[0] = (UINT8)(Index % 16 == 0 ? '\\' : kSerialAlphabet[Index % (sizeof(kSerialAlphabet) - 1)]);
  } else {
    // Of the present rows only wwid gets here; a new row without a branch would too, with just the
    // first byte of each item set.
    Item[0] = (UINT8)kSerialAlphabet[Index % (sizeof(kSerialAlphabet) - 1)];
  }
}

// The vector starts zeroed, and what is not written below relies on that: the dns address-family
// byte, the high bytes of characters and the file-path terminator.
std::vector<UINT8> BuildNode(const LARGE_KIND& Kind, UINTN Count) {
  UINTN Length = Kind.FixedBytes + Kind.ItemBytes * Count + Kind.TrailingBytes;
  std::vector<UINT8> Node(Length, 0);
  Node[0] = Kind.Type;
  Node[1] = Kind.SubType;
  // Length goes in low byte first, so 1024 is stored as 00 04. Anything above 65535 would lose its
  // upper bits here while the vector kept its full size.
  Node[2] = (UINT8)Length;
  Node[3] = (UINT8)(Length >> 8);
  if (std::string(Kind.Name) == "vendor") {
    const UINT8 Guid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (UINTN Byte = 0; Byte < 16; ++Byte) Node[4 + Byte] = Guid[Byte];
  }
  if (std::string(Kind.Name) == "wwid") {
    Node[4] = 1;     // interface number
    Node[6] = 0x81;  // vendor 0x0781
    Node[7] = 0x07;
    Node[8] = 0x67;  // product 0x5567
    Node[9] = 0x55;
  }
  for (UINTN Index = 0; Index < Count; ++Index) FillItem(Kind, Node.data() + Kind.FixedBytes + Index * Kind.ItemBytes, Index);
  return Node;
}

// Goes from node to text and back and wants the same bytes. No expected text is written down, so
// this shows that the two directions agree, not that the wording is right.
bool Prepare(const LARGE_KIND& Kind, UINTN Count, LARGE_CASE* Case) {
  Case->Node = BuildNode(Kind, Count);
  CHAR16* Text = DeviceNodeToText((const EFI_DEVICE_PATH_PROTOCOL*)Case->Node.data(), FALSE, FALSE);
  if (Text == NULL) {
    std::fprintf(stderr, "large %s/%zu: no text\n", Kind.Name, Case->Node.size());
    return false;
  }
  // The string takes its own copy, so the pool buffer can go at once.
  Case->Text = Text;
  FreeBuffer(Text);
  EFI_DEVICE_PATH_PROTOCOL* Back = TextToDeviceNode((const CHAR16*)Case->Text.c_str());
  // The order matters: Back is read only once it is known not to be null, and its bytes are copied
  // only when its Length is the expected one.
  bool Same = Back != NULL && Back->Length == Case->Node.size() &&
              std::vector<UINT8>((UINT8*)Back, (UINT8*)Back + Back->Length) == Case->Node;
  if (Back != NULL) FreeBuffer(Back);
  if (!Same) std::fprintf(stderr, "large %s/%zu: the text does not read back to the node\n", Kind.Name, Case->Node.size());
  return Same;
}

// Called after the timing loop, when the iteration count is final. The inverted rate is time per
// node byte: 2048 ns an iteration on a 1024-byte node reports 2 ns.
void PerByte(benchmark::State& State, const LARGE_CASE* Case) {
  State.SetBytesProcessed((int64_t)State.iterations() * (int64_t)Case->Node.size());
  State.counters["per_byte"] = benchmark::Counter((double)Case->Node.size(),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ToTextBenchmark(benchmark::State& State, const LARGE_CASE* Case) {
  const auto* Node = (const EFI_DEVICE_PATH_PROTOCOL*)Case->Node.data();
  for (auto _ : State) {
    // The buffer is freed inside the loop, so its release is part of the measured time and memory
    // does not grow with the iterations.
    CHAR16* Text = DeviceNodeToText(Node, FALSE, FALSE);
    benchmark::DoNotOptimize((const void*)Text);
    FreeBuffer(Text);
  }
  PerByte(State, Case);
}

void FromTextBenchmark(benchmark::State& State, const LARGE_CASE* Case) {
  const CHAR16* Text = (const CHAR16*)Case->Text.c_str();
  for (auto _ : State) {
    EFI_DEVICE_PATH_PROTOCOL* Node = TextToDeviceNode(Text);
    benchmark::DoNotOptimize((const void*)Node);
    FreeBuffer(Node);
  }
  PerByte(State, Case);
}

}  // namespace

bool RegisterLargeNodeBenchmarks(std::vector<RATIO>* Ratios) {
  const UINTN Sizes = sizeof(kKinds[0].Counts) / sizeof(kKinds[0].Counts[0]);
  // Sized once and never resized, because the registered benchmarks hold pointers into it and run
  // after this function returns. Kind and size share one index: wwid, row 4, at its largest is 4 *
  // 3 + 2 = 14.
  static std::vector<LARGE_CASE> Cases(sizeof(kKinds) / sizeof(kKinds[0]) * Sizes);
  bool Good = true;
  for (UINTN KindIndex = 0; KindIndex < sizeof(kKinds) / sizeof(kKinds[0]); ++KindIndex) {
    // Prepare stands before && so that it still runs after a failure, and every bad case is
    // printed.
    for (UINTN Size = 0; Size < Sizes; ++Size)
      Good = Prepare(kKinds[KindIndex], kKinds[KindIndex].Counts[Size], &Cases[KindIndex * Sizes + Size]) && Good;
  }
  if (!Good) return false;

  for (UINTN KindIndex = 0; KindIndex < sizeof(kKinds) / sizeof(kKinds[0]); ++KindIndex) {
    const LARGE_KIND& Kind = kKinds[KindIndex];
    for (const char* Direction : {"ToText", "FromText"}) {
      auto* Function = std::string(Direction) == "ToText" ? ToTextBenchmark : FromTextBenchmark;
      std::vector<std::string> Names;
      for (UINTN Size = 0; Size < Sizes; ++Size) {
        const LARGE_CASE* Case = &Cases[KindIndex * Sizes + Size];
        std::string Name = std::string("Large/") + Direction + "/" + Kind.Name + "/" + std::to_string(Case->Node.size());
        Repeatable(benchmark::RegisterBenchmark(Name.c_str(), Function, Case));
        Names.push_back(Name);
      }
      // Each side's time is divided by its node size. For vendor that is 65535 and 1024 bytes, so
      // the goal of 1.1 lets the largest node take about 70 times as long as the smallest. The 16
      // KiB row is measured but enters no ratio.
      double Small = (double)Cases[KindIndex * Sizes].Node.size();
      double Large = (double)Cases[KindIndex * Sizes + Sizes - 1].Node.size();
      Ratios->push_back({std::string("per byte, largest / 1 KiB, ") + Kind.Name + " " + Direction, Names.back(), Large,
                         Names.front(), Small, 1.1});
    }
  }
  return true;
}
