/*
 * Joins rows of cells into CSV text, ending each row with a line break, the last included; an
 * empty row becomes an empty line.
 */
#include "lib/csv_writer.h"

#include <stdexcept>

std::string BuildCsv(const std::vector<std::vector<std::string>>& rows, bool crlf) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i].find_first_of(",\r\n") != std::string::npos)
        throw std::runtime_error("CSV cell holds a comma or line break: " + row[i]);
      if (i) out += ',';
      out += row[i];
    }
    out += crlf ? "\r\n" : "\n";
  }
  return out;
}
