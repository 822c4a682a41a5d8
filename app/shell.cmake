# The application context, the embedded front end, the GTK window shell and
# the loopback test bridge.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CV_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(CV_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)

# Events reach the page through whichever shell runs; the back end only
# emits them.
target_sources(corvane_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/shell/events.cpp)

add_executable(corvane_pack_assets tools/pack_assets.cpp src/context/csp_hash.cpp)
target_include_directories(corvane_pack_assets PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(corvane_pack_assets PRIVATE cv_core PkgConfig::CV_BROTLI)

cv_add_library(corvane_context
  SOURCES src/context/assets.cpp src/context/csp_hash.cpp src/context/acl.cpp src/context/context.cpp
    src/shell/page_calls.cpp
  PUBLIC_LIBS corvane_app
  PRIVATE_LIBS fmt::fmt nlohmann_json::nlohmann_json PkgConfig::CV_BROTLI)

# corvane_embed_assets(<target> FUNCTION <name> DIRS <dir>[=<key prefix>]... [DEPENDS <file>...])
# A library holding one asset table made from folders of built files, with
# the shell's page script; <name>() returns the table.
function(corvane_embed_assets target)
  cmake_parse_arguments(ARG "" "FUNCTION" "DIRS;DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set(init ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/page_init.js)
  set(files)
  foreach(dir IN LISTS ARG_DIRS)
    string(REGEX REPLACE "=.*$" "" folder "${dir}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${folder}/*")
    list(APPEND files ${found})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND corvane_pack_assets --out ${out} --function ${ARG_FUNCTION} --depfile ${out}.d
      --script page-init=${init} ${ARG_DIRS}
    DEPENDS corvane_pack_assets ${init} ${files} ${ARG_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Packing the assets of ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC corvane_context)
endfunction()

set(CORVANE_UI_DIST "" CACHE PATH "Folder of the built front end to embed (empty: the placeholder pages)")
set(cv_ui_depends)
set(cv_ui_embeds_build OFF)
if(CORVANE_UI_DIST)
  set(cv_ui_dirs ${CORVANE_UI_DIST})
elseif(CORVANE_UI_BUILT)
  # The front end that ui/ui.cmake builds with Vite.
  set(cv_ui_dirs ${CORVANE_UI_DIST_DIR})
  set(cv_ui_depends ${CORVANE_UI_DIST_STAMP})
  set(cv_ui_embeds_build ON)
else()
  set(cv_ui_dirs ${CMAKE_CURRENT_SOURCE_DIR}/ui/placeholder ${CMAKE_CURRENT_SOURCE_DIR}/ui/client=/client)
endif()
corvane_embed_assets(corvane_ui_assets FUNCTION corvane_ui_assets DIRS ${cv_ui_dirs} DEPENDS ${cv_ui_depends})

cv_add_library(corvane_shell_gtk
  SOURCES src/shell/gtk_shell.cpp
  PUBLIC_LIBS corvane_context
  PRIVATE_LIBS PkgConfig::CV_WEBKIT nlohmann_json::nlohmann_json)
target_link_libraries(corvane PRIVATE corvane_shell_gtk corvane_ui_assets)

# Test-only: the loopback bridge and the program around it.
cv_add_library(corvane_bridge
  SOURCES src/bridge/http_bridge.cpp
  PUBLIC_LIBS corvane_context
  PRIVATE_LIBS fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)
add_executable(corvane_test_bridge src/bridge/bridge_main.cpp)
target_link_libraries(corvane_test_bridge PRIVATE corvane_bridge corvane_ui_assets)
# The bridge measures and runs what the application does: same allocator.
cv_use_fast_allocator(corvane_test_bridge)

# The front end's browser tests (app/ui/tests/browser): the built front end,
# served by the bridge from the real back end, in Debian's headless Chromium,
# with screenshots of every screen in <build>/app/ui-screenshots. They run
# only when the bridge embeds this build's front end, not the placeholder
# pages or a folder given from outside.
if(cv_ui_embeds_build)
  add_test(NAME corvane_ui_browser
    COMMAND ${CORVANE_NODE} tests/browser/run.mjs $<TARGET_FILE:corvane_test_bridge>
      $<TARGET_FILE:corvane_ui_fixture_home> ${CMAKE_CURRENT_BINARY_DIR}/ui-screenshots
    WORKING_DIRECTORY ${CORVANE_UI_SOURCE_DIR})
  set_tests_properties(corvane_ui_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()

corvane_embed_assets(corvane_smoke_assets FUNCTION corvane_smoke_assets
  DIRS ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/smoke_page ${CMAKE_CURRENT_SOURCE_DIR}/ui/client=/client)

corvane_embed_assets(corvane_test_pages FUNCTION corvane_test_pages DIRS ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/pages)

cv_add_tests(corvane_shell_tests
  SOURCES tests/shell/assets_test.cpp tests/shell/acl_test.cpp tests/shell/context_test.cpp
    tests/shell/page_calls_test.cpp tests/shell/bridge_test.cpp
  LIBS corvane_context corvane_bridge corvane_smoke_assets corvane_test_pages cv_testkit fmt::fmt
    nlohmann_json::nlohmann_json PkgConfig::CV_BROTLI)
target_compile_definitions(corvane_shell_tests PRIVATE CORVANE_APP_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")

# The window itself, under a virtual X server.
add_executable(corvane_window_smoke tests/shell/smoke_main.cpp)
target_link_libraries(corvane_window_smoke PRIVATE corvane_shell_gtk corvane_smoke_assets nlohmann_json::nlohmann_json)
add_test(NAME corvane_window_smoke
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/run_smoke.sh $<TARGET_FILE:corvane_window_smoke>
    ${CMAKE_CURRENT_BINARY_DIR}/smoke)
set_tests_properties(corvane_window_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# A page in headless Chromium calling the real back end through the bridge.
add_test(NAME corvane_bridge_browser
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/browser/run.sh $<TARGET_FILE:corvane_test_bridge>
    $<TARGET_FILE:corvane_demo_home> ${CMAKE_CURRENT_BINARY_DIR}/browser)
set_tests_properties(corvane_bridge_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# scripts/run --demo: a made-up Messages folder and Contacts database from
# the test kit, in a temporary HOME.
add_executable(corvane_demo_home tools/demo_home.cpp)
target_link_libraries(corvane_demo_home PRIVATE cv_testkit)
