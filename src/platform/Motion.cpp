#include "platform/Motion.h"

#include "platform/Platform.h"

#include <gio/gio.h>

namespace {

const char* const schemaId = "org.gnome.desktop.interface";
const char* const animationsKey = "enable-animations";

std::optional<bool>& overridden()
{
    static std::optional<bool> value;
    return value;
}

// The desktop's interface settings, looked up once; none when the schema or its
// key is not installed.
GSettings* interfaceSettings()
{
    static GSettings* const settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
        if (!schema)
            return nullptr;
        const bool known = g_settings_schema_has_key(schema, animationsKey);
        g_settings_schema_unref(schema);
        return known ? g_settings_new(schemaId) : nullptr;
    }();
    return settings;
}

} // namespace

bool reduceMotion()
{
    if (overridden())
        return *overridden();
    if (platform().isSim())
        return false;
    GSettings* settings = interfaceSettings();
    return settings && !g_settings_get_boolean(settings, animationsKey);
}

void overrideReduceMotion(std::optional<bool> reduce)
{
    overridden() = reduce;
}
