#pragma once
// Builds a story slot save image from a readable source, for tests and demo
// play that start from a game already under way. The record is the one a new
// game starts with (the demo data's variable, equipment and character tables
// give its defaults), then the source's lines change it:
//   description <text>          the slot list's line
//   date <y> <mo> <d> <h> <mi> <s>
//   var <name> <value>          a game variable of the story slot
//   clears <n>                  the story clear count
//   equip <chara> <A|B> <slot> <key|->
//                               the equipment of a character's form (A its
//                               normal form, B its second): slot weapon,
//                               costume, head, parts or acc0 to acc4
//   points <chara> <n>          the character's unspent ability points
//   abilities <chara> <hp> <pow> <def> <tec>
//                               its distributed ability steps
//   money <n>                   the money of the record
//   item <kind> <n>             the owned count of item kind 1-18
//   program <p> <n>             n more of upgrade program p in stock
//   install <weapon> <slot> <id>
//                               program id fitted to a weapon's slot
//   code <c> <n>                the stock of upgrade code c
//   carry <slot> <kind> <n>     quest item slot 0-9 carries n of an owned
//                               kind, each kind in one slot
// '#' starts a comment.
#include <string>

#include "lib/byte_writer.h"

// `gameDir` holds flag.txt, event.txt, quest.txt, equip.txt and
// chara_param.txt. Throws std::runtime_error naming the line at fault (an
// unknown variable, one outside the story slot, a bad number).
Bytes BuildStorySaveImage(const std::string& gameDir, const std::string& source);
