# The fan tool's tests run the real DelvaneFans on a simulated controller.
target_link_libraries(test_fans PRIVATE delvane_fans)
add_dependencies(test_fans DelvaneFans DelvaneFansHelper)
gtest_discover_tests(test_fans DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
