/*
 * Builds the shader pack from a manifest and the GLSL files it names. ReadSources parses and
 * checks the manifest and loads each named file once with its includes resolved. BuildPack then
 * compacts the text, splits it by stage, puts #define lines in front to make the variants, and
 * records their indices in a table addressed by program id. The vertex texts, pixel texts, table
 * and flag words go through WriteCatType0, which is used twice over: two of the four files in the
 * outer cat are cats themselves.
 */
#include "shader_pack.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace shader_pack {
namespace {

constexpr int kProgramIds = 100;
// Six 16-bit shader indices (vertex base, skinned base and pixel for each of two passes), the
// 32-bit key at 12, then variant at 16 and handler at 18.
constexpr int kEntryBytes = 20;

// Stores the low byte first whatever the host's byte order; the four bytes must already exist in
// b.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// A whole decimal number (with an optional sign); false for anything else.
bool ParseInt(const std::string& s, int* out) {
  std::size_t i = (s.size() > 1 && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  // Nine characters at most, sign included, keep the value inside an int for atoi. A lone sign
  // leaves i at 0 and then fails the digit test.
  if (i >= s.size() || s.size() > 9) return false;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  *out = std::atoi(s.c_str());
  return true;
}

const std::string* FindFile(const Sources& s, const std::string& name) {
  for (const auto& f : s.files)
    if (f.first == name) return &f.second;
  return nullptr;
}

}  // namespace

// Text with `#include "name"` lines replaced by that file (one level deep is
// all the programs need; an include inside an include is an error).
bool ResolveIncludes(const std::string& dir, const std::string& text, bool nested, std::string* out,
                     std::string* error) {
  std::istringstream lines(text);
  std::string line, result;
  while (std::getline(lines, line)) {
    const std::size_t p = line.find("#include \"");
    if (p == std::string::npos) {
      result += line + "\n";
      continue;
    }
    // The searched text is 10 characters long, so p + 10 is where the name starts. The whole line
    // is replaced, including anything before or after the directive.
    const std::size_t q = line.find('"', p + 10);
    const std::string name = line.substr(p + 10, q == std::string::npos ? std::string::npos : q - p - 10);
    std::string inc;
    // An included file is resolved with nested set, so an include found in it fails here; this
    // also ends the recursion for a file that includes itself.
    if (nested || q == std::string::npos || !ReadFile(dir + "/" + name, &inc)) {
      *error = "cannot include \"" + name + "\"";
      return false;
    }
    std::string resolved;
    if (!ResolveIncludes(dir, inc, true, &resolved, error)) return false;
    result += resolved;
  }
  *out = result;
  return true;
}

// The text as the device gets it: comments, indentation and blank lines
// dropped, so that the pack stays well inside its buffer.
std::string Compact(const std::string& text) {
  std::istringstream lines(text);
  std::string line, out;
  while (std::getline(lines, line)) {
    // The comment is cut before trimming, so a line that held nothing else counts as blank and
    // disappears too.
    const std::size_t c = line.find("//");
    if (c != std::string::npos) line.resize(c);
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    const std::size_t b = line.find_last_not_of(" \t\r");
    out += line.substr(a, b - a + 1) + "\n";
  }
  return out;
}

// The text of one stage: the `#ifdef VERTEX` / `#ifdef PIXEL` blocks of the
// other stage are dropped and those of this stage unwrapped (the blocks are
// written at the outermost level and have no #else).
std::string StageText(const std::string& compact, const std::string& stage) {
  std::istringstream lines(compact);
  std::string line, out;
  // One entry per open conditional: 0 kept as it is, 1 unwrapped, 2 dropped.
  std::vector<int> open;
  // One dropped level anywhere on the stack hides the line, so a conditional nested inside the
  // other stage's block goes with it.
  auto dropping = [&] {
    for (int o : open)
      if (o == 2) return true;
    return false;
  };
  while (std::getline(lines, line)) {
    if (line.rfind("#if", 0) == 0) {
      // The comparison is exact, which works because Compact has already removed indentation,
      // trailing blanks and comments.
      const bool stage_block = line == "#ifdef VERTEX" || line == "#ifdef PIXEL";
      // For stage PIXEL, "#ifdef PIXEL" pushes 1, "#ifdef VERTEX" pushes 2 and "#ifdef SKINNED"
      // pushes 0. Other conditionals are tracked as well, so that each #endif is matched with its
      // own opening line.
      open.push_back(!stage_block ? 0 : line == "#ifdef " + stage ? 1 : 2);
      if (stage_block || dropping()) continue;
    } else if (line.rfind("#endif", 0) == 0 && !open.empty()) {
      const int o = open.back();
      // Taken before the pop, while the block being closed still counts. An #endif is kept only if
      // its own #if line was kept.
      const bool was_dropping = dropping();
      open.pop_back();
      if (o != 0 || was_dropping) continue;
    } else if (dropping()) {
      continue;
    }
    out += line + "\n";
  }
  return out;
}

// The first character lands in the low byte: "ABCD" gives 0x44434241. The cast to unsigned char
// stops a byte above 0x7F from spreading its sign into the higher bytes.
std::uint32_t KeyOf(const std::string& four) {
  std::uint32_t k = 0;
  for (int i = 0; i < 4 && i < static_cast<int>(four.size()); ++i)
    k |= static_cast<std::uint32_t>(static_cast<unsigned char>(four[i])) << (8 * i);
  return k;
}

bool ReadSources(const std::string& dir, Sources* out, std::string* error) {
  std::string manifest;
  if (!ReadFile(dir + "/programs.txt", &manifest)) {
    *error = "no " + dir + "/programs.txt";
    return false;
  }
  // Filled locally and moved to *out at the end, so a failure leaves the caller's object
  // unchanged.
  Sources s;
  std::istringstream lines(manifest);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string id, key, variant, handler, p0, p1, blend;
    if (!(fields >> id)) continue;
    if (!(fields >> key >> variant >> handler >> p0 >> p1 >> blend) || key.size() != 4) {
      *error = "programs.txt line " + std::to_string(number) + ": expected id key variant handler pass0 pass1 blend";
      return false;
    }
    Program p;
    p.key = KeyOf(key);
    p.pass_file[0] = p0 == "-" ? "" : p0;
    p.pass_file[1] = p1 == "-" ? "" : p1;
    // A "-" for blend skips the parse and leaves the default of -1, meaning no blend mode.
    const bool numbers = ParseInt(id, &p.id) && ParseInt(variant, &p.variant) && ParseInt(handler, &p.handler) &&
                         (blend == "-" || ParseInt(blend, &p.blend));
    // The id range matters most: BuildPack uses the id as an index into a table of kProgramIds
    // entries without testing it again.
    if (!numbers || p.id < 0 || p.id >= kProgramIds || p.variant < 0 || p.variant > 4 || p.handler < 0 ||
        p.handler > 6 || p.blend < -1 || p.blend > 3) {
      *error = "programs.txt line " + std::to_string(number) + ": value out of range";
      return false;
    }
    for (const Program& q : s.programs) {
      if (q.id == p.id || q.key == p.key) {
        *error = "programs.txt line " + std::to_string(number) + ": id or key used twice";
        return false;
      }
    }
    for (const std::string& f : p.pass_file) {
      // A file named by several programs, or by both passes of one, is stored once. BuildPack
      // relies on each named file being present here.
      if (f.empty() || FindFile(s, f)) continue;
      std::string text, resolved;
      if (!ReadFile(dir + "/" + f, &text)) {
        *error = "programs.txt line " + std::to_string(number) + ": no file " + f;
        return false;
      }
      if (!ResolveIncludes(dir, text, false, &resolved, error)) {
        *error = f + ": " + *error;
        return false;
      }
      s.files.emplace_back(f, resolved);
    }
    s.programs.push_back(p);
  }
  *out = std::move(s);
  return true;
}

