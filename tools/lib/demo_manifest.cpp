/*
 * Turns folders with text manifests into the demo's data tree. Generators are registered by name
 * first; manifest lines then call them, and the bytes they return go into archives or plain files,
 * with name tables and add-on information beside them. A manifest is worked out in memory before
 * its files are written. The full build wipes the output and runs every manifest, while the update
 * compares a fingerprint of the sources a manifest reads with the stamp of its last build, and
 * rebuilds it when that differs or an output is missing.
 */
#include "lib/demo_manifest.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cctype>
#include <cstdio>
#include <ostream>

#include "asset/cat_format.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"
#include "lib/font_asset.h"
#include "lib/ifo_writer.h"

namespace fs = std::filesystem;

// A static inside a function is made at its first use, so generators can register during static
// start-up, whatever the order of initialisation.
std::map<std::string, Generator>& DemoGenerators() {
  static std::map<std::string, Generator> generators;
  return generators;
}

void RegisterDemoGenerator(const std::string& name, Generator generator) {
  DemoGenerators()[name] = std::move(generator);
}

namespace {
// May be empty, and is then skipped. BuildManifest shows it each generated file before storing it.
GeneratorOutputObserver g_observer;
}  // namespace

void SetGeneratorOutputObserver(GeneratorOutputObserver observer) { g_observer = std::move(observer); }

namespace {

// Line words that put a file into the current cat. BuildManifest tests its own words first, so a
// type named "file" or "cat" would never be reached.
const std::map<std::string, int> kTypeNames = {
    {"model", kCatModels},       {"texture", kCatTextures},  {"motion", kCatMotions},  {"camera", kCatCameraMotions},
    {"plain", kCatPlainFiles},   {"text", kCatTextFiles},    {"raw", kCatRawData},     {"plain7", kCatPlainFiles7},
    {"plain8", kCatPlainFiles8}, {"param", kCatParamTables}, {"ignored", kCatIgnored},
};

// Splits at white space and keeps a quoted phrase as one word without its quotes. The phrase is
// joined from pieces, so a run of spaces inside it becomes one space, and the closing quote has to
// end a piece.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    if (w[0] == '"') {  // a quoted phrase
      std::string rest;
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      while (w.size() < 2 || w.back() != '"') {
        if (!(in >> rest)) throw std::runtime_error("unterminated quote");
        w += " " + rest;
      }
      w = w.substr(1, w.size() - 2);
    }
    words.push_back(w);
  }
  return words;
}

std::string Key(const std::string& word) { return word == "-" ? std::string() : word; }

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// One manifest: its name table, its cats, and optionally an add-on folder.
struct Manifest {
  std::string tableName;
  std::vector<FnmGroupDesc> groups;
  // A map does not move its elements as it grows, which the cat pointer in BuildManifest relies
  // on.
  std::map<std::string, CatWriter> cats;  // relative path -> archive
  std::map<std::string, Bytes> files;     // relative path -> plain file outside any cat
  std::string addOnFolder;                // "" for base data
  std::vector<std::string> ifoVariables, ifoNotices;
  // Set by either ifo line, but has an effect only in an add-on.
  bool ifo = false;

  // Starts a group at its first mention, so groups keep the manifest's order. w still begins with
  // the word "entry", hence seven words for six values.
  void AddEntry(const std::vector<std::string>& w) {
    if (w.size() < 7) throw std::runtime_error("entry needs: group key1 key2 key3 file path [disabled]");
    FnmEntryDesc e;
    for (int k = 0; k < 3; ++k) e.subKey[k] = Key(w[2 + k]);
    e.fileName = w[5];
    // Uses the folder known so far, so an addon line has to come before the entries.
    e.relativePath = (addOnFolder.empty() ? "" : addOnFolder + "/") + w[6];
    if (w.size() > 7 && w[7] == "disabled") e.flags = 2;
    for (auto& g : groups)
      if (g.name == w[1]) return g.entries.push_back(e);
    groups.push_back({w[1], {e}});
  }
};

