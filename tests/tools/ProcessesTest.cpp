// The process monitor: the kernel's process table read and joined with the
// regular applications, and the page with its alert.
#include "panel/PanelFixture.h"

#include "base/Subprocess.h"
#include "tools/QuickTools.h"
#include "tools/internal/Processes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <unistd.h>

namespace {

// A stat line as the kernel writes it: utime, stime, starttime and rss at their fields.
QByteArray statLine(qint32 pid, const QByteArray& name, qint64 utime, qint64 stime, qint64 start, qint64 rssPages)
{
    QList<QByteArray> fields { QByteArray::number(pid), "(" + name + ")", "S" };
    for (int field = 4; field <= 52; ++field) {
        qint64 value = 0;
        if (field == 14)
            value = utime;
        else if (field == 15)
            value = stime;
        else if (field == 22)
            value = start;
        else if (field == 24)
            value = rssPages;
        fields << QByteArray::number(value);
    }
    return fields.join(' ') + '\n';
}

TEST(ProcessStat, ParsesTheKernelsLine)
{
    // 200 ticks of processor time over 100 seconds of life at 100 ticks a second: 2 %.
    const auto sample = parseProcessStat(42, statLine(42, "Web (Inhalt) 2", 150, 50, 1000, 256), 110, 100, 4);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->share, "2.0");
    EXPECT_EQ(sample->residentKB, 1024);
    EXPECT_FALSE(parseProcessStat(1, "1 (kurz) S 0 0", 10, 100, 4));
    EXPECT_FALSE(parseProcessStat(1, "kaputt", 10, 100, 4));
    EXPECT_FALSE(parseProcessStat(1, statLine(1, "x", 1, 1, 1, 1).replace(" 1 ", " eins "), 10, 100, 4));
    EXPECT_EQ(parseProcessStat(7, statLine(7, "neu", 0, 0, 1000, 1), 10, 100, 4)->share, "0.0")
        << "a process that just started";
}

TEST(ProcessStat, ReadsAProcFolder)
{
    TestEnv env;
    env.write("proc/uptime", "110.00 50.00\n");
    const long ticks = ::sysconf(_SC_CLK_TCK);
    env.write("proc/30/stat", statLine(30, "b", ticks * 3, 0, ticks * 10, 1));
    env.write("proc/7/stat", statLine(7, "a", ticks, 0, ticks * 10, 2));
    env.write("proc/9/stat", "9 (kaputt)");
    const QList<ProcessSample> samples = readProcesses({ 30, 9, 7, 12 }, env.path("proc"));
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0].pid, 7) << "in ascending order, as ps lists them";
    EXPECT_EQ(samples[0].share, "1.0");
    EXPECT_EQ(samples[1].share, "3.0");
}

TEST(ProcessRecords, SortedJoinedAndInMegabytes)
{
    const QList<ProcessSample> samples { { 10, "0.0", 2048 }, { 11, "5.5", 1048575 }, { 12, "0.0", 10 },
        { 13, "99.0", 4096 }, { 14, "0.0", 0 } };
    const QMap<qint32, QString> names { { 10, "Erste" }, { 11, "Browser" }, { 12, "Zweite" }, { 14, "Dritte" } };
    const QList<Record> records = processRecords(samples, names);
    QStringList order;
    for (const Record& record : records)
        order << record.title;
    // 13 is no regular application; equal shares keep their order.
    EXPECT_EQ(order, (QStringList { "Browser", "Erste", "Zweite", "Dritte" }));
    EXPECT_EQ(records[0].sub, "Hauptprozess · 1023 MB · PID 11");
    EXPECT_EQ(records[0].id, "11");
    EXPECT_EQ(records[0].info, "5.5 % CPU");
    EXPECT_EQ(records[1].sub, "Hauptprozess · 2 MB · PID 10");
    EXPECT_FALSE(records[0].body);
}

