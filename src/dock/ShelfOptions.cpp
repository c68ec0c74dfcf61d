// The dock's settings page in its five blocks: the mode, the own dock's look and
// behaviour, widgets and notices, the tools kept in the dock, and the optional
// permissions.
#include "dock/ShelfOptions.h"

#include "agents/QuarnQuestions.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/DockPrefs.h"
#include "dock/DockSizeSlider.h"
#include "dock/DockToolOptions.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStyle.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Theme.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "windows/PreviewAccess.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <cmath>

namespace {

const QString accessibilityPane
    = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
const QString capturePane
    = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
const QString grantedSymbol = QStringLiteral("checkmark.circle.fill");
const QString windowSymbol = QStringLiteral("macwindow");
// These names are both the picker's titles and the values exchanged with ShelfController: a
// segment index is turned into the text for select(), and the text from mode() back into an index.
// "Delvane" therefore stands for segment 2, and a renamed entry would no longer match mode().
const QStringList modes { QStringLiteral("Apple"), QStringLiteral("Revozo"), QStringLiteral("Delvane") };

QString sizeText(double size)
{
    // Cuts off the fraction instead of rounding: 47.9 is shown as "47 pt".
    return QString::number(qint64(std::trunc(size))) + QStringLiteral(" pt");
}

QString magnifyText(double magnify)
{
    // Values up to and including 100 read as off. 100.6 passes this test and is then cut to "100
    // %"; 150 gives "150 %".
    if (magnify <= 100)
        return QStringLiteral("Aus");
    return QString::number(qint64(std::trunc(magnify))) + QStringLiteral(" %");
}

QPushButton* plainButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // Inside a QDialog a push button is auto-default, so Return could press it while it has the
    // focus; this turns that off.
    button->setAutoDefault(false);
    return button;
}

// A text with a symbol before it, as a row's label.
class SymbolLabel : public QWidget {
public:
    // Starts with the window symbol and an empty text; the view's first refresh() replaces both.
    explicit SymbolLabel(QWidget* parent)
        : QWidget(parent)
        , symbol(new SymbolView(windowSymbol, 14, Theme::primary(), this))
        , text(new QLabel(this))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(symbol);
        row->addWidget(text);
        text->setTextFormat(Qt::PlainText);
    }
    // Sets symbol and text and leaves the visibility alone. By C++ name lookup it hides
    // QWidget::show() for callers that hold a SymbolLabel; they would use setVisible(true).
    void show(const QString& name, const QString& line)
    {
        symbol->setSymbol(name);
        text->setText(line);
    }
    SymbolView* symbol;
    QLabel* text;
};

