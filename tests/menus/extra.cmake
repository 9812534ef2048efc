# A second workstation that saves the project of a data set when told to, for
# the test of two workstations saving at the same moment.
add_executable(menus_project_saver ${CMAKE_CURRENT_SOURCE_DIR}/menus/project_saver.cpp)
target_link_libraries(menus_project_saver PRIVATE quillon_store quillon_warnings)
if(TARGET tests_menus)
  add_dependencies(tests_menus menus_project_saver)
  target_compile_definitions(tests_menus PRIVATE
    MENUS_PROJECT_SAVER="$<TARGET_FILE:menus_project_saver>")
endif()
