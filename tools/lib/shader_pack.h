#pragma once
// Writer of the shader pack (asset "SHADER"/"MAIN"): a cat file whose type-0
// section holds the vertex shaders (a cat), the pixel shaders (a cat), the
// program table (20 bytes per program id) and one flag word per pixel shader.
// The layouts are the reader's (src/graphics/cshader_bank.h).
//
// Sources (data_src/shaders/): "programs.txt" lists one program id per line,
//   id  key  variant  handler  pass0-file  pass1-file  blend
// with "-" for an absent pass or blend mode; every file holds one program's
// two stages in GLSL, the vertex stage under `#ifdef VERTEX` and the pixel
// stage under `#ifdef PIXEL`. The vertex stage is built four times, with
// COLOURED and SKINNED defined or not, so that base + 1 is the coloured form
// and the skinned base is the form with blend data; a file that does not
// support skinning says `// no-skinning` and gets no skinned forms. Lines
// `#include "name"` pull in a shared file of the same folder.
#include <cstdint>
#include <string>
#include <vector>

namespace shader_pack {

struct Program {
  int id = -1;
  std::uint32_t key = 0;
  int variant = 0;
  int handler = 0;
  std::string pass_file[2];  // empty: the pass has no shaders
  int blend = -1;            // pixel-shader blend mode 0-3, or -1
};

struct Sources {
  std::vector<Program> programs;
  // File name -> text, with includes resolved.
  std::vector<std::pair<std::string, std::string>> files;
};

// Reads programs.txt and every file it names; false with a message on error.
bool ReadSources(const std::string& dir, Sources* out, std::string* error);

// Lays the pack out. `vertex_texts` / `pixel_texts` receive the shader texts in
// index order (tests compile them); the result is the pack file.
std::vector<std::uint8_t> BuildPack(const Sources& sources, std::vector<std::string>* vertex_texts = nullptr,
                                    std::vector<std::string>* pixel_texts = nullptr);

// A cat image with one type-0 section holding `files` in order (an empty file
// gets data offset 0).
std::vector<std::uint8_t> WriteCatType0(const std::vector<std::vector<std::uint8_t>>& files);

// The key word of four characters.
std::uint32_t KeyOf(const std::string& four);

// Text with `#include "name"` lines replaced by that file of `dir` (one level
// deep; an include inside an include is an error).
bool ResolveIncludes(const std::string& dir, const std::string& text, bool nested, std::string* out,
                     std::string* error);
// The text as the device gets it: comments, indentation and blank lines dropped.
std::string Compact(const std::string& text);
// The text of one stage ("VERTEX" or "PIXEL") of compacted text: the other
// stage's `#ifdef` blocks dropped, this stage's unwrapped.
std::string StageText(const std::string& compact, const std::string& stage);

// Reads data_src/shaders and returns the pack bytes (empty with a message on error).
std::vector<std::uint8_t> BuildPackFromDir(const std::string& dir, std::string* error);

}  // namespace shader_pack