// Each control writes to the controller or to DockPrefs, and the display is brought back in line
// by refresh(), which reads the current state again. The controller may be absent: then the mode
// picker is disabled, while look, sizes and toggles still reach the settings.
class ShelfOptionsView : public QWidget {
public:
    ShelfOptionsView(Model& model, ShelfController* shelf, PreviewAccess& capture, QWidget* parent)
        : QWidget(parent)
        , model_(&model)
        , shelf_(shelf)
        , capture_(&capture)
        , ax_(accessibility().trusted())
    {
        setObjectName(QStringLiteral("ShelfOptions"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // The section builders also create the widgets behind the member pointers. refresh()
        // dereferences those without a check, so all sections have to exist before the signals are
        // connected and before the first refresh().
        column->addWidget(modeSection());
        column->addWidget(dockSection());
        column->addWidget(widgetSection());
        column->addWidget(new DockToolOptions(shelf_, this));
        column->addWidget(permissionSection());
        column->addStretch(1);

        if (shelf_)
            connect(shelf_, &ShelfController::changed, this, [this] { refresh(); });
        connect(capture_, &PreviewAccess::changed, this, [this] { refresh(); });
        // Settings also change outside this page, for instance from the dock's own menus. The
        // prefix test lets "shelfSize" or "dockExpanded" through and spares a refresh for
        // unrelated keys.
        connect(&pref(), &Defaults::changed, this, [this](const QString& key) {
            if (key.startsWith(QLatin1String("shelf")) || key.startsWith(QLatin1String("dock")))
                refresh();
        });
        // Back from the system settings: the permissions may have changed.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // A hidden page skips the check here; eventFilter() makes up for it when the
            // permission section is shown again.
            if (state == Qt::ApplicationActive && permissions_->isVisible())
                checkPermissions();
        });
        refresh();
    }

private:
    FormSection* modeSection()
    {
        auto* section = new FormSection(QStringLiteral("Dock-Modus"), this);
        mode_ = new SegmentedPicker(modes, section);
        mode_->setObjectName(QStringLiteral("mode"));
        mode_->setAccessibleName(QStringLiteral("Modus"));
        connect(mode_, &SegmentedPicker::chosen, this, [this](int index) {
            if (shelf_ && index >= 0 && index < modes.size())
                shelf_->select(modes[index]);
            // The picker already shows the clicked segment, but select() may have failed or
            // ignored the request. Reading mode() back puts the selection on the mode that is
            // really in force.
            refresh();
        });
        section->add(mode_);
        section->add(captionText(QStringLiteral("Apple zeigt dein normales Dock, Revozo ergänzt die Suche. Delvane "
                                                "gruppiert offene Fenster und blendet das Apple-Dock vorübergehend "
                                                "aus. Ein Wechsel startet das Apple-Dock neu."),
            section));
        warning_ = new QLabel(section);
        warning_->setObjectName(QStringLiteral("warning"));
        warning_->setTextFormat(Qt::PlainText);
        warning_->setWordWrap(true);
        // Works on a copy of the label's palette, so only the text colour becomes orange and the
        // other roles stay as they were.
        QPalette palette = warning_->palette();
        palette.setColor(QPalette::WindowText, QColor(0xFF, 0x95, 0x00));
        warning_->setPalette(palette);
        section->add(warning_);
        return section;
    }

