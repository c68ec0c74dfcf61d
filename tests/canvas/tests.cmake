# The canvas's tests on a real X server use the window helper of the window tests,
# and start the program itself; the card board's tests drive it with QTest's mouse
# and key events.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_canvas PRIVATE Qt6::Test)
add_dependencies(test_canvas delvane_window_helper)
target_compile_definitions(test_canvas PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>")
gtest_discover_tests(test_canvas DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
