/*
 * Builds the settings page: a segmented picker over a scroll area that holds one tab's body at a
 * time. A table pairs each tab's name with the function that builds its body, partly from widgets
 * here and partly from views other modules provide. The model and the stored preferences are the
 * source of truth: handlers write to them, and render() compares them with what was last shown,
 * then either rebuilds the body or runs the current body's refresh_ closure. Each rebuild drops
 * that closure first, since it holds plain pointers into the old body. Saving a key runs in the
 * background and may finish after the page is gone.
 */
#include "panel/views/Preferences.h"

#include "base/Steps.h"

#include "base/Failure.h"
#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/Shortcut.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Notices.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Theme.h"
#include "platform/FileChooser.h"
#include "platform/Secret.h"
#include "plugins/Plugins.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {
const QString folderSectionTitle = QStringLiteral("Dateisuche · ⌘ R aktualisiert den Index");

bool pluginActive(const QString& id)
{
    // The look-up alone holds the registry's lock.
    return plugins().enabled(id);
}

QPushButton* borderedButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // Inside a QDialog a push button is auto-default, so Enter pressed in a text field could
    // trigger it.
    button->setAutoDefault(false);
    return button;
}
} // namespace

void Preferences::provide()
{
    EmbeddedViews::provide(Views::preferences,
        [](Model& model, const QString&, QWidget* parent) -> QWidget* { return new Preferences(model, parent); });
}

// The tab's name is its label in the picker, the value kept in m_.preferencesTab and the key that
// render() and rebuild() compare. Renaming "Allgemein", "Hinweise" or "Dateien" here therefore
// means changing the same literals in render(). A tab with a non-empty plugin id is offered while
// that plugin is enabled. The first entry is also rebuild()'s fallback.
const std::vector<Preferences::Tab>& Preferences::table()
{
    static const std::vector<Tab> tabs {
        { QStringLiteral("Allgemein"), QString(), [](Preferences& page) { return page.general(); } },
        { QStringLiteral("Dock"), QStringLiteral("dock"),
            [](Preferences& page) {
                // Built without a parent: embedded() puts the view in a holder, and the scroll
                // area takes ownership of that in rebuild(). A null view is allowed here.
                return page.embedded(EmbeddedViews::makeIfProvided(Views::shelfOptions, page.m_, QString(), nullptr));
            } },
        { QStringLiteral("Hinweise"), QString(), [](Preferences& page) -> QWidget* { return new Notices(page.m_); } },
        { QStringLiteral("Plugins"), QString(),
            [](Preferences& page) { return EmbeddedViews::make(Views::pluginOptions, page.m_, QString(), nullptr); } },
        { QStringLiteral("Kalender"), QString(),
            [](Preferences& page) {
                return page.embedded(EmbeddedViews::make(Views::calendarOptions, page.m_, QString(), nullptr));
            } },
        { QStringLiteral("Dateien"), QString(), [](Preferences& page) { return page.folders(); } },
        { QStringLiteral("Bilder"), QString(), [](Preferences& page) { return page.pictures(); } },
    };
    return tabs;
}

// The names of the whole table, including tabs whose plugin is off. They can be computed once
// because the table never changes, while visibleTabs() has to ask the plugins again on each call.
const QStringList& Preferences::tabs()
{
    static const QStringList names = [] {
        QStringList list;
        for (const Tab& tab : table())
            list.append(tab.name);
        return list;
    }();
    return names;
}

QStringList Preferences::visibleTabs()
{
    QStringList shown;
    for (const Tab& tab : table())
        if (tab.plugin.isEmpty() || pluginActive(tab.plugin))
            shown.append(tab.name);
    return shown;
}

Preferences::Preferences(Model& model, QWidget* parent)
    : QWidget(parent)
    , m_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Starts without labels; the first render() fills them in, as shownTabs_ is still empty and
    // differs from the visible tabs.
    picker_ = new SegmentedPicker({}, this);
    picker_->setAccessibleName(QStringLiteral("Bereich"));
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(18, 10, 18, 10);
    pickerRow->addStretch(1);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    // Only the model is written here; the body changes when render() reads the tab back. An index
    // outside the labels gives an empty string from value() and is ignored.
    connect(picker_, &SegmentedPicker::chosen, this, [this](int index) {
        const QString tab = picker_->labels().value(index);
        if (!tab.isEmpty())
            m_.preferencesTab = tab;
    });

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control of the page, not to the scroll area itself.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    connect(&m_, &Model::updated, this, &Preferences::render);
    // Builds the first body, because content_ is still null. The picker and the scroll area must
    // exist by now.
    render();
}