// Collects all results in m and writes only after the last line has passed, so a bad line leaves
// the earlier output as it was. Returns the paths written, which UpdateDemoData records in the
// stamp.
std::vector<fs::path> BuildManifest(const fs::path& file, const fs::path& dataRoot) {
  std::ifstream in(file);
  Manifest m;
  m.tableName = file.parent_path().filename().string();
  CatWriter* cat = nullptr;
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      ++number;
      // A # starts a comment unless a quote comes before it. After a quoted phrase it is read as
      // one more word, not as a remark.
      if (auto hash = line.find('#');
          hash != std::string::npos && (line.find('"') == std::string::npos || hash < line.find('"')))
        line.resize(hash);
      const auto w = Split(line);
      if (w.empty()) continue;
      if (w[0] == "table") {
        m.tableName = w.at(1);
      } else if (w[0] == "addon") {
        char folder[32];
        // Read as decimal, written as two hex digits: 26 gives the ending 1A.
        std::snprintf(folder, sizeof folder, "ACTIONPALORINA%02X", std::stoi(w.at(1)));
        m.addOnFolder = folder;
        m.tableName = folder;
      } else if (w[0] == "entry") {
        m.AddEntry(w);
      } else if (w[0] == "cat") {
        // Naming a path again goes on with the same archive. A cat with no files after it is still
        // written.
        cat = &m.cats[w.at(1)];
      } else if (w[0] == "file") {
        // "file <path> <generator> [arguments]": one plain file, not inside a cat.
        if (w.size() < 3) throw std::runtime_error("file line needs: path generator [arguments]");
        auto g = DemoGenerators().find(w[2]);
        if (g == DemoGenerators().end()) throw std::runtime_error("unknown generator " + w[2]);
        GeneratorCall call{{w.begin() + 3, w.end()}, file.parent_path().string()};
        auto made = g->second(w[1], call);
        if (g_observer)
          for (const auto& [name, bytes] : made) g_observer(w[2], name, bytes);
        if (made.size() != 1) throw std::runtime_error("a file line needs a generator that makes one file");
        // The path comes from the line, not from the name the generator returns; a path given
        // twice keeps the later bytes.
        m.files[w[1]] = std::move(made[0].second);
      } else if (w[0] == "ifo-var") {
        m.ifo = true;
        m.ifoVariables.push_back(w.at(1));
      } else if (w[0] == "ifo-notice") {
        // The notice is shown as it stands in the file, in the game's Shift-JIS.
        m.ifo = true;
        m.ifoNotices.push_back(tools::Utf8ToCp932(w.at(1)));
      } else if (kTypeNames.count(w[0])) {
        if (!cat) throw std::runtime_error("file line before any cat line");
        if (w.size() < 3) throw std::runtime_error("file line needs: type name generator [arguments]");
        auto g = DemoGenerators().find(w[2]);
        if (g == DemoGenerators().end()) throw std::runtime_error("unknown generator " + w[2]);
        GeneratorCall call{{w.begin() + 3, w.end()}, file.parent_path().string()};
        // One line may add several files, all of the line's type, under the names the generator
        // returns; a dash stores a file without a name.
        for (auto& [name, bytes] : g->second(w[1], call)) {
          if (g_observer) g_observer(w[2], name, bytes);
          cat->Add(kTypeNames.at(w[0]), name == "-" ? "" : name, bytes);
        }
      } else {
        throw std::runtime_error("unknown line kind " + w[0]);
      }
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " + e.what());
  }
  const fs::path base = m.addOnFolder.empty() ? dataRoot : dataRoot / "dlc";
  std::vector<fs::path> written;
  const auto write = [&](const fs::path& path, const Bytes& bytes) {
    WriteBytes(path, bytes);
    written.push_back(path);
  };
  for (auto& [path, writer] : m.cats)
    write((m.addOnFolder.empty() ? base : base / m.addOnFolder) / path, writer.Build());
  for (auto& [path, bytes] : m.files) write((m.addOnFolder.empty() ? base : base / m.addOnFolder) / path, bytes);
  // Base data gets a name table only when it has entries; an add-on gets one even when it has
  // none.
  if (m.addOnFolder.empty()) {
    if (!m.groups.empty()) write(dataRoot / "Fnames" / (m.tableName + ".fnm"), BuildFnm(m.groups));
  } else {
    write(base / m.addOnFolder / (m.addOnFolder + ".fnm"), BuildFnm(m.groups));
    if (m.ifo) write(base / m.addOnFolder / (m.addOnFolder + ".ifo"), BuildIfo(m.ifoVariables, m.ifoNotices));
  }
  return written;
}

// Looks one level down only. Sorting fixes the build order, since directory order is unspecified.
// The throw also stops UpdateDemoData before its clean-up, which would otherwise take every
// stamped group for a removed one.
std::vector<fs::path> FindManifests(const std::string& sourceRoot) {
  std::vector<fs::path> manifests;
  for (const auto& e : fs::directory_iterator(sourceRoot))
    if (e.is_directory() && fs::exists(e.path() / "manifest.txt")) manifests.push_back(e.path() / "manifest.txt");
  std::sort(manifests.begin(), manifests.end());
  if (manifests.empty()) throw std::runtime_error("no manifest.txt under " + sourceRoot);
  return manifests;
}

