// The engine services the net windows' loads run on (the heap and its regions,
// the data roots, the worker pool and the file table).
#include "support/engine_services_env.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

}  // namespace
