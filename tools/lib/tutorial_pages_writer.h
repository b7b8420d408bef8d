#pragma once
// The tutorial pages: full-screen pictures written from readable text, one
// picture per page (a title and body lines over a tinted background), as a
// texture pack of PNG images in page order.
//
// Source lines ('#' starts a comment):
//   page TITLE      starts a page
//   line TEXT       a body line of the current page (at most 7)
// Texts are UTF-8, rendered with the font generator's face.
#include <string>

#include "lib/byte_writer.h"

namespace tools {

inline constexpr int kTutorialPageWidth = 480;
inline constexpr int kTutorialPageHeight = 272;

// Throws std::runtime_error naming the line for a source that does not hold.
Bytes BuildTutorialPages(const std::string& source, const std::string& facePath);

}  // namespace tools
