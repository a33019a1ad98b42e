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
class QRect;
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

/*
 * The single controls of the windows, all named as the window's code and
 * tests know them and all taking (parent, name, text) in that order. An
 * empty name leaves the control unnamed (a caption nobody looks up).
 * The forms laid out by hand give a place: the control is put there at the
 * place's size.
 */

/** Creates a push button named \a name with \a caption on \a parent, not taking Enter as default.
 */
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption);
/** Creates the push button of makeButton() at \a place, exactly its size. */
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption,
                        const QRect &place);
/** Creates a label named \a name showing \a text on \a parent. */
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text);
/** Creates the label of makeLabel() at \a place. */
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place);
/** Creates an empty line edit named \a name on \a parent. */
QLineEdit *makeEdit(QWidget *parent, const QString &name);
/**
 * Creates a date picker named \a name on \a parent whose text box is named
 * \a editName, as code and tests know both.
 */
DatePicker *makeDatePicker(QWidget *parent, const QString &name, const QString &editName,
                           DatePicker::Form form = DatePicker::Form::Day);
/** Returns a row holding \a buttons side by side, in order. */
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons);
