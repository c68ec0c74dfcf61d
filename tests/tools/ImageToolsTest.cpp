// Text recognition with Tesseract on images the test draws, the area capture's
// temporary file, image conversion, and the file actions.
#include "panel/PanelFixture.h"

#include "platform/TextRecognizer.h"
#include "platform/real/TesseractRecognizer.h"
#include "platform/sim/SimFileChooser.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimTextRecognizer.h"
#include "tools/QuickTools.h"

#include <QDir>
#include <QFont>
#include <QImageReader>
#include <QPainter>

namespace {

// Black text on white, one line per entry, in a large sans-serif face.
QImage lines(const QStringList& texts, int pixelSize = 40)
{
    QImage image(900, 120 + int(texts.size()) * pixelSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < texts.size(); ++i)
        painter.drawText(QPoint(40, 60 + pixelSize + int(i) * pixelSize * 2), texts[i]);
    return image;
}

QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

class ImageTools : public PanelTest {
protected:
    QString save(const QImage& image, const QString& name)
    {
        const QString path = env.path(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

TEST_F(ImageTools, TesseractReadsTwoGermanLinesInOrder)
{
    installTextRecognizer(std::make_unique<TesseractRecognizer>());
    const QString path = save(lines({ "Guten Morgen aus München", "Die Straße ist heute schön" }), "zeilen.png");
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    QFile::copy(path, DELVANE_BUILD_DIR "/screenshots/ImageTools_TesseractReadsTwoGermanLinesInOrder.png");
    EXPECT_EQ(QuickTools::recognize(QUrl::fromLocalFile(path)),
        QStringLiteral("Guten Morgen aus München\nDie Straße ist heute schön"));

    const QString blank = save(lines({}), "leer.png");
    EXPECT_EQ(failureOf([&] { QuickTools::recognize(QUrl::fromLocalFile(blank)); }), "Kein Text erkannt.");
    env.write("kein.png", "kein Bild");
    EXPECT_EQ(
        failureOf([&] { QuickTools::recognize(QUrl::fromLocalFile(env.path("kein.png"))); }), "Kein lesbares Bild");
}

TEST_F(ImageTools, TheAreaGoesThroughATemporaryFileThatNeverStays)
{
    const QString temporary = env.path("tmp");
    QDir().mkpath(temporary);
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.toLocal8Bit());
    simTextRecognizer().setLines({ "Zeile eins", "Zeile zwei" });
    Capture area { lines({ "x" }), 0 };
    EXPECT_EQ(QuickTools::captureOCR(area), "Zeile eins\nZeile zwei");
    EXPECT_EQ(simTextRecognizer().lastSize(), area.image.size());
    EXPECT_TRUE(QDir(temporary).isEmpty());

    EXPECT_EQ(failureOf([] {
        QuickTools::captureOCR({ QImage(), ScreenCapture::cancelled });
    }),
        "Aufnahme abgebrochen oder Zugriff fehlt.");
    simTextRecognizer().setLines({});
    EXPECT_EQ(failureOf([&] { QuickTools::captureOCR(area); }), "Kein Text erkannt.");
    EXPECT_TRUE(QDir(temporary).isEmpty());
    qputenv("TMPDIR", oldTemp);
}

TEST_F(ImageTools, TheCapturePage)
{
    TestRegistry::activate(TestRegistry::plugin("capture", { "ocr" }));
    m().quickCommand("ocr", "");
    QList<Row> rows = m().rows();
    EXPECT_EQ(titles(rows), (QStringList { "Ausschnitt wählen", "Bild auswählen" }));
    EXPECT_EQ(rows[0].sub, "Lokale Texterkennung · temporäres Bild wird gelöscht");

    // "Bild auswählen" asks for a picture only, in a dialog of that title.
    simFileChooser().setAnswer(std::nullopt);
    rows[1].run();
    EXPECT_EQ(simFileChooser().asked(), 1);
    EXPECT_EQ(simFileChooser().lastRequest().title, "Bild auswählen");
    EXPECT_TRUE(simFileChooser().lastRequest().images);

    // Selected: the text on the result page, and the panel back.
    simTextRecognizer().setLines({ "Hallo", "Welt" });
    simScreenCapture().setSelection(lines({ "Hallo" }));
    shell.calls.clear();
    rows[0].run();
    EXPECT_EQ(shell.calls, QStringList { "hide" });
    ASSERT_TRUE(waitUntil([&] { return m().route() == "Ergebnis"; }));
    EXPECT_EQ(m().prompt(), "Erkannter Text");
    EXPECT_EQ(m().message(), "Hallo\nWelt");
    EXPECT_EQ(shell.calls.first(), "hide");
    EXPECT_EQ(shell.calls.last(), "show");

    // Cancelled: the panel comes back with the reason.
    m().back();
    shell.calls.clear();
    m().rows()[0].run();
    ASSERT_TRUE(waitUntil([&] { return shell.calls.contains("show"); }));
    EXPECT_EQ(m().notice(), "Aufnahme abgebrochen oder Zugriff fehlt.");
}

TEST_F(ImageTools, ConvertShrinksAndNeverOverwrites)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    const QString path = save(photo, "foto.png");
    const QUrl first = QuickTools::convert(QUrl::fromLocalFile(path), "jpg", 1920);
    const QUrl second = QuickTools::convert(QUrl::fromLocalFile(path), "jpg", 1920);
    EXPECT_NE(first, second);
    for (const QUrl& copy : { first, second }) {
        const QString name = QFileInfo(copy.toLocalFile()).fileName();
        EXPECT_TRUE(QRegularExpression("^foto\\.Delvane-[0-9A-F]{6}\\.jpg$").match(name).hasMatch())
            << name.toStdString();
        QImageReader reader(copy.toLocalFile());
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), QSize(1920, 1280));
    }
    EXPECT_EQ(QImageReader(path).size(), QSize(6000, 4000)) << "the original stays";

