#include "platform/ScreenCapture.h"

#include "platform/Backends.h"
#include "platform/real/X11ScreenCapture.h"
#include "platform/sim/SimScreenCapture.h"

namespace {
using ScreenCaptureBackends = Backends<ScreenCapture, SimScreenCapture, makeBackend<X11ScreenCapture>>;
} // namespace

ScreenCapture& screenCapture()
{
    return ScreenCaptureBackends::get();
}

SimScreenCapture& simScreenCapture()
{
    return ScreenCaptureBackends::sim();
}

void installScreenCapture(std::unique_ptr<ScreenCapture> backend)
{
    ScreenCaptureBackends::install(std::move(backend));
}

QImage fitImage(const QImage& image, QSize fit)
{
    if (!fit.isValid() || fit.isEmpty() || image.isNull())
        return image;
    if (image.width() <= fit.width() && image.height() <= fit.height())
        return image;
    return image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
