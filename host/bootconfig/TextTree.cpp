#include "host/bootconfig/TextTree.h"

namespace {

const char kOutlineStep[] = "  ";

// The lines of Text, each without its line end; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

size_t Depth(const std::string& Line) {
  size_t Steps = 0;
  while (Line.compare(Steps * 2, 2, kOutlineStep) == 0) ++Steps;
  return Steps;
}

// The trees of Lines[*Next...] whose lines lie Level steps in, and their children below them;
// stops at the first line further out.
std::vector<TEXT_TREE> ReadOutline(const std::vector<std::string>& Lines, size_t Level, size_t* Next) {
  std::vector<TEXT_TREE> Trees;
  while (*Next < Lines.size()) {
    size_t Steps = Depth(Lines[*Next]);
    if (Steps < Level) break;
    // A line more than one step further in than the one above it is its child all the same.
    Trees.push_back(TEXT_TREE{Lines[*Next].substr(Steps * 2), {}});
    ++*Next;
    Trees.back().Children = ReadOutline(Lines, Steps + 1, Next);
  }
  return Trees;
}

}  // namespace

std::string TreeText(const TEXT_TREE& Root) {
  std::string Text = Root.Line + "\n";
  for (size_t Index = 0; Index < Root.Children.size(); ++Index) {
    Text += GraftTree(TreeText(Root.Children[Index]), Index + 1 == Root.Children.size());
  }
  return Text;
}

std::string GraftTree(const std::string& Lines, bool Last) {
  std::string Grafted;
  bool First = true;
  for (const std::string& Line : SplitLines(Lines)) {
    Grafted += (First ? (Last ? "`-- " : "|-- ") : (Last ? "    " : "|   ")) + Line + "\n";
    First = false;
  }
  return Grafted;
}

std::vector<TEXT_TREE> OutlineTrees(const std::string& Lines) {
  size_t Next = 0;
  return ReadOutline(SplitLines(Lines), 0, &Next);
}
