// A path list broken into its nodes for boot-entries --tree: each device path, each of its
// instances, and each node's text on a line of its own.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/TextTree.h"

// One tree for each device path of the list, "path[P]" (P counting from 0): below it the
// texts of its nodes, end nodes left out, or, for a path of several instances, "instance[I]"
// for each (I counting the path's instances) with the node texts below that. FALSE with the
// reason when the list does not split or a node has no text; Trees then holds the whole
// paths before the fault.
bool PathTrees(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly, bool AllowShortcuts,
               std::vector<TEXT_TREE>* Trees, std::string* Why);
