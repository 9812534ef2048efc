# The main window's close request from the window system needs a real X
# display: a virtual one through xvfb-run where it is installed; without a
# display the tests skip themselves.
if(TARGET PkgConfig::XCB)
  add_executable(shell_close_request_xcb ${CMAKE_CURRENT_SOURCE_DIR}/shell/closerequest_xcb.cpp)
  target_link_libraries(shell_close_request_xcb PRIVATE quillon_testsupport quillon_shell_ui
    PkgConfig::XCB quillon_warnings)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME ShellCloseRequestXcb
      COMMAND ${XVFB_RUN} -a $<TARGET_FILE:shell_close_request_xcb>)
  else()
    add_test(NAME ShellCloseRequestXcb COMMAND shell_close_request_xcb)
  endif()
  set_tests_properties(ShellCloseRequestXcb PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 120)
endif()