    FormSection* dockSection()
    {
        auto* section = new FormSection(QStringLiteral("Delvane Dock"), this);
        QStringList looks;
        // Titles are added in the order of DockLooks::all(), which lets the handler below and
        // refresh() use the same index for the picker and that list.
        for (DockLook look : DockLooks::all())
            looks << DockLooks::rawValue(look);
        look_ = new SegmentedPicker(looks, section);
        look_->setObjectName(QStringLiteral("look"));
        connect(look_, &SegmentedPicker::chosen, this, [this](int index) {
            const QList<DockLook>& all = DockLooks::all();
            if (index < 0 || index >= all.size())
                return;
            // The controller stores the look and rebuilds its strips. Without one there is nothing
            // to rebuild, so the setting alone is written and applies when the look is next read.
            if (shelf_)
                shelf_->setLook(all[index]);
            else
                DockPrefs::shelfLook.set(DockLooks::rawValue(all[index]));
            refresh();
        });
        section->add(formRow(QStringLiteral("Layout"), look_, section));
        // Kept in a member because refresh() shows this help for the segmented look only.
        segmentCaption_ = captionText(
            QStringLiteral("Halte ein Symbol fünf Sekunden links oder rechts neben das Dock. Lass es los, sobald der "
                           "Rahmen voll ist. Mit ⌥ ziehst du es sofort in ein eigenes Segment. Mit ⌘ ziehst du ganze "
                           "Segmente. An den linken oder rechten Bildschirmrand ziehst du einzelne Symbole mit der "
                           "rechten Maustaste."),
            section);
        section->add(segmentCaption_);

        section->add(boundToggle(DockPrefs::shelfSearchPinned, [this](bool pinned) {
            if (shelf_)
                shelf_->setSearchPinned(pinned);
        }));
        SegmentedPicker* side = boundSegments(DockPrefs::shelfRight, section);
        side->setObjectName(QStringLiteral("side"));
        // The side chosen again changes nothing.
        connect(side, &SegmentedPicker::chosen, this, [this] {
            // Compares the stored side with the one last acted upon. This needs the binding to
            // have stored the choice already: Qt calls slots in connection order, and this one is
            // connected after boundSegments() has returned.
            if (DockPrefs::shelfRight.value() == right_)
                return;
            right_ = DockPrefs::shelfRight.value();
            rebuild();
        });
        section->add(formRow(DockPrefs::shelfRight, side, section));

        auto* size = new DockSizeSlider(
            false, [] { return DockPrefs::shelfSize.value(); },
            [this](double value) {
                // Stored before the strips are filled anew, so that they can pick up the new size.
                DockPrefs::shelfSize.set(value);
                repopulate();
            },
            section);
        size->setObjectName(QStringLiteral("size"));
        sizeText_ = new QLabel(section);
        sizeText_->setObjectName(QStringLiteral("sizeText"));
        section->add(sliderRow(DockPrefs::shelfSize.form.label, size, sizeText_, section));

        auto* magnify = new DockSizeSlider(
            true, [] { return DockPrefs::shelfMagnify.value(); },
            [](double value) { DockPrefs::shelfMagnify.set(value); }, section);
        magnify->setObjectName(QStringLiteral("magnify"));
        magnifyText_ = new QLabel(section);
        magnifyText_->setObjectName(QStringLiteral("magnifyText"));
        // The minimum width and right alignment keep the slider from changing its length when the
        // text goes from "Aus" to "150 %".
        magnifyText_->setMinimumWidth(48);
        magnifyText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        section->add(sliderRow(DockPrefs::shelfMagnify.form.label, magnify, magnifyText_, section));

        QCheckBox* motion = boundToggle(DockPrefs::dockExtraMotion, {}, section);
        motion->setToolTip(QStringLiteral("Bewegt die Suche, Widgets und Ordner beim Öffnen und Schließen. Ohne "
                                          "Animation erscheinen sie sofort."));
        section->add(motion);
        // This toggle and the next two recreate the strips on either change. The one after them,
        // with an empty callback, leaves it at the stored value.
        section->add(boundToggle(
            DockPrefs::shelfHide, [this](bool) { rebuild(); }, section));
        section->add(boundToggle(
            DockPrefs::shelfAll, [this](bool) { rebuild(); }, section));
        section->add(boundToggle(
            DockPrefs::shelfNoCounts, [this](bool) { rebuild(); }, section));
        section->add(boundToggle(DockPrefs::shelfNoMinimize, {}, section));
        // A preview that is open at this moment was opened under the previous setting, so it is
        // closed whichever way the toggle goes.
        section->add(boundToggle(
            DockPrefs::shelfNoShots,
            [this](bool) {
                if (shelf_)
                    shelf_->closePreview();
            },
            section));
        section->add(captionText(QStringLiteral("Am Trennstrich nach oben oder unten ziehen, um die Größe zu ändern. "
                                                "Rechtsklick auf ein Symbol für weitere Optionen. Die Vorschau zeigt "
                                                "höchstens fünf Standbilder pro Seite. Sie bleiben nur während der "
                                                "Anzeige im Arbeitsspeicher."),
            section));
        return section;
    }

