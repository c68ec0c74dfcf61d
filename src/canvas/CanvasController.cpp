/*
 * Runs the card overview from opening to closing. A card's id is its index in the list given to
 * fill, and the same id keys the entries, the board's cards, its boxes on the plane and its
 * pictures. Opening builds window and board, fills in the listed windows at once and then adds the
 * minimised ones, loaded application by application. The board's callbacks lead back here: a
 * chosen card goes to choose, a changed set of visible cards to schedule, which starts the
 * thumbnail capture. Closing saves places and camera, renews the generation and cancels the
 * capture, so results that arrive later are dropped.
 */
#include "canvas/CanvasController.h"

#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "base/Setting.h"
#include "panel/AppShell.h"
#include "platform/Accessibility.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "plugins/Plugins.h"
#include "tiling/TilingSession.h"
#include "tiling/TilingWindow.h"
#include "windows/PreviewAccess.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The dock's switch that turns every window picture off; the dock owns the key.
const Setting<bool> shelfNoShots { QStringLiteral("shelfNoShots"), false };

const QString collecting = QStringLiteral("Fenster werden erfasst …");
const QString noWindows = QStringLiteral("Keine Fenster auf diesem Schreibtisch");
const QString hint = QStringLiteral("Ziehen zum Anordnen   ·   Doppelklick zum Öffnen   ·   0 für alle");
const QString allowCapture = QStringLiteral("Für Vorschaubilder Bildschirmaufnahme in macOS erlauben");

constexpr int iconPixels = 128;
constexpr int testCards = 48;

// The cache lives for one fill and is keyed by bundle path, so an application with many windows
// has its icon loaded once. An empty result is cached too and not asked for again. The program
// itself uses its window icon, and an application without a bundle path gets an empty image.
QImage iconOf(const RunningApp& app, QHash<QString, QImage>& cache)
{
    if (app.pid == workspace().ownPid()) {
        const QIcon own = QGuiApplication::windowIcon();
        return own.isNull() ? QImage() : own.pixmap(iconPixels).toImage();
    }
    if (app.bundlePath.isEmpty())
        return {};
    const auto known = cache.constFind(app.bundlePath);
    if (known != cache.cend())
        return *known;
    const QImage image = workspace().icon(app.bundlePath, iconPixels);
    cache.insert(app.bundlePath, image);
    return image;
}

// The windows that can be captured: every on-screen window of the window server
// with its number, frame and owner.
QList<std::pair<qint32, WindowInfo>> shareableWindows()
{
    QList<std::pair<qint32, WindowInfo>> list;
    const auto windows = windowServer().windowList(WindowServer::OnScreenOnly | WindowServer::ExcludeDesktopElements);
    for (const QVariantMap& window : windows.value_or(QList<QVariantMap>())) {
        bool pidRead = false;
        bool numberRead = false;
        const qint32 pid = window.value(WindowKey::ownerPid).toInt(&pidRead);
        const quint32 number = window.value(WindowKey::number).toUInt(&numberRead);
        const std::optional<QRectF> bounds = rectFromBounds(window.value(WindowKey::bounds));
        // Owner and number are needed to match a card, and the bounds to work out the picture's
        // size, so an entry lacking one of them is of no use here.
        if (!pidRead || !numberRead || !bounds)
            continue;
        WindowInfo info;
        info.owner = pid;
        info.id = number;
        info.rect = *bounds;
        list.append({ pid, info });
    }
    return list;
}

} // namespace

CanvasWindow::CanvasWindow(const QRectF& frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Delvane · Canvas"));
    setGeometry(frame.toRect());
    auto* layout = new QVBoxLayout(this);
    // Without margins the board fills the whole window and matches the frame size it is created
    // with.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CanvasWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // The window manager may take a moment to give the window the focus; only a
    // loss after it had it counts.
    if (isActiveWindow())
        wasActive_ = true;
    else if (wasActive_)
        Q_EMIT resignedKey();
}

CanvasController::CanvasController() = default;

// The ordinary close cancels a running capture and leaves the window to deleteLater, instead of
// letting the unique_ptr destroy it on the spot.
CanvasController::~CanvasController()
{
    close();
}

