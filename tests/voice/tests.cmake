# The window tests wait for their windows with QTest. Dictation into other
# programs goes to a Qt program with one text field (its source ends in .cc so
# the test program's *.cpp glob leaves it out).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_voice PRIVATE Qt6::Test)
add_executable(delvane_text_helper ${CMAKE_CURRENT_LIST_DIR}/helper/texthelper.cc)
target_link_libraries(delvane_text_helper PRIVATE Qt6::Widgets)
add_dependencies(test_voice delvane_text_helper)
target_compile_definitions(test_voice PRIVATE DELVANE_TEXT_HELPER="$<TARGET_FILE:delvane_text_helper>")
gtest_discover_tests(test_voice DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
