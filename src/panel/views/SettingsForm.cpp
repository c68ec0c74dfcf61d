/*
 * Builds the pieces that settings pages are made of: titled sections with a painted card, a
 * segmented picker, labels, rows, and controls tied to a stored setting. The setting holds the
 * truth: a control's handler writes the user's choice to it, and the toggle, the combo box and the
 * segments are shown anew from it when its key changes. That return path runs through followKey,
 * while choiceIndex translates a stored value into a position among the setting's choices. The row
 * and column helpers at the end only arrange finished controls.
 */
#include "panel/views/SettingsForm.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

FormSection::FormSection(const QString& title, QWidget* parent)
    : QWidget(parent)
    , title_(title)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 6, 18, 6);
    outer->setSpacing(4);
    heading_ = new QLabel(title, this);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(Theme::font(11, QFont::DemiBold));
    heading_->setStyleSheet(Theme::css(Theme::secondary()));
    heading_->setObjectName(QStringLiteral("sectionTitle"));
    heading_->setVisible(!title.isEmpty());
    outer->addWidget(heading_);
    // The card is a plain container without a look of its own; paintEvent of the section draws the
    // rounded background behind it.
    card_ = new QWidget(this);
    body_ = new QVBoxLayout(card_);
    body_->setContentsMargins(12, 10, 12, 10);
    body_->setSpacing(8);
    outer->addWidget(card_);
}

void FormSection::setTitle(const QString& title)
{
    title_ = title;
    heading_->setText(title);
    heading_->setVisible(!title.isEmpty());
}

void FormSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's geometry is in the section's coordinates, which is what this painter uses. Child
    // widgets paint after their parent, so the card's contents appear on top of the fill.
    painter.fillPath(Theme::continuous(card_->geometry(), 10), Theme::soft());
}

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    setLabels(labels);
}

void SegmentedPicker::setLabels(const QStringList& labels)
{
    // Deleting the buttons also takes them out of the layout, so the new ones start in an empty
    // row.
    qDeleteAll(buttons_);
    buttons_.clear();
    labels_ = labels;
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new PlainButton(this);
        button->setLabel(labels[i]);
        button->setFont(Theme::font(12));
        button->setPadding(QMargins(10, 3, 10, 3));
        button->setCheckable(true);
        button->setAccessibleName(labels[i]);
        // A checkable button flips its own check mark before clicked arrives. Setting the old
        // selection again undoes that, so a click only reports: with segment 0 selected, a click
        // on segment 2 leaves 0 marked and emits chosen(2). The receiver moves the selection by
        // calling setSelected.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            setSelected(selected_);
            Q_EMIT chosen(i);
        });
        layout()->addWidget(button);
        buttons_.append(button);
    }
    // The selection survives by position, not by label: index 2 stays with three labels and
    // becomes -1 with two. The call is needed even when the index stays, because it gives the new
    // buttons their fill and colours.
    setSelected(selected_ < labels.size() ? selected_ : -1);
}

void SegmentedPicker::setSelected(int index)
{
    selected_ = index >= 0 && index < buttons_.size() ? index : -1;
    for (int i = 0; i < buttons_.size(); ++i) {
        auto* button = static_cast<PlainButton*>(buttons_[i]);
        const bool on = i == selected_;
        button->setChecked(on);
        button->setFill(on ? Fill::rounded(6, Theme::material()) : Fill::none());
        button->setColours(on ? Theme::primary() : Theme::secondary());
    }
}

QAbstractButton* SegmentedPicker::segment(int index) const
{
    // An index out of range gives null.
    return buttons_.value(index);
}

QLabel* captionText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::caption());
    label->setStyleSheet(Theme::css(Theme::secondary()));
    return label;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    QLabel* label = captionText(text, parent);
    label->setFont(Theme::font(13));
    return label;
}

namespace {
// Calls `show` whenever the setting's key is written, for as long as `owner` lives.
void followKey(QObject* owner, const QString& key, const std::function<void()>& show)
{
    // The owner is the connection's context, so the connection ends with it and `show` cannot run
    // on a deleted control.
    QObject::connect(&pref(), &Defaults::changed, owner, [show, key](const QString& changed) {
        if (changed == key)
            show();
    });
}

template <typename T> int choiceIndex(const Setting<T>& setting)
{
    const T stored = setting.value();
    const auto& choices = setting.form.choices;
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].second == stored)
            return i;
    // No choice equals the stored value; both pickers then show no selection.
    return -1;
}
} // namespace

