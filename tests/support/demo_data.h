#pragma once
// The demo data as the tests see it: the build makes it once per build folder
// (the demo_data target, into <build>/demo_data/data), and every test reads
// that one copy instead of building its own. The game writes only beside its
// data (config.ini, savedata/), so a test's own working folder with a link to
// the shared data keeps the shared copy as built; a test that changes data
// files themselves works on a copy.
#include <string>

// The folder that holds the built "data/": $GAME_TEST_DEMO_DATA (ctest sets
// it), else "demo_data" beside the test program. "" with the reason in
// *error when the data has not been built there.
std::string DemoDataRoot(std::string* error);
// Makes `folder`/data a link to the shared data; false with the reason.
bool LinkDemoData(const std::string& folder, std::string* error);
// Copies the shared data into `folder`/data; false with the reason.
bool CopyDemoData(const std::string& folder, std::string* error);
