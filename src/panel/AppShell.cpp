#include "panel/AppShell.h"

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
