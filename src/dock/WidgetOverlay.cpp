// What a small widget shows instead of its card: the pending question's card at
// the Quarn slot, else the bubble of a notice for its slot.
#include "dock/DockLayout.h"
#include "dock/DockNoticeView.h"
#include "dock/DockWidget.h"
#include "dock/QuarnQuestionView.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"

#include <QBoxLayout>

void DockWidget::showOverlay(bool visible, bool question)
{
    std::optional<DockNotice> notice;
    if (visibility_ && visibility_->notice() && visibility_->notice()->key == source_.key)
        notice = visibility_->notice();
    ShelfStrip* strip = source_.strip;
    QuarnQuestions* questions = strip && strip->controller ? strip->controller->questions.get() : nullptr;
    QWidget* wanted = nullptr;
    if (visible && question && questions) {
        if (qobject_cast<QuarnQuestionView*>(overlay_.data()))
            wanted = overlay_;
        else
            wanted = new QuarnQuestionView(source_, *questions, this);
    } else if (visible && notice) {
        // Every notice gets a bubble of its own.
        auto* bubble = qobject_cast<DockNoticeView*>(overlay_.data());
        if (bubble && bubble->notice().id == notice->id) {
            wanted = bubble;
        } else {
            const double height = strip && strip->layout ? DockLayout::widgetIcon(strip->layout->icon) : 38;
            wanted = new DockNoticeView(*notice, height, this);
        }
    }
    if (overlay_ && overlay_ != wanted) {
        // A click on the old one may be what took it away: it goes later.
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = wanted;
    if (!wanted)
        return;
    if (auto* box = qobject_cast<QBoxLayout*>(layout()); box && box->indexOf(wanted) < 0)
        box->addWidget(wanted, 1);
    body_->setVisible(false);
    wanted->show();
}
