# The dock's tests against a real X server start the window tests' small X11
# client as the applications they list and launch.
add_dependencies(test_dock delvane_window_helper)
target_compile_definitions(test_dock PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>")
gtest_discover_tests(test_dock DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
