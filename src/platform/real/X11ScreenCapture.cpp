#include "platform/real/X11ScreenCapture.h"

#include "base/Queues.h"
#include "platform/real/ScreenOverlay.h"
#include "platform/real/X11Connection.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <xcb/composite.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace {
// How long a window that was covered gets to draw itself into its own pixmap.
constexpr int redrawMilliseconds = 60;

// Bits per pixel of the server's format for this depth.
int bitsPerPixel(xcb_connection_t* c, uint8_t depth)
{
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c));
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    return 0;
}
} // namespace

X11ScreenCapture::X11ScreenCapture()
    : x_(X11Connection::shared())
{
    if (!x_->ok())
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x_->raw(), &xcb_composite_id);
    if (extension && extension->present) {
        auto* version
            = xcb_composite_query_version_reply(x_->raw(), xcb_composite_query_version(x_->raw(), 0, 4), nullptr);
        composite_ = version && (version->major_version > 0 || version->minor_version >= 2);
        std::free(version);
    }
}

X11ScreenCapture::~X11ScreenCapture() = default;

void X11ScreenCapture::requestContent(std::function<void(int error)> done)
{
    const int error = x_->ok() ? 0 : noWindow;
    onMain([done = std::move(done), error] { done(error); });
}

Capture X11ScreenCapture::window(quint32 id, QSize fit)
{
    if (!x_->ok())
        return { QImage(), noWindow };
    xcb_connection_t* c = x_->raw();
    // The frame the window manager put around the client holds the whole window.
    const xcb_window_t frame = x_->topLevel(id);
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr);
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const int width = geometry ? geometry->width : 0;
    const int height = geometry ? geometry->height : 0;
    std::free(attributes);
    std::free(geometry);
    if (!viewable || width <= 0 || height <= 0)
        return { QImage(), noWindow };

    Capture capture;
    if (composite_) {
        capture = fromPixmap(frame, width, height);
        // Without a compositor the window has no pixmap of its own, and what covers
        // it would show in a copy of the screen. Redirected for the moment of the
        // capture, the server keeps its whole content apart; the window is told to
        // draw the parts that were covered, and gets a moment for it. A window that
        // nothing covers is on the screen as it is, and is taken from there.
        if (!capture.ok() && !uncovered(frame, width, height)) {
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
            if (!error) {
                std::this_thread::sleep_for(std::chrono::milliseconds(redrawMilliseconds));
                capture = fromPixmap(frame, width, height);
                xcb_composite_unredirect_window(c, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                xcb_flush(c);
            }
            std::free(error);
        }
    }
    if (!capture.ok())
        capture = image(frame, 0, 0, width, height);
    if (capture.ok())
        capture.image = fitImage(capture.image, fit);
    return capture;
}

bool X11ScreenCapture::uncovered(quint32 frame, int width, int height)
{
    xcb_connection_t* c = x_->raw();
    const xcb_window_t root = x_->root();
    auto* place = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, frame, root, 0, 0), nullptr);
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    const xcb_screen_t* screen = x_->screen();
    bool result = place && tree;
    QRect area;
    if (result) {
        area = QRect(place->dst_x, place->dst_y, width, height);
        result = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels).contains(area);
    }
    if (result) {
        // The root's children come bottom to top; those above the frame are asked
        // all at once.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int at = 0;
        while (at < count && children[at] != frame)
            ++at;
        result = at < count;
        std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> above;
        for (int i = at + 1; result && i < count; ++i)
            above.emplace_back(xcb_get_window_attributes(c, children[i]), xcb_get_geometry(c, children[i]));
        for (const auto& cookies : above) {
            auto* attributes = xcb_get_window_attributes_reply(c, cookies.first, nullptr);
            auto* geometry = xcb_get_geometry_reply(c, cookies.second, nullptr);
            if (result && attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT
                && area.intersects(QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                    geometry->height + 2 * geometry->border_width)))
                result = false;
            std::free(attributes);
            std::free(geometry);
        }
    }
    std::free(place);
    std::free(tree);
    return result;
}

// Only a redirected window has a pixmap of its own; naming fails otherwise.
Capture X11ScreenCapture::fromPixmap(quint32 window, int width, int height)
{
    xcb_connection_t* c = x_->raw();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
    if (error) {
        std::free(error);
        return { QImage(), noWindow };
    }
    Capture capture = image(pixmap, 0, 0, width, height);
    xcb_free_pixmap(c, pixmap);
    return capture;
}

Capture X11ScreenCapture::area(const QRect& rect)
{
    if (!x_->ok() || rect.isEmpty())
        return { QImage(), noWindow };
    return image(x_->root(), rect.x(), rect.y(), rect.width(), rect.height());
}

Capture X11ScreenCapture::desktop()
{
    if (!x_->ok())
        return { QImage(), noWindow };
    const xcb_screen_t* screen = x_->screen();
    return image(x_->root(), 0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

namespace {
// Where the overlay goes: over every screen, in the coordinates Qt places windows in.
QRect overlayGeometry(const QImage& grab)
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->virtualGeometry();
    return grab.rect();
}
} // namespace

void X11ScreenCapture::selectArea(std::function<void(Capture)> done)
{
    Capture grab = desktop();
    if (!grab.ok()) {
        onMain([done = std::move(done)] { done({ QImage(), cancelled }); });
        return;
    }
    auto* overlay = new ScreenOverlay(ScreenOverlay::Mode::Area, grab.image, overlayGeometry(grab.image));
    overlay->areaChosen = [done = std::move(done)](QImage image) {
        if (image.isNull())
            done({ QImage(), cancelled });
        else
            done({ std::move(image), 0 });
    };
    overlay->open();
}

void X11ScreenCapture::sampleColor(std::function<void(std::optional<QColor>)> done)
{
    Capture grab = desktop();
    if (!grab.ok()) {
        onMain([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    auto* overlay = new ScreenOverlay(ScreenOverlay::Mode::Pixel, grab.image, overlayGeometry(grab.image));
    overlay->colorChosen = std::move(done);
    overlay->open();
}

Capture X11ScreenCapture::image(quint32 drawable, int x, int y, int width, int height)
{
    xcb_connection_t* c = x_->raw();
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_image_reply(c,
        xcb_get_image(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), ~0u),
        &error);
    std::free(error);
    if (!reply)
        return { QImage(), noWindow };
    Capture capture;
    const int bpp = bitsPerPixel(c, reply->depth);
    const int length = xcb_get_image_data_length(reply);
    const int stride = height > 0 ? length / height : 0;
    if ((reply->depth == 24 || reply->depth == 32) && bpp == 32 && stride >= width * 4) {
        // 32-bit pixels in the server's byte order (little endian here): BGRX, as RGB32.
        const QImage view(xcb_get_image_data(reply), width, height, stride,
            reply->depth == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        capture.image = view.copy();
    } else {
        capture.error = noWindow;
    }
    std::free(reply);
    return capture;
}
