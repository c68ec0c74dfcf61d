// The settings tab "Kalender": the calendar folder, the switch of the calendar,
// one switch per calendar, the calendar's message and a refresh.
#include "base/Steps.h"
#include "mail/CalendarStore.h"
#include "mail/MailPrefs.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/ViewNames.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/SettingsForm.h"
#include "platform/Workspace.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Settings page that mirrors the model. Clicks change a preference or ask the model to read again,
// and Model::updated brings the outcome back through refreshView, which is the one place that sets
// the switches and the message.
class CalendarOptions : public QWidget {
public:
    CalendarOptions(Model& model, QWidget* parent)
        : QWidget(parent)
        , m_(model)
    {
        QVBoxLayout* column = pageColumn(this);
        auto* section = new FormSection(QStringLiteral("Kalender · nächste 7 Tage"), this);
        column->addWidget(section);

        auto* open = new QPushButton(QStringLiteral("Kalenderordner öffnen …"), section);
        open->setObjectName(QStringLiteral("openFolder"));
        connect(open, &QPushButton::clicked, this, [] {
            appShell().hide();
            workspace().openFile(CalendarStore::folder());
        });
        section->add(leadingRow(open, section));
        QLineEdit* folder = boundTextField(MailPrefs::calendarFolder, section);
        folder->setObjectName(QStringLiteral("calendarFolder"));
        // This fires on Return or when the field loses focus, not on each key. With ask false, a
        // new folder is read only if the calendar is already switched on.
        connect(folder, &QLineEdit::editingFinished, this, [this] { m_.refreshCalendar(false, false); });
        section->add(formRow(MailPrefs::calendarFolder, folder, section));

        // Switching on asks first and writes the setting only once the folder can
        // be read; switching off writes it and reads again (which empties the lists).
        local_ = new QCheckBox(QStringLiteral("Kalender aus dem Kalenderordner"), section);
        local_->setObjectName(QStringLiteral("calendar"));
        // The clicked signal comes from the user and not from setChecked, so refreshView can set
        // the box without starting another read.
        connect(local_, &QCheckBox::clicked, this, [this](bool on) {
            if (on) {
                m_.refreshCalendar(true, false);
            } else {
                MailPrefs::calendar.set(false);
                m_.refreshCalendar(false, false);
            }
            // The click has already ticked the box. If the folder was unreadable the setting is
            // still false, and this call takes the tick away again.
            refreshView();
        });
        section->add(local_);

        calendars_ = new QWidget(section);
        calendarList_ = new QVBoxLayout(calendars_);
        calendarList_->setContentsMargins(0, 0, 0, 0);
        section->add(calendars_);

        message_ = new QLabel(section);
        message_->setObjectName(QStringLiteral("calendarMessage"));
        message_->setWordWrap(true);
        QPalette orange = message_->palette();
        orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
        message_->setPalette(orange);
        section->add(message_);

        auto* refresh = new QPushButton(QStringLiteral("Kalender aktualisieren"), section);
        refresh->setObjectName(QStringLiteral("refreshCalendar"));
        connect(refresh, &QPushButton::clicked, this, [this] { m_.refreshCalendar(false, false); });
        section->add(leadingRow(refresh, section));

        connect(&m_, &Model::updated, this, [this] { refreshView(); });
        refreshView();
    }

private:
    void refreshView()
    {
        {
            // Blocks the box's signals while its state is copied from the setting, so that showing
            // the state is never mistaken for changing it.
            const QSignalBlocker quiet(local_);
            local_->setChecked(MailPrefs::calendar.value());
        }
        const QList<CalendarInfo> calendars = m_.calendars();
        const QSet<QString> hidden = m_.hiddenCalendars();
        // The rows are rebuilt only when the calendars or the hidden set differ from those last
        // drawn. Other model updates leave the existing check boxes, and the keyboard focus on
        // them, alone.
        if (calendars != shown_ || hidden != hidden_) {
            shown_ = calendars;
            hidden_ = hidden;
            // takeAt hands the layout item to the caller but does not delete its widget, so both
            // have to be deleted here.
            while (QLayoutItem* item = calendarList_->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const CalendarInfo& calendar : calendars) {
                auto* toggle = new QCheckBox(calendar.source + QStringLiteral(" · ") + calendar.title, calendars_);
                toggle->setObjectName(calendar.identifier);
                toggle->setChecked(!hidden.contains(calendar.identifier));
                const QString id = calendar.identifier;
                connect(toggle, &QCheckBox::clicked, this, [this, id] {
                    // Toggling at once would delete this check box while its own clicked signal is
                    // still running. The queued call waits for the event loop, and the pointer
                    // turns null if the page is deleted before then.
                    QPointer<CalendarOptions> self(this);
                    // The list is rebuilt by the refresh; the switch goes with it.
                    QMetaObject::invokeMethod(
                        this,
                        [self, id] {
                            if (self)
                                self->m_.events->toggle(self->m_, id);
                        },
                        Qt::QueuedConnection);
                });
                calendarList_->addWidget(toggle);
            }
        }
        const QString error = m_.settingsError();
        // settingsError can hold messages that do not concern the calendar, so the prefix decides.
        // "Kalenderordner … ist nicht lesbar." is shown here; text with another beginning hides
        // the label.
        const bool ours = !error.isEmpty() && error.startsWith(QStringLiteral("Kalender"));
        message_->setText(ours ? error : QString());
        message_->setVisible(ours);
    }

    Model& m_;
    QCheckBox* local_ = nullptr;
    QWidget* calendars_ = nullptr;
    QVBoxLayout* calendarList_ = nullptr;
    QLabel* message_ = nullptr;
    // What the rows were last built from; refreshView compares against both to decide on a
    // rebuild.
    QList<CalendarInfo> shown_;
    QSet<QString> hidden_;
};

const Registration calendarOptions([] {
    EmbeddedViews::provide(Views::calendarOptions,
        [](Model& m, const QString&, QWidget* parent) -> QWidget* { return new CalendarOptions(m, parent); });
});

} // namespace