QCheckBox* boundToggle(const Setting<bool>& setting, std::function<void(bool)> afterWrite, QWidget* parent)
{
    auto* toggle = new QCheckBox(setting.form.label, parent);
    const bool inverted = setting.form.shownInverted;
    auto show = [toggle, setting, inverted] {
        const bool stored = setting.value();
        // Without the blocker, setChecked would emit toggled, and a change coming from the setting
        // would be written back and run afterWrite as if the user had made it.
        const QSignalBlocker block(toggle);
        toggle->setChecked(inverted ? !stored : stored);
    };
    show();
    followKey(toggle, setting.key, show);
    // For an inverted setting, stored false shows as on. Switching it off gives on = false, so
    // true is stored, and afterWrite receives that stored true, not the state shown.
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [setting, inverted, afterWrite](bool on) {
        const bool stored = inverted ? !on : on;
        setting.set(stored);
        if (afterWrite)
            afterWrite(stored);
    });
    return toggle;
}

template <typename T>
QComboBox* boundPicker(const Setting<T>& setting, std::function<void()> afterWrite, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const auto& choice : setting.form.choices)
        picker->addItem(choice.first);
    auto show = [picker, setting] {
        const QSignalBlocker block(picker);
        picker->setCurrentIndex(choiceIndex(setting));
    };
    show();
    followKey(picker, setting.key, show);
    // activated comes only from the user's picks, also when the current entry is picked again,
    // hence the comparison below.
    QObject::connect(picker, &QComboBox::activated, picker, [setting, afterWrite](int index) {
        if (index < 0 || index >= setting.form.choices.size())
            return;
        const T value = setting.form.choices[index].second;
        // Only a change of the value counts, not picking the entry already shown.
        const bool differs = setting.value() != value;
        // The comparison has to come before this write; afterwards the old value is gone.
        setting.set(value);
        if (differs && afterWrite)
            afterWrite();
    });
    return picker;
}

// The template's body is visible only here, so each type used elsewhere needs its own line;
// another type would fail at linking.
template QComboBox* boundPicker(const Setting<bool>&, std::function<void()>, QWidget*);
template QComboBox* boundPicker(const Setting<qint64>&, std::function<void()>, QWidget*);
template QComboBox* boundPicker(const Setting<QString>&, std::function<void()>, QWidget*);

SegmentedPicker* boundSegments(const Setting<bool>& setting, QWidget* parent)
{
    QStringList labels;
    for (const auto& choice : setting.form.choices)
        labels << choice.first;
    auto* picker = new SegmentedPicker(labels, parent);
    // No signal blocker is needed: setSelected never emits chosen.
    auto show = [picker, setting] { picker->setSelected(choiceIndex(setting)); };
    show();
    followKey(picker, setting.key, show);
    QObject::connect(picker, &SegmentedPicker::chosen, picker, [picker, setting](int index) {
        if (index >= 0 && index < setting.form.choices.size())
            setting.set(setting.form.choices[index].second);
        // The segments show what is stored now, not what was clicked, since the picker does not
        // move its selection by itself.
        picker->setSelected(choiceIndex(setting));
    });
    return picker;
}

QLineEdit* boundTextField(const Setting<QString>& setting, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setText(setting.value());
    QObject::connect(field, &QLineEdit::textEdited, field, [setting](const QString& text) { setting.set(text); });
    return field;
}

QWidget* formRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    // The row becomes the control's parent and deletes it along with itself, whatever parent it
    // was built with.
    control->setParent(row);
    control->setAccessibleName(label);
    // A text field takes the rest of the row, so its whole value shows; other
    // controls keep their size at the trailing edge.
    if (qobject_cast<QLineEdit*>(control)) {
        layout->addSpacing(12);
        layout->addWidget(control, 1);
    } else {
        layout->addStretch(1);
        layout->addWidget(control);
    }
    return row;
}

QWidget* leadingRow(QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    control->setParent(row);
    layout->addWidget(control);
    layout->addStretch(1);
    return row;
}

QVBoxLayout* pageColumn(QWidget* page)
{
    // Constructing the column with the page installs it as the page's layout, so the page must not
    // have one yet.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 12);
    return column;
}

FormSection* notBuiltSection(const QString& title, const QString& line, QWidget* parent)
{
    auto* section = new FormSection(title, parent);
    section->setObjectName(QStringLiteral("notBuilt"));
    section->add(secondaryText(line, section));
    return section;
}
