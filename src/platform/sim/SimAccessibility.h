#pragma once

#include "platform/Accessibility.h"

#include <QRectF>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The Accessibility of tests: elements with attribute tables that writes change,
// a log of every write and action, knobs for failures, and observers that the
// test's notices (and closing or un-minimising a window) reach.
//
// Log lines: "timeout <ref> <seconds>", "set <ref> <attribute> <value>",
// "perform <ref> <action>" (ref 0 is the application element of the pid: "app<pid>").
class SimAccessibility : public Accessibility {
public:
    bool trusted() override;
    bool requestTrust() override;
    AXElement application(qint32 pid) override;
    void setTimeout(const AXElement& element, double seconds) override;
    AXValue attribute(const AXElement& element, const QString& name) override;
    bool setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    AXWrite write(const AXElement& element, const QString& name, const AXValue& value) override;
    bool canHold(const QRectF& frame) const override;
    std::optional<bool> settable(const AXElement& element, const QString& name) override;
    bool perform(const AXElement& element, const QString& action) override;
    std::optional<QStringList> parameterizedAttributes(const AXElement& element) override;
    AXValue parameterizedAttribute(const AXElement& element, const QString& name, const AXValue& parameter) override;
    bool shownWithFocus(const AXElement& element) override;
    std::unique_ptr<AXObserver> observe(qint32 pid, AXNotice notice) override;

    void setTrusted(bool trusted);
    // After this many requests the answer turns to `trusted` (the user agreed).
    int trustRequests() const;
    // Adds a window element to the application's "AXWindows" (in order) with role
    // "AXWindow", subrole "AXStandardWindow", the title, the minimised flag,
    // position and size (all three settable, and "AXMain"), and a close button;
    // returns it.
    AXElement addWindow(qint32 pid, const QString& title, const QRectF& frame, bool minimized = false);
    // Adds a text field of that role with its text ("AXValue") and selection
    // (absent: the field reports none), makes it the application's focused
    // element, and lets "AXSelectedText" and "AXSelectedTextRange" be written and
    // "AXStringForRange" be read, as an editable field does: writing the selected
    // text replaces the selection and puts the caret after it. Returns it.
    AXElement addTextField(qint32 pid, const QString& role, const QString& text, std::optional<AXRange> selection);
    // What a write of the attribute answers from now on (success: as usual).
    void setWriteResult(const QString& name, AXWrite result);
    // The names parameterizedAttributes() answers for the element; empty: it fails.
    void setParameterized(const AXElement& element, std::optional<QStringList> names);
    // The window leaves "AXWindows" and its observers hear that it was destroyed.
    void closeWindow(const AXElement& window);
    // Sets any attribute directly (no log line); std::monostate removes it.
    void put(const AXElement& element, const QString& name, const AXValue& value);
    // What settable() answers for the attribute; empty: the question fails.
    void setSettable(const AXElement& element, const QString& name, std::optional<bool> answer);
    // Writes of this attribute are logged but change nothing (another application
    // keeps the focus, for example).
    void ignoreWrites(const QString& name, bool ignore = true);
    // Writes of this attribute are logged, change nothing and report failure.
    void failWrites(const QString& name, bool fail = true);
    // Actions on the element are logged and answered as failed.
    void failActions(const AXElement& element, bool fail = true);
    // Un-minimising a window also makes it its application's focused window,
    // as a window manager that shows windows only by activating them does.
    void setShowsWithFocus(bool on);
    // Writes of this attribute are logged and carried out, but answer that they are
    // not finished yet (an application that is busy or animating).
    void answerPending(const QString& name, bool pending = true);
    // The frames a window can take (canHold); every frame until this is set.
    void setFrameRange(const QRectF& range);
    // observe() answers null for this process.
    void refuseObservers(qint32 pid, bool refuse = true);
    // Tells the observers that registered `notification` on `element`, on the
    // main thread (at once when called there).
    void notify(const AXElement& element, const QString& notification);
    // The live observers of a process.
    int observers(qint32 pid) const;
    // The frame the element's position and size give; empty when either is missing.
    QRectF frameOf(const AXElement& element) const;

    // Elements whose close button was pressed are removed from "AXWindows".
    QStringList log() const;
    void clearLog();
    int count(const QString& linePrefix) const;

private:
    struct Watch;
    class Observer;
    friend class Observer;

    QString name(const AXElement& element) const;
    void removeWindowLocked(const AXElement& window);
    void drop(const Watch* watch);

    mutable std::mutex mutex_;
    bool trusted_ = true;
    int trustRequests_ = 0;
    quint64 nextRef_ = 1;
    std::map<std::pair<qint32, quint64>, std::map<QString, AXValue>> attributes_;
    std::map<std::pair<qint32, quint64>, std::map<QString, std::optional<bool>>> settable_;
    std::map<quint64, AXElement> closeButtons_; // button ref -> window
    QStringList ignored_;
    QStringList failing_;
    QStringList pending_;
    std::optional<QRectF> frameRange_;
    AXWrite writeNow(const AXElement& element, const QString& name, const AXValue& value);
    std::set<qint32> refused_;
    std::set<std::pair<qint32, quint64>> failingActions_;
    std::map<QString, AXWrite> writeResults_;
    std::map<std::pair<qint32, quint64>, std::optional<QStringList>> parameterized_;
    bool showsWithFocus_ = false;
    std::set<std::pair<qint32, quint64>> shownWithFocus_;
    std::vector<std::shared_ptr<Watch>> watches_;
    QStringList log_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimAccessibility& simAccessibility();
