// The audio page against the sound system's sim: the volume rows and their
// bounds, the device rows and switching the default.
#include "panel/PanelFixture.h"

#include "platform/sim/SimAudioDevices.h"

namespace {

class AudioPage : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::activate(TestRegistry::plugin("audio", { "audio" }));
        SimAudioDevices& audio = simAudioDevices();
        audio.outputs = { { 1, "Lautsprecher" }, { 3, "Kopfhörer" } };
        audio.inputs = { { 2, "Mikrofon" }, { 3, "Kopfhörer" } };
        audio.defaultOutput = 1;
        audio.defaultInput = 2;
    }
    QStringList lines()
    {
        QStringList list;
        for (const Row& row : m().rows())
            list << row.icon + "|" + row.title + "|" + row.sub + "|" + row.tag;
        return list;
    }
    Row rowTitled(const QString& title, const QString& sub = {})
    {
        for (const Row& row : m().rows())
            if (row.title == title && (sub.isEmpty() || row.sub == sub))
                return row;
        ADD_FAILURE() << title.toStdString();
        return {};
    }
};

TEST_F(AudioPage, VolumeAndDevices)
{
    simAudioDevices().volume = 0.98f;
    m().quickCommand("audio", "");
    EXPECT_EQ(lines(),
        (QStringList { "speaker.wave.2|Leiser|Ausgabe · 98 %|5 %", "speaker.wave.2|Lauter|Ausgabe · 98 %|5 %",
            "hifispeaker|Lautsprecher|Ausgabe|Aktiv", "hifispeaker|Kopfhörer|Ausgabe|Wechseln",
            "mic|Mikrofon|Eingabe|Aktiv", "mic|Kopfhörer|Eingabe|Wechseln" }));
    rowTitled("Lauter").run();
    EXPECT_EQ(rowTitled("Lauter").sub, "Ausgabe · 100 %");
    rowTitled("Lauter").run();
    EXPECT_EQ(rowTitled("Lauter").sub, "Ausgabe · 100 %");

    simAudioDevices().volume = 0.03f;
    m().loadAudio();
    rowTitled("Leiser").run();
    EXPECT_EQ(rowTitled("Leiser").sub, "Ausgabe · 0 %");

    // The page's query filters the rows.
    m().query = QStringLiteral("kopf");
    EXPECT_EQ(titles(m().rows()), (QStringList { "Kopfhörer", "Kopfhörer" }));
}

TEST_F(AudioPage, SwitchingTheDefaultDevice)
{
    m().quickCommand("audio", "");
    rowTitled("Kopfhörer", "Eingabe").run();
    EXPECT_EQ(m().notice(), "Gewählt · Kopfhörer");
    EXPECT_EQ(simAudioDevices().defaultInput, 3u);
    EXPECT_EQ(rowTitled("Kopfhörer", "Eingabe").tag, "Aktiv");
    EXPECT_EQ(rowTitled("Kopfhörer", "Ausgabe").tag, "Wechseln");

    rowTitled("Lautsprecher").run();
    EXPECT_EQ(m().notice(), "Gewählt · Lautsprecher") << "the active device is set again";

    simAudioDevices().failing = 3;
    rowTitled("Kopfhörer", "Ausgabe").run();
    EXPECT_EQ(m().notice(), "Gerät nicht verfügbar");
    EXPECT_EQ(simAudioDevices().defaultOutput, 1u);
}

TEST_F(AudioPage, WithoutAMainVolume)
{
    simAudioDevices().volume = std::nullopt;
    m().quickCommand("audio", "");
    const QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].title, "Lautstärke in macOS anpassen");
    EXPECT_EQ(rows[0].sub, "Dieses Gerät meldet keinen Hauptregler");
    // The system settings' address opens nothing here: the panel stays and says so.
    shell.calls.clear();
    rows[0].run();
    EXPECT_FALSE(shell.calls.contains("hide"));
    EXPECT_FALSE(m().notice().isEmpty());

    simAudioDevices().volume = 0.5f;
    simAudioDevices().volumeFixed = true;
    m().loadAudio();
    rowTitled("Lauter").run();
    EXPECT_EQ(m().notice(), "Lautstärke nicht regelbar");
}

} // namespace
