#pragma once
// Writer of the named hit-rectangle file (layout in ui/menu_rect_format.h) and
// the reader of its readable source.
//
// Source, one line each ('#' starts a comment):
//   screen <id>
//   rect <name> <LAYOUT/node or -> <x> <y> <width> <height>
// A rectangle is given in UI space (960 by 544 units, origin at the centre of
// the screen, y up) by its centre and size, as the layout node it covers is
// placed; x and y given as "@" take the node's place in its layout source
// (the generator's second argument names the folder of the layout sources).
// The writer stores it centre-anchored in the pointer space (1920 by 1080 over
// the visible picture, y down), so the mouse hits what is drawn.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "ui/menu_rect_format.h"

struct MenuRectEntry {
  std::string name;
  MenuRect rect{};  // pointer space, with its anchors
};

// One screen block: the records, then their names.
Bytes BuildMenuRectBlock(const std::vector<MenuRectEntry>& rects);
// The file: screens 0 .. screenCount-1, those missing from the map without a
// block. screenCount 0 takes the highest id given plus one.
Bytes WriteMenuRectFile(const std::map<int, std::vector<MenuRectEntry>>& screens, int screenCount = 0);

// A UI-space rectangle (centre and size) in pointer space, centre-anchored.
MenuRect MenuRectFromUi(float centreX, float centreY, float width, float height);

// Where a layout node ("LAYOUT/node") sits at rest in UI space; false when
// there is no such node.
using MenuRectNodePlace = std::function<bool(const std::string& node, float* x, float* y)>;

// Parses the source; false with the line and reason in `error`. A rectangle
// placed at its node ("@") needs `place`.
bool ParseMenuRectSource(const std::string& text, std::map<int, std::vector<MenuRectEntry>>* screens,
                         std::string* error, const MenuRectNodePlace& place = {});

// The rest places of the nodes of every "*.layout" source in `folder`.
MenuRectNodePlace LayoutNodePlaces(const std::string& folder);

// "menu-rects <source> [<layout folder>]" and "ui-cells <count> <width> <height> <colour>
// [plate=N]" (cell N a list row's plate).
void RegisterUiDemoGenerators();
