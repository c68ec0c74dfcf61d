#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cmath>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

class Defaults;

// The range a number's control offers, and its step.
struct SettingRange {
    double low = 0;
    double high = 0;
    double step = 1;
};

// What a settings form shows of a key, written beside the key so that the label,
// the range and the entries of a picker are written once: the bound controls of
// the settings views (panel/views/SettingsForm.h) read them from here. A key that
// no form shows leaves it empty.
template <typename T> struct SettingForm {
    // The control's label.
    QString label {};
    // An "off" flag: its switch shows on while the flag is false.
    bool shownInverted = false;
    // For a number: what its control offers.
    std::optional<SettingRange> range {};
    // For a picker: its entries in order, each with the value it stores.
    QList<std::pair<QString, T>> choices {};
};

// One settings key with its type and its default. Each key is declared once, in a
// header of the folder that owns it (panel/PanelPrefs.h, dock/DockPrefs.h …), and
// every read and write goes through that declaration, so the key text, its
// default and what a form shows of it are written in one place only.
//
// Reads follow the store's rule: a missing key, or a value of another type, gives
// the default. Without a store argument the standard store (pref()) is used.
// T is one of the store's types: bool, qint64, double, QString, QStringList,
// QMap<QString, QString>, QByteArray; QJsonValue reads the raw value (no set).
template <typename T> struct Setting {
    using Fallback = T (*)();

    QString key;
    T fallback {};
    // A default known only when it is read (home + "/projects").
    Fallback fallbackOf = nullptr;
    SettingForm<T> form;

    explicit Setting(QString key, T fallback = T(), SettingForm<T> form = {})
        : key(std::move(key))
        , fallback(std::move(fallback))
        , form(std::move(form))
    {
    }
    Setting(QString key, Fallback fallbackOf, SettingForm<T> form = {})
        : key(std::move(key))
        , fallbackOf(fallbackOf)
        , form(std::move(form))
    {
    }

    T defaultValue() const { return fallbackOf ? fallbackOf() : fallback; }

    // The stored value; nullopt when the key is missing or holds another type.
    std::optional<T> stored(const Defaults& store) const;
    std::optional<T> stored() const;
    T value(const Defaults& store) const;
    T value() const;

    void set(Defaults& store, const T& value) const requires(!std::is_same_v<T, QJsonValue>);
    void set(const T& value) const requires(!std::is_same_v<T, QJsonValue>);
    // A whole number set from a control that moves in fractions (a slider) is
    // rounded, not cut.
    template <std::floating_point Fraction> void set(Fraction value) const requires std::is_same_v<T, qint64>
    {
        set(static_cast<qint64>(std::llround(value)));
    }

    // Whether the key holds anything at all (of any type).
    bool present(const Defaults& store) const;
    bool present() const;
    void remove(Defaults& store) const;
    void remove() const;
};

extern template struct Setting<bool>;
extern template struct Setting<qint64>;
extern template struct Setting<double>;
extern template struct Setting<QString>;
extern template struct Setting<QStringList>;
extern template struct Setting<QMap<QString, QString>>;
extern template struct Setting<QByteArray>;
extern template struct Setting<QJsonValue>;
