// The settings page of the tiling window manager: start and stop, the column
// demo, the seven simple settings, the exclusion and workspace route of the
// application the user last worked in, and the default hot keys.
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "tiling/TilingOptions.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingSession.h"
#include "tiling/internal/TilingPreview.h"
#include "tools/QuickTools.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

namespace {
const QString accessibilityPane
    = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

// The program a shell script calls with "--wm": "Delvane", which lies beside this
// application and answers at once, not the application itself.
QString cliProgram()
{
    const QString launcher = executableFolder() + QStringLiteral("/Delvane");
    return QFileInfo(launcher).isExecutable() ? launcher : QStringLiteral("Delvane");
}

QMap<QString, int> storedRoutes()
{
    return TilingSession::routes();
}

void writeRoutes(const QMap<QString, int>& routes)
{
    QMap<QString, qint64> whole;
    for (auto it = routes.cbegin(); it != routes.cend(); ++it)
        whole.insert(it.key(), it.value());
    pref().setIntegerMap(TilingPrefs::tilingRoutes.key, whole);
}

QSet<QString> storedExclusions()
{
    const QStringList list = TilingPrefs::tilingExcluded.value();
    return QSet<QString>(list.cbegin(), list.cend());
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The controls of a row that is built again go at once from the screen; they are
// deleted later, since one of them may have sent the click that rebuilds the row.
void replaceChildren(QWidget* row)
{
    for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
}

class TilingOptionsView : public QWidget {
public:
    TilingOptionsView(Model& m, QWidget* parent)
        : QWidget(parent)
        , m_(&m)
        , session_(m.features ? m.features->tiling.get() : nullptr)
    {
        setObjectName(QStringLiteral("TilingOptions"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        management_ = new FormSection(QStringLiteral("Fensterverwaltung"), this);
        column->addWidget(management_);
        header_ = new QWidget(management_);
        management_->add(header_);
        message_ = captionText(QString(), management_);
        message_->setObjectName(QStringLiteral("message"));
        management_->add(message_);
        management_->add(captionText(
            QStringLiteral("Ordnet sichtbare Fenster auf dem aktuellen macOS-Schreibtisch an. Verdeckte Spalten und "
                           "andere Arbeitsbereiche werden minimiert. Mit ⌃⌥Esc oder über /wm stellst du die "
                           "ursprünglichen Positionen wieder her."),
            management_));
        trust_ = new QPushButton(QStringLiteral("Bedienungshilfen für Delvane erlauben"), management_);
        connect(trust_, &QPushButton::clicked, this, [] { workspace().openUrl(QUrl(accessibilityPane)); });
        management_->add(leadingRow(trust_, management_));

        auto* demo = new FormSection(QStringLiteral("Spalten ausprobieren"), this);
        demo->add(new TilingPreview(demo));
        demo->add(captionText(QStringLiteral("Die Demo verändert keine echten Fenster. Klicke ein Fenster an und "
                                             "probiere die Pfeile, die Breite und den Tab-Modus aus."),
            demo));
        column->addWidget(demo);

        column->addWidget(appearance());
        column->addWidget(keys());
        // Extra height stays below the sections, not between them.
        column->addStretch(1);

        connect(&pref(), &Defaults::changed, this, [this](const QString& key) {
            if (key.startsWith(QLatin1String("tiling")))
                refresh();
        });
        if (session_)
            connect(session_, &TilingSession::changed, this, [this] { refresh(); });
        connect(m_, &Model::updated, this, [this] { refresh(); });
        refresh();
    }

private:
    TilingSession* session() const { return session_; }

    // Both change notices: this page and the tiling page redraw.
    void announce()
    {
        if (session())
            session()->announce();
        if (m_)
            m_->announce();
    }
    void relayout()
    {
        if (session())
            session()->apply(false, false);
    }
    void registerKeys()
    {
        if (session())
            session()->registerKeys();
        announce();
    }
    void gestures()
    {
        if (session())
            session()->gestures();
    }
    void configureIPC()
    {
        if (session())
            session()->configureIPC();
    }

    FormSection* appearance()
    {
        auto* section = new FormSection(QStringLiteral("Darstellung und Bedienung"), this);
        // The switches in their order, each with what a change does at once on a
        // running session, and the caption that follows it.
        const struct {
            const Setting<bool>& setting;
            void (TilingOptionsView::*effect)();
            QString caption;
        } switches[] = {
            { TilingPrefs::tilingBarOff, &TilingOptionsView::relayout,
                QStringLiteral("Klick auf eine Zahl wechselt den Arbeitsbereich. ⇧ + Klick nimmt das aktive Fenster "
                               "mit. Die Layoutsymbole ordnen Fenster nebeneinander, untereinander oder geteilt an.") },
            { TilingPrefs::tilingNoGlow, nullptr, {} },
            { TilingPrefs::tilingKeysOff, &TilingOptionsView::registerKeys, {} },
            { TilingPrefs::tilingNoMotion, nullptr, {} },
            { TilingPrefs::tilingSwipe, &TilingOptionsView::gestures, {} },
            { TilingPrefs::tilingCLI, &TilingOptionsView::configureIPC, {} },
        };
        for (const auto& entry : switches) {
            std::function<void(bool)> afterWrite;
            if (entry.effect)
                afterWrite = [this, effect = entry.effect](bool) { (this->*effect)(); };
            section->add(boundToggle(entry.setting, std::move(afterWrite), section));
            if (!entry.caption.isEmpty())
                section->add(captionText(entry.caption, section));
        }
        cliHelp_ = new QWidget(section);
        auto* cliColumn = new QVBoxLayout(cliHelp_);
        cliColumn->setContentsMargins(0, 0, 0, 0);
        cliColumn->addWidget(
            captionText(QStringLiteral("Lokale Prozesse können Layoutbefehle senden. Aufruf im Terminal"), cliHelp_));
        auto* line = plainLabel(cliProgram() + QStringLiteral(" --wm help"), cliHelp_);
        line->setObjectName(QStringLiteral("cliLine"));
        line->setFont(Theme::monospace(10));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cliColumn->addWidget(line);
        section->add(cliHelp_);

        gap_ = new QSpinBox(section);
        gap_->setObjectName(QStringLiteral("gap"));
        const SettingRange range = *TilingPrefs::tilingGap.form.range;
        gap_->setRange(int(range.low), int(range.high));
        gap_->setSingleStep(int(range.step));
        gapTitle_ = plainLabel(QString(), section);
        auto* gapRow = new QWidget(section);
        auto* gapLayout = new QHBoxLayout(gapRow);
        gapLayout->setContentsMargins(0, 0, 0, 0);
        gapLayout->addWidget(gapTitle_);
        gapLayout->addStretch(1);
        gapLayout->addWidget(gap_);
        connect(gap_, &QSpinBox::valueChanged, this, [this](int value) {
            if (refreshing_)
                return;
            TilingPrefs::tilingGap.set(qint64(value));
            relayout();
        });
        section->add(gapRow);

        missed_ = captionText(QString(), section);
        missed_->setObjectName(QStringLiteral("missed"));
        section->add(missed_);
        apps_ = new QWidget(section);
        new QVBoxLayout(apps_);
        apps_->layout()->setContentsMargins(0, 0, 0, 0);
        section->add(apps_);

        resetRoutes_ = new QPushButton(section);
        connect(resetRoutes_, &QPushButton::clicked, this, [this] {
            TilingPrefs::tilingRoutes.remove();
            announce();
        });
        section->add(leadingRow(resetRoutes_, section));
        clearExclusions_ = new QPushButton(section);
        connect(clearExclusions_, &QPushButton::clicked, this, [this] {
            TilingPrefs::tilingExcluded.remove();
            announce();
            if (session())
                session()->scan(false);
        });
        section->add(leadingRow(clearExclusions_, section));
        return section;
    }

    FormSection* keys()
    {
        static const char* const list[] = { "Fokus|⌥ ← → ↑ ↓", "Fenster bewegen|⌥ ⇧ ← → ↑ ↓",
            "Spalte bewegen|⌃ ⌥ ⇧ ← →", "Breite wechseln|⌥ .", "Tabs|⌥ T", "Volle Breite|⌥ ⇧ F", "Vollbild|⌥ ↩",
            "Übersicht|⌥ ⇧ O", "Arbeitsbereich|⌥ 1 … 0", "Fenster in Bereich|⌥ ⇧ 1 … 0", "Beenden|⌃ ⌥ Esc" };
        auto* section = new FormSection(QStringLiteral("Tastenkürzel"), this);
        for (const char* entry : list) {
            const QString text = QString::fromUtf8(entry);
            auto* keysLabel = plainLabel(text.section(QLatin1Char('|'), 1), section);
            keysLabel->setObjectName(QStringLiteral("keys"));
            section->add(formRow(text.section(QLatin1Char('|'), 0, 0), keysLabel, section));
        }
        return section;
    }

    void refresh()
    {
        refreshing_ = true;
        refreshHeader();
        const QString message = session() ? session()->message() : QString();
        message_->setText(message);
        message_->setVisible(!message.isEmpty());
        trust_->parentWidget()->setVisible(!accessibility().trusted());
        cliHelp_->setVisible(TilingPrefs::tilingCLI.value());
        // The box shows the value held to its range; the title, what is stored.
        const Setting<qint64>& gap = TilingPrefs::tilingGap;
        gap_->setValue(int(std::clamp<qint64>(gap.value(), gap_->minimum(), gap_->maximum())));
        gapTitle_->setText(QStringLiteral("%1 · %2 pt").arg(gap.form.label).arg(gap.value()));
        const QStringList missed = session() ? session()->missed : QStringList();
        missed_->setText(QStringLiteral("Bereits belegt · ") + missed.join(QStringLiteral(", ")));
        missed_->setVisible(!missed.isEmpty());
        refreshApplication();
        const int routes = int(storedRoutes().size());
        resetRoutes_->setText(QStringLiteral("Bereichsregeln zurücksetzen (%1)").arg(routes));
        resetRoutes_->parentWidget()->setVisible(routes > 0);
        const int exclusions = int(storedExclusions().size());
        clearExclusions_->setText(QStringLiteral("Alle Ausnahmen löschen (%1)").arg(exclusions));
        clearExclusions_->parentWidget()->setVisible(exclusions > 0);
        refreshing_ = false;
    }

    void refreshHeader()
    {
        delete header_->layout();
        replaceChildren(header_);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(0, 0, 0, 0);
        auto* symbol = new SymbolView(QStringLiteral("rectangle.split.3x1"), 14, Theme::primary(), header_);
        row->addWidget(symbol);
        TilingSession* s = session();
        const bool live = s && s->live();
        const QString title = live
            ? QStringLiteral("%1 Fenster · Bereich %2").arg(s->windows.size()).arg(s->desk().index + 1)
            : QStringLiteral("Delvane · Fenster");
        auto* label = plainLabel(title, header_);
        label->setObjectName(QStringLiteral("headerTitle"));
        row->addWidget(label);
        row->addStretch(1);
        const auto button = [this, row](const QString& text, std::function<void()> action, bool prominent = false) {
            auto* b = new QPushButton(text, header_);
            b->setDefault(prominent);
            connect(b, &QPushButton::clicked, this, std::move(action));
            row->addWidget(b);
        };
        QPointer<TilingSession> target(s);
        if (s && s->busy()) {
            auto* progress = new QProgressBar(header_);
            progress->setRange(0, 0);
            progress->setFixedWidth(60);
            progress->setObjectName(QStringLiteral("progress"));
            row->addWidget(progress);
            button(QStringLiteral("Abbrechen"), [target] {
                if (target)
                    target->stop(false);
            });
        } else if (live) {
            button(QStringLiteral("Übersicht"), [target] {
                if (target)
                    target->perform(QStringLiteral("toggle-overview"));
            });
            button(QStringLiteral("Wiederherstellen"), [target] {
                if (target)
                    target->stop(false);
            });
        } else if (s) {
            button(
                QStringLiteral("Anordnen"),
                [target] {
                    if (target)
                        target->start();
                },
                true);
        }
    }

    // The picker and the exclusion button for the application the user came from.
    void refreshApplication()
    {
        replaceChildren(apps_);
        const std::optional<RunningApp> previous = appShell().previous();
        if (!previous || previous->bundleId.isEmpty())
            return;
        const std::optional<RunningApp> own = workspace().application(workspace().ownPid());
        if (own && !own->bundleId.isEmpty() && own->bundleId == previous->bundleId)
            return;
        const QString b = previous->bundleId;
        const QString a = previous->name.isEmpty() ? b : previous->name;
        const bool excluded = storedExclusions().contains(b);
        const QMap<QString, int> routes = storedRoutes();

        auto* picker = new QComboBox(apps_);
        picker->setObjectName(QStringLiteral("route"));
        picker->addItem(QStringLiteral("Aktueller Bereich"), 0);
        for (int n = 1; n <= 10; ++n)
            picker->addItem(QStringLiteral("Bereich %1").arg(n), n);
        picker->setCurrentIndex(std::max(0, picker->findData(routes.value(b, 0))));
        picker->setEnabled(!excluded);
        connect(picker, &QComboBox::activated, this, [this, picker, b](int index) {
            QMap<QString, int> routes = storedRoutes();
            const int value = picker->itemData(index).toInt();
            if (value == 0)
                routes.remove(b);
            else
                routes.insert(b, value);
            writeRoutes(routes);
            announce();
        });
        apps_->layout()->addWidget(formRow(a + QStringLiteral(" beim Öffnen"), picker, apps_));

        auto* exclude = new QPushButton(
            a + (excluded ? QStringLiteral(" wieder einbeziehen") : QStringLiteral(" ausnehmen")), apps_);
        exclude->setObjectName(QStringLiteral("exclude"));
        connect(exclude, &QPushButton::clicked, this, [this, b, excluded] { toggleExclusion(b, excluded); });
        apps_->layout()->addWidget(leadingRow(exclude, apps_));
    }

    void toggleExclusion(const QString& b, bool wasExcluded)
    {
        QSet<QString> set = storedExclusions();
        if (wasExcluded)
            set.remove(b);
        else
            set.insert(b);
        TilingPrefs::tilingExcluded.set(QStringList(set.cbegin(), set.cend()));
        TilingSession* s = session();
        if (s && s->live()) {
            if (wasExcluded) {
                s->scan(false);
            } else {
                QList<std::shared_ptr<TilingWindow>> released;
                for (const auto& window : s->windows)
                    if (window->app.bundleId == b)
                        released.append(window);
                for (const auto& window : released) {
                    s->remove(window->id);
                    // The frame the window had before tiling took it, un-minimised.
                    s->worker().async([window] { window->apply(window->original, true); });
                }
                s->apply(false, false);
            }
        }
        announce();
    }

    QPointer<Model> m_;
    TilingSession* session_ = nullptr;
    bool refreshing_ = false;
    FormSection* management_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* trust_ = nullptr;
    QWidget* cliHelp_ = nullptr;
    QSpinBox* gap_ = nullptr;
    QLabel* gapTitle_ = nullptr;
    QLabel* missed_ = nullptr;
    QWidget* apps_ = nullptr;
    QPushButton* resetRoutes_ = nullptr;
    QPushButton* clearExclusions_ = nullptr;
};

} // namespace

QWidget* TilingOptions::make(Model& m, QWidget* parent)
{
    return new TilingOptionsView(m, parent);
}
