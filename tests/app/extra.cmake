# The start-up tests take locks from a second process (the store's lock holder)
# and start the real program.
if(TARGET tests_app)
  if(TARGET store_lock_holder)
    add_dependencies(tests_app store_lock_holder)
    target_compile_definitions(tests_app PRIVATE
      APP_LOCK_HOLDER="$<TARGET_FILE:store_lock_holder>")
  endif()
  if(TARGET quillon)
    add_dependencies(tests_app quillon)
    target_compile_definitions(tests_app PRIVATE QUILLON_BINARY="$<TARGET_FILE:quillon>")
  endif()
endif()

# The application object's handling of exceptions escaping a handler needs an
# application object of its own, so it runs in a child process.
add_executable(app_error_probe ${CMAKE_CURRENT_SOURCE_DIR}/app/error_probe.cpp)
target_link_libraries(app_error_probe PRIVATE quillon_shell_ui quillon_seams_testing
  quillon_warnings)
if(TARGET tests_app)
  add_dependencies(tests_app app_error_probe)
  target_compile_definitions(tests_app PRIVATE
    APP_ERROR_PROBE="$<TARGET_FILE:app_error_probe>")
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/app/extra_h.cmake)
