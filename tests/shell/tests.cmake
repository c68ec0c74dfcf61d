# The shell tests drive the application with QTest's key events, and start the
# real program on an X server, where a desktop entry of theirs starts the window
# helper of the window tests.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
# A system tray of their own, for the program's icon.
add_executable(delvane_tray_host ${CMAKE_CURRENT_LIST_DIR}/helper/trayhost.c)
target_link_libraries(delvane_tray_host PRIVATE PkgConfig::XCB)
add_dependencies(${target} delvane_window_helper delvane_tray_host)
target_compile_definitions(${target} PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>"
  DELVANE_TRAY_HOST="$<TARGET_FILE:delvane_tray_host>")
gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
