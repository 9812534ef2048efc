# One workstation's work on a data folder, run as a separate process by the
# tests between workstations and the crash tests; and quillon-admin itself.
add_executable(store_workstation ${CMAKE_CURRENT_SOURCE_DIR}/store/workstation.cpp)
target_link_libraries(store_workstation PRIVATE quillon_store quillon_warnings)
if(TARGET tests_store)
  add_dependencies(tests_store store_workstation quillon-admin)
  target_compile_definitions(tests_store PRIVATE
    STORE_WORKSTATION="$<TARGET_FILE:store_workstation>"
    QUILLON_ADMIN="$<TARGET_FILE:quillon-admin>")
endif()
