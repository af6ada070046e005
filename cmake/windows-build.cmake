# The Windows program, its tests and the test fixtures.

set(KVT_DEPS ${CMAKE_SOURCE_DIR}/build/deps)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
add_library(kvt_png STATIC IMPORTED)
set_target_properties(kvt_png PROPERTIES
  IMPORTED_LOCATION ${KVT_DEPS}/libpng/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${KVT_DEPS}/libpng/include
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

file(GLOB_RECURSE KVT_ALL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(KVT_WIN_SOURCES ${KVT_ALL_SOURCES})
foreach(core ${KVT_CORE_SOURCES})
  list(REMOVE_ITEM KVT_WIN_SOURCES ${CMAKE_SOURCE_DIR}/${core})
endforeach()
list(REMOVE_ITEM KVT_WIN_SOURCES ${CMAKE_SOURCE_DIR}/src/app/main.cpp)

# Everything but the entry point, so that the tests drive the real windows in-process.
add_library(kvt_app STATIC ${KVT_WIN_SOURCES})
target_link_libraries(kvt_app PUBLIC kvt_core kvt_png
  comctl32 comdlg32 shell32 ole32 uuid uxtheme gdi32 user32 kernel32)

add_executable(kvt WIN32 src/app/main.cpp res/kvt.rc)
target_link_libraries(kvt PRIVATE kvt_app)
set_target_properties(kvt PROPERTIES OUTPUT_NAME kvt)


# Tests of the Windows build end in _wintest.cpp; they run under Wine.
file(GLOB_RECURSE KVT_WIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_wintest.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_executable(kvt_win32_tests ${KVT_WIN_TEST_SOURCES} res/test.rc)
target_include_directories(kvt_win32_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kvt_win32_tests PRIVATE kvt_app GTest::gtest)

add_dependencies(kvt_win32_tests kvt)
gtest_discover_tests(kvt_win32_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "win32." DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120)

# Test fixtures: small Windows programs that the tests start.
file(GLOB KVT_FIXTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/*.cpp)
foreach(fixture ${KVT_FIXTURES})
  get_filename_component(name ${fixture} NAME_WE)
  add_executable(${name} WIN32 ${fixture})
  target_link_libraries(${name} PRIVATE kvt_core comctl32 gdi32 user32 kernel32)
  add_dependencies(kvt_win32_tests ${name})
endforeach()

# The server search's benchmark (tools/bench-search): a console program that drives the
# program and the bare walk fixture under Wine. Built with everything, run only on request.
add_executable(kvt_search_bench ${CMAKE_SOURCE_DIR}/bench/search_bench.cpp)
target_link_libraries(kvt_search_bench PRIVATE user32 kernel32)
add_dependencies(kvt_search_bench kvt bare_walk)
