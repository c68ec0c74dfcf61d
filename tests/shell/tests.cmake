# The shell tests drive the application with QTest's key events, and start the
# real program on an X server, where a desktop entry of theirs starts the window
# helper of the window tests.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
add_dependencies(${target} delvane_window_helper)
target_compile_definitions(${target} PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>")
gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