// ---- what a manifest reads ----

struct Fingerprint {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  void Add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Add(const std::string& s) {
    // The extra byte ends the string: without it "ab" then "c" would hash like "a" then "bc".
    Add(s.data(), s.size());
    Add("", 1);
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A word of a source that may name another file: it has a slash or ends in a
// dotted name ("quest.txt", "../game").
bool LooksLikePath(const std::string& w) {
  if (w.find('/') != std::string::npos) return true;
  // Asking for a letter after the last dot rules out numbers such as 1.5 and the full stop of a
  // sentence. Other chance matches drop out in FoldersRead when no such file exists.
  const auto dot = w.rfind('.');
  return dot != std::string::npos && dot + 1 < w.size() && std::isalpha(static_cast<unsigned char>(w[dot + 1]));
}

// The folders a manifest reads: its own, and every folder under the source
// root that a file in them names (a named file brings its whole folder, for
// the files that file names in turn), until nothing new is named.
std::set<fs::path> FoldersRead(const fs::path& folder, const fs::path& sourceRoot) {
  const fs::path root = fs::weakly_canonical(sourceRoot);
  std::set<fs::path> folders{fs::weakly_canonical(folder)};
  std::vector<fs::path> work(folders.begin(), folders.end());
  while (!work.empty()) {
    const fs::path dir = work.back();
    work.pop_back();
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      // Files over 1 MiB are not searched for names, though SourcesFingerprint still hashes them.
      if (!e.is_regular_file() || e.file_size() > (1u << 20)) continue;
      std::istringstream words(ReadAll(e.path()));
      std::string w;
      while (words >> w) {
        for (const char q : {'"', ',', ';'}) w.erase(std::remove(w.begin(), w.end(), q), w.end());
        // Keeps the value of a setting: image=../art/a.png is looked up as ../art/a.png.
        if (const auto eq = w.find('='); eq != std::string::npos) w = w.substr(eq + 1);
        if (w.empty() || w[0] == '/' || !LooksLikePath(w)) continue;
        std::error_code ec;
        // Tried beside the file first, then from the folder being searched, which differs for
        // files in its subfolders.
        fs::path named = fs::weakly_canonical(e.path().parent_path() / w, ec);
        if (ec || !fs::exists(named, ec)) named = fs::weakly_canonical(dir / w, ec);
        if (ec || !fs::exists(named, ec)) continue;
        if (!fs::is_directory(named)) named = named.parent_path();
        // A path outside the root begins with "..". The root itself gives "." and passes, which
        // brings in all the sources.
        const auto rel = named.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") continue;  // outside the sources
        // Only a folder new to the set is queued, so folders that name each other still come to an
        // end.
        if (folders.insert(named).second) work.push_back(named);
      }
    }
  }
  return folders;
}

// Goes by path, size and time without reading the file. A missing file does not throw but gets
// fixed fallback values, so its later arrival changes the fingerprint.
void AddFileIdentity(Fingerprint& f, const fs::path& path) {
  std::error_code ec;
  f.Add(path.string());
  const auto size = fs::file_size(path, ec);
  const auto time = fs::last_write_time(path, ec).time_since_epoch().count();
  f.Add(&size, sizeof size);
  f.Add(&time, sizeof time);
}

std::string SourcesFingerprint(const fs::path& manifest, const fs::path& sourceRoot,
                               const std::vector<std::string>& builderFiles) {
  Fingerprint f;
  // A changed builder or font may make every file differently.
  for (const std::string& file : builderFiles) AddFileIdentity(f, file);
  AddFileIdentity(f, tools::kIpaGothicPath);
  for (const fs::path& dir : FoldersRead(manifest.parent_path(), sourceRoot)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
    // The hash depends on order, so without sorting the same files could look changed on another
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      f.Add(file.lexically_relative(sourceRoot).string());
      f.Add(ReadAll(file));
    }
  }
  // Sixteen digits and the closing zero. The text is never empty, so an empty fingerprint can
  // stand for a missing stamp.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(f.h));
  return hex;
}

// The stamp of a manifest's last build: its sources' fingerprint, then the
// files it wrote, relative to the data root.
struct Stamp {
  std::string fingerprint;
  std::vector<std::string> outputs;
};