// Brings the page in line with the model, the plugins and the stored folders. It may be called at
// any time and as often as needed: with nothing changed it just runs refresh_, so text being typed
// and the scroll position are not lost to a new body.
void Preferences::render()
{
    const QStringList visible = visibleTabs();
    const QString tab = m_.preferencesTab();
    // An unknown name falls back to "Allgemein". A known tab whose plugin is off still counts as
    // known: its body stays, while indexOf() below yields -1 for the picker.
    const QString content = tabs().contains(tab) ? tab : QStringLiteral("Allgemein");
    const bool quarn = pluginActive(QStringLiteral("quarn"));
    const QStringList folderList = PanelPrefs::folders.value();

    if (visible != shownTabs_) {
        shownTabs_ = visible;
        picker_->setLabels(visible);
    }
    picker_->setSelected(int(visible.indexOf(tab)));

    // A new body is needed on the first run, on a change of tab, or when something that decides
    // which rows exist has changed. If quarn is switched on while "Dateien" shows, nothing is
    // rebuilt; the later change to "Allgemein" rebuilds anyway and picks it up.
    const bool rebuildNeeded = !content_ || content != shownTab_
        || (quarn != shownQuarn_ && (content == QStringLiteral("Allgemein") || content == QStringLiteral("Hinweise")))
        || (content == QStringLiteral("Dateien") && folderList != shownFolders_);
    // Stored after the comparison above and before rebuild(), because the builders read these
    // members: general() takes shownQuarn_, folders() takes shownFolders_ and rebuild() looks up
    // shownTab_.
    shownQuarn_ = quarn;
    shownFolders_ = folderList;
    shownTab_ = content;
    if (rebuildNeeded)
        rebuild();
    else if (refresh_)
        refresh_();
    Q_EMIT rendered();
}

void Preferences::rebuild()
{
    // Must come before the new body is built. The old closure points at widgets about to be
    // deleted, and bodies such as "Dock" set no closure of their own, so the old one would stay
    // and be called by the next render().
    refresh_ = nullptr;
    content_ = nullptr;
    const auto& tabs = table();
    const auto tab = std::find_if(tabs.begin(), tabs.end(), [this](const Tab& t) { return t.name == shownTab_; });
    QWidget* body = (tab != tabs.end() ? *tab : tabs.front()).body(*this);
    // A body that named itself keeps its name; otherwise it can be found by its tab's name.
    body->setObjectName(body->objectName().isEmpty() ? shownTab_ : body->objectName());
    content_ = body;
    // The old page may be the sender of the click that got us here: it goes once
    // the event is handled.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    // setWidget() deletes at once a widget the area still holds, which is why the old one was
    // taken out before.
    scroll_->setWidget(body);
    // The scroll area fills what it holds with the window colour; the page shows
    // the panel's plate as every other page does.
    body->setAutoFillBackground(false);
}

QMessageBox* Preferences::clearTimerDialog() const
{
    // Searches all descendants, so the dialog may belong to an embedded view; the result is null
    // while none exists.
    return findChild<QMessageBox*>(QStringLiteral("clearTimerDialog"));
}

QWidget* Preferences::embedded(QWidget* view)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // A view nobody provides leaves the place empty (features not built yet
    // provide a stand-in).
    if (view)
        column->addWidget(view);
    // Takes up the spare height, so that the view keeps to the top of the page.
    column->addStretch(1);
    return holder;
}

