/*
 * Turns readable text sources into binary table blocks. BuildGameDataBlocks drives the work: it
 * reads a source, a Parse function turns the lines into source structs, and a Build function lays
 * those out as a count with fixed-size records or, for texts, an offset table with the strings
 * behind it. Parsers check the form of a line, while the variable and event builders check what
 * must fit a record, such as name lengths and bank capacity. Failures travel up as false plus a
 * message, to which BuildGameDataBlocks adds the file name. Parsers append to their output;
 * builders start a fresh block.
 */
#include "lib/gamedata_tables.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/name_hash.h"
#include "gamedata/game_vars.h"
#include "gamedata/text_tables.h"

namespace {
// Goes through memcpy because `offset` need not be aligned for T. Nothing here grows `out`, so the
// caller must have sized it to at least offset + sizeof v.
template <typename T>
void Put(std::vector<uint8_t>& out, size_t offset, T v) {
  std::memcpy(out.data() + offset, &v, sizeof v);
}

// Succeeds when strtoll consumes the whole word, so "12x" fails. Base 0 lets the prefix pick the
// base: "0x10" is 16, and "010" is 8, not 10.
bool ParseInt(const std::string& s, long long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtoll(s.c_str(), &end, 0);
  return end && *end == '\0';
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Cuts at the first '#', even in the middle of a word, so names in the word-based sources cannot
// contain one.
std::string StripComment(const std::string& line) {
  const size_t hash = line.find('#');
  return hash == std::string::npos ? line : line.substr(0, hash);
}

bool Fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Calls `row(line number, words)` for every line that has words once comments are
// cut; stops at the first row that answers false.
template <typename Row>
bool ForEachWordLine(const std::string& text, Row row) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so messages give the line as an editor
    // shows it.
    ++n;
    const auto w = Words(StripComment(line));
    if (!w.empty() && !row(n, w)) return false;
  }
  return true;
}

// The position in this list is the number stored in the record and the index into
// kGameVarCapacity, so the order must not change. An unknown word gives -1.
int KindOf(const std::string& s) {
  static const char* const kinds[] = {"bit", "pair", "int32", "int16", "int8"};
  for (int i = 0; i < 5; ++i)
    if (s == kinds[i]) return i;
  return -1;
}
}  // namespace

