# A second workstation changing the shared data-set list, for tests of
# behaviour between processes.
add_executable(registry_list_writer ${CMAKE_CURRENT_SOURCE_DIR}/registry/list_writer.cpp)
target_link_libraries(registry_list_writer PRIVATE quillon_store quillon_warnings)
if(TARGET tests_registry)
  add_dependencies(tests_registry registry_list_writer)
  target_compile_definitions(tests_registry PRIVATE
    REGISTRY_LIST_WRITER="$<TARGET_FILE:registry_list_writer>")
endif()
