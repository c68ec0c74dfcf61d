#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

// The calls of the accessibility bus protocol (AT-SPI) that both readers of other
// programs' trees make, the menu bars' (AtspiMenus) and the text fields'
// (AtspiFields): each a blocking call bounded by `timeoutMs`, each answer checked
// for its signature before it is read.
namespace atspi {

inline const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
inline const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// The roles and states (AtspiRole, AtspiStateType) that the readers look for.
enum : quint32 {
    roleCheckMenuItem = 8,
    roleComboBox = 11,
    roleDialog = 16,
    roleFrame = 23,
    roleMenu = 33,
    roleMenuBar = 34,
    roleMenuItem = 35,
    rolePasswordText = 40,
    rolePopupMenu = 41,
    roleRadioMenuItem = 45,
    roleSeparator = 50,
    roleTearoffMenuItem = 59,
    roleText = 61,
    roleWindow = 69,
    roleParagraph = 73,
    roleEntry = 79,
};
enum : quint32 {
    stateActive = 1,
    stateEditable = 7,
    stateEnabled = 8,
    stateFocused = 12,
    stateMultiLine = 17,
    stateSensitive = 24,
    stateShowing = 25,
    stateManagesDescendants = 31,
};

// What one look-up may cost at most: windows looked at.
constexpr int maximumWindows = 32;

// How many children of one element are read at most.
constexpr int maximumChildren = 256;

// Whether the state set (GetState's two words as one) holds `state` (AtspiStateType).
inline bool has(quint64 states, quint32 state)
{
    return states & (quint64(1) << state);
}

inline bool succeeded(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

struct Call {
    QDBusConnection& bus;
    int timeoutMs;

    QDBusMessage operator()(const QString& service, const QString& path, const QString& interface,
        const QString& method, const QVariantList& arguments = {}) const;

    // The element's children as (service, path), without the null reference.
    std::optional<QList<std::pair<QString, QString>>> children(const QString& service, const QString& path) const;
    std::optional<quint32> role(const QString& service, const QString& path) const;
    std::optional<quint64> states(const QString& service, const QString& path) const;
    std::optional<QVariant> property(
        const QString& service, const QString& path, const QString& interface, const QString& name) const;
};

} // namespace atspi
