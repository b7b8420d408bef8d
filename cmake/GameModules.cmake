# Folder-driven targets: adding a source file to a folder is enough, no list to edit.

# game_module(name dir [DEPS module...]): every .cpp under dir (recursively) becomes
# the library `name` (static, or shared with GAME_SHARED_MODULES), linked with the
# modules it declares: the modules below it that it uses directly. The shell (name
# "shell") is src/*.cpp apart from main.cpp. A module may include only its own
# headers and those of what it depends on, directly or through them:
# game_module_checks() holds every source to that and links each module alone with
# its declared dependencies.

# Where the tests' shared demo data is built (game_demo_data below).
set(GAME_DEMO_DATA_ROOT ${CMAKE_BINARY_DIR}/demo_data)

if(GAME_SHARED_MODULES)
  set(GAME_MODULE_KIND SHARED)
else()
  set(GAME_MODULE_KIND STATIC)
endif()

function(game_module name dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  if(name STREQUAL "shell")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/main.cpp)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  endif()
  set_property(GLOBAL APPEND PROPERTY GAME_LAYER_MODULES ${name})
  set_property(GLOBAL PROPERTY GAME_LAYER_DEPS_${name} ${M_DEPS})
  if(sources)
    add_library(${name} ${GAME_MODULE_KIND} ${sources})
    target_compile_options(${name} PRIVATE ${GAME_COVERAGE_OPTIONS})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    if(GAME_SHARED_MODULES)
      # A shared module must resolve every symbol in itself and in the modules it
      # declares, so a call into a module above fails its own link.
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# The layer checks of every module declared so far:
# - at configure time, and as the unit test `module_layers`, no source includes a
#   header of a module its module does not depend on, and the declared
#   dependencies form no circle (cmake/CheckLayers.cmake);
# - layer_link_<module> links the whole module with only its declared
#   dependencies, so a call into a module above fails the build (a shared module's
#   own link does that).
function(game_module_checks)
  get_property(modules GLOBAL PROPERTY GAME_LAYER_MODULES)
  set(table "set(GAME_LAYER_MODULES ${modules})\n")
  foreach(m IN LISTS modules)
    get_property(deps GLOBAL PROPERTY GAME_LAYER_DEPS_${m})
    string(APPEND table "set(GAME_LAYER_DEPS_${m} ${deps})\n")
  endforeach()
  set(layers_file ${CMAKE_BINARY_DIR}/layers.cmake)
  file(WRITE ${layers_file} "${table}")
  set(check ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DLAYERS_FILE=${layers_file}
      -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  execute_process(COMMAND ${check} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the module layer check failed")
  endif()
  add_test(NAME module_layers COMMAND ${check})
  set_tests_properties(module_layers PROPERTIES LABELS unit)
  # The check itself, on two small trees: an include that reaches up is named
  # (and one that reaches down is not), and declared dependencies in a circle
  # are refused.
  set(fixtures ${CMAKE_SOURCE_DIR}/cmake/layer_fixtures)
  foreach(fixture upward circle)
    add_test(NAME module_layers_refuses_${fixture}
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixtures}/${fixture}
                     -DLAYERS_FILE=${fixtures}/${fixture}/layers.cmake -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  endforeach()
  set_tests_properties(module_layers_refuses_upward PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "src/low/uses_high.h \\(low\\) includes high/high.h \\(high\\)"
    FAIL_REGULAR_EXPRESSION "src/high/high.h")
  set_tests_properties(module_layers_refuses_circle PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "module a depends on itself")

  set(stub ${CMAKE_BINARY_DIR}/layer_link_main.cpp)
  file(WRITE ${stub} "int main() { return 0; }\n")
  foreach(m IN LISTS modules)
    get_target_property(type ${m} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT m STREQUAL "shell")
      # The whole archive first, then the module as usual for its dependencies.
      add_executable(layer_link_${m} ${stub})
      add_dependencies(layer_link_${m} ${m})
      target_link_libraries(layer_link_${m} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${m}> -Wl,--no-whole-archive ${m})
    endif()
  endforeach()
endfunction()

# tools/lib/*.cpp -> library `toolkit` (the format writers; static or shared like the
# modules), shared by every tool and every test. tools/<name>/*.cpp -> executable
# <name>, linked with the game library so that writers share the layout definitions
# with the readers.
function(game_tools)
  file(GLOB_RECURSE lib_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
  if(lib_sources)
    add_library(toolkit ${GAME_MODULE_KIND} ${lib_sources})
    target_compile_options(toolkit PRIVATE ${GAME_COVERAGE_OPTIONS})
    target_include_directories(toolkit PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/src)
    # The font builder rasterises with FreeType itself.
    target_link_libraries(toolkit PUBLIC game Freetype::Freetype)
  endif()
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(d IN LISTS dirs)
    get_filename_component(tool ${d} NAME)
    if(IS_DIRECTORY ${d} AND NOT tool STREQUAL "lib")
      get_filename_component(tool ${d} NAME)
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${d}/*.cpp)
      if(sources)
        add_executable(${tool} ${sources})
        target_include_directories(${tool} PRIVATE ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${tool} PRIVATE game)
        if(TARGET toolkit)
          target_link_libraries(${tool} PRIVATE toolkit)
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# tests/<folder>/*.cpp -> <folder>_tests (label unit); files ending in _gpu.cpp go to
# <folder>_gpu_tests (label gpu) and files ending in _game.cpp to <folder>_game_tests (label game).
# Unit tests run a whole suite to a process (one ctest entry per suite, see
# cmake/TestSuites.cmake); the gpu and whole-game tests one test to a process,
# since each sets up a device or the whole game in process-wide state.
include(GoogleTest)
function(game_test_usage exe)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  # The test support's X client (tests/support/x_client.cpp) speaks to the display itself.
  target_link_libraries(${exe} PRIVATE game GTest::gtest GTest::gtest_main GTest::gmock PkgConfig::X11)
  if(TARGET toolkit)
    target_link_libraries(${exe} PRIVATE toolkit)
  endif()
endfunction()

# The tests' own code in the sanitizer build is not optimised: most of its
# compile time went to the optimiser working through the test framework's
# expanded assertions, and a test's run time is spent in the game's modules,
# which keep their optimisation (so does the shared test support).
set(GAME_TEST_CODE_OPTIONS)
if(GAME_SANITIZE)
  set(GAME_TEST_CODE_OPTIONS -O0)
endif()

# The headers nearly every test parses, compiled once for all the test
# programs: the test framework alone was most of a small test's compile time.
# `test_pch` only hosts the compiled header, with the same flags as the tests.
function(game_test_pch)
  set(main ${CMAKE_BINARY_DIR}/test_pch_main.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  add_executable(test_pch ${main})
  game_test_usage(test_pch)
  target_compile_options(test_pch PRIVATE ${GAME_TEST_CODE_OPTIONS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without its build time in it, the compiled header is the same from one
    # build to the next, and the compiler cache can keep the tests' objects.
    target_compile_options(test_pch PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_precompile_headers(test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstdint>
                            <cstdlib> <cstring> <filesystem> <fstream> <functional> <memory> <string> <vector>)
endfunction()

function(game_add_test_exe exe label)
  add_executable(${exe} ${ARGN})
  game_test_usage(${exe})
  target_compile_options(${exe} PRIVATE ${GAME_TEST_CODE_OPTIONS})
  target_precompile_headers(${exe} REUSE_FROM test_pch)
  target_link_libraries(${exe} PRIVATE test_support)
  if(TARGET demo_data)
    add_dependencies(${exe} demo_data)
  endif()
  set(env "GAME_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "GAME_TEST_DEMO_DATA=${GAME_DEMO_DATA_ROOT}")
  if(label STREQUAL "game")
    # A whole-game test is one process of its own: the game's globals hold
    # one game. Listing the tests starts the executable; under the sanitizers
    # on a busy machine that can take longer than the default five seconds.
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${label} ENVIRONMENT "${env}")
  else()
    # Unit and gpu tests share a process a few suites at a time; a gpu test
    # does more work than a unit test, so fewer go together. Listed at test
    # time, again only when the program changed, as gtest_discover_tests does.
    if(label STREQUAL "gpu")
      set(group_tests 6)
    else()
      set(group_tests 20)
    endif()
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(TEST_EXECUTABLE [==[$<TARGET_FILE:${exe}>]==])
set(CTEST_FILE [==[${ctest_file}]==])
# Listed again when the program, this file or the listing script changed.
if(NOT EXISTS \"\${CTEST_FILE}\" OR \"\${TEST_EXECUTABLE}\" IS_NEWER_THAN \"\${CTEST_FILE}\"
   OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${CTEST_FILE}\"
   OR [==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==] IS_NEWER_THAN \"\${CTEST_FILE}\")
  set(TEST_LABEL ${label})
  set(TEST_ENVIRONMENT [==[${env}]==])
  set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(DISCOVERY_TIMEOUT 120)
  set(GROUP_TESTS ${group_tests})
  include([==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==])
endif()
include(\"\${CTEST_FILE}\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
endfunction()

# The demo data, built once per build folder into ${GAME_DEMO_DATA_ROOT}/data
# whenever its sources or the builder change; every test that needs the whole
# data reads this copy (tests/support/demo_data.h) and writes only in folders
# of its own.
function(game_demo_data)
  if(NOT TARGET build_demo_data)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data_src/*)
  set(root ${GAME_DEMO_DATA_ROOT})
  # The builder's code is in the modules and the writers as much as in its own
  # program, which is not relinked when only they change.
  get_property(modules GLOBAL PROPERTY GAME_LAYER_MODULES)
  set(game_modules)
  foreach(m IN LISTS modules)
    get_target_property(type ${m} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND game_modules ${m})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${root}/built
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${root}/data ${root}/built
    COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp
            $<TARGET_FILE:build_demo_data> ${CMAKE_SOURCE_DIR}/data_src ${root}
    COMMAND ${CMAKE_COMMAND} -E touch ${root}/built
    DEPENDS build_demo_data toolkit ${game_modules} ${sources}
    COMMENT "Building the demo data for the tests"
    VERBATIM)
  add_custom_target(demo_data DEPENDS ${root}/built)
endfunction()

function(game_tests)
  game_demo_data()
  game_test_pch()
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
  # The tests' shared support, compiled once and linked whole into every test
  # program (an object library: the driver settings some of it makes at start-up
  # must be in every program, whether or not the program calls it).
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_library(test_support OBJECT ${support})
  game_test_usage(test_support)
  foreach(d IN LISTS dirs)
    get_filename_component(folder ${d} NAME)
    if(NOT IS_DIRECTORY ${d} OR folder STREQUAL "support" OR folder STREQUAL "golden")
      continue()
    endif()
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${d}/*.cpp)
    # tests/<folder>/<name>_driver.cpp -> executable <name>_driver beside the
    # tests: a program that tests start as a separate process.
    set(drivers ${all})
    list(FILTER drivers INCLUDE REGEX "_driver\\.cpp$")
    list(FILTER all EXCLUDE REGEX "_driver\\.cpp$")
    set(unit ${all})
    list(FILTER unit EXCLUDE REGEX "_(gpu|game)\\.cpp$")
    set(gpu ${all})
    list(FILTER gpu INCLUDE REGEX "_gpu\\.cpp$")
    set(game ${all})
    list(FILTER game INCLUDE REGEX "_game\\.cpp$")
    if(unit)
      game_add_test_exe(${folder}_tests unit ${unit})
    endif()
    if(gpu)
      game_add_test_exe(${folder}_gpu_tests gpu ${gpu})
    endif()
    if(game)
      game_add_test_exe(${folder}_game_tests game ${game})
    endif()
    foreach(driver IN LISTS drivers)
      get_filename_component(driver_name ${driver} NAME_WE)
      add_executable(${driver_name} ${driver})
      target_include_directories(${driver_name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(${driver_name} PRIVATE game)
      foreach(exe ${folder}_tests ${folder}_gpu_tests ${folder}_game_tests)
        if(TARGET ${exe})
          add_dependencies(${exe} ${driver_name})
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# bench/*.cpp -> one executable `benchmarks`.
function(game_benchmarks)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  if(sources)
    add_executable(benchmarks ${sources})
    target_link_libraries(benchmarks PRIVATE game benchmark::benchmark benchmark::benchmark_main)
    if(TARGET toolkit)
      target_link_libraries(benchmarks PRIVATE toolkit)
    endif()
    # The menu frames run on the demo data this build folder makes.
    if(TARGET demo_data)
      add_dependencies(benchmarks demo_data)
      target_compile_definitions(benchmarks PRIVATE GAME_BENCH_DEMO_DATA="${GAME_DEMO_DATA_ROOT}")
    endif()
  endif()
endfunction()

# fuzz/*.cpp -> one libFuzzer executable per file (clang only).
function(game_fuzzers)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  # `fuzzers` builds just what a fuzz run needs (the targets and the seed maker),
  # not the tests, which the fuzz build would otherwise compile a second time.
  add_custom_target(fuzzers)
  if(TARGET make_seeds)
    add_dependencies(fuzzers make_seeds)
  endif()
  # libFuzzer and its main, linked whole as the compiler would for
  # -fsanitize=fuzzer. Not through that flag: with it the compiler puts the C++
  # library ahead of the shared sanitizer runtime, which must be loaded first.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE libfuzzer OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(src IN LISTS sources)
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    add_dependencies(fuzzers fuzz_${name})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_libraries(fuzz_${name} PRIVATE -Wl,--whole-archive ${libfuzzer} -Wl,--no-whole-archive)
    target_link_libraries(fuzz_${name} PRIVATE game)
    if(TARGET toolkit)
      target_link_libraries(fuzz_${name} PRIVATE toolkit)
    endif()
  endforeach()
endfunction()

# header_check (not part of `all`; `./x lint` builds it): one generated translation unit
# per header, each including only that header, compiled with the project's flags and the
# include paths of the code the header belongs to. A header that leans on what its includer
# happened to include first fails here, and so does one outside src/platform that reaches
# for a library only the platform layer may see.
function(game_header_check_group group root filter)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${root}
       ${CMAKE_SOURCE_DIR}/${root}/*.h ${CMAKE_SOURCE_DIR}/${root}/*.hpp)
  if(filter)
    list(FILTER headers ${filter})
  endif()
  set(sources)
  foreach(h IN LISTS headers)
    set(tu ${CMAKE_BINARY_DIR}/header_check/${root}/${h}.cpp)
    # file(CONFIGURE) rewrites only on change, so a re-configure recompiles nothing.
    file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${h}\"\n" @ONLY)
    list(APPEND sources ${tu})
  endforeach()
  if(sources)
    add_library(header_check_${group} OBJECT EXCLUDE_FROM_ALL ${sources})
    target_include_directories(header_check_${group} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    add_dependencies(header_check header_check_${group})
    set(GAME_HEADER_CHECK_TARGET header_check_${group} PARENT_SCOPE)
  else()
    set(GAME_HEADER_CHECK_TARGET "" PARENT_SCOPE)
  endif()
endfunction()

function(game_header_check)
  add_custom_target(header_check)
  game_header_check_group(engine src "EXCLUDE;REGEX;^platform/")
  game_header_check_group(platform src "INCLUDE;REGEX;^platform/")
  if(GAME_HEADER_CHECK_TARGET)
    target_link_libraries(${GAME_HEADER_CHECK_TARGET} PRIVATE PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::X11
                          OpenGL::OpenGL OpenGL::EGL Freetype::Freetype)
  endif()
  game_header_check_group(tools tools "")
  if(GAME_HEADER_CHECK_TARGET)
    target_include_directories(${GAME_HEADER_CHECK_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  endif()
  game_header_check_group(tests tests "")
  if(GAME_HEADER_CHECK_TARGET)
    target_include_directories(${GAME_HEADER_CHECK_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${GAME_HEADER_CHECK_TARGET} PRIVATE GTest::gtest GTest::gmock)
  endif()
endfunction()