// The smaller of the two ratios makes both sides fit, and each side is then cut down to an even
// number. A window of 1440 × 810 gets min(0.5, 0.5037) = 0.5, so 720 × 405, which becomes 720 ×
// 404. An empty window does not divide by zero and ends as 2 × 2.
QSize CanvasController::thumbnailSize(const QSizeF& window)
{
    const double w = window.width();
    const double h = window.height();
    const double scale = std::min(720 / std::max(w, 1.0), 408 / std::max(h, 1.0));
    const auto side = [](double value) {
        auto whole = qint64(std::floor(value));
        whole -= whole % 2;
        return int(std::max<qint64>(whole, 2));
    };
    return QSize(side(w * scale), side(h * scale));
}

// A card without a key gets no remembered place and does not count when fill decides whether to
// restore the camera.
std::optional<QString> CanvasController::positionKey(const Entry& entry)
{
    if (!entry.info.id)
        return std::nullopt;
    return QString::number(entry.owner.pid) + QLatin1Char('-') + QString::number(*entry.info.id);
}

bool CanvasController::previewsPossible()
{
    return PreviewAccess::shared().granted();
}

void CanvasController::open(bool reset)
{
    if (!plugins().enabled(QStringLiteral("canvas")))
        return;
    close();
    // Has to come after close, which stores the places and camera of an open overview; clearing
    // them first would let the old ones back in.
    if (reset) {
        positions.clear();
        lastCamera.reset();
    }

    // With no screen under the pointer, a fixed 1280 × 800 area at the origin is used.
    const std::optional<ScreenInfo> screen = screens().underPointer();
    const QRectF frame = screen ? screen->visibleFrame : QRectF(0, 0, 1280, 800);
    panel = std::make_unique<CanvasWindow>(frame);
    auto* created = new CanvasBoard(frame.size(), panel.get());
    panel->layout()->addWidget(created);
    board = created;

    // Each callback acts only while its board is the open one.
    QPointer<CanvasController> self(this);
    QPointer<CanvasBoard> mine(created);
    const auto current = [self, mine] { return self && mine && self->board == mine; };
    created->close = [self, current] {
        if (current())
            self->close();
    };
    created->reload = [self, current] {
        if (current())
            self->open(false);
    };
    created->open = [self, current](int id) {
        if (current())
            self->choose(id);
    };
    created->visibleChanged = [self, current](const QList<int>& ids) {
        if (current())
            self->schedule(ids);
    };
    created->message = collecting;

    appShell().orderOut();

    connect(panel.get(), &CanvasWindow::resignedKey, this, &CanvasController::close);
    panel->show();
    panel->raise();
    panel->activateWindow();
    created->setFocus(Qt::ActiveWindowFocusReason);

    // Taken after the close above renewed the generation, so it stands for this opening; the next
    // close makes it stale and ends the loading of minimised windows.
    const QUuid token = generation;
    Workspace& ws = workspace();
    const qint32 own = ws.ownPid();

    // The test mode fills the board with made-up cards owned by this process and returns before
    // real windows are listed.
    if (launchOptions().preview && launchOptions().canvasTest) {
        RunningApp program = ws.application(own).value_or(RunningApp {});
        program.pid = own;
        if (program.name.isEmpty())
            program.name = QStringLiteral("Delvane");
        QList<Entry> list;
        for (int i = 1; i <= testCards; ++i) {
            Entry entry;
            entry.owner = program;
            entry.info.title = QStringLiteral("Fenster ") + QString::number(i);
            list.append(entry);
        }
        fill(list, false, false);
        return;
    }

    QList<RunningApp> apps;
    for (const RunningApp& app : ws.running())
        if (app.regular && app.pid != own && !ws.hasTerminated(app.pid))
            apps.append(app);

    QHash<qint32, QList<WindowInfo>> byOwner;
    for (const auto& [pid, info] : WindowInfo::list()) {
        WindowInfo owned = info;
        owned.owner = pid;
        byOwner[pid].append(owned);
    }
    QList<Entry> sorted;
    for (const RunningApp& app : std::as_const(apps))
        for (const WindowInfo& info : byOwner.value(app.pid))
            sorted.append(Entry { app, info });
    // This order decides the card ids and with them the slots. Names are compared first, then
    // window numbers; a window without a number counts as 0 and so comes before its numbered
    // siblings.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        const int names = a.owner.name.compare(b.owner.name);
        if (names != 0)
            return names < 0;
        return a.info.id.value_or(0) < b.info.id.value_or(0);
    });

    fill(sorted, false, false);
    if (!board)
        return;
    // Noted after the first fill has set the camera, so that loadMinimised can later tell whether
    // it was moved in the meantime.
    const std::pair<double, QPointF> camera { board->plane.scale, board->plane.offset };

    if (accessibility().trusted())
        loadMinimised(apps, 0, token, sorted, {}, camera);
}

