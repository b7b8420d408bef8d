#pragma once
// An action event record with its lists laid out in an image of its own, for
// the tests that hand a character a running action's timed lists.
#include <cstdint>
#include <cstring>
#include <vector>

#include "chara/character_records.h"

namespace chara_test {

struct ActionRecordImage {
  ActionRecordImage() : store(8, 0) {}
  template <class T>
  void Add(int list, const std::vector<T>& entries) {
    record.lists[list].count = static_cast<std::int32_t>(entries.size());
    record.lists[list].entries.offset = static_cast<std::uint32_t>(store.size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(entries.data());
    store.insert(store.end(), b, b + entries.size() * sizeof(T));
  }
  ActionImage Image() const { return ActionImage{store.data(), store.size()}; }

  std::vector<std::uint8_t> store;
  ActionEventRecord record{};
};

}  // namespace chara_test