    // Never enlarged; PNG for anything but "jpg".
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QUrl png = QuickTools::convert(QUrl::fromLocalFile(save(small, "klein.jpeg")), "png", 4096);
    EXPECT_TRUE(png.toLocalFile().endsWith(".png"));
    EXPECT_EQ(QImageReader(png.toLocalFile()).size(), QSize(100, 50));

    env.write("text.txt", "kein Bild");
    EXPECT_EQ(failureOf([&] { QuickTools::convert(QUrl::fromLocalFile(env.path("text.txt")), "jpg", 1920); }),
        "Kein lesbares Bild");
}

TEST_F(ImageTools, FileActions)
{
    TestRegistry::activate(TestRegistry::plugin("files", { "datei" }));
    env.write("notiz.txt", "Text");
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString image = save(picture, "bild.png");

    QList<Row> rows = m().imageRows(QUrl::fromLocalFile(env.path("notiz.txt")));
    EXPECT_EQ(titles(rows), (QStringList { "Pfad kopieren", "Im Finder zeigen" }));
    EXPECT_EQ(rows[0].sub, "notiz.txt");
    rows[0].run();
    EXPECT_EQ(simPasteboard().item().value("text/plain"), env.path("notiz.txt").toUtf8());
    EXPECT_EQ(m().notice(), "Kopiert");
    simWorkspace().clearCalls();
    shell.calls.clear();
    rows[1].run();
    EXPECT_EQ(workspaceCalls(), QStringList { "reveal " + env.path("notiz.txt") });
    EXPECT_EQ(shell.calls, QStringList { "hide" });

    const QStringList conversions { "JPG-Kopie · max. 1920 px", "JPG-Kopie · max. 4096 px", "PNG-Kopie · max. 1920 px",
        "PNG-Kopie · max. 4096 px" };
    EXPECT_EQ(titles(m().imageRows(QUrl::fromLocalFile(image))),
        QStringList({ "Pfad kopieren", "Im Finder zeigen" }) + conversions);
    TestRegistry::activate(TestRegistry::plugin("capture", { "ocr" }));
    rows = m().imageRows(QUrl::fromLocalFile(image));
    EXPECT_EQ(titles(rows),
        QStringList({ "Pfad kopieren", "Im Finder zeigen" }) + conversions + QStringList { "Text lokal erkennen" });
    EXPECT_EQ(rows[2].sub, "Neue Datei neben dem Original");

    // A conversion says where it went and shows the copy; the panel stays.
    m().fileTools(QUrl::fromLocalFile(image));
    simWorkspace().clearCalls();
    shell.calls.clear();
    m().rows()[5].run();
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
    ASSERT_TRUE(m().notice().startsWith("Gespeichert · bild.Delvane-")) << m().notice().toStdString();
    EXPECT_TRUE(m().notice().endsWith(".png"));
    const QString copy = env.path(m().notice().mid(QStringLiteral("Gespeichert · ").size()));
    EXPECT_EQ(QImageReader(copy).size(), QSize(300, 200));
    EXPECT_EQ(workspaceCalls(), QStringList { "reveal " + copy });
    EXPECT_FALSE(shell.calls.contains("hide"));
}

} // namespace
