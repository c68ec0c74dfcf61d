// The module "delvane-keychain": libsecret and Qt, nothing else of ours.
#include "platform/real/SecretStore.h"

#undef signals
#include <libsecret/secret.h>

namespace {
const SecretSchema* schema()
{
    // Matched by attributes only, so items written by other tools with the same
    // service and account are found too.
    static const SecretSchema value = {
        "local.delvane.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

// Maps a libsecret / D-Bus error onto the keychain's status codes.
int statusOf(GError* error)
{
    if (!error)
        return Keychain::success;
    int status = Keychain::ioError;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        status = Keychain::userCanceled;
    else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        status = Keychain::interactionNotAllowed;
    else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
        status = Keychain::itemNotFound;
    else if (error->domain == G_DBUS_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)
        || g_error_matches(error, SECRET_ERROR, SECRET_ERROR_PROTOCOL))
        status = Keychain::notAvailable;
    g_error_free(error);
    return status;
}

// Whether a matching item is still locked: after a read that found nothing, the
// user declined to unlock it (the Secret Service then answers like for no item).
bool lockedItemExists(const char* service, const char* account)
{
    GHashTable* attributes = secret_attributes_build(schema(), "service", service, "account", account, nullptr);
    if (!attributes)
        return false;
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        g_error_free(error);
    bool locked = false;
    for (GList* it = items; it; it = it->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(it->data));
    g_list_free_full(items, g_object_unref);
    return locked;
}

struct Text {
    QByteArray bytes;
    explicit Text(const QString& value)
        : bytes(value.toUtf8())
    {
    }
    const char* c() const { return bytes.constData(); }
};

class SecretStore : public Keychain {
public:
    int copy(const QString& service, const QString& account, std::optional<QByteArray>& data) override;
    int update(const QString& service, const QString& account, const QByteArray& data) override;
    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int remove(const QString& service, const QString& account) override;
};
} // namespace

int SecretStore::copy(const QString& service, const QString& account, std::optional<QByteArray>& data)
{
    data.reset();
    Text s(service), a(account);
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c(), "account", a.c(), nullptr);
    if (error)
        return statusOf(error);
    if (!value)
        return lockedItemExists(s.c(), a.c()) ? userCanceled : itemNotFound;
    data = QByteArray(value);
    secret_password_free(value);
    return success;
}

int SecretStore::update(const QString& service, const QString& account, const QByteArray& data)
{
    std::optional<QByteArray> existing;
    const int status = copy(service, account, existing);
    if (status != success)
        return status;
    return add(service, account, data);
}

int SecretStore::add(const QString& service, const QString& account, const QByteArray& data)
{
    Text s(service), a(account);
    const QByteArray label = (service + " (" + account + ")").toUtf8();
    GError* error = nullptr;
    // Storing with the same attributes replaces the item, so there is only ever one.
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), data.constData(), nullptr,
        &error, "service", s.c(), "account", a.c(), nullptr);
    return statusOf(error);
}

int SecretStore::remove(const QString& service, const QString& account)
{
    Text s(service), a(account);
    GError* error = nullptr;
    const gboolean removed
        = secret_password_clear_sync(schema(), nullptr, &error, "service", s.c(), "account", a.c(), nullptr);
    if (error)
        return statusOf(error);
    return removed ? success : itemNotFound;
}

extern "C" Q_DECL_EXPORT Keychain* delvaneSecretStore()
{
    return new SecretStore;
}
