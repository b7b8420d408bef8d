#pragma once
// The action UI's first texture set, which the quest HUD and the in-quest
// chat balloons share ("action-ui-pictures"): 16 pictures whose picture 12 is
// the 14 x 3 grid of character icons and picture 15 the balloon strips (the
// dark lower strip and, in three columns of 15 rows 25 pixels apart, the
// coloured name strips). The HUD's pictures are given as "N=LAYOUT": picture
// N is the picture sheet of that layout source; the places left are small
// stand-ins.
void RegisterChatPictureGenerators();