// Strict conversion: a character that iconv rejects fails the whole text, and `out` is written on
// success alone.
bool Utf8ToCp932(const std::string& utf8, std::string* out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A CP932 character takes at most two bytes and comes from at least one UTF-8 byte, so twice the
  // input length is enough room.
  std::string result(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = result.data();
  size_t outLeft = result.size();
  const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return false;
  // iconv lowers outLeft by what it wrote. One three-byte kana gets a buffer of 10 and leaves
  // outLeft at 8, so the text is 2 bytes long.
  result.resize(result.size() - outLeft);
  *out = std::move(result);
  return true;
}

// "int32 1 SCORE 0x10 1" becomes kind 2, bank 1, default 16 and keep 1; without the fifth word
// keep is 0. Rows read before a bad one stay in `out`.
bool ParseGameVarSource(const std::string& text, std::vector<GameVarSource>* out, std::string* error) {
  return ForEachWordLine(text, [&](int n, const std::vector<std::string>& w) {
    if (w.size() < 4 || w.size() > 5) return Fail(error, n, "expected <kind> <bank> <name> <default> [keep]");
    GameVarSource v;
    v.kind = KindOf(w[0]);
    long long bank, def, keep = 0;
    if (v.kind < 0) return Fail(error, n, "unknown kind " + w[0]);
    if (!ParseInt(w[1], &bank) || bank < 0 || bank > 3) return Fail(error, n, "bank must be 0..3");
    if (!ParseInt(w[3], &def)) return Fail(error, n, "bad default " + w[3]);
    if (w.size() == 5 && !ParseInt(w[4], &keep)) return Fail(error, n, "bad keep mark " + w[4]);
    v.bank = static_cast<int>(bank);
    v.name = w[2];
    v.defaultValue = static_cast<int32_t>(def);
    v.keep = static_cast<int>(keep);
    out->push_back(v);
    return true;
  });
}

bool ParseEventSource(const std::string& text, std::vector<EventSource>* out, std::string* error) {
  return ForEachWordLine(text, [&](int n, const std::vector<std::string>& w) {
    // Six fixed words and up to five pairs allow 6, 8, 10, 12, 14 or 16 words; 9 would leave half
    // a pair. The test for fewer than 6 comes first because the subtraction is unsigned.
    if (w.size() < 6 || (w.size() - 6) % 2 != 0 || w.size() > 16)
      return Fail(error, n, "expected <name> <trigger> <group> <priority> <once> <completion> [<var> <cond>]x0..5");
    EventSource e;
    e.name = w[0];
    long long v[5];
    for (int i = 0; i < 5; ++i)
      if (!ParseInt(w[1 + i], &v[i])) return Fail(error, n, "bad number " + w[1 + i]);
    e.trigger = static_cast<int>(v[0]);
    e.group = static_cast<int>(v[1]);
    e.priority = static_cast<int>(v[2]);
    e.once = static_cast<int>(v[3]);
    e.completion = static_cast<int>(v[4]);
    // Both halves of a condition stay text here. Since words are split at white space, a condition
    // cannot contain a blank.
    for (size_t i = 6; i < w.size(); i += 2) e.conditions.emplace_back(w[i], w[i + 1]);
    out->push_back(e);
    return true;
  });
}

// Splits lines itself instead of using ForEachWordLine, because a text may hold blanks and '#'. A
// '#' marks a comment in the first column alone.
bool ParseTextSource(const std::string& text, std::vector<TextSource>* out, std::string* error) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    // Sources are read in binary mode, so a CRLF file still has its '\r' here, which would
    // otherwise end up in the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return Fail(error, n, "expected <KEY><TAB><text>");
    std::string body;
    for (size_t i = tab + 1; i < line.size(); ++i) {
      // Other backslashes are copied as they are. This must happen before the conversion: in CP932
      // the second byte of a character can equal a backslash.
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
        body += '\n';
        ++i;
      } else {
        body += line[i];
      }
    }
    TextSource t;
    t.key = line.substr(0, tab);
    if (!Utf8ToCp932(body, &t.text)) return Fail(error, n, "text is not convertible to Shift-JIS");
    out->push_back(t);
  }
  return true;
}

// Lines may come in any order, as endings and phrases are gathered first and joined at the end.
// The result has 2 * 28 * 120 = 6720 entries, with entry (block * 28 + speaker) * 120 + phrase:
// spoken phrase 5 of speaker 3 is (28 + 3) * 120 + 5 = 3725.
bool ParseChatPhraseSource(const std::string& text, std::vector<TextSource>* out, std::string* error) {
  constexpr int kSpeakers = 28, kPhrases = 120;
  std::vector<std::string> endings(kSpeakers);
  std::vector<bool> have_ending(kSpeakers, false);
  std::vector<std::pair<std::string, std::string>> phrases;  // menu, spoken (UTF-8)
  std::vector<std::string> keys;
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    // Keeps empty fields, so an ending line with nothing after its tab still has two fields and
    // gives that speaker an empty ending.
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields[0].rfind("ending ", 0) == 0 && fields.size() == 2) {
      const int id = std::atoi(fields[0].c_str() + 7);
      // The range tests must stand before the lookup, which would otherwise index outside the 28
      // entries.
      if (id < 0 || id >= kSpeakers || have_ending[static_cast<size_t>(id)])
        return Fail(error, n, "ending id out of 0-27 or given twice");
      endings[static_cast<size_t>(id)] = fields[1];
      have_ending[static_cast<size_t>(id)] = true;
    } else if (fields[0].rfind("phrase ", 0) == 0 && fields.size() == 3) {
      keys.push_back(fields[0].substr(7));
      phrases.emplace_back(fields[1], fields[2]);
    } else {
      return Fail(error, n, "expected ending <id><TAB><text> or phrase <KEY><TAB><menu><TAB><spoken>");
    }
  }
  if (static_cast<int>(phrases.size()) != kPhrases) return Fail(error, n, "the chat needs 120 phrases");
  // A separate mark is needed because an empty ending is valid and looks the same as one never
  // given.
  for (bool have : have_ending)
    if (!have) return Fail(error, n, "the chat needs an ending for each of the 28 speakers");
  // Both blocks: menu wordings of every speaker, then their spoken lines.
  for (int block = 0; block < 2; ++block)
    for (int s = 0; s < kSpeakers; ++s)
      for (int p = 0; p < kPhrases; ++p) {
        const auto& phrase = phrases[static_cast<size_t>(p)];
        TextSource t;
        // The key repeats for all speakers and both blocks, 56 times in total, so the position
        // tells these entries apart.
        t.key = keys[static_cast<size_t>(p)];
        const std::string utf8 = (block == 0 ? phrase.first : phrase.second) + endings[static_cast<size_t>(s)];
        if (!Utf8ToCp932(utf8, &t.text)) return Fail(error, 0, "a phrase is not convertible to Shift-JIS");
        out->push_back(t);
      }
  return true;
}

