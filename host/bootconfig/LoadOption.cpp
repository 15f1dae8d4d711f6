/*
 * Converts a load option between its bytes and a LOAD_OPTION record, and splits its path list into
 * instances. Decoding runs front to back, because each part's start depends on the length of the
 * one before it; the path list is checked last, by SplitFilePathList. Encoding checks the two
 * limits of the format first and then writes the parts in the same order. Failures travel as a
 * LOAD_OPTION_ERROR, which LoadOptionErrorText turns into one line.
 */
#include "host/bootconfig/LoadOption.h"

#include <cstring>

#include "host/devpath-tool/ToolText.h"

namespace {

const size_t kUnit = sizeof(CHAR16);

// Resets PathFault as well, so a caller reporting a bad path has to set that field after this
// call.
void SetError(LOAD_OPTION_ERROR* Error, LOAD_OPTION_FAULT Fault, size_t Offset, size_t Claimed = 0,
              size_t Available = 0) {
  *Error = LOAD_OPTION_ERROR{Fault, DevicePathNoFault, Offset, Claimed, Available};
}

std::string ByteCount(size_t Count) { return std::to_string(Count) + (Count == 1 ? " byte" : " bytes"); }

// Puts the low byte first and reads single bytes, so Bytes needs no alignment: 41 00 gives 0x0041.
CHAR16 UnitAt(const UINT8* Bytes) { return (CHAR16)(Bytes[0] | Bytes[1] << 8); }

// Splits one checked path (Size bytes, ending with its end node) into its instances.
void SplitPath(const UINT8* Path, size_t Size, size_t PathIndex, size_t Base, std::vector<PATH_INSTANCE>* Out) {
  // Start is the first node of the current instance, counted within this path; Base turns it into
  // an offset in the whole list.
  size_t Start = 0;
  for (size_t Offset = 0; Offset < Size;) {
    const EFI_DEVICE_PATH_PROTOCOL* Node = (const EFI_DEVICE_PATH_PROTOCOL*)(Path + Offset);
    bool InstanceEnd = Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
    if (InstanceEnd || IsEndOfPath(Node)) {
      // The closing node is left out of the copy and a fresh end node appended, since an
      // end-of-instance node would not end a path. With 20 bytes of nodes and a 4-byte end node,
      // Bytes gets 24 bytes and the next instance starts at 24.
      PATH_INSTANCE Instance{PathIndex, Base + Start, std::vector<UINT8>(Path + Start, Path + Offset)};
      const UINT8* End = (const UINT8*)&EndDevicePath;
      Instance.Bytes.insert(Instance.Bytes.end(), End, End + NODE_HEADER_LENGTH);
      Out->push_back(Instance);
      Start = Offset + NodeLength(Node);
    }
    // Relies on CheckDevicePath having accepted the path: a node length of 0 would keep the loop
    // here for good.
    Offset += NodeLength(Node);
  }
}

}  // namespace

std::string LoadOptionErrorText(const LOAD_OPTION_ERROR& Error, size_t Base) {
  // With Base 4, a fault at Offset 6 of the load option is reported as byte 10 of the file.
  std::string At = " at byte offset " + std::to_string(Base + Error.Offset);
  switch (Error.Fault) {
    case LoadOptionNoFault:
      return "no fault";
    case LoadOptionHeaderCut:
      return "load option" + At + " cut short: " + ByteCount(Error.Available) + ", its fixed part needs " +
             std::to_string(sizeof(EFI_LOAD_OPTION_HEADER));
    case LoadOptionDescriptionUnterminated:
      return "description" + At + " has no terminating NUL";
    case LoadOptionPathListPastEnd:
      return "FilePathListLength " + std::to_string(Error.Claimed) + " runs past the end of the data" + At + " (" +
             ByteCount(Error.Available) + " left)";
    case LoadOptionPathListEmpty:
      return "FilePathListLength is 0: no file path" + At;
    case LoadOptionBadPath:
      return std::string("file path list: ") + DevicePathFaultText(Error.PathFault) + At;
    case LoadOptionPathListTooLong:
      return "file path list is " + ByteCount(Error.Claimed) + ", FilePathListLength holds at most " +
             std::to_string(MAX_FILE_PATH_LIST_LENGTH);
    case LoadOptionDescriptionHoldsNul:
      return "description holds a NUL character" + At;
    case LOAD_OPTION_FAULT_COUNT:
      break;
  }
  return "unknown fault";
}

bool SplitFilePathList(const std::vector<UINT8>& List, std::vector<PATH_INSTANCE>* Instances,
                       LOAD_OPTION_ERROR* Error) {
  // A load option names at least the image it loads.
  if (List.empty()) {
    SetError(Error, LoadOptionPathListEmpty, 0);
    return false;
  }
  // Instances are gathered here first, so the caller's vector stays as it was when a later path
  // turns out bad.
  std::vector<PATH_INSTANCE> Out;
  size_t PathIndex = 0;
  for (size_t Offset = 0; Offset < List.size(); ++PathIndex) {
    DEVICE_PATH_ERROR PathError = {DevicePathNoFault, 0};
    UINTN Size = CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)(List.data() + Offset), List.size() - Offset,
                                 &PathError);
    if (Size == 0) {
      SetError(Error, LoadOptionBadPath, Offset + PathError.Position);
      // Has to follow SetError, which would reset it.
      Error->PathFault = PathError.Fault;
      return false;
    }
    SplitPath(List.data() + Offset, Size, PathIndex, Offset, &Out);
    Offset += Size;
  }
  *Instances = Out;
  return true;
}

