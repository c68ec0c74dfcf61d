#pragma once

#include "panel/AppShell.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The application as the code under test sees it: records what it is asked and
// answers from the fields below. In `calls`: "show", "hide", "focus", "orderOut"
// and "toast " + title, in order; show and hide also set `visible`, as the
// panel's own would. The dock controller is the one the test hands it (none by
// default).
class RecordingShell : public AppShell {
public:
    struct Toast {
        QString title;
        QString info;
        std::optional<QUuid> job;
        std::optional<QString> slackRoom;
        std::optional<QString> sender;
    };

    explicit RecordingShell(ShelfController* dock = nullptr)
        : dock(dock)
    {
    }
    // The panel shows, Delvane is in front and the panel has the keys.
    static RecordingShell frontmost(ShelfController* dock = nullptr)
    {
        RecordingShell shell(dock);
        shell.visible = shell.isActive = shell.keyWindow = true;
        return shell;
    }

    QStringList calls;
    QList<Toast> toasts;
    bool visible = false;
    // Delvane is the frontmost application.
    bool isActive = false;
    // The panel is the key window.
    bool keyWindow = false;
    std::optional<RunningApp> previousApp;
    ShelfController* dock = nullptr;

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
    void focus() override { calls << QStringLiteral("focus"); }
    void orderOut() override { calls << QStringLiteral("orderOut"); }
    bool panelVisible() const override { return visible; }
    bool active() const override { return isActive; }
    bool panelKey() const override { return keyWindow; }
    void toast(const QString& title, const QString& info, std::optional<QUuid> job, std::optional<QString> slackRoom,
        std::optional<QString> sender, const QImage&) override
    {
        calls << QStringLiteral("toast ") + title;
        toasts.append(Toast { title, info, job, std::move(slackRoom), std::move(sender) });
    }
    std::optional<RunningApp> previous() const override { return previousApp; }
    ShelfController* shelf() override { return dock; }
    PinController* pin() override { return nullptr; }

    int count(const QString& call) const { return int(calls.count(call)); }
    // The second line of each toast, in order.
    QStringList infos() const
    {
        QStringList lines;
        for (const Toast& toast : toasts)
            lines << toast.info;
        return lines;
    }
    // Each toast as one line: "toast " + title + ": " + info.
    QStringList toastLines() const
    {
        QStringList lines;
        for (const Toast& toast : toasts)
            lines << QStringLiteral("toast %1: %2").arg(toast.title, toast.info);
        return lines;
    }
};

// Installs a shell for as long as it lives.
class InstalledShell {
public:
    explicit InstalledShell(AppShell& shell) { setAppShell(&shell); }
    ~InstalledShell() { setAppShell(nullptr); }
    InstalledShell(const InstalledShell&) = delete;
    InstalledShell& operator=(const InstalledShell&) = delete;
};