QWidget* Preferences::general()
{
    auto* page = new QWidget;
    QVBoxLayout* column = pageColumn(page);

    // Conversations (kept by the agents' conversation book).
    if (QWidget* talks = EmbeddedViews::makeIfProvided(Views::conversationSettings, m_, QString(), page))
        column->addWidget(talks);

    // The program.
    auto* program = new FormSection(QStringLiteral("Delvane"), page);
    auto* shortcut = new QComboBox;
    for (int i = 0; i < Shortcut::choices().size(); ++i)
        shortcut->addItem(Shortcut::choices()[i].label, i);
    shortcut->setObjectName(QStringLiteral("shortcutPicker"));
    // activated comes from the user's choice, also when the current entry is picked again; the
    // comparison keeps that from registering the same shortcut twice. If registering fails and the
    // model keeps its old index, the picker jumps back to it.
    connect(shortcut, &QComboBox::activated, this, [this, shortcut](int index) {
        if (index != m_.shortcut())
            appShell().configureHotKey(index);
        // The picker shows the choice that is really registered.
        const QSignalBlocker block(shortcut);
        shortcut->setCurrentIndex(m_.shortcut());
        render();
    });
    program->add(formRow(PanelPrefs::shortcutIndex, shortcut));
    auto* error = new QLabel;
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setObjectName(QStringLiteral("shortcutError"));
    error->setStyleSheet(Theme::css(QColor(255, 149, 0)));
    program->add(error);
    QWidget* order = nullptr;
    // The row exists only while quarn is active, which is why render() rebuilds this tab when that
    // changes.
    if (shownQuarn_) {
        SegmentedPicker* cli = boundSegments(PanelPrefs::cliFirst);
        cli->setObjectName(QStringLiteral("cliFirstPicker"));
        order = formRow(PanelPrefs::cliFirst, cli);
        program->add(order);
    }
    column->addWidget(program);

    // Time tracking (the tracker's history).
    if (QWidget* tracking = EmbeddedViews::makeIfProvided(Views::trackerSettings, m_, QString(), page))
        column->addWidget(tracking);

    auto* quit = borderedButton(QStringLiteral("Delvane beenden"), page);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QPushButton::clicked, this, [] { appShell().terminate(0); });
    auto* quitRow = new QHBoxLayout;
    quitRow->setContentsMargins(18, 6, 18, 6);
    quitRow->addWidget(quit);
    quitRow->addStretch(1);
    column->addLayout(quitRow);
    column->addStretch(1);

    refresh_ = [this, shortcut, error] {
        {
            const QSignalBlocker block(shortcut);
            shortcut->setCurrentIndex(m_.shortcut());
        }
        const QString message = m_.settingsError();
        // settingsError is shared with the key saving on "Bilder". Only messages that start with
        // "Tastenkürzel" belong here; one such as "Bitte Schlüssel ohne …" leaves the label
        // hidden.
        const bool shown = !message.isEmpty() && message.startsWith(QStringLiteral("Tastenkürzel"));
        error->setText(shown ? message : QString());
        error->setVisible(shown);
    };
    refresh_();
    return page;
}

QWidget* Preferences::folders()
{
    auto* page = new QWidget;
    QVBoxLayout* column = pageColumn(page);
    auto* section = new FormSection(folderSectionTitle, page);
    QList<QPushButton*> buttons;
    for (const QString& path : shownFolders_) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // One line, shortened in the middle: the folder's name at the end stays.
        auto* text = new LinesLabel(path, 1, Qt::ElideMiddle);
        text->setObjectName(QStringLiteral("folderPath"));
        text->setMinimumWidth(40);
        // Ignored drops the text's own width from the layout, so a long path is shortened instead
        // of widening the page; the minimum of 40 keeps something of it visible.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(text, 1);
        auto* remove = borderedButton(QStringLiteral("Entfernen"), row);
        layout->addWidget(remove);
        connect(remove, &QPushButton::clicked, this, [this, path] {
            // Reads the stored list afresh rather than shownFolders_, so changes made since the
            // page was built are kept. The render() below then sees a different list and replaces
            // this row, button included.
            QStringList list = PanelPrefs::folders.value();
            list.removeAll(path);
            PanelPrefs::folders.set(list);
            m_.reload();
            render();
        });
        buttons.append(remove);
        section->add(row);
    }
    auto* add = borderedButton(QStringLiteral("Ordner hinzufügen …"), page);
    connect(add, &QPushButton::clicked, this, [this] {
        const std::optional<QStringList> chosen
            = fileChooser().chooseFolders({ QStringLiteral("Ordner hinzufügen"), false, window() });
        if (!chosen)
            return;
        QStringList list = PanelPrefs::folders.value() + *chosen;
        // Stored /b, /a plus chosen /a, /c becomes /b, /a, /c without the duplicate, then /a, /b,
        // /c sorted. The order goes by character code, so capitals come before small letters.
        list.removeDuplicates();
        std::sort(list.begin(), list.end());
        PanelPrefs::folders.set(list);
        m_.reload();
        render();
    });
    buttons.append(add);
    section->add(leadingRow(add));
    column->addWidget(section);
    column->addStretch(1);

    // While the model scans, adding and removing are both disabled. The button pointers stay valid
    // as long as this closure does, since rebuild() drops it before the page goes.
    refresh_ = [this, buttons] {
        for (QPushButton* button : buttons)
            button->setEnabled(!m_.scanning());
    };
    refresh_();
    return page;
}

