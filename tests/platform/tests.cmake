# The window-level and dock place tests need panels on a real X display, which the test program
# itself (offscreen) cannot show: a helper program of its own shows them. Its
# source ends in .cc so the test program's *.cpp glob leaves it out.
add_executable(delvane_level_helper ${CMAKE_CURRENT_LIST_DIR}/helper/levelhelper.cc)
target_link_libraries(delvane_level_helper PRIVATE delvane)
add_dependencies(test_platform delvane_level_helper)
target_compile_definitions(test_platform PRIVATE DELVANE_LEVEL_HELPER="$<TARGET_FILE:delvane_level_helper>")
# The dock windows' place test: windows that grow the moment they show.
add_executable(delvane_place_helper ${CMAKE_CURRENT_LIST_DIR}/helper/placehelper.cc)
target_link_libraries(delvane_place_helper PRIVATE delvane)
add_dependencies(test_platform delvane_place_helper)
target_compile_definitions(test_platform PRIVATE DELVANE_PLACE_HELPER="$<TARGET_FILE:delvane_place_helper>")
gtest_discover_tests(test_platform DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# The motion test sets the desktop's interface settings through GIO itself.
target_link_libraries(test_platform PRIVATE PkgConfig::GIO)
