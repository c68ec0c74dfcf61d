#pragma once

#include "panel/views/SettingsForm.h"

#include <QList>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;
class ShelfController;

// The dock settings' section of the tools kept in the dock: a switch for the chat
// and for each installed plug-in that has a tool, a search field once there are
// more than 20 of them, at most 40 switches at a time, and how tools are arranged
// by dragging. Every switch goes through the controller's one way of changing the
// tools, and each change redraws the section from the stored tools.
class DockToolOptions : public FormSection {
    Q_OBJECT
public:
    explicit DockToolOptions(ShelfController* shelf, QWidget* parent = nullptr);

    struct Candidate {
        QString id;
        QString name;
        bool operator==(const Candidate&) const = default;
    };
    // The chat first, then the installed plug-ins with a tool, in the registry's order.
    static QList<Candidate> candidates();
    // The search field shows from this many candidates on.
    static constexpr qsizetype searchFrom = 21;
    static constexpr qsizetype shownLimit = 40;
    // The candidates whose name holds the text, ignoring case; the first 40.
    static QList<Candidate> shown(const QList<Candidate>& all, const QString& search);
    // The tool is in the dock now, or no longer: a single tool at the end, or out
    // of the dock (also out of its folder).
    static void setTool(ShelfController* shelf, const QString& id, bool on);

    QLineEdit* searchField() const { return search_; }
    QList<QCheckBox*> switches() const { return switches_; }

    // Reads the tools again and lays out the switches.
    void redraw();

private:
    QPointer<ShelfController> shelf_;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QList<QCheckBox*> switches_;
};