std::vector<std::uint8_t> WriteCatType0(const std::vector<std::vector<std::uint8_t>>& files) {
  const std::uint32_t n = static_cast<std::uint32_t>(files.size());
  const std::size_t header = 12 + 16;
  // Section header of 20 bytes, then n offsets and n sizes of four bytes each.
  const std::size_t table = 20 + 8 * n;
  std::size_t body = table;
  // Each file's space is rounded up to a multiple of 16. Files of 5 and 20 bytes take 16 and 32,
  // so with a table of 36 their offsets are 36 and 52, the body is 84 bytes and the image 112.
  for (const auto& f : files) body += (f.size() + 15) & ~std::size_t{15};
  std::vector<std::uint8_t> out(header + body, 0);
  Put32(out, 4, 1);
  Put32(out, 12, static_cast<std::uint32_t>(header));
  Put32(out, 16, static_cast<std::uint32_t>(body));
  Put32(out, 20, 0);
  Put32(out, 24, n);
  const std::size_t b = header;
  Put32(out, b + 4, n);
  std::size_t at = table;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& f = files[i];
    // Offsets count from the start of the section, not of the image, while the size written below
    // is the real one without padding.
    Put32(out, b + 20 + 4 * i, f.empty() ? 0 : static_cast<std::uint32_t>(at));
    Put32(out, b + 20 + 4 * n + 4 * i, static_cast<std::uint32_t>(f.size()));
    if (!f.empty()) std::memcpy(out.data() + b + at, f.data(), f.size());
    at += (f.size() + 15) & ~std::size_t{15};
  }
  return out;
}

