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

# One test program per *_test.cpp file of a folder and the folders below it, so that one broken
# file stops only itself. Tests may stand in concern folders below the source folder they mirror;
# names stay <prefix>_<file> (prefix: the folder with '_' for '/', unless PREFIX gives one) so that
# a test keeps its name when its folder changes. EXCLUDE names subfolders whose tests another call
# builds with other libraries (the widget tests below app/gui link what app/core's must not).
function(korv_folder_tests folder)
  cmake_parse_arguments(ARG "" "PREFIX" "LINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER tests EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${sub}/")
  endforeach()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.cpp)
  set(prefix ${ARG_PREFIX})
  if(NOT prefix)
    string(REPLACE "/" "_" prefix ${folder})
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${prefix}_${base})
    add_executable(${target} ${src} ${support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      KORV_TEST_TOOLS_DIR="${CMAKE_BINARY_DIR}/bin"
      KORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # A parameterised case is named by its table's name generator alone: the printed value that
    # discovery would append holds dumped bytes and addresses that change from build to build.
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${KORV_TEST_ENV}")
  endforeach()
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