class Monitor : public PanelTest {
protected:
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("monitor", { "system" })); }
    RunningApp app(qint32 pid, const QString& name, bool regular = true, const QString& bundle = {})
    {
        RunningApp running;
        running.pid = pid;
        running.name = name;
        running.regular = regular;
        running.bundleId = bundle;
        return running;
    }
    QMessageBox* alert()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }
    QStringList buttons(QMessageBox* box)
    {
        QStringList list;
        for (QAbstractButton* button : box->buttons())
            list << button->text();
        list.sort();
        return list;
    }
    void press(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
                button->click();
    }
};

TEST_F(Monitor, TheRunningChildIsListedFromProc)
{
    SubprocessOptions options;
    options.program = QStringLiteral("/bin/sleep");
    options.arguments = { QStringLiteral("30") };
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 60;
    Subprocess child(options);
    child.start();
    simWorkspace().addApp(app(child.pid(), "Schläfer"));
    simWorkspace().addApp(app(::getpid(), "Hintergrund", false));

    m().quickCommand("system", "");
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
    child.kill();
    child.wait();
    ASSERT_EQ(m().data.size(), 1);
    EXPECT_EQ(m().data[0].title, "Schläfer");
    EXPECT_EQ(m().data[0].id, QString::number(child.pid()));
    EXPECT_TRUE(m().data[0].info.endsWith(" % CPU"));
    const QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].icon, "app");
    EXPECT_EQ(rows[0].tag, m().data[0].info);
}

TEST_F(Monitor, TheAlertSwitchesOrQuits)
{
    simWorkspace().addApp(app(500, "Notizen"));
    simWorkspace().addApp(app(501, "Finder", true, "com.apple.finder"));
    simWorkspace().addApp(app(simWorkspace().ownPid(), "Delvane"));
    m().quickCommand("system", "");
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
    m().data = { { "Notizen", "Hauptprozess · 12 MB · PID 500", "500", "1.5 % CPU", std::nullopt },
        { "Finder", "Hauptprozess · 30 MB · PID 501", "501", "0.0 % CPU", std::nullopt },
        { "Delvane", "Hauptprozess · 80 MB", QString::number(simWorkspace().ownPid()), "0.1 % CPU", std::nullopt },
        { "Weg", "Hauptprozess · 1 MB · PID 502", "502", "0.0 % CPU", std::nullopt },
        { "Kaputt", "", "x1", "", std::nullopt } };
    m().query = QStringLiteral("prozess");
    EXPECT_EQ(m().rows().size(), 4) << "the rows pass the panel's filter";
    m().query = QString();

    ASSERT_EQ(m().rows().size(), 5);
    for (int row : { 1, 2 }) {
        m().rows()[row].run();
        QMessageBox* box = alert();
        ASSERT_TRUE(box);
        EXPECT_EQ(buttons(box), (QStringList { "Abbrechen", "Wechseln" })) << row;
        press(box, "Abbrechen");
        drainEvents();
    }

    m().rows()[0].run();
    QMessageBox* box = alert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Notizen");
    EXPECT_EQ(box->informativeText(), "Hauptprozess · 12 MB · PID 500 · 1.5 % CPU");
    EXPECT_EQ(buttons(box), (QStringList { "Abbrechen", "Programm beenden", "Wechseln" }));
    simWorkspace().clearCalls();
    press(box, "Wechseln");
    drainEvents();
    EXPECT_TRUE(shell.calls.contains("hide"));
    EXPECT_TRUE(workspaceCalls().contains("activate 500 0"));

    m().rows()[0].run();
    simWorkspace().clearCalls();
    press(alert(), "Programm beenden");
    drainEvents();
    EXPECT_TRUE(workspaceCalls().contains("terminate 500"));
    EXPECT_EQ(m().route(), "system");

    // A program that has quit, or whose id is another program's now, and a
    // record without a usable id: nothing.
    m().data = { { "Weg", "", "502", "", std::nullopt }, { "Anders", "", "501", "", std::nullopt },
        { "Kaputt", "", "x1", "", std::nullopt } };
    for (const Row& row : m().rows())
        row.run();
    EXPECT_FALSE(alert());
}

} // namespace
