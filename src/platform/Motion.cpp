#include "platform/Motion.h"

#include "base/Modules.h"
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

// GIO and the libraries it brings along are loaded when the dock first asks,
// not with the program: a start that moves nothing needs none of them.
struct Gio {
    decltype(&g_settings_schema_source_get_default) defaultSource = nullptr;
    decltype(&g_settings_schema_source_lookup) lookup = nullptr;
    decltype(&g_settings_schema_has_key) hasKey = nullptr;
    decltype(&g_settings_schema_unref) unref = nullptr;
    decltype(&g_settings_new) settings = nullptr;
    decltype(&g_settings_get_boolean) boolean = nullptr;

    bool complete() const { return defaultSource && lookup && hasKey && unref && settings && boolean; }
};

// The loaded library, or nullptr where it is missing; loaded once.
const Gio* gio()
{
    return systemApi<Gio>("libgio-2.0.so.0", [](void* library, Gio& g) {
        resolveSymbol(library, g.defaultSource, "g_settings_schema_source_get_default");
        resolveSymbol(library, g.lookup, "g_settings_schema_source_lookup");
        resolveSymbol(library, g.hasKey, "g_settings_schema_has_key");
        resolveSymbol(library, g.unref, "g_settings_schema_unref");
        resolveSymbol(library, g.settings, "g_settings_new");
        resolveSymbol(library, g.boolean, "g_settings_get_boolean");
    });
}

// The desktop's interface settings, looked up once; none when the schema or its
// key is not installed.
GSettings* interfaceSettings(const Gio& api)
{
    static GSettings* const settings = [&api]() -> GSettings* {
        GSettingsSchemaSource* source = api.defaultSource();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = api.lookup(source, schemaId, TRUE);
        if (!schema)
            return nullptr;
        const bool known = api.hasKey(schema, animationsKey);
        api.unref(schema);
        return known ? api.settings(schemaId) : nullptr;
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
    const Gio* api = gio();
    if (!api)
        return false;
    GSettings* settings = interfaceSettings(*api);
    return settings && !api->boolean(settings, animationsKey);
}

void overrideReduceMotion(std::optional<bool> reduce)
{
    overridden() = reduce;
}