    FormSection* widgetSection()
    {
        auto* section = new FormSection(QStringLiteral("Dynamisches Dock"), this);
        section->add(boundToggle(
            DockPrefs::dockWidgetsOff, [this](bool off) { widgetsChanged(off); }, section));
        // Kept in a member because refresh() disables it while widgets are off altogether.
        notices_ = boundToggle(
            DockPrefs::dockNoticesOff, [this](bool off) { noticesChanged(off); }, section);
        section->add(notices_);
        section->add(captionText(
            QStringLiteral("Für Slack, Quarn und CLI-Aufträge gelten die bestehenden Benachrichtigungseinstellungen."),
            section));
        section->add(captionText(QStringLiteral("⌥ + Klick klappt ein Symbol aus. Mit der Stecknadel bleibt es offen. "
                                                "Über den Pfeil öffnest du die Details. Bei Platzmangel bleiben "
                                                "weitere Widgets als Symbol sichtbar."),
            section));
        collapse_ = plainButton(QStringLiteral("Alle Widgets einklappen"), section);
        connect(collapse_, &QPushButton::clicked, this, [this] {
            if (shelf_) {
                // ShelfController::expanded() joins the temporary widget with the saved keys. Both
                // have to be emptied, or one widget would stay open after the strips are filled
                // anew.
                shelf_->setSavedWidgets({});
                shelf_->temporaryWidget.reset();
                repopulate();
                // Assigning `temporaryWidget` is a plain field write that announces nothing, so
                // the signal is emitted here for every view that follows the controller, this page
                // included.
                Q_EMIT shelf_->changed();
            } else {
                // Without a controller there is no temporary widget, only the saved list.
                DockPrefs::dockExpanded.set({});
            }
        });
        collapseRow_ = leadingRow(collapse_, section);
        section->add(collapseRow_);
        return section;
    }

    FormSection* permissionSection()
    {
        auto* section = new FormSection(QStringLiteral("Optionale macOS-Freigaben"), this);
        // Set before the filter is installed, because eventFilter() recognises the section by
        // comparing against this pointer.
        permissions_ = section;
        section->installEventFilter(this);

        auto* axRow = new QWidget(section);
        auto* axLine = new QHBoxLayout(axRow);
        axLine->setContentsMargins(0, 0, 0, 0);
        axLabel_ = new SymbolLabel(axRow);
        axLine->addWidget(axLabel_);
        axLine->addStretch(1);
        axButton_ = plainButton(QStringLiteral("Bedienungshilfen …"), axRow);
        // Opening the pane changes nothing here yet. The result is read when the application
        // becomes active again, through checkPermissions().
        connect(axButton_, &QPushButton::clicked, this, [] { workspace().openUrl(QUrl(accessibilityPane)); });
        axLine->addWidget(axButton_);
        section->add(axRow);

        auto* captureRow = new QWidget(section);
        auto* captureLine = new QHBoxLayout(captureRow);
        captureLine->setContentsMargins(0, 0, 0, 0);
        captureLabel_ = new SymbolLabel(captureRow);
        captureLine->addWidget(captureLabel_);
        captureLine->addStretch(1);
        check_ = plainButton(QStringLiteral("Prüfen"), captureRow);
        connect(check_, &QPushButton::clicked, this, [this] {
            // The accessibility state has no change signal on this page, so it is read again and
            // displayed by the refresh() below. The capture result can arrive later and comes in
            // through PreviewAccess::changed.
            ax_ = accessibility().trusted();
            capture_->verify(false);
            refresh();
        });
        captureLine->addWidget(check_);
        // The probe itself marks the check as running, and ignores a second one.
        grant_ = plainButton(QStringLiteral("Freigeben …"), captureRow);
        connect(grant_, &QPushButton::clicked, this, [this] { capture_->verify(true); });
        captureLine->addWidget(grant_);
        section->add(captureRow);

        detail_ = captionText(QString(), section);
        detail_->setObjectName(QStringLiteral("detail"));
        section->add(detail_);

        auto* settingsButtons = new QWidget(section);
        auto* buttonLine = new QHBoxLayout(settingsButtons);
        buttonLine->setContentsMargins(0, 0, 0, 0);
        auto* pane = plainButton(QStringLiteral("Bildschirmaufnahme in macOS öffnen"), settingsButtons);
        connect(pane, &QPushButton::clicked, this, [] { workspace().openUrl(QUrl(capturePane)); });
        buttonLine->addWidget(pane);
        auto* reveal = plainButton(QStringLiteral("Aktuelle App im Finder zeigen"), settingsButtons);
        // Uses the path of the running executable, so with several copies installed the one in use
        // is revealed.
        connect(reveal, &QPushButton::clicked, this,
            [] { workspace().reveal({ QCoreApplication::applicationFilePath() }); });
        buttonLine->addWidget(reveal);
        buttonLine->addStretch(1);
        // refresh() hides both buttons together once the capture permission is granted.
        captureButtons_ = settingsButtons;
        section->add(settingsButtons);
        return section;
    }