QWidget* Preferences::pictures()
{
    auto* page = new QWidget;
    QVBoxLayout* column = pageColumn(page);
    auto* section = new FormSection(QStringLiteral("Bildgenerierung"), page);
    section->add(
        captionText(QStringLiteral("/generate zeigt Codex-Profile mit Modellauswahl und Nano Banana. Nur Nano Banana "
                                   "benötigt einen Gemini-Key.")));

    QLineEdit* model = boundTextField(PanelPrefs::model);
    model->setObjectName(QStringLiteral("imageModel"));
    section->add(formRow(PanelPrefs::model, model));

    section->add(boundToggle(PanelPrefs::noOpen));

    auto* key = new QLineEdit;
    key->setObjectName(QStringLiteral("geminiKey"));
    key->setEchoMode(QLineEdit::Password);
    // gemini_ outlives the body, so a key typed but not yet saved is back after a change of tab.
    // The text is set before textChanged is connected.
    key->setText(gemini_);
    section->add(formRow(QStringLiteral("Gemini API-Key"), key));

    auto* store = borderedButton(QStringLiteral("Gemini-Key speichern"), page);
    store->setObjectName(QStringLiteral("saveKey"));
    section->add(leadingRow(store));
    column->addWidget(section);

    auto* message = new QLabel;
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setObjectName(QStringLiteral("settingsMessage"));
    auto* messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(18, 4, 18, 4);
    messageRow->addWidget(message);
    column->addLayout(messageRow);
    column->addStretch(1);

    auto enable = [this, store] { store->setEnabled(!gemini_.isEmpty() && !saving_); };
    connect(key, &QLineEdit::textChanged, this, [this, enable](const QString& text) {
        gemini_ = text;
        enable();
    });
    // The body may be replaced while the key is being written, so the callback checks that the
    // field still exists. Clearing it fires textChanged, which empties gemini_ and disables the
    // button.
    QPointer<QLineEdit> field(key);
    connect(store, &QPushButton::clicked, this, [this, field] {
        save(QStringLiteral("gemini"), gemini_, [field](bool stored) {
            if (stored && field)
                field->clear();
        });
    });

    refresh_ = [this, message, enable] {
        const QString text = m_.settingsError();
        message->setText(text);
        message->setVisible(!text.isEmpty());
        enable();
    };
    refresh_();
    return page;
}

// Stores a key under the account and calls done, if given, exactly once per finished attempt: at
// once with false for a rejected value, otherwise when the background write has ended. The
// outcome, good or bad, is put into settingsError as text.
void Preferences::save(const QString& account, const QString& value, std::function<void(bool)> done)
{
    const QString key = value.trimmed();
    // Outer blanks are already trimmed, so this finds those inside: " abc " passes as "abc", while
    // "ab c" or a key broken over two lines is rejected.
    const bool blank = std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); });
    if (key.isEmpty() || blank) {
        m_.settingsError = QStringLiteral("Bitte Schlüssel ohne Leerzeichen und Umbrüche einfügen.");
        if (done)
            done(false);
        return;
    }
    // A keychain prompt or a stuck Secret Service must not hold the panel and the hot
    // keys: the write runs in the background, the result comes back here.
    saving_ = true;
    // Disables the save button through saving_, so no second write can be started from it
    // meanwhile.
    if (refresh_)
        refresh_();
    QPointer<Preferences> self(this);
    // The model is the context, not this page, so the result is still reported when the page has
    // been closed. The work gets its own copies of account and key and touches no widget.
    inBackground(
        &m_,
        [account, key] {
            secret(account, key);
            return true;
        },
        [self, done](Model& model, Outcome<bool> outcome) {
            model.settingsError
                = outcome.value ? QStringLiteral("Im macOS-Schlüsselbund gespeichert.") : outcome.failure;
            if (self) {
                self->saving_ = false;
                if (self->refresh_)
                    self->refresh_();
            }
            // Runs even when the page is gone, so a callback has to guard whatever widgets it
            // uses.
            if (done)
                done(outcome.value.has_value());
        });
}

namespace {
// Constructed during static initialisation, it hands over provide(), so the shell needs no direct
// reference to this class.
const Registration settingsPage([] { Preferences::provide(); });
} // namespace
