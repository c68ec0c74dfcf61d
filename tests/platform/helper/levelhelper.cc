// Two of the program's floating panels on a real X display, as the launcher and a
// toast card are made: the card (pop-up menu level) is shown first, the launcher
// (floating level) over the same place a moment later, as when the user opens
// the launcher while a toast is up. Runs until it is ended.
#include "panel/views/Panel.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Panel launcher(QRect(100, 100, 670, 565), false);
    launcher.setLevel(Panel::floatingLevel);
    Panel card(QRect(0, 0, 364, 84), true);
    card.setLevel(Panel::popUpMenuLevel);
    card.setFrameOrigin(QPointF(500, 560)); // over the launcher's lower right corner
    card.orderFrontRegardless();
    QTimer::singleShot(400, &launcher, [&launcher] {
        launcher.setFrameOrigin(QPointF(100, 100));
        launcher.makeKeyAndOrderFront();
    });
    return app.exec();
}
