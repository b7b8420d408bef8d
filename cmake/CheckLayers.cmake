# Include check of the module layers, run at configure time and as a unit test:
#   cmake -DSOURCE_DIR=<repo> -DLAYERS_FILE=<build>/layers.cmake -P cmake/CheckLayers.cmake
# LAYERS_FILE sets GAME_LAYER_MODULES (every module) and GAME_LAYER_DEPS_<module>
# (its declared direct dependencies). A file may include headers of its own module
# and of the modules its module depends on, directly or through them; anything
# else is a header of a module above it (or beside it) and fails the check. The
# declared dependencies must not form a circle either.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR OR NOT DEFINED LAYERS_FILE)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR and LAYERS_FILE are required")
endif()
include(${LAYERS_FILE})

# The module a path below src/ belongs to: src/platform/** is platform, a file
# directly in src/ is the shell, anything else is named by its first folder.
function(layer_module_of rel out)
  string(FIND "${rel}" "/" slash)
  if(slash EQUAL -1)
    set(${out} shell PARENT_SCOPE)
  else()
    string(SUBSTRING "${rel}" 0 ${slash} first)
    set(${out} ${first} PARENT_SCOPE)
  endif()
endfunction()

# Transitive closure of the declared dependencies, with a circle check.
set(layer_failures "")
foreach(module IN LISTS GAME_LAYER_MODULES)
  set(reach "")
  set(todo ${GAME_LAYER_DEPS_${module}})
  while(todo)
    list(POP_FRONT todo dep)
    if(dep STREQUAL module)
      string(APPEND layer_failures "  module ${module} depends on itself through its dependencies\n")
      break()
    endif()
    if(NOT dep IN_LIST reach)
      list(APPEND reach ${dep})
      list(APPEND todo ${GAME_LAYER_DEPS_${dep}})
    endif()
  endwhile()
  set(reach_${module} ${reach})
endforeach()

file(GLOB_RECURSE layer_sources RELATIVE ${SOURCE_DIR}/src
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.c)
set(layer_checked 0)
foreach(rel IN LISTS layer_sources)
  layer_module_of("${rel}" from)
  if(NOT from IN_LIST GAME_LAYER_MODULES)
    string(APPEND layer_failures "  ${rel}: folder ${from} is not a declared module\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
    if(NOT EXISTS ${SOURCE_DIR}/src/${inc})
      continue()  # a system header or one beside the file
    endif()
    math(EXPR layer_checked "${layer_checked} + 1")
    layer_module_of("${inc}" to)
    if(to STREQUAL from OR to IN_LIST reach_${from})
      continue()
    endif()
    string(APPEND layer_failures "  src/${rel} (${from}) includes ${inc} (${to}), which ${from} does not depend on\n")
  endforeach()
endforeach()

if(layer_failures)
  message(FATAL_ERROR "Module layers broken:\n${layer_failures}"
                      "Move the code to the module that owns it, or reach the upper module through a hook or registry.")
endif()
if(NOT LAYERS_QUIET)
  message(STATUS "Module layers: ${layer_checked} includes checked, none upward")
endif()
