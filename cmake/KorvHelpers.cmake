# A library made of every .cpp in a folder; an interface library while the folder is still empty.
function(korv_folder_library name)
  cmake_parse_arguments(ARG "" "" "LINK;GLOB" ${ARGN})
  if(NOT ARG_GLOB)
    set(ARG_GLOB *.cpp)
  endif()
  list(TRANSFORM ARG_GLOB PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_GLOB})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# One test program per test folder (a concern: tests/store/files, tests/app/core, tests/app/gui/grid),
# made of every *_test.cpp directly in it, found in <folder> and the folders below it. A program per
# folder, not per file, so that a build links and lists a few dozen programs and not a hundred and
# more; ctest still runs every test on its own (one process each). A program is named
# <prefix>_<concern>_tests (prefix: <folder> with '_' for '/', unless PREFIX gives one; the concern
# is the path below <folder>, none for the folder itself). The folder's support/*.cpp become one
# library that the folder's programs link, compiled once. EXCLUDE names subfolders whose tests
# another call builds with other libraries (the widget tests below app/gui link what app/core's
# must not). korv_test_needs() adds what a single test file needs to the program that holds it.
function(korv_folder_tests folder)
  cmake_parse_arguments(ARG "" "PREFIX" "LINK;EXCLUDE" ${ARGN})
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${root}/*_test.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER tests EXCLUDE REGEX "^${root}/${sub}/")
  endforeach()
  set(prefix ${ARG_PREFIX})
  if(NOT prefix)
    string(REPLACE "/" "_" prefix ${folder})
  endif()
  set(links ${ARG_LINK})
  file(GLOB support CONFIGURE_DEPENDS ${root}/support/*.cpp)
  if(support)
    add_library(${prefix}_test_support STATIC ${support})
    korv_test_target_setup(${prefix}_test_support ${ARG_LINK})
    list(APPEND links ${prefix}_test_support)
  endif()
  set(concerns)
  foreach(src ${tests})
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND concerns ${dir})
  endforeach()
  list(REMOVE_DUPLICATES concerns)
  foreach(dir ${concerns})
    set(target ${prefix})
    if(NOT dir STREQUAL root)
      file(RELATIVE_PATH concern ${root} ${dir})
      string(REPLACE "/" "_" concern ${concern})
      set(target ${prefix}_${concern})
    endif()
    set(target ${target}_tests)
    set(sources ${tests})
    list(FILTER sources INCLUDE REGEX "^${dir}/[^/]*$")
    add_executable(${target} ${sources} ${PROJECT_SOURCE_DIR}/tests/TestProcessDefaults.cpp)
    korv_test_target_setup(${target} ${links} GTest::gtest_main)
    foreach(src ${sources})
      file(RELATIVE_PATH key ${CMAKE_CURRENT_SOURCE_DIR} ${src})
      set_property(GLOBAL PROPERTY KORV_TEST_PROGRAM_${key} ${target})
    endforeach()
    # A parameterised case is named by its table's name generator alone: the printed value that
    # discovery would append holds dumped bytes and addresses that change from build to build.
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES)
  endforeach()
endfunction()

# What every test program and test support library shares: the include roots, the libraries
# under test with GoogleTest, and where the tests find the built tools and the sources.
function(korv_test_target_setup target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    KORV_TEST_TOOLS_DIR="${CMAKE_BINARY_DIR}/bin"
    KORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# What one test file needs beyond its folder's libraries, given to the program that holds it:
# LINK more libraries, DEPENDS programs or files the test runs or reads (built first). The file
# is named by its path below the tests folder (platform/MailCredentials_test.cpp).
function(korv_test_needs file)
  cmake_parse_arguments(ARG "" "" "LINK;DEPENDS" ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    message(FATAL_ERROR "korv_test_needs: no test file ${file}")
  endif()
  get_property(target GLOBAL PROPERTY KORV_TEST_PROGRAM_${file})
  if(NOT target)
    return()  # not built in this configuration (the Qt tests without KORV_GUI)
  endif()
  if(ARG_LINK)
    target_link_libraries(${target} PRIVATE ${ARG_LINK})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()

# Screenshot programs: every *_screenshot.cpp below a test folder is one program that renders
# windows on a real X server (Xvfb, started by xvfb-run for the run) and writes PNG files into
# <build>/screenshots for a person to look at. Each runs as one ctest test with the label
# `screenshot`, in the normal test run too. The program finds the folder in KORV_SCREENSHOT_DIR.
function(korv_screenshot_tests folder)
  cmake_parse_arguments(ARG "" "PREFIX" "LINK" ${ARGN})
  find_program(KORV_XVFB_RUN xvfb-run REQUIRED)
  file(GLOB_RECURSE programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_screenshot.cpp)
  set(prefix ${ARG_PREFIX})
  if(NOT prefix)
    string(REPLACE "/" "_" prefix ${folder})
  endif()
  set(out ${CMAKE_BINARY_DIR}/screenshots)
  foreach(src ${programs})
    get_filename_component(base ${src} NAME_WE)
    set(target ${prefix}_${base})
    add_executable(${target} ${src})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE KORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORV_TEST_TOOLS_DIR="${CMAKE_BINARY_DIR}/bin")
    add_test(NAME ${target}
      COMMAND ${KORV_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
              ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb KORV_SCREENSHOT_DIR=${out}
              $<TARGET_FILE:${target}>)
    # X libraries keep caches for the life of the process: the leak check would only see those.
    set_tests_properties(${target} PROPERTIES
      LABELS screenshot
      ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8;LANG=C.UTF-8;ASAN_OPTIONS=detect_leaks=0"
      TIMEOUT 120)
  endforeach()
endfunction()
