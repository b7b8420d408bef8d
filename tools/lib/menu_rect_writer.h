#pragma once
// Writer of the named hit-rectangle file (layout in ui/menu_rect_format.h) and
// the reader of its readable source.
//
// Source, one line each ('#' starts a comment):
//   screen <id>
//   rect <name> <layout node or -> <x> <y> <width> <height>
// A rectangle is given in UI space (960 by 544 units, origin at the centre of
// the screen, y up) by its centre and size, as the layout node it covers is
// placed; the writer stores it centre-anchored in the pointer space (1920 by
// 1080 over the visible picture, y down), so the mouse hits what is drawn.
#include <map>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "ui/menu_rect_format.h"

struct MenuRectSpec {
  std::string name;
  MenuRect rect{};  // pointer space, with its anchors
};

// One screen block: the records, then their names.
Bytes BuildMenuRectBlock(const std::vector<MenuRectSpec>& rects);
// The file: screens 0 .. screenCount-1, those missing from the map without a
// block. screenCount 0 takes the highest id given plus one.
Bytes WriteMenuRectFile(const std::map<int, std::vector<MenuRectSpec>>& screens, int screenCount = 0);

// A UI-space rectangle (centre and size) in pointer space, centre-anchored.
MenuRect MenuRectFromUi(float centreX, float centreY, float width, float height);

// Parses the source; false with the line and reason in `error`.
bool ParseMenuRectSource(const std::string& text, std::map<int, std::vector<MenuRectSpec>>* screens,
                         std::string* error);

// "menu-rects <source>" and "ui-cells <count> <width> <height> <colour>".
void RegisterUiDemoGenerators();
