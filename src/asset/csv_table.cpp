/*
 * Builds a grid of cell views over a text buffer in two passes: the first counts the rows and the
 * widest row, the second fills one row-major array of that size. Parse drops the earlier table
 * before it checks its input, so a failed call leaves an empty one. The lookups read that array
 * and the caller's bytes behind it.
 */
#include "asset/csv_table.h"

#include <cstring>

#include "core/heap.h"
#include "base/log.h"

void CCsvTable::Init() {
  cells_ = nullptr;
  rows_ = columns_ = 0;
}

void CCsvTable::Release() {
  AlignedFree(cells_);
  Init();
}

bool CCsvTable::Parse(const char* buffer, int length) {
  Release();
  if (!buffer || length <= 0) return false;
  const char last = buffer[length - 1];
  // The last byte is read as a line feed, so the final row always ends.
  auto at = [&](int i) { return i == length - 1 ? '\n' : buffer[i]; };

  long rows = 0, columns = 0, cells = 1;
  for (int i = 0; i < length; ++i) {
    const char c = at(i);
    if (c == ',') ++cells;
    if (c == '\n') {
      // The loop sees this final comma as a line feed, so its extra cell is counted here: "a,"
      // gives two columns.
      if (i == length - 1 && last == ',') ++cells;
      if (cells > columns) columns = cells;
      ++rows;
      cells = 1;
    }
  }
  // One wide row widens every row, so the grid can far outgrow the text.
  if (rows * columns > 0x7fffffff / static_cast<long>(sizeof(CsvCell))) {
    LOG_ERROR("csv", "table too large (%ld rows, %ld columns)", rows, columns);
    return false;
  }
  cells_ = static_cast<CsvCell*>(AlignedAlloc(sizeof(CsvCell) * rows * columns, 4));
  if (!cells_) return false;
  // Zeroing gives cells missing from short rows a null text, while an empty cell that is present
  // has a pointer and length 0.
  std::memset(cells_, 0, sizeof(CsvCell) * rows * columns);
  rows_ = static_cast<int>(rows);
  columns_ = static_cast<int>(columns);

  int row = 0, column = 0, start = 0;
  CsvCell* lastCell = nullptr;
  for (int i = 0; i < length; ++i) {
    const char c = at(i);
    if (c != ',' && c != '\n') continue;
    CsvCell& cell = cells_[row * columns_ + column];
    int end = i;
    if (c == '\n' && end > start && buffer[end - 1] == '\r') --end;
    cell = {buffer + start, end - start};
    lastCell = &cell;
    start = i + 1;
    if (c == ',') {
      ++column;
    } else {
      ++row;
      column = 0;
    }
  }
  if (last != '\n' && lastCell) {
    if (last == ',') {
      // the comma ends the row's last written cell and opens an empty one at the end
      const int lastRow = rows_ - 1;
      int k = 0;
      while (k < columns_ && cells_[lastRow * columns_ + k].text) ++k;
      if (k < columns_) cells_[lastRow * columns_ + k] = {buffer + length, 0};
    } else {
      // The last byte was taken for a line feed: "ab" was stored with length 1 and becomes 2.
      ++lastCell->length;
    }
  }
  return true;
}

CsvCell CCsvTable::GetCell(int column, int row) const {
  if (!cells_ || column < 0 || row < 0 || column >= columns_ || row >= rows_) return {nullptr, 0};
  return cells_[row * columns_ + column];
}

// Passes over the first `skip` matches and writes row numbers in ascending order. A textLength of
// 0 also matches the absent cells of short rows.
int CCsvTable::FindRows(int* outRows, int skip, int max, int column, const char* text, int textLength) const {
  if (skip < 0 || max <= 0 || !outRows || column < 0 || column >= columns_ || textLength < 0) return 0;
  int written = 0;
  for (int row = 0; row < rows_ && written < max; ++row) {
    const CsvCell& c = cells_[row * columns_ + column];
    if (c.length != textLength || (textLength > 0 && (!c.text || std::memcmp(c.text, text, textLength) != 0))) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    outRows[written++] = row;
  }
  return written;
}

int CCsvTable::FindRowsStr(int* outRows, int max, int column, const char* text) const {
  if (!text) return 0;
  return FindRows(outRows, 0, max, column, text, static_cast<int>(std::strlen(text)));
}
