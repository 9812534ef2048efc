# Pictures of a first run, taken through the real screens (not a test):
# scripts/screenshots.sh runs it under a virtual display.
add_executable(quillon_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots.cpp)
target_link_libraries(quillon_screenshots PRIVATE quillon_app quillon_seams_testing Qt6::Test
  quillon_warnings)
set_target_properties(quillon_screenshots PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
