// Whether the desktop asks for less motion, read from its interface settings
// (GSettings, here on its in-memory backend with the installed schemas).
#include "platform/Motion.h"
#include "platform/Platform.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <gio/gio.h>

#include <gtest/gtest.h>

namespace {

TEST(MotionTest, TheDesktopsAnimationSwitchDecides)
{
    TestEnv env;
    ScopedEnv backend("GSETTINGS_BACKEND", "memory");
    ScopedEnv schemas("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");
    GSettingsSchema* schema
        = g_settings_schema_source_lookup(g_settings_schema_source_get_default(), "org.gnome.desktop.interface", TRUE);
    ASSERT_TRUE(schema) << "gsettings-desktop-schemas is installed";
    g_settings_schema_unref(schema);
    platform().setBackend(Backend::Real);

    EXPECT_FALSE(reduceMotion()) << "animations are on by default";
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(settings, "enable-animations", FALSE);
    EXPECT_TRUE(reduceMotion());
    g_settings_set_boolean(settings, "enable-animations", TRUE);
    EXPECT_FALSE(reduceMotion());

    // Tests decide for themselves.
    g_settings_set_boolean(settings, "enable-animations", FALSE);
    overrideReduceMotion(false);
    EXPECT_FALSE(reduceMotion());
    overrideReduceMotion(std::nullopt);
    EXPECT_TRUE(reduceMotion());
    g_object_unref(settings);
    platform().setBackend(Backend::Sim);
}

} // namespace