std::vector<std::uint8_t> BuildPack(const Sources& sources, std::vector<std::string>* vertex_texts,
                                    std::vector<std::string>* pixel_texts) {
  std::vector<std::string> vs, ps;
  std::vector<std::uint32_t> flags;
  // Each file's stages are built once and shared by every program naming it.
  // (A pixel shader carries its blend mode, so it is shared per file and mode.)
  struct Built {
    // Indices into vs and ps. A value of -1 becomes 0xFFFF when stored in the table, the same mark
    // that stands for no shader.
    int vs_base = -1, vs_skinned = -1, ps = -1;
  };
  std::map<std::string, Built> vertex_built;
  std::map<std::string, int> pixel_built;
  auto build = [&](const std::string& name, int blend) -> Built {
    const std::string& source = *FindFile(sources, name);
    const std::string compact = Compact(source);
    const std::string text = StageText(compact, "VERTEX");
    auto v = vertex_built.find(name);
    if (v == vertex_built.end()) {
      Built b;
      b.vs_base = static_cast<int>(vs.size());
      // The order of these pushes is part of the format: the coloured form must directly follow
      // its plain form, since the table stores just the two base indices.
      vs.push_back("#define VERTEX\n" + text);
      vs.push_back("#define VERTEX\n#define COLOURED\n" + text);
      // Searched in the original source because Compact has removed the comments from the other
      // text.
      if (source.find("// no-skinning") == std::string::npos) {
        b.vs_skinned = static_cast<int>(vs.size());
        vs.push_back("#define VERTEX\n#define SKINNED\n" + text);
        vs.push_back("#define VERTEX\n#define SKINNED\n#define COLOURED\n" + text);
      }
      v = vertex_built.emplace(name, b).first;
    }
    Built b = v->second;
    // Two programs using one file with blend 1 and 2 share its vertex shaders but get two pixel
    // entries, identical in text and different in flag word.
    const std::string pkey = name + "#" + std::to_string(blend);
    auto p = pixel_built.find(pkey);
    if (p == pixel_built.end()) {
      // The index is taken before the push, so it is the place the new text is about to fill. ps
      // and flags grow together, which keeps flag i with pixel shader i.
      p = pixel_built.emplace(pkey, static_cast<int>(ps.size())).first;
      ps.push_back("#define PIXEL\n" + StageText(compact, "PIXEL"));
      // Bit 1 says that a mode is set and the mode starts at bit 2, so mode 0 gives 2 and mode 2
      // gives 10, while no mode gives 0.
      flags.push_back(blend < 0 ? 0u : 0x2u | (static_cast<std::uint32_t>(blend) << 2));
    }
    b.ps = p->second;
    return b;
  };

  std::vector<std::uint8_t> table(kProgramIds * kEntryBytes, 0);
  for (int id = 0; id < kProgramIds; ++id)
    for (int k = 0; k < 6; ++k) Put16(table, id * kEntryBytes + 2 * k, 0xFFFF);  // no shaders
  for (const Program& p : sources.programs) {
    // For id 3 the entry starts at 60, and the pixel index of pass 1 lies at 60 + 6 + 4 = 70.
    const std::size_t e = static_cast<std::size_t>(p.id) * kEntryBytes;
    for (int pass = 0; pass < 2; ++pass) {
      if (p.pass_file[pass].empty()) continue;
      const Built b = build(p.pass_file[pass], p.blend);
      Put16(table, e + 6 * pass + 0, static_cast<std::uint16_t>(b.vs_base));
      Put16(table, e + 6 * pass + 2, static_cast<std::uint16_t>(b.vs_skinned));
      Put16(table, e + 6 * pass + 4, static_cast<std::uint16_t>(b.ps));
    }
    Put32(table, e + 12, p.key);
    Put16(table, e + 16, static_cast<std::uint16_t>(p.variant));
    Put16(table, e + 18, static_cast<std::uint16_t>(p.handler));
  }

  auto as_files = [](const std::vector<std::string>& texts) {
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& t : texts) files.emplace_back(t.begin(), t.end());
    return files;
  };
  std::vector<std::uint8_t> flag_bytes(4 * flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) Put32(flag_bytes, 4 * i, flags[i]);
  const std::vector<std::uint8_t> pack = WriteCatType0(
      {WriteCatType0(as_files(vs)), WriteCatType0(as_files(ps)), table, flag_bytes});
  if (vertex_texts) *vertex_texts = vs;
  if (pixel_texts) *pixel_texts = ps;
  return pack;
}

std::vector<std::uint8_t> BuildPackFromDir(const std::string& dir, std::string* error) {
  Sources s;
  // An empty result can only mean failure, since a finished pack has at least its headers and the
  // program table.
  if (!ReadSources(dir, &s, error)) return {};
  return BuildPack(s);
}

}  // namespace shader_pack
