#include "host/bootconfig/PathTrees.h"

#include "host/bootconfig/LoadOption.h"
#include "host/devpath-tool/SafeText.h"

namespace {

// The texts of the instance's nodes up to its end node; FALSE when the library gives none
// (the path's own text was made, so only memory can have run out).
bool NodeTrees(const LIBRARY_BACKEND* Library, const PATH_INSTANCE& Instance, bool DisplayOnly, bool AllowShortcuts,
               std::vector<TEXT_TREE>* Nodes) {
  // The split checked every node's length against the instance, which ends with an end node;
  // the loop still stops at a length that would leave it.
  size_t Offset = 0;
  while (Offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= Instance.Bytes.size()) {
    const EFI_DEVICE_PATH_PROTOCOL* Node = (const EFI_DEVICE_PATH_PROTOCOL*)(Instance.Bytes.data() + Offset);
    size_t Length = NodeLength(Node);
    if (Node->Type == END_DEVICE_PATH_TYPE || Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) ||
        Length > Instance.Bytes.size() - Offset) {
      return true;
    }
    CHAR16* Text = Library->DeviceNodeToText(Node, DisplayOnly, AllowShortcuts);
    if (Text == NULL) return false;
    Nodes->push_back(TEXT_TREE{VisibleText(Text), {}});
    Library->FreeResult(Text);
    Offset += Length;
  }
  return true;
}

}  // namespace

bool PathTrees(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly, bool AllowShortcuts,
               std::vector<TEXT_TREE>* Trees, std::string* Why) {
  Trees->clear();
  std::vector<PATH_INSTANCE> Instances;
  bool Whole = SplitWholePaths(List, &Instances, Why);
  // Each path's instances, in the order the list holds them.
  std::vector<std::vector<TEXT_TREE>> Paths;
  for (const PATH_INSTANCE& Instance : Instances) {
    if (Instance.Path >= Paths.size()) Paths.resize(Instance.Path + 1);
    TEXT_TREE Tree{"instance[" + std::to_string(Paths[Instance.Path].size()) + "]", {}};
    if (!NodeTrees(Library, Instance, DisplayOnly, AllowShortcuts, &Tree.Children)) {
      *Why = "path[" + std::to_string(Instance.Path) + "]: out of memory";
      Paths.pop_back();
      Whole = false;
      break;
    }
    Paths[Instance.Path].push_back(Tree);
  }
  for (size_t Path = 0; Path < Paths.size(); ++Path) {
    TEXT_TREE Tree{"path[" + std::to_string(Path) + "]", Paths[Path]};
    if (Paths[Path].size() == 1) Tree.Children = Paths[Path][0].Children;
    Trees->push_back(Tree);
  }
  return Whole;
}