    // Builds label, slider and value in one line; the slider takes the spare width. Adding `value`
    // to the layout moves it under the new row, while the caller keeps the pointer to update its
    // text.
    static QWidget* sliderRow(const QString& label, QWidget* slider, QLabel* value, QWidget* parent)
    {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(label, row);
        title->setTextFormat(Qt::PlainText);
        line->addWidget(title);
        line->addWidget(slider, 1);
        // Digits of equal width at the label's own point size keep the number steady while the
        // slider moves.
        value->setFont(Theme::monospace(value->font().pointSizeF()));
        line->addWidget(value);
        return row;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Reads the permissions at the moment the section appears. The event is only observed: it
        // goes on to the base class and still reaches the section.
        if (watched == permissions_ && event->type() == QEvent::Show)
            checkPermissions();
        return QWidget::eventFilter(watched, event);
    }

    void checkPermissions()
    {
        // `ax_` is a cached answer, and refresh() shows it without asking again. It is renewed
        // here and by the check button, so it must be updated before refresh() runs.
        ax_ = accessibility().trusted();
        capture_->refresh();
        refresh();
    }

    void rebuild()
    {
        if (shelf_)
            shelf_->rebuild();
    }

    // With the own dock on: the open stack closes and every strip is filled anew.
    void repopulate()
    {
        if (!shelf_ || !shelf_->active)
            return;
        shelf_->closeStack();
        // std::as_const keeps the loop from detaching the shared QList, which would copy it for a
        // mere read.
        for (ShelfStrip* strip : std::as_const(shelf_->strips))
            if (strip)
                strip->populate();
    }

    // Empties the dock's questions. It dereferences the controller unchecked, so callers must have
    // tested `shelf_` first, as both do.
    void dropQuestions()
    {
        // Noted before reset() takes the questions away. With none there beforehand, the layout
        // has no cards to lose and is left alone.
        const bool had = !shelf_->questions->items->isEmpty();
        shelf_->questions->reset();
        if (had)
            shelf_->updateQuestionLayout();
    }

    // Runs for both directions of the toggle. The temporary widget and the live notice go first,
    // then the questions are dropped or fetched again, and only then are the strips filled, so
    // that they are built from the final state.
    void widgetsChanged(bool off)
    {
        if (shelf_) {
            shelf_->temporaryWidget.reset();
            // No id means whichever notice is live, and `true` rebuilds the strips at once instead
            // of letting the slot close with an animation.
            shelf_->endNotice(std::nullopt, true);
            if (off)
                dropQuestions();
            else
                shelf_->questions->update(*model_, model_->chats(), {}, {}, *shelf_);
            repopulate();
        }
        // Needed without a controller too: the notices toggle is enabled or disabled according to
        // the value just chosen.
        refresh();
    }

    // Unlike widgetsChanged(), this ends the live notice only when switching off. Switching on
    // merely gathers the questions again from the model's chats.
    void noticesChanged(bool off)
    {
        if (!shelf_)
            return;
        if (off) {
            shelf_->endNotice(std::nullopt, true);
            dropQuestions();
        } else {
            shelf_->questions->update(*model_, model_->chats(), {}, {}, *shelf_);
        }
    }

