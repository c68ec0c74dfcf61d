#pragma once

// The application as the tiling session sees it, installed while the object
// lives: it records show, hide and the toasts ("toast Fenster: Scratchpad 4 ist
// leer.") and knows whether the panel shows.
#include "panel/AppShell.h"

#include <QRegularExpression>
#include <QStringList>

class ShellRecorder : public AppShell {
public:
    ShellRecorder() { setAppShell(this); }
    ~ShellRecorder() override { setAppShell(nullptr); }
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    QStringList calls;
    bool visible = false;
    std::optional<RunningApp> previousApp;

    void show() override
    {
        calls << QStringLiteral("show");
        visible = true;
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void focus() override { }
    bool panelVisible() const override { return visible; }
    bool active() const override { return false; }
    std::optional<RunningApp> previous() const override { return previousApp; }
    void toast(const QString& title, const QString& info, std::optional<QUuid>, std::optional<QString>,
        std::optional<QString>, const QImage&) override
    {
        calls << QStringLiteral("toast %1: %2").arg(title, info);
    }
    ShelfController* shelf() override { return nullptr; }
    PinController* pin() override { return nullptr; }

    QStringList toasts() const { return calls.filter(QRegularExpression(QStringLiteral("^toast "))); }
};