bool SplitWholePaths(const std::vector<UINT8>& List, std::vector<PATH_INSTANCE>* Instances, std::string* Why) {
  // SplitFilePathList leaves Instances alone on failure, so old contents would otherwise survive a
  // list with no whole path.
  Instances->clear();
  LOAD_OPTION_ERROR Error;
  if (SplitFilePathList(List, Instances, &Error)) return true;
  *Why = LoadOptionErrorText(Error, 0);
  // Measures the whole paths again, because the failed split hands none back. If a 24-byte path is
  // followed by a broken one, End stops at 24 and just those bytes are split below.
  size_t End = 0;
  while (End < List.size()) {
    UINTN Size = CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)(List.data() + End), List.size() - End, NULL);
    if (Size == 0) break;
    End += Size;
  }
  // The whole paths before the fault split; the first fault stays the one Why names.
  if (End != 0) SplitFilePathList(std::vector<UINT8>(List.begin(), List.begin() + End), Instances, &Error);
  return false;
}

LOAD_OPTION_STAGE DecodeLoadOptionFields(const UINT8* Bytes, size_t Size, LOAD_OPTION* Option,
                                         LOAD_OPTION_ERROR* Error) {
  *Option = LOAD_OPTION{0, u"", {}, {}};
  // DecodeLoadOption judges success by Error->Fault alone, so it must start out as no fault.
  SetError(Error, LoadOptionNoFault, 0);
  EFI_LOAD_OPTION_HEADER Header;
  if (Size < sizeof(Header)) {
    SetError(Error, LoadOptionHeaderCut, 0, sizeof(Header), Size);
    return LoadOptionReadNothing;
  }
  std::memcpy(&Header, Bytes, sizeof(Header));
  Option->Attributes = Header.Attributes;

  std::u16string Description;
  size_t Offset = sizeof(Header);
  // Size - Offset cannot wrap: Offset starts at 6, which Size has reached, and moves on by 2 only
  // after 2 bytes were seen to be left.
  for (;; Offset += kUnit) {
    // A last odd byte is half a character: the terminator cannot be there.
    if (Size - Offset < kUnit) {
      SetError(Error, LoadOptionDescriptionUnterminated, sizeof(Header));
      return LoadOptionReadAttributes;
    }
    CHAR16 Unit = UnitAt(Bytes + Offset);
    if (Unit == 0) break;
    Description += Unit;
  }
  // Steps over the NUL: the description "AB" fills bytes 6 to 9, its NUL 10 and 11, and the path
  // list starts at 12.
  Offset += kUnit;
  Option->Description = Description;

  size_t ListLength = Header.FilePathListLength;
  // Compared with what is left instead of adding ListLength to Offset, so no sum can overflow.
  if (ListLength > Size - Offset) {
    SetError(Error, LoadOptionPathListPastEnd, Offset, ListLength, Size - Offset);
    return LoadOptionReadDescription;
  }
  Option->FilePathList.assign(Bytes + Offset, Bytes + Offset + ListLength);
  Option->OptionalData.assign(Bytes + Offset + ListLength, Bytes + Size);
  std::vector<PATH_INSTANCE> Instances;
  // The split is made only for its check, and the instances are dropped. Its offsets count from
  // the start of the list, so the list's own offset is added. A bad list leaves the decoded fields
  // in place.
  if (!SplitFilePathList(Option->FilePathList, &Instances, Error)) Error->Offset += Offset;
  return LoadOptionReadFields;
}

bool DecodeLoadOption(const UINT8* Bytes, size_t Size, LOAD_OPTION* Option, LOAD_OPTION_ERROR* Error) {
  LOAD_OPTION Decoded;
  DecodeLoadOptionFields(Bytes, Size, &Decoded, Error);
  if (Error->Fault != LoadOptionNoFault) return false;
  *Option = Decoded;
  return true;
}

bool EncodeLoadOption(const LOAD_OPTION& Option, std::vector<UINT8>* Bytes, LOAD_OPTION_ERROR* Error) {
  if (Option.FilePathList.size() > MAX_FILE_PATH_LIST_LENGTH) {
    SetError(Error, LoadOptionPathListTooLong, 0, Option.FilePathList.size(), MAX_FILE_PATH_LIST_LENGTH);
    return false;
  }
  size_t Nul = Option.Description.find(u'\0');
  if (Nul != std::u16string::npos) {
    // Points at the character's place in the encoded bytes: a NUL at index 2 would stand at 6 + 2
    // * 2 = 10.
    SetError(Error, LoadOptionDescriptionHoldsNul, sizeof(EFI_LOAD_OPTION_HEADER) + Nul * kUnit);
    return false;
  }
  // The size fits the 16-bit field because of the first check; without it the cast would drop the
  // high bits.
  EFI_LOAD_OPTION_HEADER Header{Option.Attributes, (UINT16)Option.FilePathList.size()};
  std::vector<UINT8> Out((const UINT8*)&Header, (const UINT8*)&Header + sizeof(Header));
  // The terminator has to come with this result, as no other line here adds one and decoding fails
  // without it.
  std::vector<UINT8> Description = Utf16Bytes(Option.Description);
  Out.insert(Out.end(), Description.begin(), Description.end());
  Out.insert(Out.end(), Option.FilePathList.begin(), Option.FilePathList.end());
  Out.insert(Out.end(), Option.OptionalData.begin(), Option.OptionalData.end());
  *Bytes = Out;
  return true;
}