// One application after the other, each load off the main thread; the minimised
// windows found come in one appended fill at the end.
void CanvasController::loadMinimised(QList<RunningApp> apps, int index, QUuid token, QList<Entry> sorted,
    QList<Entry> extra, std::pair<double, QPointF> camera)
{
    // Checked at the start of each step, so a chain begun for an overview that has since closed
    // stops here.
    if (generation != token)
        return;
    if (index >= apps.size()) {
        if (extra.isEmpty())
            return;
        const bool moved = !board || board->plane.offset.x() != camera.second.x()
            || board->plane.offset.y() != camera.second.y() || board->plane.scale != camera.first;
        // The first list leads again, unchanged, so its ids keep naming the same windows and fill
        // skips them. With 12 listed and 3 minimised windows, the new cards get the ids 12 to 14.
        fill(sorted + extra, true, moved);
        return;
    }
    const RunningApp app = apps[index];
    inBackground(
        this,
        [pid = app.pid] {
            QList<WindowInfo> minimised;
            for (const WindowInfo& info : WindowInfo::load(pid))
                if (info.minimized)
                    minimised.append(info);
            return minimised;
        },
        [apps, index, token, sorted, extra, camera, app](CanvasController& self, Outcome<QList<WindowInfo>> outcome) {
            // A load that failed counts as no windows, and the chain goes on with the next
            // application.
            QList<Entry> more = extra;
            for (const WindowInfo& info : outcome.value.value_or(QList<WindowInfo>()))
                more.append(Entry { app, info });
            self.loadMinimised(apps, index + 1, token, sorted, more, camera);
        });
}

void CanvasController::close()
{
    generation = QUuid::createUuid();
    if (captures) {
        // The flag stops steps already under way, and cancelling the timer stops a capture still
        // waiting in its pause.
        captures->cancelled = true;
        captures->pause.cancel();
    }
    captures.reset();
    targets.clear();
    // Saves only when there are cards, so closing twice, or closing an empty overview, keeps what
    // was remembered before. The saved places are replaced as a whole, which drops those of
    // windows that are gone.
    if (board && !entries.isEmpty()) {
        positions.clear();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const std::optional<QString> key = positionKey(it.value());
            const auto box = board->plane.boxes.constFind(it.key());
            if (key && box != board->plane.boxes.cend())
                positions.insert(*key, box->topLeft());
        }
        lastCamera = std::pair { board->plane.scale, board->plane.offset };
    }
    entries.clear();
    if (panel) {
        // Must come before hiding: losing the activation would otherwise emit resignedKey and call
        // close again from within.
        disconnect(panel.get(), nullptr, this, nullptr);
        panel->hide();
        // The board may be in the middle of one of its own events (Escape, a chosen
        // card): the window goes once that has returned.
        panel.release()->deleteLater();
    }
    // The board lives on until its deferred deletion; clearing the pointer makes its callbacks
    // fail their test for the current board.
    board = nullptr;
}

