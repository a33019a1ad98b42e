/*
 * Couples a text box with a popup calendar, the text being the field's value. The calendar opens
 * on the day from calendarDate(), and a choice there goes through pick(), which writes the text
 * and emits both signals. Typing emits edited() alone, and setText() emits neither.
 */
#include "DatePicker.h"

#include "Public.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace
{
constexpr int kButtonWidth = 18;
}

DatePicker::DatePicker(QWidget *parent, Form form) : QWidget(parent), m_form(form)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFixedWidth(kButtonWidth);
    // Clicking the button leaves the focus in the text box.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("选择日期"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);

    // textEdited reports typing but not setText(), which is why pick() has to emit edited()
    // itself.
    connect(m_edit, &QLineEdit::textEdited, this, &DatePicker::edited);
    connect(m_button, &QToolButton::clicked, this, &DatePicker::showCalendar);
}

QString DatePicker::text() const
{
    return m_edit->text();
}

void DatePicker::setText(const QString &text)
{
    // Writing the same text again would needlessly move the cursor to the end.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void DatePicker::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    m_button->setEnabled(!readOnly);
}

QString DatePicker::textFor(const QDate &date, Form form)
{
    switch (form) {
    case Form::Month:
        return date.toString(QStringLiteral("yyyy-MM"));
    case Form::DayAndTime:
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + LocalTimeText();
    case Form::Day:
        break;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate DatePicker::date() const
{
    const QString t = text().trimmed();
    // A month needs a day to parse: "2024-05" is read as 2024-05-01.
    if (m_form == Form::Month)
        return QDate::fromString(t.left(7) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    // The first ten characters are the day, so a time after it is ignored.
    return QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
}

void DatePicker::setPickerDate(const QDate &date)
{
    m_pickerDate = date;
}

QDate DatePicker::calendarDate() const
{
    const QDate shown = date();
    if (shown.isValid())
        return shown;
    return m_pickerDate.isValid() ? m_pickerDate : QDate::currentDate();
}

void DatePicker::pick(const QDate &date)
{
    if (!date.isValid())
        return;
    m_pickerDate = date;
    const QString t = textFor(date, m_form);
    m_edit->setText(t);
    emit picked(date);
    emit edited(t);
}

void DatePicker::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
            m_calendar->hide();
            pick(d);
            m_edit->setFocus();
        });
        // The Enter key is reported by activated, not by clicked, so both are needed.
        connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &d) {
            m_calendar->hide();
            pick(d);
            m_edit->setFocus();
        });
    }
    m_calendar->setSelectedDate(calendarDate());
    m_calendar->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}
