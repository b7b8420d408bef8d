#pragma once
// The pictures of the in-quest chat balloons in the action UI's texture set:
// a demo set of 16 pictures whose picture 12 is the 14 x 3 grid of character
// icons and picture 15 the balloon strips (the dark lower strip and, in three
// columns of 15 rows 25 pixels apart, the coloured name strips).
void RegisterChatPictureGenerators();