// For an append the list holds the earlier windows too, in the same order, and only ids not yet
// known are added. Does nothing once the board is gone.
void CanvasController::fill(const QList<Entry>& list, bool append, bool moved)
{
    if (!board)
        return;
    CanvasBoard& b = *board;
    const qsizetype n = list.size();
    // Picks the column count from the board's proportions: 20 cards on a 1440 × 900 board give
    // 1440 × 20 / 900 / 1.5 = 21.3, whose root 4.6 rounds up to 5. An empty list still gets one
    // column, as the slots are divided by it.
    const int columns
        = std::max(1, int(std::ceil(std::sqrt(double(b.width()) * double(n) / double(b.height()) / 1.5))));

    // The saved camera is of use only if at least one listed window has a remembered place;
    // otherwise it could look at an empty part of the plane.
    bool restoreCamera = false;
    if (lastCamera && n > 0)
        for (const Entry& entry : list) {
            const std::optional<QString> key = positionKey(entry);
            if (key && positions.contains(*key)) {
                restoreCamera = true;
                break;
            }
        }

    QHash<QString, QImage> icons;
    for (int i = 0; i < int(n); ++i) {
        if (entries.contains(i))
            continue;
        const Entry& entry = list[i];
        entries.insert(i, entry);
        b.cards.insert(i,
            CanvasBoard::Card { entry.owner.name.isEmpty() ? QStringLiteral("App") : entry.owner.name, entry.info.title,
                iconOf(entry.owner, icons) });
    }
    // Remembered places are taken before slots are handed out, so that the search below steps
    // around them.
    if (!append)
        for (int i = 0; i < int(n); ++i) {
            const std::optional<QString> key = positionKey(entries.value(i));
            if (key && positions.contains(*key))
                b.plane.move(i, positions.value(*key), CanvasBoard::cardSize);
        }
    // The slot counter runs on from card to card, since slots passed over are taken and all cards
    // have the same size. Rows go towards smaller y: with 5 columns, slot 7 is column 2 of row 1,
    // at (736, -256).
    qint64 slot = 0;
    for (int i = 0; i < int(n); ++i) {
        if (b.plane.boxes.contains(i))
            continue;
        for (;; ++slot) {
            const QRectF place(double(slot % columns) * slotWidth, -double(slot / columns) * slotHeight,
                CanvasBoard::cardSize.width(), CanvasBoard::cardSize.height());
            // A remembered card may lie across several slots, so a slot is free only if the plane
            // finds no box anywhere in it.
            if (b.plane.visible(place).isEmpty()) {
                b.plane.move(i, place.topLeft(), CanvasBoard::cardSize);
                ++slot;
                break;
            }
        }
    }

    if (n == 0)
        b.message = noWindows;
    else
        b.message = previewsPossible() ? hint : allowCapture;

    // Leaves 42 free at each side and 90 above and below when the cards are fitted into view.
    const QRectF inset(42, 90, b.width() - 84.0, b.height() - 180.0);
    if (!append) {
        if (restoreCamera) {
            b.plane.scale
                = std::clamp(lastCamera->first * b.plane.scale, CanvasPlane::minimumScale, CanvasPlane::maximumScale);
            b.plane.offset = lastCamera->second;
        } else {
            b.plane.fit(inset);
        }
    } else if (!moved && !restoreCamera && !b.selected) {
        b.plane.fit(inset);
    }
    b.changed();
}

void CanvasController::choose(int id)
{
    const auto found = entries.constFind(id);
    // The program's own cards (of the test mode) stand for a process that runs
    // whether or not the workspace lists it.
    const bool quit = found != entries.cend() && found->owner.pid != workspace().ownPid()
        && workspace().hasTerminated(found->owner.pid);
    // The card's window or process is gone, so the overview is opened again with a fresh list.
    if (found == entries.cend() || quit) {
        open(false);
        return;
    }
    // A copy, because close clears the entries and leaves the iterator dangling.
    const Entry entry = *found;
    close();
    if (tiling_ && tiling_->live()) {
        for (const std::shared_ptr<TilingWindow>& managed : std::as_const(tiling_->windows)) {
            // The accessibility element decides where the entry has one; only without it is the
            // window number compared.
            const bool same = entry.info.element ? managed->element == *entry.info.element
                                                 : entry.info.id && qint64(*entry.info.id) == managed->id;
            if (!same)
                continue;
            // A tiled window is reached through the session. One that the session holds as free
            // leaves the loop and is selected like any other window.
            if (!tiling_->free.contains(managed->id)) {
                tiling_->jump(managed->id, false);
                return;
            }
            break;
        }
    }
    entry.info.select(entry.owner, false, [] {});
}

