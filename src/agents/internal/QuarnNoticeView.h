#pragma once

#include <QWidget>

class Model;
class QCheckBox;
class QLabel;
class SegmentedPicker;

// The rows of the Quarn questions' settings: whether the dock shows them (the
// inverse of "mute"), where a question chosen in the dock is answered, and what
// that means. No frame of its own: the surrounding form lays it out. The rows
// follow their keys, so a change made elsewhere shows at once.
class QuarnNoticeView : public QWidget {
    Q_OBJECT
public:
    explicit QuarnNoticeView(Model& model, QWidget* parent = nullptr);

    QCheckBox* questionsSwitch() const { return switch_; }
    SegmentedPicker* replyChoice() const { return choice_; }
    QLabel* explanation() const { return explanation_; }

private:
    void showStored();

    QCheckBox* switch_ = nullptr;
    SegmentedPicker* choice_ = nullptr;
    QLabel* explanation_ = nullptr;
};
