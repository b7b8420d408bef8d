#pragma once
// Writer of CSV text as the table reader splits it: cells joined by commas, rows
// ended by a line feed (optionally carriage return and line feed). Cells may not
// hold commas or line breaks: the format has no quoting.
#include <string>
#include <vector>

std::string BuildCsv(const std::vector<std::vector<std::string>>& rows, bool crlf = false);
