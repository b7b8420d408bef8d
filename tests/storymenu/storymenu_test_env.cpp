// The engine services the story menu tests run on: the heap with its regions
// and named areas, the data roots, the worker pool and the file table.
#include "support/engine_services_env.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

}  // namespace
