// The self-check groups of the quick tools: the time tracker, and the calculator
// with the attachment reader's bound.
#include "agents/ConversationBook.h"
#include "base/Defaults.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/V1Tests.h"
#include "tools/Calculation.h"
#include "tools/Tracker.h"

#include <QUrl>

namespace selfcheck {

namespace {

// The time tracker on the throw-away suite, sampled by hand: the window (1, 2)
// exists nowhere, so pausing and resuming add no time on any machine.
void trackerTests(Run& run)
{
    Defaults& suite = *run.scratchSuite;
    const TrackWindow browser { 1, 2, QStringLiteral("Browser") };
    const TrackWindow sibling { 1, 3, QStringLiteral("Browser") };
    {
        Tracker tracker(suite);
        tracker.begin(browser, false);
        tracker.sample(10, browser);
        tracker.sample(14, sibling);
        tracker.sample(20, sibling);
        ENSURE(tracker.seconds == 4);
        ENSURE(!tracker.counting);
        tracker.pause();
        tracker.pause();
        tracker.finish();
    }
    ENSURE(Tracker(suite).history.size() == 1);
    ENSURE(Tracker::display(3671) == QStringLiteral("01:01:11"));
    {
        Tracker tracker(suite);
        tracker.begin(std::nullopt, false);
        ENSURE(tracker.counting);
        tracker.pause();
        ENSURE(!tracker.counting);
        tracker.finish();
        tracker.clear();
    }
    ENSURE(Tracker(suite).history.isEmpty());
    say({ QStringLiteral("Free timer, focus switch between same-app windows, pause, history and clear OK") });
}
const Group tracker("Tracker", trackerTests);

// The calculator's example and a division by zero, and the attachment reader's
// bound on a file of 17000 letters in the test folder.
void calculatorBounds(Run& run)
{
    ENSURE(Calculation::value(QStringLiteral("129 * (1 - 20%)")) == QStringLiteral("103,2"));
    ENSURE(!Calculation::value(QStringLiteral("1 / 0")));
    const QString example = run.folder + QStringLiteral("/example.txt");
    writeFile(example, QByteArray(17000, 'A'));
    const AttachmentParts parts = ConversationBook::attachment(QUrl::fromLocalFile(example), QStringLiteral("codex"));
    ENSURE(parts.text.size() < 16100);
    ENSURE(parts.text.size() >= 16000 && parts.text.right(16000) == QString(16000, QLatin1Char('A')));
    ENSURE(!parts.image);
    say({ QStringLiteral("Calculator and attachment bounds OK") });
}
const Group calculator("Calculator", calculatorBounds);

} // namespace

} // namespace selfcheck
