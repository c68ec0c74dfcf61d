// The dock's window previews are the window gallery: opened above a tile for the
// tile's application, on the tile strip's screen, with the dock style's card
// width and count.
#include "dock/internal/DockGallery.h"

#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "windows/WindowGallery.h"

#include <QPointer>

namespace {

class DockGallery final : public DockPreviews {
public:
    explicit DockGallery(ShelfController& controller)
        : controller_(&controller)
    {
    }
    ~DockGallery() override { close(); }

    void open(const ShelfItem& item, const QRectF& anchor, bool automatic) override
    {
        close();
        ShelfController& c = *controller_;
        GalleryRequest request;
        request.name = workspace().applicationName(item.path());
        request.icon = c.icon(item);
        request.pids = item.pids();
        request.anchor = anchor;
        const ShelfStrip* strip = c.preview ? c.preview->strip.data() : nullptr;
        if (strip)
            request.screen = strip->screenInfo.frame;
        else if (const auto screen = screens().underPointer())
            request.screen = screen->frame;
        // The strips stand at the bottom edge.
        request.edge = GalleryEdge::bottom;
        if (c.style && c.style->previewWidth > 0)
            request.previewWidth = c.style->previewWidth;
        if (c.style && c.style->maximumCards > 0)
            request.maximumCards = c.style->maximumCards;
        request.automatic = automatic;
        request.noShots = DockPrefs::shelfNoShots.value();
        QPointer<ShelfController> owner(controller_);
        request.windowsChanged = [owner] {
            if (owner)
                owner->refresh(false);
        };

        const double tileMiddle = anchor.center().x();
        auto* gallery = new WindowGallery(std::move(request));
        gallery_ = gallery;
        // Every page points at the tile; the arrow goes when the gallery ends.
        QObject::connect(gallery, &WindowGallery::rendered, gallery,
            [gallery, tileMiddle] { DockPointer::attach(gallery->panel(), tileMiddle, gallery->plateColour()); });
        QObject::connect(gallery, &WindowGallery::closed, gallery, [this, owner, gallery] {
            DockPointer::clear(gallery->panel());
            gallery->deleteLater();
            if (gallery_ != gallery)
                return;
            gallery_ = nullptr;
            // Ended by itself (a window chosen, a hover over a single window): the
            // controller no longer has a preview open.
            if (owner)
                owner->preview.reset();
        });
        QObject::connect(gallery, &WindowGallery::entered, gallery, [owner] {
            if (!owner || !owner->preview || !owner->preview->strip)
                return;
            ShelfStrip& strip = *owner->preview->strip;
            strip.leaving.cancel();
            strip.leaving = {};
        });
        QObject::connect(gallery, &WindowGallery::left, gallery, [owner] {
            if (owner && owner->preview && owner->preview->strip)
                owner->preview->strip->exitSoon();
        });
    }

    void close() override
    {
        QPointer<WindowGallery> gallery = gallery_;
        gallery_ = nullptr;
        if (gallery && !gallery->stopped())
            gallery->stop();
    }

    QRectF frame() const override
    {
        if (!gallery_ || !gallery_->panel() || !gallery_->panel()->isVisible())
            return {};
        return QRectF(gallery_->panel()->geometry());
    }

private:
    QPointer<ShelfController> controller_;
    QPointer<WindowGallery> gallery_;
};

} // namespace

std::shared_ptr<DockPreviews> makeDockGallery(ShelfController& controller)
{
    return std::make_shared<DockGallery>(controller);
}