bool BuildGameVarTable(const std::vector<GameVarSource>& vars, std::vector<uint8_t>* out, std::string* error) {
  out->assign(4 + vars.size() * sizeof(GameVarDef), 0);
  Put<int32_t>(*out, 0, static_cast<int32_t>(vars.size()));
  int used[4][5] = {};
  for (size_t i = 0; i < vars.size(); ++i) {
    const GameVarSource& v = vars[i];
    // Requiring the name to be shorter than its field leaves at least one zero byte of the cleared
    // record behind it as terminator.
    if (v.name.empty() || v.name.size() >= sizeof(GameVarDef::name)) {
      if (error) *error = "variable name \"" + v.name + "\" must be 1..19 characters";
      return false;
    }
    // Checked here as well as in the parser, because both values index `used` and the list may
    // have been built by other code.
    if (v.kind < 0 || v.kind > 4 || v.bank < 0 || v.bank > 3) {
      if (error) *error = "variable " + v.name + " has a bad kind or bank";
      return false;
    }
    // Counts the variable first, so a bank with capacity n accepts its nth variable of a kind and
    // refuses the next.
    if (++used[v.bank][v.kind] > kGameVarCapacity[v.kind]) {
      if (error) *error = "variable " + v.name + " exceeds its bank's capacity";
      return false;
    }
    GameVarDef d{};
    d.kind = static_cast<int16_t>(v.kind);
    d.bank = static_cast<int16_t>(v.bank);
    std::memcpy(d.name, v.name.data(), v.name.size());
    d.keepMark = static_cast<int16_t>(v.keep);
    d.defaultValue = v.defaultValue;
    std::memcpy(out->data() + 4 + i * sizeof d, &d, sizeof d);
  }
  return true;
}

bool BuildEventTable(const std::vector<EventSource>& events, std::vector<uint8_t>* out, std::string* error) {
  out->assign(4 + events.size() * sizeof(EventRecord), 0);
  Put<int32_t>(*out, 0, static_cast<int32_t>(events.size()));
  for (size_t i = 0; i < events.size(); ++i) {
    const EventSource& e = events[i];
    EventRecord r{};
    // Copies a string into a cleared, fixed-size field and refuses one that would leave no room
    // for the terminating zero.
    auto field = [error, &e](char* dst, size_t size, const std::string& s) {
      if (s.size() >= size) {
        if (error) *error = "event " + e.name + ": \"" + s + "\" is too long";
        return false;
      }
      std::memcpy(dst, s.data(), s.size());
      return true;
    };
    if (!field(r.name, sizeof r.name, e.name)) return false;
    // Must precede the condition loop, which writes into the record's fixed array without a check
    // of its own.
    if (e.conditions.size() > 5 || e.trigger < 0 || e.trigger > 63) {
      if (error) *error = "event " + e.name + ": trigger 0..63 and at most 5 conditions";
      return false;
    }
    r.triggerKind = static_cast<int16_t>(e.trigger);
    r.group = static_cast<int16_t>(e.group);
    r.priority = static_cast<int16_t>(e.priority);
    r.once = static_cast<int16_t>(e.once);
    r.countsForCompletion = static_cast<int16_t>(e.completion);
    for (size_t c = 0; c < e.conditions.size(); ++c) {
      if (!field(r.conditions[c].variable, sizeof r.conditions[c].variable, e.conditions[c].first) ||
          !field(r.conditions[c].text, sizeof r.conditions[c].text, e.conditions[c].second))
        return false;
    }
    // Records follow the count without gaps: at 236 bytes each, event 1 starts at 4 + 236 = 240.
    std::memcpy(out->data() + 4 + i * sizeof r, &r, sizeof r);
  }
  return true;
}

