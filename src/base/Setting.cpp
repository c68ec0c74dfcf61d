#include "base/Setting.h"

#include "base/Defaults.h"
#include "base/Globals.h"

template <typename T> std::optional<T> Setting<T>::stored(const Defaults& store) const
{
    if constexpr (std::is_same_v<T, bool>)
        return store.optBoolean(key);
    else if constexpr (std::is_same_v<T, qint64>)
        return store.optInteger(key);
    else if constexpr (std::is_same_v<T, double>)
        return store.optNumber(key);
    else if constexpr (std::is_same_v<T, QString>)
        return store.optString(key);
    else if constexpr (std::is_same_v<T, QStringList>)
        return store.optStringList(key);
    else if constexpr (std::is_same_v<T, Defaults::StringMap>)
        return store.optStringMap(key);
    else if constexpr (std::is_same_v<T, QByteArray>)
        return store.optData(key);
    else {
        static_assert(std::is_same_v<T, QJsonValue>, "not a type of the settings store");
        const QJsonValue raw = store.raw(key);
        if (raw.isUndefined())
            return std::nullopt;
        return raw;
    }
}

template <typename T> std::optional<T> Setting<T>::stored() const
{
    return stored(pref());
}

template <typename T> T Setting<T>::value(const Defaults& store) const
{
    if (std::optional<T> found = stored(store))
        return *std::move(found);
    return defaultValue();
}

template <typename T> T Setting<T>::value() const
{
    return value(pref());
}

template <typename T>
void Setting<T>::set(Defaults& store, const T& value) const requires(!std::is_same_v<T, QJsonValue>)
{
    if constexpr (std::is_same_v<T, bool>)
        store.setBoolean(key, value);
    else if constexpr (std::is_same_v<T, qint64>)
        store.setInteger(key, value);
    else if constexpr (std::is_same_v<T, double>)
        store.setNumber(key, value);
    else if constexpr (std::is_same_v<T, QString>)
        store.setString(key, value);
    else if constexpr (std::is_same_v<T, QStringList>)
        store.setStringList(key, value);
    else if constexpr (std::is_same_v<T, Defaults::StringMap>)
        store.setStringMap(key, value);
    else if constexpr (std::is_same_v<T, QByteArray>)
        store.setData(key, value);
    // A raw value is only read; its writers know its form (clang instantiates
    // this body for it all the same).
}

template <typename T> void Setting<T>::set(const T& value) const requires(!std::is_same_v<T, QJsonValue>)
{
    if constexpr (!std::is_same_v<T, QJsonValue>)
        set(pref(), value);
}

template <typename T> bool Setting<T>::present(const Defaults& store) const
{
    return store.contains(key);
}

template <typename T> bool Setting<T>::present() const
{
    return present(pref());
}

template <typename T> void Setting<T>::remove(Defaults& store) const
{
    store.remove(key);
}

template <typename T> void Setting<T>::remove() const
{
    remove(pref());
}

template struct Setting<bool>;
template struct Setting<qint64>;
template struct Setting<double>;
template struct Setting<QString>;
template struct Setting<QStringList>;
template struct Setting<QMap<QString, QString>>;
template struct Setting<QByteArray>;
template struct Setting<QJsonValue>;
