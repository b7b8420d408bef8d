#include "platform/gfx/driver_modules.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"

namespace {

// Whether a loaded module (its path) belongs to the driver stack; only the
// file name counts.
bool IsGraphicsDriverModule(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  static const char* const kPrefixes[] = {"libEGL", "libGL", "libOpenGL", "libglapi", "libgallium", "libLLVM"};
  for (const char* prefix : kPrefixes)
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
  // The DRI drivers: swrast_dri.so, iris_dri.so, ...
  return std::strstr(name, "_dri.so") != nullptr;
}

}  // namespace

void KeepGraphicsDriversLoaded() {
  // Names first: opening a module from inside the walk would take the
  // loader's lock the walk holds.
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0] && IsGraphicsDriverModule(info->dlpi_name))
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  // One more reference with RTLD_NODELETE marks a loaded module as never to be
  // unloaded; the reference itself is kept.
  for (const std::string& path : drivers)
    if (!dlopen(path.c_str(), RTLD_NOLOAD | RTLD_NODELETE | RTLD_LAZY))
      LOG_WARN("gfx", "driver module %s could not be kept loaded: %s", path.c_str(), dlerror());
}
