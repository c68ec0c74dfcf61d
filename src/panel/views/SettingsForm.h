#pragma once

#include "base/Setting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;

// Building blocks of the settings pages: titled form sections, a segmented picker,
// and controls bound to one settings key each. Bound controls read the key when
// they are built and whenever it changes, and write it on every user change; they
// never keep a copy of their own.

// A titled group of the grouped settings form.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    // A title that follows what the section shows (a count); empty hides it.
    void setTitle(const QString& title);
    QLabel* heading() const { return heading_; }
    QVBoxLayout* body() const { return body_; }
    void add(QWidget* widget) { body_->addWidget(widget); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QLabel* heading_ = nullptr;
    QVBoxLayout* body_;
    QWidget* card_;
};

// A row of segments of which at most one is selected; -1 selects none.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& labels = {}, QWidget* parent = nullptr);
    void setLabels(const QStringList& labels);
    QStringList labels() const { return labels_; }
    int selected() const { return selected_; }
    void setSelected(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return labels_.size(); }

Q_SIGNALS:
    // The user chose a segment (also the one already selected).
    void chosen(int index);

private:
    QStringList labels_;
    int selected_ = -1;
    QList<QAbstractButton*> buttons_;
};

// Caption text in the secondary colour, wrapped.
QLabel* captionText(const QString& text, QWidget* parent = nullptr);
// Text in the secondary colour, wrapped.
QLabel* secondaryText(const QString& text, QWidget* parent = nullptr);

// The controls below are laid out from a setting's declaration: its label, its
// inversion, its choices and its range (base/Setting.h).

// A switch bound to a flag, titled with its label; an "off" flag's switch shows
// on while the stored flag is false. `afterWrite` runs after the key was written.
QCheckBox* boundToggle(
    const Setting<bool>& setting, std::function<void(bool stored)> afterWrite = {}, QWidget* parent = nullptr);

// A picker of the setting's choices (T is bool, qint64 or QString), bound to it; a
// stored value that is no choice selects nothing. `afterWrite` runs after a
// choice changed the stored value.
template <typename T>
QComboBox* boundPicker(const Setting<T>& setting, std::function<void()> afterWrite = {}, QWidget* parent = nullptr);

// The setting's choices of a flag as segments, bound to it.
SegmentedPicker* boundSegments(const Setting<bool>& setting, QWidget* parent = nullptr);

// A text field bound to a text setting, written on every edit.
QLineEdit* boundTextField(const Setting<QString>& setting, QWidget* parent = nullptr);

// A row holding `control` at its leading edge.
QWidget* leadingRow(QWidget* control, QWidget* parent = nullptr);
// The column of a settings tab's page (a little room below its last section).
QVBoxLayout* pageColumn(QWidget* page);

// The section of a feature that is not built yet: one line that says so.
FormSection* notBuiltSection(const QString& title, const QString& line, QWidget* parent = nullptr);

// A label and a control side by side, as a form row.
QWidget* formRow(const QString& label, QWidget* control, QWidget* parent = nullptr);
// The same with the label of the setting the control is bound to.
template <typename T> QWidget* formRow(const Setting<T>& setting, QWidget* control, QWidget* parent = nullptr)
{
    return formRow(setting.form.label, control, parent);
}
