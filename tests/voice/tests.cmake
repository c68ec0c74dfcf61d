# The window tests wait for their windows with QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_voice PRIVATE Qt6::Test)
gtest_discover_tests(test_voice DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
