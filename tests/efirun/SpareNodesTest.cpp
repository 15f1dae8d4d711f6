// A map whose erased nodes are kept for its next insertions holds what a map written with
// operator[] and erase holds, at every step, whichever nodes it reuses.
#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

#include "host/efirun/SpareNodes.h"

namespace {

template <typename MAP>
void ExpectSameAsPlainMap() {
  MAP Kept;
  SPARE_NODES<MAP> Spare;
  std::map<int, int> Plain;
  // Keys come and go in a pattern that reuses nodes across keys, erases nodes inserted from
  // spares, and writes a key that is present again.
  for (int Step = 0; Step < 3000; ++Step) {
    int Key = (Step * 7919) % 61;
    if (Step % 3 == 2 && Kept.count(Key) != 0) {
      EraseToSpare(&Kept, &Spare, Kept.find(Key));
      Plain.erase(Key);
    } else {
      InsertWithSpare(&Kept, &Spare, Key, Step);
      Plain[Key] = Step;
    }
    std::map<int, int> Held(Kept.begin(), Kept.end());
    ASSERT_EQ(Held, Plain) << "step " << Step;
    ASSERT_LE(Spare.Nodes.size(), (size_t)SPARE_NODES_KEPT);
  }
  EXPECT_FALSE(Spare.Nodes.empty());
}

TEST(SpareNodesTest, AnOrderedMapHoldsWhatAPlainOneHolds) { ExpectSameAsPlainMap<std::map<int, int>>(); }

TEST(SpareNodesTest, AnUnorderedMapHoldsWhatAPlainOneHolds) { ExpectSameAsPlainMap<std::unordered_map<int, int>>(); }

// Past SPARE_NODES_KEPT erased entries the rest go back to the heap.
TEST(SpareNodesTest, KeepsAtMostItsBoundOfNodes) {
  std::map<int, int> Kept;
  SPARE_NODES<std::map<int, int>> Spare;
  for (int Key = 0; Key < SPARE_NODES_KEPT + 10; ++Key) Kept[Key] = Key;
  while (!Kept.empty()) EraseToSpare(&Kept, &Spare, Kept.begin());
  EXPECT_EQ(Spare.Nodes.size(), (size_t)SPARE_NODES_KEPT);
}

}  // namespace
