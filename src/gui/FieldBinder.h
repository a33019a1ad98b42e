#pragma once

#include "NumberFilter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "DataSet.h"
class DatePicker;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

/**
 * One control bound to one field of a dataset. Set up through the chained
 * setters that FieldBinder::bind() hands back.
 */
/**
 * Limits the text of \a field (a line edit, an editable combo box or a memo)
 * to \a length characters as the user enters it: typing stops at the limit,
 * and a paste longer than the room left is cut there with a note at the
 * field saying so. What the program puts in the field is never cut.
 */
void limitTextLength(QWidget *field, int length);

/** Returns the note a paste cut to \a length characters gets, \a dropped characters left out. */
QString pasteCutText(int length, int dropped);

class Binding
{
public:
    /** What the field holds. */
    enum class Kind { Text, Integer, Number };

    /** Makes the field a whole number; \a label names it in messages. */
    Binding &integer(const QString &label);
    /**
     * Makes the field a decimal number; \a label names it in messages. With
     * \a precision set, the value may have at most \a precision digits of
     * which \a scale after the point, as a decimal(precision, scale) column holds.
     */
    Binding &number(const QString &label, int precision = 0, int scale = 0);
    /** Sets the key filter of the control (number fields get one fitting their kind otherwise). */
    Binding &filter(NumberFilter::Kind kind);
    /** Lets the user type at most \a length characters (a longer stored value still shows whole).
     */
    Binding &maxLength(int length);
    /** Shows the value without letting the user change it. */
    Binding &readOnly(bool on = true);

    QWidget *control() const { return m_control; }
    QString field() const { return m_field; }
    Kind kind() const { return m_kind; }
    QString label() const { return m_label; }
    int precision() const { return m_precision; }
    int scale() const { return m_scale; }
    bool isReadOnly() const { return m_readOnly; }

    /**
     * Returns the value to write for \a text: null for empty text of a number,
     * the whole number or the exact decimal text; \a error tells what is wrong
     * (empty when nothing).
     */
    QVariant valueFor(const QString &text, QString *error) const;

private:
    friend class FieldBinder;
    QPointer<QWidget> m_control;
    QString m_field;
    Kind m_kind = Kind::Text;
    QString m_label;
    int m_precision = 0;
    int m_scale = 0;
    int m_maxLength = 0;
    bool m_readOnly = false;
    bool m_hasFilter = false;
};

/**
 * Binds the controls of a window to the fields of one dataset: each control
 * shows its field of the current row whenever the row moves, the dataset
 * opens, refreshes or cancels, or the field changes (a line edit from the
 * beginning of its value); a user's edit puts the dataset into edit state (a
 * new row when it is empty) and sets the field.
 *
 * Number fields are checked before a post by validate(): text that is not a
 * number of the field's kind is refused with a message naming the field, so
 * that no database ever gets to decide what "abc" in a rate means.
 */
class FieldBinder : public QObject
{
    Q_OBJECT

public:
    explicit FieldBinder(DataSet *dataSet, QObject *parent = nullptr);
    ~FieldBinder() override;

    DataSet *dataSet() const { return m_ds; }

    /** Binds a line edit. */
    Binding &bind(QLineEdit *edit, const QString &field);
    /** Binds a memo. */
    Binding &bind(QPlainTextEdit *memo, const QString &field);
    /**
     * Binds a combo box: an editable one takes free text, a fixed one only
     * its items. Its list is filled by the caller (FillDBComboFromQuery or addItems).
     */
    Binding &bind(QComboBox *combo, const QString &field);
    /** Binds a check box: checked writes 1, unchecked 0. */
    Binding &bind(QCheckBox *check, const QString &field);
    /** Binds a date field; it writes the text of its form. */
    Binding &bind(DatePicker *date, const QString &field);

    /** Returns the binding of \a control, or nullptr. */
    const Binding *bindingOf(const QWidget *control) const;
    /** Returns the control bound to \a field, or nullptr (names without regard to case). */
    QWidget *controlOf(const QString &field) const;
    /** Returns every binding in the order they were made. */
    QList<const Binding *> bindings() const;

    /** Shows the current row in every control. */
    void showRow();
    /** Returns the text \a control shows. */
    static QString controlText(const QWidget *control);

    /**
     * Checks the number fields of the pending row and writes them in their
     * proper type. Returns false with the message and the control to focus
     * when a field holds text that is not a number of its kind.
     */
    bool validate(QString *message, QWidget **control);

private:
    Binding &add(QWidget *control, const QString &field);
    void show(Binding &b);
    void written(QWidget *control, const QVariant &value);
    void onDataChanged(const QString &field);

    QPointer<DataSet> m_ds;
    QList<Binding *> m_bindings;
    bool m_showing = false;
    bool m_writing = false;
};
