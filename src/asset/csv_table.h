#pragma once
// Splits text held in memory into rows (line feeds) and cells (commas) without
// copying: each cell is a view into the caller's buffer, which must outlive the table.
// No quoting, escaping, comments or trimming; a carriage return before a line feed
// is left out of the row's last cell.
#include <cstdint>

struct CsvCell {
  const char* text;     // null for a cell that a short row does not have
  std::int32_t length;  // bytes, no terminator
};

class CCsvTable {
 public:
  CCsvTable() = default;
  ~CCsvTable() { Release(); }
  CCsvTable(const CCsvTable&) = delete;
  CCsvTable& operator=(const CCsvTable&) = delete;

  void Init();
  bool Parse(const char* buffer, int length);
  void Release();

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Out-of-range positions give an absent cell {null, 0}.
  CsvCell GetCell(int column, int row) const;
  int FindRows(int* outRows, int skip, int max, int column, const char* text, int textLength) const;
  int FindRowsStr(int* outRows, int max, int column, const char* text) const;

 private:
  CsvCell* cells_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
};
