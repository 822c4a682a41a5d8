# Shared build settings and helpers for every Corvane and Lanyx library.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()

# Line tables keep backtraces, sanitizer reports and profiles readable; full
# debug info costs about a third of the compile time of this template-heavy
# code, which matters on the two-core machines the build must stay fast on.
option(CORVANE_FULL_DEBUG_INFO "Build RelWithDebInfo with full debug info (-g) instead of line tables (-g1)" OFF)
if(NOT CORVANE_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

option(CORVANE_WERROR "Treat warnings as errors" OFF)
set(CORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")
option(CORVANE_BENCHMARKS "Build the benchmarks" ON)
option(CORVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

add_compile_options(-Wall -Wextra)
if(CORVANE_WERROR)
  add_compile_options(-Werror)
endif()
set(CORVANE_NO_SANITIZE "" CACHE STRING "Checks of those sanitizers to leave out (e.g. null)")
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=${CORVANE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CORVANE_SANITIZE})
  if(CORVANE_NO_SANITIZE)
    add_compile_options(-fno-sanitize=${CORVANE_NO_SANITIZE})
  endif()
endif()

# Oniguruma exports the POSIX regex names too (regcomp, regexec, ...), and the
# C library, named last by the compiler, would lose them to it for every
# library of the process. Mesa's driver configuration, loaded by the window's
# GL, compiles its patterns with them. Under the sanitizers it got the C
# library's regexec (their interceptors ask for its version) with
# Oniguruma's regcomp, and the window hung on a lock read from the wrong
# structure. Named first, the C library keeps its own names.
add_link_options("LINKER:--push-state,--no-as-needed,-lc,--pop-state")

if(NOT CORVANE_SANITIZE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CV_JEMALLOC REQUIRED IMPORTED_TARGET GLOBAL jemalloc)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

# Nine tenths of the lines a source here compiles come from the standard
# library, fmt and GoogleTest headers: precompiled once a target, they are
# loaded rather than parsed by each of its sources. GCC's precompiled headers
# hold the checkout's absolute paths, so ccache never shares objects built with
# them between checkouts: they pay off in clean builds, not in a developer's
# build that ccache serves.
option(CORVANE_PRECOMPILED_HEADERS "Precompile the standard library, fmt and GoogleTest headers of each target" OFF)
set(CORVANE_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <stdexcept> <string>
  <string_view> <thread> <unordered_map> <unordered_set> <utility> <variant> <vector> <fmt/format.h>)

# cv_precompile_headers(<target> <sources> [GTEST])
# Gives a target of several sources the precompiled headers; one or two
# sources would pay more for the header than they save. The header list and
# every flag that matters to it are the same across the libraries, and across
# the test programs, so each kind builds the header once: the first target of
# a kind builds it, the others reuse it. Since the headers take in fmt, every
# such target gets fmt's definitions, and -pthread (which defines a macro and
# which some of the libraries' dependencies add), which keeps the one header
# valid for all.
find_package(fmt REQUIRED)
function(cv_precompile_headers target sources)
  if(NOT CORVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  set(headers ${CORVANE_PCH_HEADERS})
  set(kind LIBRARY)
  if(ARGN STREQUAL "GTEST")
    list(APPEND headers <gtest/gtest.h>)
    set(kind TESTS)
  endif()
  target_link_libraries(${target} PRIVATE fmt::fmt)
  target_compile_options(${target} PRIVATE -pthread)
  get_property(donor GLOBAL PROPERTY CORVANE_PCH_${kind})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    set_property(GLOBAL PROPERTY CORVANE_PCH_${kind} ${target})
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  # GCC 12 reports its own std::string copies as out of bounds once they come
  # from a precompiled header, which hides that they are system-header code:
  # kept as warnings here; builds without precompiled headers still fail on them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=array-bounds)
  endif()
endfunction()

# Most of what a source here costs is the headers it shares with the other
# sources of its target (the value model, content, the element declarations)
# and the inline and template code they bring, which each source compiles and
# optimises again. A unity build compiles a target's sources in batches, one
# translation unit a batch, so a batch does that once. Like precompiled
# headers it pays off in clean builds: a batch names its sources by absolute
# path, so ccache does not share it between checkouts, and a change to one
# source recompiles its batch.
# The sources of a batch share one translation unit, so names at namespace
# scope, in unnamed namespaces too, must differ across the sources of a
# target, and a `using namespace` at file scope reaches the sources after it.
# A source that cannot share is kept out with the SKIP_UNITY_BUILD_INCLUSION
# source property. Batches follow the order of the sources, so adding a
# source can bring two others together: a clash then shows as a redefinition
# in a build with -DCORVANE_UNITY_BUILD=ON, and a local rename mends it.
option(CORVANE_UNITY_BUILD "Compile the sources of each library and test program in batches" OFF)
set(CORVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one batch of a unity build")

# cv_unity_build(<target>)
# Batches of CORVANE_UNITY_BATCH_SIZE sources in source order, unless the
# target names its batches with cv_unity_groups.
function(cv_unity_build target)
  if(NOT CORVANE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH_SIZE})
  # In a batch every source is an included file, so GCC takes a class of an
  # unnamed namespace (a test fixture, say) used by another class for one
  # declared in a header.
  # A batch also inlines across its sources, which gives GCC 12 more paths to
  # report as maybe uninitialized where nothing is (inside std::variant moves):
  # kept as warnings here; builds without batches still fail on them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-error=maybe-uninitialized)
  endif()
endfunction()

# cv_unity_groups(<target> GROUP <name> <sources>... [GROUP <name> <sources>...]...)
# Fixed batches for a target whose sources follow one pattern of local names
# (every element family has its own `synthesize`, `kSelf`, `kFile`...), so that
# batches by order would bring clashing sources together whenever a source is
# added: only the sources named here share a batch, with those of their
# group; every other source is compiled alone. Paths are relative to the
# calling folder. The element field tables also find the `into_value` and
# `debug_text` of a field type only if it was declared before the batch first
# included element_impl.hpp: a group that fails with "no matching function
# for call to into_value" needs that source out of the group.
function(cv_unity_groups target)
  if(NOT CORVANE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(group "")
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "GROUP")
      set(expect_name TRUE)
    elseif(expect_name)
      set(group ${arg})
      set(expect_name FALSE)
    else()
      set_source_files_properties(${arg} PROPERTIES UNITY_GROUP ${target}_${group})
    endif()
  endforeach()
endfunction()

# cv_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library with its public headers in include/ and sources in src/.
function(cv_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
  cv_precompile_headers(${target} "${ARG_SOURCES}")
  cv_unity_build(${target})
endfunction()

# cv_add_tests(<target> [RUN_SERIAL] SOURCES ... [LIBS ...])
# One GoogleTest executable per library, registered with CTest. RUN_SERIAL
# runs its cases with no other test beside them, for cases whose subject is
# the whole machine's (a limit of the address space, thread starts).
function(cv_add_tests target)
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Optimising test code is most of what a test source costs to compile, and
  # buys nothing: the libraries under test keep their optimised build.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
  if(ARG_RUN_SERIAL)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
  # GoogleTest's main answers --help itself (see cv_add_help_test).
  set_target_properties(${target} PROPERTIES CV_FRAMEWORK_MAIN GoogleTest)
  cv_precompile_headers(${target} "${ARG_SOURCES}" GTEST)
  cv_unity_build(${target})
  # Tests run on the allocator the application ships with.
  cv_use_fast_allocator(${target})
endfunction()

# cv_use_fast_allocator(<target>)
# Links a program against jemalloc, whose malloc and free then replace the C
# library's for the whole process. A transcript render makes and drops
# millions of small layout objects, and the memo caches free them all at once
# after each render; glibc's allocator spent a fifth of the render in malloc
# and free. `CORVANE_FAST_ALLOCATOR` tells the program's code it runs on it.
# Sanitizers bring allocators of their own, and keep them.
function(cv_use_fast_allocator target)
  if(CORVANE_SANITIZE)
    return()
  endif()
  # Named before the C library, which every program names first (above): the
  # first library of the process that defines malloc serves every library's.
  target_link_options(${target} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed,${CV_JEMALLOC_LINK_LIBRARIES},--pop-state")
  target_link_libraries(${target} PRIVATE PkgConfig::CV_JEMALLOC)
  target_compile_definitions(${target} PRIVATE CORVANE_FAST_ALLOCATOR=1)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fast_allocator.cpp)
  # Its settings must not share a batch's names.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/fast_allocator.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# cv_add_benchmark(<target> SOURCES ... [LIBS ...])
# Built with the rest, never run by CI.
function(cv_add_benchmark target)
  if(NOT CORVANE_BENCHMARKS)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${target} PROPERTIES CV_FRAMEWORK_MAIN "Google Benchmark")
  # Benchmarks measure what the application runs.
  cv_use_fast_allocator(${target})
endfunction()

# cv_add_fuzz_target(<name> ENTRY <file> LIBRARY <lib> CORPUS <dir> TEST <test>
#                    [INCLUDES ...])
# A fuzz entry over <lib>. In every build, <name>_replay runs the committed
# corpus through it as CTest test <test>. With CORVANE_FUZZ under clang,
# <name>_fuzz is the libFuzzer binary and <lib> is built with coverage for it.
function(cv_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "ENTRY;LIBRARY;CORPUS;TEST" "INCLUDES" ${ARGN})
  add_executable(${name}_replay ${ARG_ENTRY} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fuzz/replay_main.cpp)
  target_include_directories(${name}_replay PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBRARY})
  add_test(NAME ${ARG_TEST} COMMAND ${name}_replay ${ARG_CORPUS})

  if(CORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${ARG_LIBRARY} PRIVATE -fsanitize=fuzzer-no-link)
    add_executable(${name}_fuzz ${ARG_ENTRY})
    target_include_directories(${name}_fuzz PRIVATE ${ARG_INCLUDES})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${ARG_LIBRARY})
    set_target_properties(${name}_fuzz PROPERTIES CV_FRAMEWORK_MAIN libFuzzer)
    # Listed for scripts/fuzz: the target, its binary and its corpus.
    set_property(GLOBAL APPEND PROPERTY CV_FUZZ_TARGETS "${name}_fuzz\t$<TARGET_FILE:${name}_fuzz>\t${ARG_CORPUS}")
  endif()
endfunction()

# Writes <build dir>/fuzz_targets.tsv, one fuzz target a line (name, binary,
# corpus folder), once every target is known.
function(cv_write_fuzz_targets)
  get_property(lines GLOBAL PROPERTY CV_FUZZ_TARGETS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.tsv CONTENT "${content}\n")
endfunction()
if(CORVANE_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL cv_write_fuzz_targets)
endif()

# cv_check_engine_layering()
# Fails the configure step when a lanyx* target reaches a cv_* target, directly
# or through any chain of other targets: the engine is a general library and
# must build without the archive side (and its SQLite and OpenSSL). Called once
# at the end of the top-level CMakeLists.txt, when every target exists.
function(cv_check_engine_layering)
  set(pending "${CMAKE_SOURCE_DIR}")
  set(all_targets "")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND all_targets ${targets})
    list(APPEND pending ${subdirs})
  endwhile()
  foreach(target IN LISTS all_targets)
    if(NOT target MATCHES "^lanyx")
      continue()
    endif()
    # Walk the dependency graph from the target, remembering the path taken.
    set(queue "${target}")
    set(seen "${target}")
    set(via_${target} "${target}")
    while(queue)
      list(POP_FRONT queue current)
      set(deps "")
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${current} ${prop})
        if(value)
          list(APPEND deps ${value})
        endif()
      endforeach()
      foreach(dep IN LISTS deps)
        # Static libraries list private dependencies as $<LINK_ONLY:name>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
        if(NOT TARGET "${dep}" OR dep IN_LIST seen)
          continue()
        endif()
        get_target_property(aliased "${dep}" ALIASED_TARGET)
        if(aliased)
          set(dep "${aliased}")
        endif()
        if(dep MATCHES "^cv_")
          message(FATAL_ERROR
            "engine target ${target} depends on ${dep} (${via_${current}} -> ${dep}); "
            "no lanyx* target may link a cv_* library")
        endif()
        list(APPEND seen "${dep}")
        list(APPEND queue "${dep}")
        set(via_${dep} "${via_${current}} -> ${dep}")
      endforeach()
    endwhile()
  endforeach()
endfunction()

# cv_add_help_test()
# Registers `corvane_tools_help`: every program of the tree whose main is our
# own answers --help with its usage and never takes an option for a file or a
# folder. The programs are found by walking every target of the tree, so a new
# program is covered without being listed; those whose main is a framework's
# (GoogleTest, Google Benchmark, libFuzzer) answer --help themselves and are
# left out. Called once, after every library folder is added.
function(cv_collect_programs dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(framework ${target} CV_FRAMEWORK_MAIN)
    if(type STREQUAL "EXECUTABLE" AND NOT framework)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cv_collect_programs(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(cv_add_help_test)
  cv_collect_programs(${CMAKE_SOURCE_DIR} programs)
  set(files)
  foreach(program IN LISTS programs)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  add_test(NAME corvane_tools_help
    COMMAND ${CMAKE_SOURCE_DIR}/app/tests/tools_help_test.sh ${files})
endfunction()
