#pragma once
// The effect runtime orders names, draws and shared objects with one comb
// sort; sorted orders (and so which of two equal keys comes first) are part of
// what the runtime produces, so every list sorts with the same gap rule.
#include <cstddef>
#include <utility>

// The gap after `gap`: it shrinks by 10/13, 0 becomes 1, and 9 and 10 become 11.
constexpr std::size_t FxCombNextGap(std::size_t gap) {
  gap = gap * 10 / 13;
  if (gap == 0) return 1;
  return gap == 9 || gap == 10 ? 11 : gap;
}

// Sorts items[0, n) so that no later item is `less` than an earlier one,
// swapping a pair `gap` apart whenever less(later, earlier) holds.
template <class T, class Less>
void FxCombSort(T* items, std::size_t n, Less less) {
  if (!items || n < 2) return;
  std::size_t gap = n;
  bool swapped = true;
  while (gap > 1 || swapped) {
    gap = FxCombNextGap(gap);
    swapped = false;
    for (std::size_t i = 0; i + gap < n; ++i) {
      if (less(items[i + gap], items[i])) {
        std::swap(items[i], items[i + gap]);
        swapped = true;
      }
    }
  }
}
