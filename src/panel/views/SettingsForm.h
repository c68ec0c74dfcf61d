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

// A switch bound to a flag. `inverted` shows it on while the stored flag is false
// (the "off" flags such as "noOpen"). `afterWrite` runs after the key was written.
QCheckBox* boundToggle(const QString& title, const Setting<bool>& setting, bool inverted = false,
    std::function<void(bool stored)> afterWrite = {}, QWidget* parent = nullptr);

// A picker whose entries are tagged with integers, bound to an integer setting; a
// stored value that is no entry's tag selects nothing.
QComboBox* boundIntegerPicker(const Setting<qint64>& setting, const QList<std::pair<QString, qint64>>& entries,
    std::function<void()> afterWrite = {}, QWidget* parent = nullptr);

// A picker with the entries false and true, bound to a flag.
QComboBox* boundFlagPicker(const Setting<bool>& setting, const QString& falseLabel, const QString& trueLabel,
    std::function<void()> afterWrite = {}, QWidget* parent = nullptr);

// A row holding `control` at its leading edge.
QWidget* leadingRow(QWidget* control, QWidget* parent = nullptr);
// The column of a settings tab's page (a little room below its last section).
QVBoxLayout* pageColumn(QWidget* page);

// The section of a feature that is not built yet: one line that says so.
FormSection* notBuiltSection(const QString& title, const QString& line, QWidget* parent = nullptr);

// A label and a control side by side, as a form row.
QWidget* formRow(const QString& label, QWidget* control, QWidget* parent = nullptr);
