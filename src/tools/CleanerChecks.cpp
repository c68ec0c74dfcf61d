// The keyboard cleaner's self-check: its lease with a simulated filter, and its
// package in the native command resolution.
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/Packages.h"
#include "tools/FakeCleanerFilter.h"
#include "tools/FanSession.h"
#include "tools/QuickTools.h"

#include <bit>

namespace selfcheck {

namespace {

void cleanerTests(Run&)
{
    const double now = systemUptime();
    ENSURE(KeyboardFilter::mask == 0x1C00 && std::popcount(KeyboardFilter::mask) == 3);

    for (int seconds : { 30, 60, 120 }) {
        auto filter = std::make_shared<FakeCleanerFilter>();
        CleanerLease lease(filter, seconds, now);
        for (int k = 0; k < seconds; ++k)
            ENSURE(lease.check(now + k, true));
        ENSURE(!lease.check(now + seconds, true));
        lease.stop();
        ENSURE(filter->releases == 1);
    }

    for (int seconds : { -1, 0, 1, 121, 3600 }) {
        auto filter = std::make_shared<FakeCleanerFilter>();
        CleanerLease lease(filter, seconds, now);
        ENSURE(!lease.check(now, true));
        ENSURE(filter->releases == 1);
    }

    {
        auto filter = std::make_shared<FakeCleanerFilter>();
        CleanerLease lease(filter, 60, now);
        lease.stop();
        lease.stop();
        ENSURE(!lease.check(now + 1, true));
        ENSURE(filter->releases == 1);
    }

    {
        auto filter = std::make_shared<FakeCleanerFilter>();
        CleanerLease lease(filter, 60, now);
        filter->isActive = false;
        ENSURE(!lease.check(now + 0.5, true));
        ENSURE(filter->releases == 1);
    }

    {
        // No heartbeat: the lease's own timer lets go about 3 s later.
        auto filter = std::make_shared<FakeCleanerFilter>();
        CleanerLease lease(filter, 60, systemUptime());
        ENSURE(filter->waitForRelease(now + 6 - systemUptime()));
        lease.stop();
        ENSURE(filter->releases == 1);
    }
    say({ QStringLiteral("Cleaner · keyboard-only mask, three durations, invalid durations, cancel, tap loss and "
                         "stalled UI cutoff OK (simulated)") });
}
const Group cleaner("Cleaner", cleanerTests);

// The cleaner's package: its words lead to its command, and no countdown shows.
const NativePackage cleanerPackage("cleaner", [](Run& run, const QString&) {
    Model* m = run.model;
    if (!m)
        return;
    for (const char* word : { "keyboard", "putzen", "tastatur", "reinigen", "Keyboard Cleaner" }) {
        const QList<Row> rows = m->commandRows(QString::fromUtf8(word));
        ENSURE(!rows.isEmpty() && rows.first().tag == QStringLiteral("/clean"));
    }
    ENSURE(!m->features->cleaner->panel);
});

// The fans' package: its aliases and suggestions, and the status line's readings.
const NativePackage fansPackage("fans", [](Run& run, const QString&) {
    Model* m = run.model;
    if (m) {
        ENSURE(!m->commandRows(QStringLiteral("fan")).isEmpty());
        for (const char* word : { "fan", "lüfter", "luefter" }) {
            const QString text = QString::fromUtf8(word);
            const QList<Row> rows = m->commandRows(text);
            ENSURE(!rows.isEmpty() && rows.first().tag == QStringLiteral("/fan"));
            m->query = QStringLiteral("/") + text + QStringLiteral(" boost");
            const std::optional<QList<Row>> suggested = m->suggested();
            ENSURE(suggested && !suggested->isEmpty() && suggested->first().tag == QStringLiteral("/fan"));
        }
        m->query = QString();
    }
    const auto reads = [](const char* line) { return FanReading::parse(QString::fromLatin1(line)); };
    const auto automatic = reads("1 0 1200 5779 1230 0 2400 6241 2410");
    ENSURE(automatic && automatic->automatic);
    const auto boosted = reads("1 1 5550 5779 5779 1 6100 6241 6241");
    ENSURE(boosted && boosted->boosted);
    const auto half = reads("1 1 5550 5779 5779 0 2100 6241 2100");
    ENSURE(half && half->recoverable);
    const auto forced = reads("1 1 5550 5779 5779 1 2100 6241 2100");
    ENSURE(forced && !forced->recoverable);
    const auto other = reads("0 1 5550 5779 5779 1 6100 6241 6241");
    ENSURE(other && !other->recoverable);
    ENSURE(!reads("bad 1 5550 5779 5779 1 6100 6241 6241"));
    if (m)
        ENSURE(!m->features->fans->busy);
    say({ QStringLiteral("Fans · independent command, profiles and recovery OK") });
});

} // namespace

} // namespace selfcheck
