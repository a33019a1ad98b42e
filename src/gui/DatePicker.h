#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

/**
 * A date field of the client: a text box that holds the date as text, with
 * a narrow button beside it that opens a calendar. Picking a day writes it
 * in the field's form: "yyyy-MM-dd", "yyyy-MM", or the day followed by the
 * local time "yyyy-MM-dd HH:mm:ss". The text can also be typed.
 */
class DatePicker : public QWidget
{
    Q_OBJECT

public:
    enum class Form { Day, Month, DayAndTime };

    explicit DatePicker(QWidget *parent = nullptr, Form form = Form::Day);

    /** Returns the text box (its objectName is the picker's name with "_edit"). */
    QLineEdit *lineEdit() const { return m_edit; }
    /** Returns the picker button. */
    QToolButton *button() const { return m_button; }
    Form form() const { return m_form; }

    QString text() const;
    void setText(const QString &text);
    void setReadOnly(bool readOnly);

    /** Returns the text \a date takes in \a form (the local time added for DayAndTime). */
    static QString textFor(const QDate &date, Form form);
    /** Returns the date the text shows, invalid when it shows none. */
    QDate date() const;

    /**
     * Sets the picker's own day: the one its calendar opens on while the
     * text shows no date. Until set it is today's local date; a pick sets it
     * too, so emptying the text keeps the last day picked.
     */
    void setPickerDate(const QDate &date);
    /** Returns the day the calendar opens on: the text's date, else the picker's own day. */
    QDate calendarDate() const;

    /** Acts as a pick of \a date in the calendar: writes it and emits picked() and edited(). */
    void pick(const QDate &date);
    /** Opens the calendar under the field. */
    void showCalendar();

Q_SIGNALS:
    /** The user picked a day. */
    void picked(const QDate &date);
    /** The user changed the text, by typing or picking. */
    void edited(const QString &text);

private:
    Form m_form;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QDate m_pickerDate;
};