// Offsets count from the start of the block. Texts "AB" and "C" have their entries in bytes 4 to
// 19, so they start at 20 and 23, and the block is 25 bytes with both terminating zeros. A key is
// stored as its hash alone.
std::vector<uint8_t> BuildTextTable(const std::vector<TextSource>& texts) {
  size_t size = 4 + 8 * texts.size();
  for (const TextSource& t : texts) size += t.text.size() + 1;
  std::vector<uint8_t> out(size, 0);
  Put<int32_t>(out, 0, static_cast<int32_t>(texts.size()));
  size_t at = 4 + 8 * texts.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    Put<int32_t>(out, 4 + 8 * i, static_cast<int32_t>(at));
    Put<uint32_t>(out, 8 + 8 * i, NameHash(texts[i].key.c_str()));
    std::memcpy(out.data() + at, texts[i].text.data(), texts[i].text.size());
    at += texts[i].text.size() + 1;
  }
  return out;
}

namespace {
// Clears `out` first, so that one string can serve for several files in turn.
bool ReadTextFile(const std::string& path, std::string* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out->append(buf, n);
  std::fclose(f);
  return true;
}
}  // namespace

bool BuildGameDataBlocks(const std::string& dir, std::vector<GameDataBlock>* tables, std::vector<GameDataBlock>* texts,
                         std::string* error) {
  std::string src;
  std::string why;
  std::vector<GameVarSource> vars;
  if (!ReadTextFile(dir + "/flag.txt", &src)) return Fail(error, 0, dir + "/flag.txt cannot be read");
  if (!ParseGameVarSource(src, &vars, &why)) return Fail(error, 0, "flag.txt " + why);
  GameDataBlock flag{"FLAG", {}};
  if (!BuildGameVarTable(vars, &flag.data, &why)) return Fail(error, 0, "flag.txt: " + why);
  std::vector<EventSource> events;
  if (!ReadTextFile(dir + "/event.txt", &src)) return Fail(error, 0, dir + "/event.txt cannot be read");
  if (!ParseEventSource(src, &events, &why)) return Fail(error, 0, "event.txt " + why);
  GameDataBlock event{"EVENT", {}};
  if (!BuildEventTable(events, &event.data, &why)) return Fail(error, 0, "event.txt: " + why);
  // Pushed after both tables are built, so a failure in either leaves `tables` untouched. The
  // event block goes first although the variables are read first.
  tables->push_back(std::move(event));
  tables->push_back(std::move(flag));
  for (int id = 0; id < kTextTableCount; ++id) {
    const std::string name = GetTextTableName(id);
    // An unreadable text file is skipped without a message, whereas flag.txt and event.txt are
    // required.
    if (!ReadTextFile(dir + "/text/" + name + ".txt", &src)) continue;
    std::vector<TextSource> lines;
    // CHAT has its own source form, as its table is multiplied out over the speakers.
    const bool parsed = name == "CHAT" ? ParseChatPhraseSource(src, &lines, &why) : ParseTextSource(src, &lines, &why);
    if (!parsed) return Fail(error, 0, "text/" + name + ".txt " + why);
    texts->push_back({name, BuildTextTable(lines)});
  }
  return true;
}
