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

# --- Reference lists: a workstation adding codes, for the uniqueness race ---
add_executable(reference_station ${CMAKE_CURRENT_SOURCE_DIR}/store/reference_station.cpp)
target_link_libraries(reference_station PRIVATE quillon_store quillon_warnings)
if(TARGET tests_store)
  add_dependencies(tests_store reference_station)
  target_compile_definitions(tests_store PRIVATE
    REFERENCE_STATION="$<TARGET_FILE:reference_station>")
endif()
