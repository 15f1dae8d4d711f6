// The nodes of a map's erased entries, kept for its next insertions: a map whose entries
// come and go (a pool's record of its live blocks) then costs no heap allocation per entry.
#pragma once
#include <utility>
#include <vector>

#include "uefi/UefiBase.h"

#define SPARE_NODES_KEPT 1024

template <typename MAP>
struct SPARE_NODES {
  std::vector<typename MAP::node_type> Nodes;
};

// (*Map)[Key] = Value, in a node kept from an earlier erase when there is one.
template <typename MAP>
VOID InsertWithSpare(MAP* Map, SPARE_NODES<MAP>* Spare, const typename MAP::key_type& Key,
                     const typename MAP::mapped_type& Value) {
  if (Spare->Nodes.empty()) {
    (*Map)[Key] = Value;
    return;
  }
  typename MAP::node_type Node = std::move(Spare->Nodes.back());
  Spare->Nodes.pop_back();
  Node.key() = Key;
  Node.mapped() = Value;
  auto Inserted = Map->insert(std::move(Node));
  if (!Inserted.inserted) Inserted.position->second = Value;
}

// Map->erase(Position), its node kept for a later insertion.
template <typename MAP>
VOID EraseToSpare(MAP* Map, SPARE_NODES<MAP>* Spare, typename MAP::iterator Position) {
  if (Spare->Nodes.size() >= SPARE_NODES_KEPT) {
    Map->erase(Position);
    return;
  }
  Spare->Nodes.push_back(Map->extract(Position));
}
