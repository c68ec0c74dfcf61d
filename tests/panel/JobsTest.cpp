#include "PanelFixture.h"
#include "platform/sim/SimWorkspace.h"

#include "base/Globals.h"

#include <QDir>
#include <QImage>

namespace {

class Jobs : public PanelTest { };

TEST_F(Jobs, DisplayingAJob)
{
    const QString pictures = env.home() + "/Pictures/Delvane";
    QDir().mkpath(pictures);
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(pictures + "/bild.png", "PNG");
    env.write(".ssh/id", "secret");
    struct Case {
        const char* name;
        Job job;
        const char* route;
        QStringList workspace;
    };
    const Case cases[] = {
        { "a running job only tells", { QUuid::createUuid(), "Bild", "", true, true }, "jobs", {} },
        { "a generated image opens", { QUuid::createUuid(), "Bild", pictures + "/bild.png", false, true }, "jobs",
            { "openFile " + pictures + "/bild.png" } },
        { "a path that leaves the pictures folder is shown as text",
            { QUuid::createUuid(), "Bild", pictures + "/../../.ssh/id", false, true }, "Ergebnis", {} },
        { "a missing image is shown as text", { QUuid::createUuid(), "Bild", pictures + "/fehlt.png", false, true },
            "Ergebnis", {} },
        { "a text job opens the result page", { QUuid::createUuid(), "Zusammenfassung", "Der Text", false, false },
            "Ergebnis", {} },
    };
    for (const auto& c : cases) {
        m().go("jobs");
        simWorkspace().clearCalls();
        m().notice = QString();
        m().displayJob(c.job);
        EXPECT_EQ(m().route(), c.route) << c.name;
        EXPECT_EQ(workspaceCalls(), c.workspace) << c.name;
        if (c.job.running) {
            EXPECT_EQ(m().notice(), "Auftrag läuft …");
        }
        if (QString(c.route) == "Ergebnis") {
            EXPECT_EQ(m().prompt(), c.job.title) << c.name;
            EXPECT_EQ(m().message(), c.job.output) << c.name;
        }
    }
}

} // namespace
