#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// An element of another application's user interface: the application itself,
// one of its windows or a button of a window. A value: two handles to the same
// element compare equal.
struct AXElement {
    qint32 pid = 0;
    quint64 ref = 0; // backend's handle; 0 is the application element

    bool isApplication() const { return ref == 0; }
    bool operator==(const AXElement&) const = default;
};

// A stretch of a text field's text: where it begins and how long it is, in UTF-16
// units.
struct AXRange {
    qint64 location = 0;
    qint64 length = 0;

    bool operator==(const AXRange&) const = default;
};

// The value of an attribute; std::monostate when the read failed or the attribute
// has no value.
using AXValue = std::variant<std::monostate, bool, QString, QPointF, QSizeF, AXElement, QList<AXElement>, AXRange>;

// How a write went.
enum class AXWrite {
    success,
    failure,
    // The element has no such attribute.
    unsupported,
    // The application does not carry out such writes.
    notImplemented,
    // Not finished yet: the application is busy or animating and may still
    // carry it out.
    pending,
};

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
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString menuBar = QStringLiteral("AXMenuBar"); // of an application
inline const QString children = QStringLiteral("AXChildren");
inline const QString enabled = QStringLiteral("AXEnabled");
// The key of a menu item's keyboard shortcut ("N" of ⌘N), as text.
inline const QString menuItemCmdChar = QStringLiteral("AXMenuItemCmdChar");
// Of an application: the element that has the keyboard focus.
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
// Of a text field: its whole text, the selected text (writing it replaces the
// selection and leaves the caret after the new text) and the selection.
inline const QString value = QStringLiteral("AXValue");
inline const QString selectedText = QStringLiteral("AXSelectedText");
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
// A parameterized attribute of a text field: the text of a range.
inline const QString stringForRange = QStringLiteral("AXStringForRange");
// Values and actions.
inline const QString windowRole = QStringLiteral("AXWindow");
inline const QString standardWindow = QStringLiteral("AXStandardWindow");
inline const QString dialogSubrole = QStringLiteral("AXDialog");
inline const QString floatingWindow = QStringLiteral("AXFloatingWindow");
inline const QString unknownSubrole = QStringLiteral("AXUnknown");
// Roles of a menu bar's elements: the bar, a menu, an item of a menu or the bar.
inline const QString menuBarRole = QStringLiteral("AXMenuBar");
inline const QString menuRole = QStringLiteral("AXMenu");
inline const QString menuItemRole = QStringLiteral("AXMenuItem");
// Roles of text fields, and the subrole of a password field.
inline const QString textAreaRole = QStringLiteral("AXTextArea");
inline const QString textFieldRole = QStringLiteral("AXTextField");
inline const QString comboBoxRole = QStringLiteral("AXComboBox");
inline const QString staticTextRole = QStringLiteral("AXStaticText");
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
inline const QString raise = QStringLiteral("AXRaise");
inline const QString press = QStringLiteral("AXPress");
// Notifications: on an application element the first two, on a window element
// the others.
inline const QString windowCreated = QStringLiteral("AXWindowCreated");
inline const QString focusedWindowChanged = QStringLiteral("AXFocusedWindowChanged");
inline const QString elementDestroyed = QStringLiteral("AXUIElementDestroyed");
inline const QString windowDeminiaturized = QStringLiteral("AXWindowDeminiaturized");
inline const QString windowMiniaturized = QStringLiteral("AXWindowMiniaturized");
inline const QString moved = QStringLiteral("AXMoved");
inline const QString resized = QStringLiteral("AXResized");
} // namespace AX

// What an observer is told: the element the notification was registered on, and
// the notification's name.
using AXNotice = std::function<void(const AXElement& element, const QString& notification)>;

// The notifications of one application's elements. Registrations end with the
// observer; notices arrive on the main thread, never after the observer is gone.
class AXObserver {
public:
    virtual ~AXObserver() = default;
    // False when the element cannot be observed for that notification.
    virtual bool add(const AXElement& element, const QString& notification) = 0;
};

// Reads, writes and actions on other applications' elements. Calls may block for up
// to the element's messaging time-out; run them off the main thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this program may use the interface at all.
    virtual bool trusted() = 0;
    // Asks once more, letting the system ask the user where it has such a prompt.
    virtual bool requestTrust() { return trusted(); }
    virtual AXElement application(qint32 pid) = 0;
    // How long one call on this element may wait for the application's answer.
    virtual void setTimeout(const AXElement& element, double seconds) = 0;
    virtual AXValue attribute(const AXElement& element, const QString& name) = 0;
    // The attributes of these elements are about to be read: a backend that can
    // fetch them all at once does so now.
    virtual void prefetch(const QList<AXElement>&) { }
    // Their frames are read next, after writes to them: a backend whose writes take
    // effect later waits for them first (once for all of them), then fetches them.
    virtual void prefetchFrames(const QList<AXElement>& elements) { prefetch(elements); }
    // True when the write was accepted (the application may still do it its own
    // way: a window manager can refuse a size).
    virtual bool setAttribute(const AXElement& element, const QString& name, const AXValue& value) = 0;
    // The same write, telling why it failed.
    virtual AXWrite write(const AXElement& element, const QString& name, const AXValue& value)
    {
        return setAttribute(element, name, value) ? AXWrite::success : AXWrite::failure;
    }
    // Whether a window can take this frame at all: the window system may carry
    // positions and sizes in fewer bits than a frame has (X11: 16).
    virtual bool canHold(const QRectF&) const { return true; }
    // Whether the attribute can be written; empty when the question itself failed.
    virtual std::optional<bool> settable(const AXElement& element, const QString& name) = 0;
    // Runs an action of the element; false when the application answered it with
    // an error (or did not answer).
    virtual bool perform(const AXElement& element, const QString& action) = 0;
    // The names of the element's parameterized attributes; empty when the
    // question failed.
    virtual std::optional<QStringList> parameterizedAttributes(const AXElement&) { return std::nullopt; }
    // A parameterized attribute (AX::stringForRange with an AXRange).
    virtual AXValue parameterizedAttribute(const AXElement&, const QString&, const AXValue&)
    {
        return std::monostate {};
    }
    // Whether un-minimising this window (the last write of "AXMinimized" false)
    // gave it the focus as well, as a window manager that brings windows back
    // only by activating them does. Answers once per write.
    virtual bool shownWithFocus(const AXElement&) { return false; }
    // Whether an application's menu bar begins with the system's menu (the
    // Apple menu of a Mac), which is not the application's own.
    virtual bool menuBarHasSystemMenu() const { return true; }
    // An observer of the application's notifications; null when the application
    // cannot be observed. Main thread.
    virtual std::unique_ptr<AXObserver> observe(qint32 pid, AXNotice notice) = 0;
};

Accessibility& accessibility();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimAccessibility.h.
void installAccessibility(std::unique_ptr<Accessibility> backend);

// Describes a value for logs of tests ("true", "(10,20)", "window 3").
QString describe(const AXValue& value);