// A missing stamp file is no error: it gives an empty fingerprint and no outputs.
Stamp ReadStamp(const fs::path& path) {
  Stamp s;
  std::ifstream in(path);
  std::getline(in, s.fingerprint);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) s.outputs.push_back(line);
  return s;
}

void WriteStamp(const fs::path& path, const Stamp& s) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::trunc);
  out << s.fingerprint << '\n';
  for (const auto& o : s.outputs) out << o << '\n';
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void RemoveOutputs(const fs::path& dataRoot, const std::vector<std::string>& outputs,
                   const std::set<std::string>& keep) {
  for (const auto& o : outputs) {
    if (keep.count(o)) continue;
    // Errors are ignored, so an output that is already gone does not stop the rest.
    std::error_code ec;
    fs::remove(dataRoot / o, ec);
  }
}

}  // namespace

void BuildDemoData(const std::string& sourceRoot, const std::string& outRoot) {
  const fs::path dataRoot = fs::path(outRoot) / "data";
  // Start clean so that files dropped from the sources do not linger.
  fs::remove_all(dataRoot);
  // With data but no stamps, the next UpdateDemoData starts clean once; old stamps left here would
  // describe files this build has replaced.
  fs::remove_all(fs::path(outRoot) / ".demo_data");
  for (const auto& m : FindManifests(sourceRoot)) BuildManifest(m, dataRoot);
}

int UpdateDemoData(const std::string& sourceRoot, const std::string& outRoot,
                   const std::vector<std::string>& builderFiles, std::ostream& say) {
  const auto started = std::chrono::steady_clock::now();
  const fs::path dataRoot = fs::path(outRoot) / "data";
  const fs::path stamps = fs::path(outRoot) / ".demo_data";
  // Data from before the stamps (or from a full build) has no record of
  // which manifest wrote what: start clean once.
  if (!fs::exists(stamps) && fs::exists(dataRoot)) {
    say << "demo data: no record of an earlier build; building everything\n";
    fs::remove_all(dataRoot);
  }
  const auto manifests = FindManifests(sourceRoot);
  std::set<std::string> groups;
  int built = 0;
  for (const auto& manifest : manifests) {
    const std::string group = manifest.parent_path().filename().string();
    groups.insert(group);
    const fs::path stampPath = stamps / (group + ".stamp");
    const Stamp old = ReadStamp(stampPath);
    const std::string fingerprint = SourcesFingerprint(manifest, sourceRoot, builderFiles);
    // Stays null for a group that is up to date. Outputs are looked for only when the fingerprint
    // matches.
    const char* reason = nullptr;
    if (old.fingerprint.empty())
      reason = "first build";
    else if (old.fingerprint != fingerprint)
      reason = "sources changed";
    else
      for (const auto& o : old.outputs)
        if (!fs::exists(dataRoot / o)) reason = "output missing";
    if (!reason) continue;
    say << "demo data: building " << group << " (" << reason << ")\n" << std::flush;
    // A build that fails half way is built again next time.
    fs::remove(stampPath);
    Stamp now{fingerprint, {}};
    for (const fs::path& out : BuildManifest(manifest, dataRoot))
      now.outputs.push_back(out.lexically_relative(dataRoot).generic_string());
    // Has to follow the build, when the new list is known: only files the group wrote before and
    // not this time are deleted. The stamp comes last, so it exists only for a finished build.
    RemoveOutputs(dataRoot, old.outputs, {now.outputs.begin(), now.outputs.end()});
    WriteStamp(stampPath, now);
    ++built;
  }
  // A group whose manifest went away takes its files with it.
  if (fs::exists(stamps))
    for (const auto& e : fs::directory_iterator(stamps)) {
      const std::string group = e.path().stem().string();
      if (e.path().extension() != ".stamp" || groups.count(group)) continue;
      say << "demo data: removing " << group << " (its manifest is gone)\n";
      // The stamp is the only list of these files, so it is read here and deleted afterwards.
      RemoveOutputs(dataRoot, ReadStamp(e.path()).outputs, {});
      fs::remove(e.path());
    }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char summary[160];
  // Both messages count the manifests found; removed groups appear in neither.
  if (built == 0)
    std::snprintf(summary, sizeof summary, "demo data: all %zu groups up to date (%.1f s)\n", manifests.size(),
                  seconds);
  else
    std::snprintf(summary, sizeof summary, "demo data: %d of %zu groups built, the others up to date (%.1f s)\n", built,
                  manifests.size(), seconds);
  say << summary;
  return built;
}
