#include "panel/AppShell.h"

#include "platform/Workspace.h"

namespace {
class QuietShell final : public AppShell {
public:
    void show() override { }
    void hide() override { }
    void focus() override { }
    bool panelVisible() const override { return false; }
    bool active() const override { return false; }
    void toast(const QString&, const QString&, std::optional<QUuid>, std::optional<QString>, std::optional<QString>,
        const QImage&) override
    {
    }
    ShelfController* shelf() override { return nullptr; }
    PinController* pin() override { return nullptr; }
};

AppShell* installed = nullptr;
} // namespace

AppShell& appShell()
{
    static QuietShell quiet;
    return installed ? *installed : quiet;
}

void setAppShell(AppShell* shell)
{
    installed = shell;
}

void openOrSay(const QString& path)
{
    // The workspace's reason is a finished sentence that names the file.
    if (const Opened opened = workspace().openFile(path); !opened)
        appShell().toast(QStringLiteral("Öffnen nicht möglich"), opened.problem);
}
