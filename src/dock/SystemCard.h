#pragma once

#include "dock/SystemFigures.h"

#include <QWidget>

class PlainButton;
class QLabel;

// The system card of the monitor tool: processor load and used memory, sampled
// every second while it is on screen. Small inline in the strip, large in the
// details popup; pressing it opens the details (small) or the tool (large).
class SystemCard : public QWidget {
    Q_OBJECT

public:
    SystemCard(bool large, QString procRoot = QStringLiteral("/proc"), QWidget* parent = nullptr);

    const SystemFigures& figures() const { return figures_; }

Q_SIGNALS:
    void pressed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showFigures();

    bool large_;
    SystemFigures figures_;
    QLabel* load_ = nullptr;
    QLabel* memory_ = nullptr;
};
