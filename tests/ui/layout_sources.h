#pragma once
// The test cat of the widget tests (and of the widget benchmark), built from
// layout sources with the layout writer: a three-motion window, a 3D-UI window
// with its eight motions and an extra one, a second 3D-UI window without the
// selected variants, a cursor of ten motions, a state icon of five and a group
// of three models sharing eight motions.
#include <string>

#include "asset/cat_format.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"

namespace layout_test {

// IN moves the panel up from 200 below and fades it in over 60 frames; LOOP
// swings the button; OUT fades out over 40 frames.
inline const char* kWindow = R"(
layout TEST_WIN
sheet 128 128
picture panel 0 0 128 64 panel 304878 102040
picture ok 0 64 64 32 button 60a0e0 2050a0
picture label 64 64 64 32 label ffffff "OK"
material mt_panel
material mt_button
node j_root - 0 0 0
node j_panel j_root 0 0 0 quad 0 0 400 200 panel mt_panel
node j_button j_root 100 -60 0 quad 0 0 120 60 ok mt_button
node j_label j_button 0 0 1 quad 0 0 100 40 label mt_button
node font_00 j_root -150 60 0
motion occ 60
key j_panel 0 ty -200
key j_panel 59 ty 0
mat mt_panel 0 alpha 0
mat mt_panel 59 alpha 1
motion occ 30 loop
key j_button 0 tx 0
key j_button 15 tx 20
key j_button 29 tx 0
motion occ 40
mat mt_panel 0 alpha 1
mat mt_panel 39 alpha 0
)";

inline std::string Window3D(const char* name, bool selected) {
  std::string s = std::string("layout ") + name + R"(
sheet 64 64
picture plate 0 0 64 32 panel 805020 402010
picture mark 0 32 32 32 arrow f0f0f0
material mt_plate
node j_root - 0 0 0
node j_plate j_root 0 0 0 quad 0 0 300 80 plate mt_plate
node j_text j_root -100 10 0
node j_mark j_root 120 0 0 quad 0 0 32 32 mark mt_plate
motion key IN 20
key j_plate 0 sx 0
key j_plate 19 sx 1
motion key LOOP 20 loop
key j_mark 0 tx 0
key j_mark 10 tx 10
motion key ON 10
key j_plate 0 sy 1.2
key j_plate 9 sy 1
motion key OUT 20
mat mt_plate 0 alpha 1
mat mt_plate 19 alpha 0
motion key EXTRA0 12
)";
  if (selected)
    s += R"(motion key SEL_LOOP 20 loop
key j_mark 0 ty 0
key j_mark 10 ty 10
motion key SEL_OUT 16
motion key MENU_IN 8
motion key MENU_OUT 8
)";
  return s;
}

// Ten motions by occurrence: 1, 3, 6 and 8 loop.
inline std::string Cursor() {
  std::string s = R"(
layout TEST_CUR
sheet 32 32
picture arrow 0 0 32 32 arrow ffd040
material mt_arrow
node j_root - 0 0 0
node j_up j_root 0 40 0 quad 0 0 32 32 arrow mt_arrow
node j_down j_root 0 -40 0 quad 0 0 32 32 arrow mt_arrow
)";
  for (int i = 0; i < 10; ++i) {
    const bool loop = i == 1 || i == 3 || i == 6 || i == 8;
    s += "motion occ " + std::to_string(loop ? 20 : 10 + i) + (loop ? " loop\n" : "\n");
    s += "key j_up 0 ty " + std::to_string(i) + "\n";
  }
  return s;
}

// Five looks: 1 and 2 loop.
inline std::string Icon() {
  std::string s = R"(
layout TEST_ICON
sheet 32 32
picture dot 0 0 32 32 button 40e040 108010
material mt_dot
node j_root - 0 0 0
node j_dot j_root 0 0 0 quad 0 0 24 24 dot mt_dot
node j_left j_root -20 0 0 quad 0 0 8 8 dot mt_dot
node j_right j_root 20 0 0 quad 0 0 8 8 dot mt_dot
)";
  for (int i = 0; i < 5; ++i) {
    const bool loop = i == 1 || i == 2;
    s += "motion occ " + std::to_string(loop ? 16 : 8 + 2 * i) + (loop ? " loop\n" : "\n");
    s += "key j_dot 0 tx " + std::to_string(i * 5) + "\n";
  }
  return s;
}

// Three models of one picture sharing eight motions by occurrence.
inline std::string Group() {
  std::string s = R"(
layout TEST_GUI
models 3
sheet 64 32
picture bar 0 0 64 32 panel 205080 102040
material mt_bar
node j_root - 0 0 0
node j_bar j_root 0 0 0 quad 0 0 160 40 bar mt_bar
node j_tip j_bar 80 0 0
)";
  for (int i = 0; i < 8; ++i) {
    s += "motion occ " + std::to_string(10 + i) + "\n";
    s += "key j_bar 0 tx " + std::to_string(i * 10) + "\n";
  }
  return s;
}

inline Bytes BuildTestCat() {
  CatWriter cat;
  for (const std::string& text :
       {std::string(kWindow), Window3D("TEST_3D", true), Window3D("TEST_3DP", false), Cursor(), Icon(), Group()}) {
    const tools::LayoutSource source = tools::ParseLayoutSource(text, "test");
    tools::AddLayoutToCat(cat, tools::WriteLayout(source, tools::kIpaGothicPath), source);
  }
  return cat.Build();
}

}  // namespace layout_test
