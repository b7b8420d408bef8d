#include "lib/demo_manifest.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "asset/cat_format.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"
#include "lib/font_asset.h"
#include "lib/ifo_writer.h"

namespace fs = std::filesystem;

std::map<std::string, Generator>& DemoGenerators() {
  static std::map<std::string, Generator> generators;
  return generators;
}

void RegisterDemoGenerator(const std::string& name, Generator generator) {
  DemoGenerators()[name] = std::move(generator);
}

namespace {
GeneratorOutputObserver g_observer;
}  // namespace

void SetGeneratorOutputObserver(GeneratorOutputObserver observer) { g_observer = std::move(observer); }

namespace {

const std::map<std::string, int> kTypeNames = {
    {"model", kCatModels},       {"texture", kCatTextures},  {"motion", kCatMotions},  {"camera", kCatCameraMotions},
    {"plain", kCatPlainFiles},   {"text", kCatTextFiles},    {"raw", kCatRawData},     {"plain7", kCatPlainFiles7},
    {"plain8", kCatPlainFiles8}, {"param", kCatParamTables}, {"ignored", kCatIgnored},
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    if (w[0] == '"') {  // a quoted phrase
      std::string rest;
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
  std::map<std::string, CatWriter> cats;  // relative path -> archive
  std::map<std::string, Bytes> files;     // relative path -> plain file outside any cat
  std::string addOnFolder;                // "" for base data
  std::vector<std::string> ifoVariables, ifoNotices;
  bool ifo = false;

  void AddEntry(const std::vector<std::string>& w) {
    if (w.size() < 7) throw std::runtime_error("entry needs: group key1 key2 key3 file path [disabled]");
    FnmEntryDesc e;
    for (int k = 0; k < 3; ++k) e.subKey[k] = Key(w[2 + k]);
    e.fileName = w[5];
    e.relativePath = (addOnFolder.empty() ? "" : addOnFolder + "/") + w[6];
    if (w.size() > 7 && w[7] == "disabled") e.flags = 2;
    for (auto& g : groups)
      if (g.name == w[1]) return g.entries.push_back(e);
    groups.push_back({w[1], {e}});
  }
};

void BuildManifest(const fs::path& file, const fs::path& dataRoot) {
  std::ifstream in(file);
  Manifest m;
  m.tableName = file.parent_path().filename().string();
  CatWriter* cat = nullptr;
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      ++number;
      if (auto hash = line.find('#');
          hash != std::string::npos && (line.find('"') == std::string::npos || hash < line.find('"')))
        line.resize(hash);
      const auto w = Split(line);
      if (w.empty()) continue;
      if (w[0] == "table") {
        m.tableName = w.at(1);
      } else if (w[0] == "addon") {
        char folder[32];
        std::snprintf(folder, sizeof folder, "ACTIONPALORINA%02X", std::stoi(w.at(1)));
        m.addOnFolder = folder;
        m.tableName = folder;
      } else if (w[0] == "entry") {
        m.AddEntry(w);
      } else if (w[0] == "cat") {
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
  for (auto& [path, writer] : m.cats)
    WriteBytes((m.addOnFolder.empty() ? base : base / m.addOnFolder) / path, writer.Build());
  for (auto& [path, bytes] : m.files) WriteBytes((m.addOnFolder.empty() ? base : base / m.addOnFolder) / path, bytes);
  if (m.addOnFolder.empty()) {
    if (!m.groups.empty()) WriteBytes(dataRoot / "Fnames" / (m.tableName + ".fnm"), BuildFnm(m.groups));
  } else {
    WriteBytes(base / m.addOnFolder / (m.addOnFolder + ".fnm"), BuildFnm(m.groups));
    if (m.ifo) WriteBytes(base / m.addOnFolder / (m.addOnFolder + ".ifo"), BuildIfo(m.ifoVariables, m.ifoNotices));
  }
}

}  // namespace

void BuildDemoData(const std::string& sourceRoot, const std::string& outRoot) {
  const fs::path dataRoot = fs::path(outRoot) / "data";
  // Start clean so that files dropped from the sources do not linger.
  fs::remove_all(dataRoot);
  std::vector<fs::path> manifests;
  for (const auto& e : fs::directory_iterator(sourceRoot))
    if (e.is_directory() && fs::exists(e.path() / "manifest.txt")) manifests.push_back(e.path() / "manifest.txt");
  std::sort(manifests.begin(), manifests.end());
  if (manifests.empty()) throw std::runtime_error("no manifest.txt under " + sourceRoot);
  for (const auto& m : manifests) BuildManifest(m, dataRoot);
}
