# The tests on a real X display bring a helper program of their own: the test
# program itself runs offscreen, and the clipboard and the screen selections need
# a second client of the display. Its source ends in .cc so the test program's
# *.cpp glob leaves it out.
add_executable(delvane_tools_helper ${CMAKE_CURRENT_LIST_DIR}/helper/toolshelper.cc)
target_link_libraries(delvane_tools_helper PRIVATE delvane)
add_dependencies(test_tools delvane_tools_helper)
target_compile_definitions(test_tools PRIVATE DELVANE_TOOLS_HELPER="$<TARGET_FILE:delvane_tools_helper>")
gtest_discover_tests(test_tools DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# The fan session's tests run the DelvaneFans beside them on a simulated machine.
target_link_libraries(test_tools PRIVATE delvane_fans)
add_dependencies(test_tools DelvaneFans)
# The keyboard cleaner's stop button is clicked with QTest's mouse events.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_tools PRIVATE Qt6::Test)
