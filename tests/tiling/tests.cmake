# The session's tests on a real X server use the window helper of the window tests,
# and a Qt program with a menu bar for the window menu (its source ends in .cc so
# the test program's *.cpp glob leaves it out), whose menus the test chooses from
# with QTest's mouse events.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_tiling PRIVATE Qt6::Test)
add_executable(delvane_menu_helper ${CMAKE_CURRENT_LIST_DIR}/helper/menuhelper.cc)
target_link_libraries(delvane_menu_helper PRIVATE Qt6::Widgets)
add_dependencies(test_tiling delvane_window_helper delvane_menu_helper)
target_compile_definitions(test_tiling PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>"
  DELVANE_MENU_HELPER="$<TARGET_FILE:delvane_menu_helper>")
gtest_discover_tests(test_tiling DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
