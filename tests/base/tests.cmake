# Two settings writers at once are two runs of a small program of the tests' own
# (its source ends in .cc, so the *.cpp glob leaves it out).
add_executable(delvane_settings_writer ${CMAKE_CURRENT_LIST_DIR}/helper/settingswriter.cc)
target_link_libraries(delvane_settings_writer PRIVATE delvane_base)
add_dependencies(${target} delvane_settings_writer)
target_compile_definitions(${target} PRIVATE DELVANE_SETTINGS_WRITER="$<TARGET_FILE:delvane_settings_writer>")
gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
