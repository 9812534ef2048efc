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

# --- Holiday writer: another workstation marking holidays (holidays_test) ---
add_executable(store_holiday_writer ${CMAKE_CURRENT_SOURCE_DIR}/store/holiday_writer.cpp)
target_link_libraries(store_holiday_writer PRIVATE quillon_store quillon_warnings)
if(TARGET tests_store)
  add_dependencies(tests_store store_holiday_writer)
  target_compile_definitions(tests_store PRIVATE
    STORE_HOLIDAY_WRITER="$<TARGET_FILE:store_holiday_writer>")
endif()
# --- end of holiday writer ---
