/*
 * Empty bodies: these calls return at once and change nothing.
 */
#include "net/seams_shell.h"

void NetPlaySetup() {}
void NetGlueFrameBegin() {}
void NetPlayPreUpdate() {}
void NetPlayPostUpdate() {}
