# The frame and bridge tests, and the program's own self-check: "Delvane
# --unit-test" with a throw-away home, run the way a user would run it.
gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

add_test(NAME selfcheck.unit-test
  COMMAND sh -c [=[
    home=$(mktemp -d) && mkdir -p "$home/tmp" "$home/run" "$home/system/share" "$home/system/xdg" &&
      chmod 700 "$home/run" || exit 1
    for name in $(env | sed -n 's/^\(XDG_[A-Za-z0-9_]*\)=.*/\1/p')
    do unset "$name"
    done
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
      XDG_DATA_DIRS="$home/system/share" XDG_CONFIG_DIRS="$home/system/xdg" XDG_RUNTIME_DIR="$home/run" \
      DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/none" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/run/none" \
      TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen "$0" --unit-test
    status=$?
    rm -rf "$home"
    exit $status
  ]=] $<TARGET_FILE:Delvane>)
set_tests_properties(selfcheck.unit-test PROPERTIES TIMEOUT 120)
