/*
 * Passes the arguments to GameMain and returns its exit code.
 */
#include "cmain.h"

int main(int argc, char** argv) { return GameMain(argc, argv); }
