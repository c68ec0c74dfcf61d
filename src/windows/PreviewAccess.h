#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The one shared screen-recording permission probe. The system's quick answer can
// say yes while captures are still refused, so the permission is confirmed by a
// real content request, and a refusal while the quick answer said yes is kept.
// Main thread only; changed() follows every change of the published fields.
class PreviewAccess : public QObject {
    Q_OBJECT
public:
    static constexpr int declinedError = -3801;

    static PreviewAccess& shared();
    PreviewAccess() = default;

    // Published.
    bool checking() const { return checking_; }
    bool verified() const { return verified_; }
    const QString& detail() const { return detail_; }
    bool rejectedWhileGranted() const { return rejectedWhileGranted_; }

    // The test every capture and every permission control applies.
    bool granted() const;

    // Confirms the permission; the completion gets the outcome. Ignored (no
    // completion) while a confirmation is under way.
    void verify(bool openSettings, std::function<void(bool)> completion = {});
    // Records a failed capture with its error code.
    void reject(int error);
    // Re-reads the preflight and drops stale state.
    void refresh();

    static QString confirmedText();
    static QString refusedText();
    static QString retryText(int error);

Q_SIGNALS:
    void changed();

private:
    bool checking_ = false;
    bool verified_ = false;
    QString detail_;
    bool rejectedWhileGranted_ = false;
};
