#pragma once
// The demo data's layout sources (data_src/ui/layouts) compiled into one cat
// by the tools' layout writer, for widget tests that run on the layouts the
// game ships.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"

inline std::string DemoLayoutSource(const char* file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/ui/layouts/" + file);
  EXPECT_TRUE(in) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Bytes BuildDemoLayoutCat(std::initializer_list<const char*> files) {
  CatWriter cat;
  for (const char* f : files) {
    const tools::LayoutSource source = tools::ParseLayoutSource(DemoLayoutSource(f), f);
    tools::AddLayoutToCat(cat, tools::WriteLayout(source, tools::kIpaGothicPath), source);
  }
  return cat.Build();
}
