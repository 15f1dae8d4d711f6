// Path texts the library reads without a word, but not as their writer meant them: a file
// path written with '/' (three file-path nodes), an empty node, an HD node without its
// partition's start and size, an address that its parser reads only in part, a partition
// table type that is no keyword. The strict reading reports each beside the parameters
// the library did not store as written.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// One node text, Text[Start, End), and the separators around it: '/', ',' or 0 at an end.
struct NODE_SPAN {
  size_t Start;
  size_t End;
  char16_t Before;
  char16_t After;
};

// Cut as the walker cuts: at '/' and ',' outside parentheses. An empty text has no node.
std::vector<NODE_SPAN> SplitNodes(const std::u16string& Text);

struct PATH_TEXT_SLIP {
  size_t Position;   // character offset in the text
  std::string Line;  // what it is and the form it takes, without the offset
  // It stands for the library's finding of the same parameter, a less telling one.
  bool Replaces;
};

// Character ranges [Start, End) whose parameters a slip made wrong as well: the library's
// findings there say nothing more.
struct TEXT_RANGE {
  size_t Start;
  size_t End;
};

struct PATH_TEXT_SLIPS {
  std::vector<PATH_TEXT_SLIP> Slips;  // in text order
  std::vector<TEXT_RANGE> Quiet;
};

// The slips of the text, cut into node texts as the walker cuts it, or read as one node
// text when Node (where ',' alone is the end-of-instance node). The stored forms come from
// the host build of the library, as the library's own findings do.
PATH_TEXT_SLIPS FindPathTextSlips(const std::u16string& Text, bool Node);

// Whether FindPathTextSlips finds a slip in the text: the same checks in one pass over it,
// without cutting it into node texts or writing a line, for the texts that have none.
bool HoldsPathTextSlips(const std::u16string& Text, bool Node);

struct PATH_TEXT_SURVEY {
  bool Slips;    // HoldsPathTextSlips
  bool Keyword;  // a node text, cut as a path whether or not Node, has one of the keywords
};
// Both in the one pass; a node's keyword is its text up to its first '('.
PATH_TEXT_SURVEY SurveyPathText(const std::u16string& Text, bool Node, const std::u16string_view* Keywords,
                                size_t KeywordCount);
