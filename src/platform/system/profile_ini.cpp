/*
 * Reads and writes single settings in a text file of [section] headers and key=value lines.
 * Nothing is cached: every access loads the whole file through ReadLines, and the two readers
 * share FindValue for the lookup. A write edits the list of lines, leaving comments and unrelated
 * lines in place, then writes a temporary file and renames it over the old one. Section and key
 * names match without regard to ASCII case.
 */
#include "platform/system/profile_ini.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "platform/system/regular_file.h"

namespace {

// Settings files are tiny; anything larger is not one of ours.
constexpr std::size_t kMaxProfileBytes = 1u << 20;

// The result points into the caller's text, as do the views from SectionName and SplitKey, so the
// line must outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Folds only A to Z, so the result does not depend on the locale; other bytes must match
    // exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the file into lines (without line ends). A missing file is an empty list.
bool ReadLines(const char* path, std::vector<std::string>& lines) {
  lines.clear();
  const int fd = OpenRegularFile(path, O_RDONLY, "profile");
  // Relies on errno as the open left it, so nothing may come between the two lines. Counting a
  // missing file as empty is what lets ProfileWriteString create it.
  if (fd < 0) return errno == ENOENT;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    // Once fdopen succeeds, fclose closes the descriptor as well; only here must it be closed by
    // hand.
    close(fd);
    return false;
  }
  std::string data;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.append(buf, n);
    // Checked while reading, so an oversized file is given up early instead of being loaded whole.
    if (data.size() > kMaxProfileBytes) {
      std::fclose(f);
      LOG_ERROR("profile", "%s: larger than %zu bytes, ignored", path, kMaxProfileBytes);
      lines.clear();
      return false;
    }
  }
  std::fclose(f);
  std::size_t start = 0;
  // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    // Without this, each rewrite would add another CR, as ProfileWriteString ends its lines with
    // CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Text after the first closing bracket is ignored, so "[ Audio ] x" names the section "Audio".
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> SplitKey(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
  // Splits at the first equals sign, so "a=b=c" has the key "a" and the value "b=c".
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::optional<std::string> FindValue(const char* section, const char* key, const char* path) {
  if (!section || !key || !path) return std::nullopt;
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return std::nullopt;
  bool in_section = false;
  for (const std::string& line : lines) {
    if (auto name = SectionName(line)) {
      // A section may appear more than once; its later parts are searched too, and the first
      // matching key in file order wins.
      in_section = EqualNoCase(*name, section);
      continue;
    }
    if (!in_section) continue;
    if (auto kv = SplitKey(line); kv && EqualNoCase(kv->key, key)) {
      std::string_view v = kv->value;
      // A value may be quoted to keep its blanks; the quotes are not part of it.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // Returned as a copy, because the view points into lines, which end with this function.
      return std::string(v);
    }
  }
  return std::nullopt;
}

bool Writable(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p == '\n' || *p == '\r') return false;
  return true;
}

}  // namespace

// Takes an optional sign and the digits that follow, ignoring the rest: "12abc" reads as 12. A
// missing key, an unreadable file or a value without leading digits gives the default.
int ProfileReadInt(const char* section, const char* key, int default_value, const char* path) {
  std::optional<std::string> v = FindValue(section, key, path);
  if (!v) return default_value;
  const char* p = v->c_str();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') {
    // Reading such a value as 0 would store a 0 nobody chose at the next write.
    LOG_WARN("profile", "%s: [%s] %s=\"%.32s\" is not a number; %d is used", path, section, key, v->c_str(),
             default_value);
    return default_value;
  }
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Capping at INT_MAX + 1 keeps long digit strings from overflowing, yet leaves room for
    // INT_MIN: "-99999999999" is capped at 2147483648 and becomes -2147483648.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

int ProfileReadString(const char* section, const char* key, const char* default_value, char* out, int capacity,
                      const char* path) {
  if (!out || capacity <= 0) return 0;
  std::optional<std::string> v = FindValue(section, key, path);
  std::string text = v ? *v : std::string(default_value ? default_value : "");
  std::size_t n = text.size();
  // Leaves room for the terminator: "abcdef" with a capacity of 4 gives "abc" and returns 3, the
  // same as for a value that fits exactly.
  if (n > static_cast<std::size_t>(capacity - 1)) n = static_cast<std::size_t>(capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

// A null value removes the key, while an empty one stores "key=".
bool ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  if (!section || !key || !path || !*section || !*key) return false;
  if (!Writable(section) || !Writable(key) || (value && !Writable(value)) || std::strchr(section, ']') ||
      std::strchr(key, '=')) {
    LOG_ERROR("profile", "%s: refused to write [%s] %s: the text would break the file's lines", path, section, key);
    return false;
  }
  std::vector<std::string> lines;
  // Going on after a failed read would replace the user's file with just this one entry.
  if (!ReadLines(path, lines)) {
    LOG_ERROR("profile", "%s: cannot be read, not rewritten", path);
    return false;
  }
  // Locate the section and, inside it, the key.
  std::ptrdiff_t section_line = -1, key_line = -1, section_end = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionName(lines[i])) {
      // Tested before section_line is set, or the section's own header would end it at once.
      if (section_line >= 0 && section_end < 0) section_end = static_cast<std::ptrdiff_t>(i);
      if (section_line < 0 && EqualNoCase(*name, section)) section_line = static_cast<std::ptrdiff_t>(i);
      continue;
    }
    if (section_line >= 0 && section_end < 0 && key_line < 0) {
      if (auto kv = SplitKey(lines[i]); kv && EqualNoCase(kv->key, key)) key_line = static_cast<std::ptrdiff_t>(i);
    }
  }
  // A section with no header after it runs to the end of the file.
  if (section_line >= 0 && section_end < 0) section_end = static_cast<std::ptrdiff_t>(lines.size());
  std::string entry = std::string(key) + "=" + (value ? value : "");
  if (key_line >= 0) {
    if (value)
      lines[static_cast<std::size_t>(key_line)] = entry;
    else
      lines.erase(lines.begin() + key_line);
  } else if (value) {
    if (section_line < 0) {
      lines.push_back(std::string("[") + section + "]");
      lines.push_back(entry);
    } else {
      // After the section's last non-blank line, so blank separators stay below it.
      std::ptrdiff_t at = section_end;
      while (at > section_line + 1 && Trim(lines[static_cast<std::size_t>(at - 1)]).empty()) --at;
      // For "[A]", "x=1", "" and "[B]", section_end is 3 and the blank line moves the position
      // back to 2, right below "x=1".
      lines.insert(lines.begin() + at, entry);
    }
  }
  std::string tmp = std::string(path) + ".tmp";
  const int fd = OpenRegularFile(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, "profile", 0644);
  std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    // Logged before close, which could change errno.
    LOG_ERROR("profile", "%s: cannot be created (%s)", tmp.c_str(), std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = true;
  // Whole lines: a line may hold a NUL, which a string write would stop at.
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputs("\r\n", f) < 0) ok = false;
  }
  // Buffered data may reach the disk only here, so a full disk can first show up in this result.
  if (std::fclose(f) != 0) ok = false;
  // The temporary file lies beside the target, so the rename replaces it in one step. Until then
  // the old file is untouched, and a failed write loses no settings.
  if (!ok || std::rename(tmp.c_str(), path) != 0) {
    LOG_ERROR("profile", "%s: cannot be written (%s)", path, std::strerror(errno));
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