void CanvasController::schedule(const QList<int>& ids)
{
    if (!board)
        return;
    QList<int> wanted;
    for (int id : ids) {
        const auto entry = entries.constFind(id);
        // Without a window number there is nothing to ask the capture for.
        if (entry != entries.cend() && entry->info.id)
            wanted.append(id);
    }
    const QSet<int> now(wanted.cbegin(), wanted.cend());
    // Compared as sets, so a mere change of order does not restart a running capture.
    if (now == QSet<int>(targets.cbegin(), targets.cend()))
        return;
    targets = wanted;
    if (captures) {
        captures->cancelled = true;
        captures->pause.cancel();
        captures.reset();
    }
    // Pictures of cards out of view are dropped, which bounds the memory used; such a card is
    // captured anew when it comes back.
    for (auto it = board->images.begin(); it != board->images.end();)
        it = now.contains(it.key()) ? std::next(it) : board->images.erase(it);
    QList<int> missing;
    for (int id : std::as_const(targets))
        if (!board->images.contains(id))
            missing.append(id);
    if (missing.isEmpty() || !previewsPossible() || shelfNoShots.value())
        return;
    captures = std::make_shared<CaptureTask>();
    capture(captures, missing);
}

void CanvasController::capture(std::shared_ptr<CaptureTask> task, QList<int> missing)
{
    QPointer<CanvasController> self(this);
    // Each new set of targets cancels the waiting timer, so while the view keeps moving no
    // pictures are taken.
    task->pause = appClock().after(capturePause, this, [self, task, missing] {
        if (task->cancelled || !self)
            return;
        screenCapture().requestContent([self, task, missing](int error) {
            if (task->cancelled)
                return;
            // The error goes to PreviewAccess, and this task takes no pictures.
            if (error != 0) {
                PreviewAccess::shared().reject(error);
                return;
            }
            if (self)
                self->captureNext(task, missing, shareableWindows());
        });
    });
}

// One window at a time: the picture is taken off the main thread, and kept only
// while the task is still the current one.
void CanvasController::captureNext(
    std::shared_ptr<CaptureTask> task, QList<int> missing, QList<std::pair<qint32, WindowInfo>> shareable)
{
    // Skips cards that cannot be captured and returns as soon as one picture has been started; the
    // rest of the list travels with it and comes back through the call at the end.
    while (!missing.isEmpty()) {
        if (task->cancelled)
            return;
        const int id = missing.takeFirst();
        const auto entry = entries.constFind(id);
        if (!board || entry == entries.cend() || !entry->info.id)
            continue;
        const quint32 number = *entry->info.id;
        const qint32 owner = entry->owner.pid;
        const auto window = std::find_if(
            shareable.cbegin(), shareable.cend(), [number, owner](const std::pair<qint32, WindowInfo>& each) {
                return each.second.id == number && each.first == owner;
            });
        // The list holds on-screen windows only, so a minimised one is passed over and its card
        // stays without a picture.
        if (window == shareable.cend())
            continue;
        const QSize size = thumbnailSize(window->second.rect.size());
        QPointer<CanvasController> self(this);
        // Everything needed is captured by value, as the worker must not touch the controller's
        // members.
        background([self, task, missing, shareable, id, number, size] {
            const Capture shot = screenCapture().window(number, size);
            QImage image;
            // The wanted size already follows the window's proportions, so stretching to it hardly
            // distorts.
            if (shot.ok())
                image = shot.image.size() == size
                    ? shot.image
                    : shot.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            onMain([self, task, missing, shareable, id, image] {
                // Checked again, because the task may have been cancelled while the picture was
                // being taken.
                if (task->cancelled || !self)
                    return;
                if (!image.isNull() && self->board) {
                    CanvasBoard& b = *self->board;
                    b.images.insert(id, image);
                    // Only the card's own area is repainted, rounded outwards so that no partly
                    // covered pixel is missed.
                    const auto box = b.plane.boxes.constFind(id);
                    if (box != b.plane.boxes.cend())
                        b.update(b.toWidget(b.project(*box)).toAlignedRect());
                }
                self->captureNext(task, missing, shareable);
            });
        });
        return;
    }
    // Clears the member only if it still holds this task, so a newer one is left alone.
    if (captures == task)
        captures.reset();
}
