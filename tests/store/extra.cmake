# A child process that takes a lock (or writes a parameter) and waits on stdin,
# for tests of behaviour between workstations.
add_executable(store_lock_holder ${CMAKE_CURRENT_SOURCE_DIR}/store/lock_holder.cpp)
target_link_libraries(store_lock_holder PRIVATE quillon_store quillon_warnings)
if(TARGET tests_store)
  add_dependencies(tests_store store_lock_holder)
  target_compile_definitions(tests_store PRIVATE
    STORE_LOCK_HOLDER="$<TARGET_FILE:store_lock_holder>")
  target_link_libraries(tests_store PRIVATE SQLite::SQLite3)
endif()

# --- Workstation helper and quillon-admin for the process and admin tests ---
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/store/extra_d.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/store/extra_d.cmake)
endif()

# --- Busy neighbours: a reader that holds a container and a writer that then
# waits to commit, keeping new readers out (store and app tests) ---
add_executable(store_busy_neighbour ${CMAKE_CURRENT_SOURCE_DIR}/store/busy_neighbour.cpp)
target_link_libraries(store_busy_neighbour PRIVATE SQLite::SQLite3 quillon_warnings)
if(TARGET tests_store)
  add_dependencies(tests_store store_busy_neighbour)
  target_compile_definitions(tests_store PRIVATE
    STORE_BUSY_NEIGHBOUR="$<TARGET_FILE:store_busy_neighbour>")
endif()
add_executable(store_busy_probe ${CMAKE_CURRENT_SOURCE_DIR}/store/busy_probe.cpp)
target_link_libraries(store_busy_probe PRIVATE quillon_store quillon_shell_ui quillon_seams_testing
  quillon_warnings)
if(TARGET tests_store)
  add_dependencies(tests_store store_busy_probe)
  target_compile_definitions(tests_store PRIVATE STORE_BUSY_PROBE="$<TARGET_FILE:store_busy_probe>")
endif()
