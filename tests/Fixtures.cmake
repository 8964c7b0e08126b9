# Code that makes test files (AVI files, pictures, version resources), shared by every suite and
# by the benchmarks, which build it on their own when the tests are not built.
if(TARGET stillcut_fixtures)
  return()
endif()
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB_RECURSE fixture_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/*.cpp ${CMAKE_CURRENT_LIST_DIR}/fixtures/*.h)
add_library(stillcut_fixtures STATIC ${fixture_srcs} ${CMAKE_CURRENT_LIST_DIR}/support/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/TestMain.h
  ${CMAKE_CURRENT_LIST_DIR}/support/ProcessLocale.cpp ${CMAKE_CURRENT_LIST_DIR}/support/ProcessLocale.h)
target_include_directories(stillcut_fixtures PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(stillcut_fixtures PUBLIC stillcut_app GTest::gtest GTest::gmock PkgConfig::FFMPEG JPEG::JPEG Qt6::Widgets Qt6::Test)

target_compile_definitions(stillcut_fixtures PUBLIC
  STILLCUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" STILLCUT_BINARY_DIR="${CMAKE_BINARY_DIR}")
# Sanitizer options are built into the test programs (support/TestMain.cpp).
