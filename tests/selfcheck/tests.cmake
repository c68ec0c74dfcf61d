# The frame and bridge tests, and the program's own self-check: "Delvane
# --unit-test" with a throw-away home, run the way a user would run it.
gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

add_test(NAME selfcheck.unit-test
  COMMAND sh -c [=[
    home=$(mktemp -d) && mkdir "$home/tmp" "$home/run" && chmod 700 "$home/run" || exit 1
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen "$0" --unit-test
    status=$?
    rm -rf "$home"
    exit $status
  ]=] $<TARGET_FILE:Delvane>)
set_tests_properties(selfcheck.unit-test PROPERTIES TIMEOUT 120)
