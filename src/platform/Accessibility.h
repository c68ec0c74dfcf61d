#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <variant>

// An element of another application's user interface: the application itself,
// one of its windows or a button of a window. A value: two handles to the same
// element compare equal.
struct AXElement {
    qint32 pid = 0;
    quint64 ref = 0;   // backend's handle; 0 is the application element

    bool isApplication() const { return ref == 0; }
    bool operator==(const AXElement&) const = default;
};

// The value of an attribute; std::monostate when the read failed or the attribute
// has no value.
using AXValue = std::variant<std::monostate, bool, QString, QPointF, QSizeF, AXElement, QList<AXElement>>;

namespace AX {
// Attributes.
inline const QString windows = QStringLiteral("AXWindows");
inline const QString role = QStringLiteral("AXRole");
inline const QString title = QStringLiteral("AXTitle");
inline const QString minimized = QStringLiteral("AXMinimized");
inline const QString position = QStringLiteral("AXPosition");
inline const QString size = QStringLiteral("AXSize");
inline const QString frontmost = QStringLiteral("AXFrontmost");
inline const QString main = QStringLiteral("AXMain");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString closeButton = QStringLiteral("AXCloseButton");
inline const QString fullScreen = QStringLiteral("AXFullScreen");
// Values and actions.
inline const QString windowRole = QStringLiteral("AXWindow");
inline const QString raise = QStringLiteral("AXRaise");
inline const QString press = QStringLiteral("AXPress");
} // namespace AX

// Reads, writes and actions on other applications' elements. Calls may block for up
// to the element's messaging time-out; run them off the main thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this program may use the interface at all.
    virtual bool trusted() = 0;
    virtual AXElement application(qint32 pid) = 0;
    // How long one call on this element may wait for the application's answer.
    virtual void setTimeout(const AXElement& element, double seconds) = 0;
    virtual AXValue attribute(const AXElement& element, const QString& name) = 0;
    // Writes and actions report nothing: their callers never check them.
    virtual void setAttribute(const AXElement& element, const QString& name, const AXValue& value) = 0;
    virtual void perform(const AXElement& element, const QString& action) = 0;
};

Accessibility& accessibility();

// Describes a value for logs of tests ("true", "(10,20)", "window 3").
QString describe(const AXValue& value);

// The Accessibility of tests: elements with attribute tables that writes change,
// a log of every write and action, and knobs for failures.
//
// Log lines: "timeout <ref> <seconds>", "set <ref> <attribute> <value>",
// "perform <ref> <action>" (ref 0 is the application element of the pid: "app<pid>").
class SimAccessibility : public Accessibility {
public:
    bool trusted() override;
    AXElement application(qint32 pid) override;
    void setTimeout(const AXElement& element, double seconds) override;
    AXValue attribute(const AXElement& element, const QString& name) override;
    void setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    void perform(const AXElement& element, const QString& action) override;

    void setTrusted(bool trusted);
    // Adds a window element to the application's "AXWindows" (in order) with role
    // "AXWindow", the title, the minimised flag, position and size, and a close
    // button; returns it.
    AXElement addWindow(qint32 pid, const QString& title, const QRectF& frame, bool minimized = false);
    // Sets any attribute directly (no log line); std::monostate removes it.
    void put(const AXElement& element, const QString& name, const AXValue& value);
    // Writes of this attribute are logged but change nothing (another application
    // keeps the focus, for example).
    void ignoreWrites(const QString& name, bool ignore = true);
    // Elements whose close button was pressed are removed from "AXWindows".
    QStringList log() const;
    void clearLog();
    int count(const QString& linePrefix) const;

private:
    QString name(const AXElement& element) const;

    mutable std::mutex mutex_;
    bool trusted_ = true;
    quint64 nextRef_ = 1;
    std::map<std::pair<qint32, quint64>, std::map<QString, AXValue>> attributes_;
    std::map<quint64, AXElement> closeButtons_;   // button ref -> window
    QStringList ignored_;
    QStringList log_;
};

SimAccessibility& simAccessibility();
