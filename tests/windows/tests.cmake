# The window tests bring a small X11 client of their own, so the real backend has
# windows of another process to list, raise, minimise, close and capture.
add_executable(delvane_window_helper ${CMAKE_CURRENT_LIST_DIR}/helper/windowhelper.c)
target_link_libraries(delvane_window_helper PRIVATE PkgConfig::XCB)
add_dependencies(test_windows delvane_window_helper)
target_compile_definitions(test_windows PRIVATE DELVANE_WINDOW_HELPER="$<TARGET_FILE:delvane_window_helper>")
gtest_discover_tests(test_windows DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# The window gallery runs in a helper program on the X display (the test program
# itself is offscreen); its source ends in .cc so the *.cpp glob leaves it out.
add_executable(delvane_gallery_helper ${CMAKE_CURRENT_LIST_DIR}/helper/galleryhelper.cc)
target_link_libraries(delvane_gallery_helper PRIVATE delvane)
add_dependencies(test_windows delvane_gallery_helper)
target_compile_definitions(test_windows PRIVATE DELVANE_GALLERY_HELPER="$<TARGET_FILE:delvane_gallery_helper>")
