// Each fast path of the library against its plain twin, on the same input: every routine
// returns the empty text when the two agree in every observable result (status, value, end
// position, bytes written, the cut parameter text; the text, Size and Length of a text
// buffer; the blocks and counts of a pool), else one line per difference. The test programs
// and the fuzz target fast_matches_plain share them.
#pragma once
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "devpath/Tables.h"

namespace twins {

// The number readers on the text, and NextParam and NextUintParam walked over all of it.
std::string CompareNumberReaders(const std::u16string& Text);
// ParseHexBytes with Count characters into BufferSize bytes, ParseGuid, ParseIpv4Address
// and ParseIpv6Address.
std::string CompareHexBytes(const std::u16string& Text, UINTN Count, UINTN BufferSize);
std::string CompareAddressReaders(const std::u16string& Text);
// The text walkers of one build of the library, with its TextToNodeTable and the release of
// the nodes and paths it builds.
struct TEXT_WALKERS {
  EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TextToDeviceNodeWithError)(const CHAR16* Text, DEVICE_PATH_ERROR* Error);
  EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TextToDevicePathWithError)(const CHAR16* Text, DEVICE_PATH_ERROR* Error);
  const TEXT_TO_NODE_ROW* Table;
  VOID (*Free)(VOID* Result);
};
// TextToDeviceNode and TextToDevicePath against the plain walkers over the same table:
// bytes, and the fault with its position. Without Walkers, those of the host build.
std::string CompareTextWalkers(const TEXT_WALKERS& Walkers, const std::u16string& Text);
std::string CompareTextWalkers(const std::u16string& Text);

// The strict check of the text with its nodes settled from their bytes where a settler can,
// against the check that writes every node back, both on the path the host walker builds
// from the text: the findings (kind, position, keyword, parameter, both texts) and their
// count. Nothing to compare for a text the walker refuses.
std::string CompareTextChecks(const std::u16string& Text);

// The node-to-text walkers of one build of the library, with its tables and the release of
// the texts it writes.
struct PATH_WALKERS {
  CHAR16*(EFIAPI* DeviceNodeToText)(const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                                    BOOLEAN AllowShortcuts);
  CHAR16*(EFIAPI* DevicePathToTextWithError)(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size,
                                             BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                             DEVICE_PATH_ERROR* Error);
  const NODE_TO_TEXT_ROW* Table;
  const NODE_TYPE_NAME_ROW* Names;
  VOID (*Free)(VOID* Result);
};
// DevicePathToText of the Bytes (in a block of exactly their size) and, when they begin with
// a whole node, DeviceNodeToText of it, against the plain walkers: the text or none, and the
// fault with its position. Without Walkers, those of the host build.
std::string ComparePathWalkers(const PATH_WALKERS& Walkers, const std::vector<UINT8>& Bytes, BOOLEAN DisplayOnly,
                               BOOLEAN AllowShortcuts);
std::string ComparePathWalkers(const std::vector<UINT8>& Bytes, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

// The formats an append script chooses from; each row says what its two arguments are.
// AppendUnaligned is the wide string one byte off its alignment, as a string in a packed
// node may lie.
enum APPEND_ARGUMENT { AppendNoArgument, AppendWide, AppendUnaligned, AppendAscii, AppendNumber, AppendNullText };
struct APPEND_FORMAT {
  const CHAR16* Format;
  APPEND_ARGUMENT First;
  APPEND_ARGUMENT Second;
};
extern const APPEND_FORMAT kAppendFormats[];
extern const UINTN kAppendFormatCount;

struct APPEND_STEP {
  UINTN Format;  // a row of kAppendFormats
  std::u16string Text;  // the string arguments
  UINT64 Number;
};
// A buffer that holds Initial in a block of 2 * |Initial| + 2 + Slack bytes (a fresh buffer
// for an empty Initial and no slack), then the steps' appends, with the FailAt-th allocation
// from the first append on failing (0: none).
struct APPEND_SCRIPT {
  std::u16string Initial;
  UINTN Slack;
  std::vector<APPEND_STEP> Steps;
  UINTN FailAt;
};
// The same script through AppendText and through its plain twin, in the host pool.
std::string CompareAppends(const APPEND_SCRIPT& Script);

// Steps on a pool through the pool helpers: Block is a slot of kPoolSlots, Size a byte count
// (for Fail, the allocation from now that fails).
enum POOL_ACTION { PoolAllocate, PoolCopy, PoolReallocate, PoolFree, PoolFail };
struct POOL_STEP {
  POOL_ACTION Action;
  UINTN Block;
  UINTN Size;
};
const UINTN kPoolSlots = 16;
// The steps on the host pool and on the plain pool that always allocates anew: the results,
// the contents of every live block after each step (as written, as copied, zero beyond the
// carried bytes), the live count and whether the armed failure came. Every block left live
// is freed at the end.
std::string ComparePools(const std::vector<POOL_STEP>& Steps);

// A text with every character outside printable ASCII written \uXXXX, for messages.
std::string Printable(const std::u16string& Text);

}  // namespace twins
