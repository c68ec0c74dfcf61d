#include "shell/Theme.h"

#include <QGuiApplication>
#include <QPalette>

bool darkAppearance()
{
    if (!QGuiApplication::instance())
        return false;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor dvAccent()
{
    if (darkAppearance())
        return QColor::fromRgbF(0.5f, 0.8f, 1.0f, 1.0f);
    return QColor::fromRgbF(0.02f, 0.32f, 0.64f, 1.0f);
}

QColor soft()
{
    QColor primary = QGuiApplication::instance() ? QGuiApplication::palette().color(QPalette::WindowText)
                                                 : QColor(Qt::black);
    primary.setAlphaF(0.075f);
    return primary;
}
