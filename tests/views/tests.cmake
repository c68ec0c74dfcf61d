# The view tests drive the widgets with QTest's mouse and key events.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
# The keyboard test types at the launcher on a real X display, which the test
# program itself (offscreen) cannot show: a helper program starts the launcher
# there and reports the query. Its source ends in .cc so the test program's *.cpp
# glob leaves it out.
add_executable(delvane_key_helper ${CMAKE_CURRENT_LIST_DIR}/helper/keyhelper.cc)
target_link_libraries(delvane_key_helper PRIVATE delvane)
# A program with a window, for the pages that list the session's applications.
add_dependencies(${target} delvane_key_helper delvane_window_helper)
target_compile_definitions(${target} PRIVATE DELVANE_KEY_HELPER="$<TARGET_FILE:delvane_key_helper>"
  DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>")
gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
