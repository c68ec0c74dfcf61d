# The dock's tests against a real X server start the window tests' small X11
# client as the applications they list and launch, and a helper program that
# shows the dock's strips there (the test program itself is offscreen); its
# source ends in .cc so the test program's *.cpp glob leaves it out. The strip
# tests press and drag with QTest's mouse events.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_dock PRIVATE Qt6::Test)
add_executable(delvane_dock_helper ${CMAKE_CURRENT_LIST_DIR}/helper/dockhelper.cc)
target_link_libraries(delvane_dock_helper PRIVATE delvane)
# The whole program with its own dock, switched from standard input.
add_executable(delvane_dock_app_helper ${CMAKE_CURRENT_LIST_DIR}/helper/dockapphelper.cc)
target_link_libraries(delvane_dock_app_helper PRIVATE delvane)
# The pinned search bar over the sim platform's Dock, on the test's display.
add_executable(delvane_pin_helper ${CMAKE_CURRENT_LIST_DIR}/helper/pinhelper.cc)
target_link_libraries(delvane_pin_helper PRIVATE delvane)
# The media tests play against a fake MPRIS player of ours on a private bus.
add_executable(delvane_fake_mpris ${CMAKE_SOURCE_DIR}/tests/support/dock/fakempris.cc)
target_link_libraries(delvane_fake_mpris PRIVATE Qt6::DBus)
# Another program's drag of files onto the strip.
add_executable(delvane_drag_source ${CMAKE_SOURCE_DIR}/tests/support/dock/dragsource.cc)
target_link_libraries(delvane_drag_source PRIVATE Qt6::Widgets)
add_dependencies(test_dock delvane_window_helper delvane_dock_helper delvane_dock_app_helper delvane_pin_helper delvane_fake_mpris
  delvane_drag_source)
target_compile_definitions(test_dock PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>"
  DELVANE_DOCK_HELPER="$<TARGET_FILE:delvane_dock_helper>"
  DELVANE_DOCK_APP_HELPER="$<TARGET_FILE:delvane_dock_app_helper>"
  DELVANE_PIN_HELPER="$<TARGET_FILE:delvane_pin_helper>"
  DELVANE_FAKE_MPRIS="$<TARGET_FILE:delvane_fake_mpris>"
  DELVANE_DRAG_SOURCE="$<TARGET_FILE:delvane_drag_source>")
gtest_discover_tests(test_dock DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