    // Brings the whole page in line with the current state and may run at any time after
    // construction. It must stay free of settings writes: a write to a "shelf" or "dock" key would
    // come back through Defaults::changed and call it again.
    void refresh()
    {
        const QString mode = shelf_ ? shelf_->mode() : QStringLiteral("Apple");
        // Without a controller the mode counts as "Apple", index 0. mode() returns one of the
        // three listed names, so the lookup finds an entry.
        mode_->setSelected(int(modes.indexOf(mode)));
        // While a switch settles, select() ignores requests, so the picker is disabled rather than
        // taking clicks that would have no effect.
        mode_->setEnabled(shelf_ && !shelf_->switching);
        const QString warning = shelf_ ? shelf_->warning : QString();
        warning_->setText(warning);
        warning_->setVisible(!warning.isEmpty());

        // Without a controller the same fallback as in ShelfController::look() applies: an absent
        // or unknown stored look counts as segmented.
        const DockLook look = shelf_
            ? shelf_->look()
            : DockLooks::fromRawValue(DockPrefs::shelfLook.value()).value_or(DockLook::segmented);
        look_->setSelected(int(DockLooks::all().indexOf(look)));
        segmentCaption_->setVisible(look == DockLook::segmented);
        sizeText_->setText(sizeText(DockPrefs::shelfSize.value()));
        magnifyText_->setText(magnifyText(DockPrefs::shelfMagnify.value()));

        notices_->setEnabled(!DockPrefs::dockWidgetsOff.value());
        // Depends on the saved widgets alone; a widget that is open only for the moment does not
        // bring up the collapse button.
        collapseRow_->setVisible(!DockPrefs::dockExpanded.value().isEmpty());

        if (ax_)
            axLabel_->show(grantedSymbol, QStringLiteral("Fensterwahl und Diktat erlaubt"));
        else
            axLabel_->show(windowSymbol, QStringLiteral("Fensterwahl und direktes Diktat"));
        axButton_->setVisible(!ax_);
        // Both answers are read once, so that the symbol, the text and the buttons below agree
        // with each other.
        const bool checking = capture_->checking();
        const bool allowed = capture_->granted();
        // The symbol follows the permission, while the text puts a running check first. When
        // access is already granted and checked again, the row shows the check mark beside
        // "Zugriff wird geprüft …".
        captureLabel_->show(allowed ? grantedSymbol : windowSymbol,
            checking      ? QStringLiteral("Zugriff wird geprüft …")
                : allowed ? QStringLiteral("Fenstervorschau erlaubt")
                          : QStringLiteral("Fenstervorschau prüfen"));
        check_->setEnabled(!checking);
        // Asking for access makes sense only until it is granted; during a check the button stays
        // in place but cannot be pressed.
        grant_->setVisible(!allowed);
        grant_->setEnabled(!checking);
        detail_->setText(capture_->detail());
        detail_->setVisible(!capture_->detail().isEmpty());
        captureButtons_->setVisible(!allowed);
    }

    // Model and capture access are held as plain pointers and must outlive the view. The
    // controller sits in a QPointer that turns null when it is destroyed, which is why the
    // handlers test it on each use.
    Model* model_;
    QPointer<ShelfController> shelf_;
    PreviewAccess* capture_;
    bool ax_;
    // The side the strips were last rebuilt for from this page, starting with the stored one; the
    // side picker's handler compares against it.
    bool right_ = DockPrefs::shelfRight.value();
    // The widget pointers from here on are filled by the section builders during construction. The
    // widgets belong to their Qt parents, so the view never deletes them itself.
    SegmentedPicker* mode_ = nullptr;
    QLabel* warning_ = nullptr;
    SegmentedPicker* look_ = nullptr;
    QLabel* segmentCaption_ = nullptr;
    QLabel* sizeText_ = nullptr;
    QLabel* magnifyText_ = nullptr;
    QCheckBox* notices_ = nullptr;
    QPushButton* collapse_ = nullptr;
    QWidget* collapseRow_ = nullptr;
    FormSection* permissions_ = nullptr;
    SymbolLabel* axLabel_ = nullptr;
    QPushButton* axButton_ = nullptr;
    SymbolLabel* captureLabel_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* grant_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* captureButtons_ = nullptr;
};

} // namespace

// The view belongs to `parent`; with a null parent the caller has to delete it. `shelf` may be
// null, but `model` and `capture` are kept by address and must live as long as the view.
QWidget* ShelfOptions::make(Model& model, ShelfController* shelf, PreviewAccess& capture, QWidget* parent)
{
    return new ShelfOptionsView(model, shelf, capture, parent);
}
