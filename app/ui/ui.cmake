# The web front end: Vite builds app/ui into one folder of files in the build
# tree, which the asset table embeds. The npm packages come from `npm ci` in
# scripts/setup; without them (a build that skipped the setup) the program
# embeds the placeholder pages instead and the front-end tests are left out.
find_program(CORVANE_NODE node)
set(CORVANE_UI_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CORVANE_UI_DIST_DIR ${CMAKE_CURRENT_BINARY_DIR}/ui-dist)
set(CORVANE_UI_DIST_STAMP ${CMAKE_CURRENT_BINARY_DIR}/ui-dist.stamp)

set(CORVANE_UI_BUILT OFF)
set(cv_ui_npm OFF)
if(CORVANE_NODE AND EXISTS ${CORVANE_UI_SOURCE_DIR}/node_modules/vite/bin/vite.js)
  set(cv_ui_npm ON)
endif()

# The bundle needs the shell's client modules beside the sources.
if(cv_ui_npm AND EXISTS ${CORVANE_UI_SOURCE_DIR}/client/core.js)
  set(CORVANE_UI_BUILT ON)
  file(GLOB_RECURSE cv_ui_inputs CONFIGURE_DEPENDS
    ${CORVANE_UI_SOURCE_DIR}/src/* ${CORVANE_UI_SOURCE_DIR}/client/*)
  add_custom_command(OUTPUT ${CORVANE_UI_DIST_STAMP}
    COMMAND ${CORVANE_NODE} node_modules/vite/bin/vite.js build --logLevel warn
      --outDir ${CORVANE_UI_DIST_DIR} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${CORVANE_UI_DIST_STAMP}
    WORKING_DIRECTORY ${CORVANE_UI_SOURCE_DIR}
    DEPENDS ${cv_ui_inputs} ${CORVANE_UI_SOURCE_DIR}/index.html ${CORVANE_UI_SOURCE_DIR}/vite.config.js
      ${CORVANE_UI_SOURCE_DIR}/package-lock.json
    COMMENT "Building the front end"
    VERBATIM)
  add_custom_target(corvane_ui_build ALL DEPENDS ${CORVANE_UI_DIST_STAMP})
endif()

if(cv_ui_npm)
  add_test(NAME corvane_ui_unit
    COMMAND ${CORVANE_NODE} node_modules/vitest/vitest.mjs run
    WORKING_DIRECTORY ${CORVANE_UI_SOURCE_DIR})
  set_tests_properties(corvane_ui_unit PROPERTIES TIMEOUT 300)
else()
  message(WARNING "app/ui/node_modules is missing (run scripts/setup): the placeholder pages are embedded "
    "and the front-end tests are left out")
endif()

# Writes the Messages folder (and Contacts) that the browser tests read, or
# one long conversation of the transcript benchmark's messages for the
# export benchmark.
add_executable(corvane_ui_fixture_home ${CORVANE_UI_SOURCE_DIR}/tests/browser/fixture_home.cpp)
target_link_libraries(corvane_ui_fixture_home PRIVATE cv_export_pdf_synthetic cv_testkit)

# The browser tests are registered by ../shell.cmake, beside the test bridge
# that serves them, once it is known that this build is what it embeds.
