/*
 * Keeps one shared verdict on whether screen content may be captured, built from a confirmed
 * content request, a remembered refusal and the system's preflight. verify() asks for content and
 * settles the verdict, reject() takes failures from there or from a capture, and refresh() drops
 * what the preflight contradicts.
 */
#include "windows/PreviewAccess.h"

#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"

#include <QPointer>
#include <QUrl>

PreviewAccess& PreviewAccess::shared()
{
    static PreviewAccess* instance = new PreviewAccess; // lives for the process
    return *instance;
}

QString PreviewAccess::confirmedText()
{
    return QStringLiteral("Zugriff über ScreenCaptureKit bestätigt.");
}

QString PreviewAccess::refusedText()
{
    return QStringLiteral("macOS verweigert Delvane den Zugriff. Prüfe den Eintrag dieser App und starte Delvane nach "
                          "der Freigabe neu.");
}

QString PreviewAccess::retryText(int error)
{
    return QStringLiteral("Vorschau derzeit nicht verfügbar (Fehler ") + QString::number(error)
        + QStringLiteral("). Bitte erneut prüfen.");
}

bool PreviewAccess::granted() const
{
    // A confirmed request outranks the preflight, and a remembered refusal outranks a preflight
    // that still says yes.
    return verified_ || (!rejectedWhileGranted_ && screenCapture().preflight());
}

void PreviewAccess::verify(bool openSettings, std::function<void(bool)> completion)
{
    if (checking_)
        return;
    checking_ = true;
    Q_EMIT changed();
    // The answer may come after this object is gone, so the callback holds a guarded pointer.
    QPointer<PreviewAccess> self(this);
    screenCapture().requestContent([self, openSettings, completion = std::move(completion)](int error) {
        if (!self)
            return;
        if (error == 0) {
            self->verified_ = true;
            self->rejectedWhileGranted_ = false;
            self->detail_ = confirmedText();
            self->checking_ = false;
            Q_EMIT self->changed();
            if (completion)
                completion(true);
            return;
        }
        self->reject(error);
        // Cleared before the completion runs, so that the completion may call verify() again.
        self->checking_ = false;
        Q_EMIT self->changed();
        if (completion)
            completion(false);
        if (openSettings && error == declinedError)
            workspace().openUrl(
                QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture")));
    });
}

void PreviewAccess::reject(int error)
{
    if (error == declinedError) {
        rejectedWhileGranted_ = screenCapture().preflight();
        verified_ = false;
        detail_ = refusedText();
    } else {
        // Other errors leave verified_ and the remembered refusal alone: a passing failure changes
        // the text, not the verdict.
        detail_ = retryText(error);
    }
    Q_EMIT changed();
}

void PreviewAccess::refresh()
{
    if (!screenCapture().preflight()) {
        verified_ = false;
        rejectedWhileGranted_ = false;
    } else if (!rejectedWhileGranted_) {
        // A remembered refusal keeps its text, since the preflight's yes does not disprove it.
        detail_.clear();
    }
    Q_EMIT changed();
}
