#pragma once

#include <initializer_list>

#include "DatePicker.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QWidget;

/**
 * Lays out the labelled entry fields of a window, one row each, in a grid
 * layout, naming every control as the window's code and tests know it.
 */
class FormBuilder
{
public:
    /** Adds rows to \a layout (controls are created on \a parent). */
    FormBuilder(QWidget *parent, QGridLayout *layout);

    QLineEdit *edit(const QString &name, const QString &label);
    /** A combo box with \a items; \a editable lets it take free text. */
    QComboBox *combo(const QString &name, const QString &label, const QStringList &items = {},
                     bool editable = true);
    QPlainTextEdit *memo(const QString &name, const QString &label, int height = 60);
    DatePicker *date(const QString &name, const QString &label,
                     DatePicker::Form form = DatePicker::Form::Day);
    QCheckBox *check(const QString &name, const QString &caption);
    /** Adds a row holding \a widget under \a label. */
    void row(const QString &label, QWidget *widget);

    /** Returns the label of the last row. */
    QLabel *lastLabel() const { return m_lastLabel; }

private:
    QWidget *m_parent;
    QGridLayout *m_layout;
    QLabel *m_lastLabel = nullptr;
};

/** Creates a push button named \a name with \a caption on \a parent, not taking Enter as default.
 */
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption);
/** Returns a row holding \a buttons side by side, in order. */
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons);
