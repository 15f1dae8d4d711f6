// Lines drawn as a tree, as boot-entries --tree shows the configuration: each child on a line
// of its own below its parent, after "|-- " ("`-- " for the last child), and the lines below
// a child after "|   " ("    " below the last). Plain ASCII, as `tree --charset=ascii`
// draws it: the tree reads the same in any locale, on a serial console and in a log, and
// each of its lines can be searched for as written.
#pragma once
#include <string>
#include <vector>

struct TEXT_TREE {
  std::string Line;  // without its line end
  std::vector<TEXT_TREE> Children;
};

// The tree's lines, each with its line end; the root's line comes first, undrawn.
std::string TreeText(const TEXT_TREE& Root);

// Lines a tree drew (TreeText), moved below a parent's line as one of its children: the
// first after "|-- " or, when Last, "`-- ", the others after "|   " or "    ".
std::string GraftTree(const std::string& Lines, bool Last);

// Lines laid out as an outline, each child two spaces further in than its parent, as trees:
// one per line at the outline's left edge.
std::vector<TEXT_TREE> OutlineTrees(const std::string& Lines);
