# The session's tests on a real X server use the window helper of the window tests.
add_dependencies(test_tiling delvane_window_helper)
target_compile_definitions(test_tiling PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>")
gtest_discover_tests(test_tiling DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
