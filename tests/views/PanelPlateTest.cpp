// The panel's plate: copied into the window by hand, it puts there exactly the
// pixels the painter's own copy puts, at any place and scale, in either of the
// window's pixel formats; and it looks as its layers drawn one over another.
#include "panel/views/PanelPlate.h"
#include "Screens.h"
#include "panel/views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double radius = 24;

// The edge light as the panel strokes it, and two marks inside the plate: one on
// the middle of its rows, one off it, where a row's pixels stop being the strip's.
void finish(QPainter& painter, const QSize& size)
{
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 80), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuous(box, radius));
    painter.fillRect(QRectF(size.width() / 2.0 - 3, size.height() / 2.0 - 1, 6, 2), QColor(200, 30, 30, 140));
    painter.fillRect(QRectF(size.width() / 4.0, size.height() / 3.0, 9, 5), QColor(30, 200, 30, 200));
}

// Every pixel of two images of one size and format, in the bits of `bits`; the
// first that differs.
::testing::AssertionResult samePixels(const QImage& a, const QImage& b, quint32 bits = 0xffffffff)
{
    if (a.size() != b.size() || a.format() != b.format())
        return ::testing::AssertionFailure() << "sizes or formats differ";
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((p[x] ^ q[x]) & bits)
                return ::testing::AssertionFailure()
                    << "at " << x << "," << y << ": " << std::hex << p[x] << " against " << q[x];
    }
    return ::testing::AssertionSuccess();
}

// The painter's copy: each rectangle of the region drawn from the picture over
// what is there.
void copyByPainter(QPainter& painter, const PanelPlate& plate, const QRegion& region)
{
    const qreal scale = plate.image().devicePixelRatio();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : region)
        painter.drawImage(area, plate.image(), QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale));
}

TEST(PanelPlate, CopiesWhatThePaintersCopyPutsInAnyPlaceFormatAndScale)
{
    const QSize size(300, 200);
    const struct {
        qreal scale;
        QImage::Format format;
        QPoint offset; // where the plate lies on the device, in points
    } cases[] = {
        { 1, QImage::Format_RGB32, { 0, 0 } },
        { 1, QImage::Format_ARGB32_Premultiplied, { 17, 23 } },
        { 2, QImage::Format_RGB32, { 17, 23 } },
        { 2, QImage::Format_ARGB32_Premultiplied, { 0, 0 } },
        // Partly off the device, as a view scrolled out of its window.
        { 2, QImage::Format_RGB32, { -40, -30 } },
        // A scale of a fraction of a pixel: the painter's copy itself.
        { 1.5, QImage::Format_ARGB32_Premultiplied, { 5, 5 } },
    };
    // The corners, the rim, the marks, the middle, one point, and more than all.
    QRegion region;
    for (const QRect& area : { QRect(0, 0, 40, 40), QRect(260, 150, 40, 50), QRect(0, 90, 300, 30),
             QRect(70, 60, 20, 12), QRect(150, 100, 1, 1), QRect(295, 20, 5, 160) })
        region += area;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", format " << int(c.format) << ", offset "
                                        << c.offset.x() << "," << c.offset.y());
        const PanelPlate plate(size, c.scale, radius, [&](QPainter& painter) { finish(painter, size); });
        ASSERT_FALSE(plate.isNull());
        QImage device(QSize(360, 260) * c.scale, c.format);
        device.setDevicePixelRatio(c.scale);
        device.fill(QColor(18, 52, 86));
        QImage expected = device;
        for (const QRegion& drawn : { region, QRegion(QRect(QPoint(0, 0), size)) }) {
            {
                QPainter painter(&device);
                painter.translate(c.offset);
                plate.copy(painter, drawn);
            }
            {
                QPainter painter(&expected);
                painter.translate(c.offset);
                copyByPainter(painter, plate, drawn);
            }
            ASSERT_TRUE(samePixels(device, expected));
        }
    }
}

// A view that shows the plate, as the panel's root view does.
class PlateView : public QWidget {
public:
    using QWidget::QWidget;
    PanelPlate plate;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!plate.fits(size(), devicePixelRatioF()))
            plate = PanelPlate(size(), devicePixelRatioF(), radius, [this](QPainter& p) { finish(p, size()); });
        QPainter painter(this);
        plate.copy(painter, event->region());
    }
};

TEST(PanelPlate, AViewInsideAWindowPutsThePlateWhereItLies)
{
    for (const bool translucent : { false, true }) {
        SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setAttribute(Qt::WA_TranslucentBackground, translucent);
        window.resize(400, 300);
        auto* view = new PlateView(&window);
        view->setGeometry(13, 29, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A part, then the rest: the window holds the whole plate in the end.
        view->repaint(QRect(0, 0, 300, 70));
        view->repaint(QRect(0, 70, 300, 130));
        // The offscreen screen shows what the window's backing store holds.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        ASSERT_TRUE(shown.format() == QImage::Format_RGB32 || shown.format() == QImage::Format_ARGB32_Premultiplied);
        const QImage& plate = view->plate.image();
        const qreal scale = plate.devicePixelRatio();
        QImage part = shown.copy(QRect(QPoint(13, 29) * scale, plate.size()));
        part.reinterpretAsFormat(plate.format());
        // The pixels as they are; an opaque window's format has no use for their alpha.
        EXPECT_TRUE(samePixels(part, plate, shown.hasAlphaChannel() ? 0xffffffff : 0x00ffffff));
    }
}

TEST(PanelPlate, LooksAsItsLayersDrawnOneOverAnother)
{
    for (const qreal scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const QSize size(420, 300);
        const QImage made = PanelPlate(size, scale, radius).image();
        QImage layered(size * scale, QImage::Format_ARGB32_Premultiplied);
        layered.setDevicePixelRatio(scale);
        layered.fill(Qt::transparent);
        {
            QPainter painter(&layered);
            painter.setRenderHint(QPainter::Antialiasing);
            const QPainterPath shape = Theme::continuous(QRectF(QPointF(0, 0), QSizeF(size)), radius);
            painter.fillPath(shape, Theme::material(0.80));
            painter.fillPath(shape, Theme::material(0.65));
            QLinearGradient wash(QPointF(0, 0), QPointF(size.width(), size.height()));
            wash.setColorAt(0, QColor(255, 255, 255, int(0.10 * 255)));
            wash.setColorAt(0.5, QColor(255, 255, 255, 0));
            wash.setColorAt(1, Theme::faded(Theme::dvAccent(), 0.035));
            painter.fillPath(shape, wash);
        }
        ASSERT_EQ(made.size(), layered.size());
        // The strip's colours are the layers' but for the rounding of where each row
        // starts in it.
        EXPECT_LE(largestDifference(made, layered), 1);
    }
}

} // namespace
