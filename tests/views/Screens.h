#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Saves what `widget` draws as build/screenshots/<suite>.<test>[-<part>].png, for a
// look at it. Layouts asked for by a change just made are laid out first, as the
// event loop would before the next frame.
inline void saveScreenshot(QWidget& widget, const QString& part = {})
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name());
    if (!part.isEmpty())
        name += QLatin1Char('-') + part;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    EXPECT_TRUE(widget.grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/") + name + QStringLiteral(".png")))
        << name.toStdString();
}

// The text a tooltip shows: Qt takes a tip that looks like markup for rich text.
inline QString shownTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The text a button or menu entry of Qt's drawing shows: "&&" is one "&", a single
// "&" marks the mnemonic and is not shown.
inline QString shownTitle(const QString& title)
{
    QString shown;
    for (int i = 0; i < title.size(); ++i) {
        if (title[i] == QLatin1Char('&') && i + 1 < title.size())
            ++i;
        else if (title[i] == QLatin1Char('&'))
            continue;
        shown += title[i];
    }
    return shown;
}

// The largest difference of any channel between two pictures of the same size.
inline int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return largest;
}
