/*
 * Tests how number fields filter typing and pasting, how bound text becomes a value or an error
 * message, how decimals, log lines and dates are written, and how an edit follows the rows of a
 * list. The number and filter tests are driven by tables, where a slot ending in _data supplies
 * the rows that its namesake runs through one by one. The binding tests use a DataSet created in
 * memory, so no database is needed. The date and binding tests are sequences in which each step
 * relies on the state left by the one before.
 */
#include "DataSet.h"
#include "DatePicker.h"
#include "Decimal.h"
#include "FieldBinder.h"
#include "NumberFilter.h"
#include "OperationLog.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using Kind = NumberFilter::Kind;

// The pieces of the window kit that decide what a number field takes and
// how numbers and log lines are written.
class TestKit : public QObject
{
    Q_OBJECT

private slots:
    void filterAdmits_data();
    void filterAdmits();
    void filterSelectsAndPastes_data();
    void filterSelectsAndPastes();
    void numberCheck_data();
    void numberCheck();
    void fixedPlaces_data();
    void fixedPlaces();
    void logLine();
    void datePickerForms();
    void datePickerOpensOn();
    void boundEditOnInMemoryList();
};

void TestKit::filterAdmits_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("digit") << Kind::Digits << ""
                           << ""
                           << "7" << true;
    QTest::newRow("point in digits") << Kind::Digits << "1"
                                     << ""
                                     << "." << false;
    QTest::newRow("letter") << Kind::Decimal << ""
                            << ""
                            << "a" << false;
    QTest::newRow("first point") << Kind::Decimal << "12"
                                 << ""
                                 << "." << true;
    QTest::newRow("second point") << Kind::Decimal << "1.2"
                                  << ""
                                  << "." << false;
    // The selected part is about to be replaced, so it must not count: "1.2" without ".2" leaves
    // "1", and the new point is the only one.
    QTest::newRow("point replacing the selected point") << Kind::Decimal << "1.2"
                                                        << ".2"
                                                        << "." << true;
    QTest::newRow("price takes two points") << Kind::Price << "1.2"
                                            << ""
                                            << "." << true;
    // U+FF11 is the full-width 1. QChar::isDigit() says yes to it, so a filter resting on that
    // call would fail this row.
    QTest::newRow("full-width digit") << Kind::Digits << ""
                                      << "" << QString(QChar(0xFF11)) << false;
    // Backspace arrives as the character with code 8. Refusing it as a non-digit would stop the
    // user from deleting.
    QTest::newRow("backspace") << Kind::Digits << "1"
                               << "" << QString(QChar(8)) << true;
}

void TestKit::filterAdmits()
{
    QFETCH(Kind, kind);
    QFETCH(QString, current);
    QFETCH(QString, selected);
    QFETCH(QString, typed);
    QFETCH(bool, admitted);
    QCOMPARE(NumberFilter::admits(kind, typed, current, selected), admitted);
}

// An empty result stands for a refused paste, after which the test expects the old text 99. Blanks
// and line ends around a number are dropped before it is judged.
void TestKit::filterSelectsAndPastes_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");
    QTest::newRow("a number") << "4321" << "4321";
    QTest::newRow("spaces around it") << "  4321\n" << "4321";
    QTest::newRow("not a number") << "43a1" << "";
    QTest::newRow("a point in a number of pieces") << "43.5" << "";
}

// Ctrl+A selects what is there and Ctrl+V replaces it with the clipboard,
// when the field would take that text typed.
void TestKit::filterSelectsAndPastes()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    QLineEdit edit;
    NumberFilter::install(&edit, NumberFilter::Kind::Digits);
    edit.setText(QStringLiteral("99"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    // Makes sure the whole text is selected first; otherwise the paste would insert into 99 and
    // not replace it.
    QCOMPARE(edit.selectedText(), QStringLiteral("99"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), result.isEmpty() ? QStringLiteral("99") : result);
}

// Decimal rows run with the limits 5 and 2, five digits of which two follow the point. That leaves
// three before it: 999.99 is the largest value taken, 1000 is too large and 0.125 has too many
// places. Accepted decimals are expected as text, with trailing zeros removed, so 10.00 becomes
// "10".
void TestKit::numberCheck_data()
{
    QTest::addColumn<bool>("integer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty is null") << false << " " << QVariant() << "";
    QTest::newRow("exact decimal") << false << "0.28" << QVariant(QStringLiteral("0.28")) << "";
    QTest::newRow("trailing zeros") << false << "10.00" << QVariant(QStringLiteral("10")) << "";
    QTest::newRow("two points") << false << "1.2.3" << QVariant() << "费率必须填写数字！";
    QTest::newRow("exponent") << false << "1e3" << QVariant() << "费率必须填写数字！";
    QTest::newRow("places") << false << "0.125" << QVariant() << "费率最多2位小数！";
    QTest::newRow("too large") << false << "1000" << QVariant() << "费率的数值太大！";
    QTest::newRow("largest") << false << "999.99" << QVariant(QStringLiteral("999.99")) << "";
    QTest::newRow("whole") << true << " 12 " << QVariant(12) << "";
    QTest::newRow("fraction") << true << "1.5" << QVariant() << "费率必须填写整数！";
    // 99999999999 is a whole number but lies beyond a 32-bit int, whose largest value is
    // 2147483647. It gets the same message as a fraction.
    QTest::newRow("overflow") << true << "99999999999" << QVariant() << "费率必须填写整数！";
}

void TestKit::numberCheck()
{
    QFETCH(bool, integer);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, error);
    DataSet ds;
    ds.createInMemory({DataField{QStringLiteral("Rate"), QMetaType::QString, false, 0}});
    FieldBinder binder(&ds);
    QLineEdit edit;
    // bind() returns the binding by reference, so the rule chosen below applies to the one the
    // binder keeps.
    Binding &b = binder.bind(&edit, QStringLiteral("Rate"));
    if (integer)
        b.integer(QStringLiteral("费率"));
    else
        b.number(QStringLiteral("费率"), 5, 2);
    QString message;
    QCOMPARE(b.valueFor(text, &message), value);
    // An accepted text must leave the message empty. A null QString equals an empty one, so the
    // untouched message matches "".
    QCOMPARE(message, error);
}

void TestKit::fixedPlaces_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("text");
    QTest::newRow("round half up") << "2.345" << 2 << "2.35";
    QTest::newRow("round half away from zero") << "-2.345" << 2 << "-2.35";
    // -0.004 rounds to zero, and zero is written without a minus sign.
    QTest::newRow("negative rounding to zero") << "-0.004" << 2 << "0.00";
    QTest::newRow("whole") << "7" << 1 << "7.0";
    QTest::newRow("no places") << "7.5" << 0 << "8";
    QTest::newRow("beyond the kept places") << "1.5" << 6 << "1.500000";
}

void TestKit::fixedPlaces()
{
    QFETCH(QString, value);
    QFETCH(int, places);
    QFETCH(QString, text);
    QCOMPARE(Decimal::fromText(value).toFixed(places), text);
}

void TestKit::logLine()
{
    // The text brings its own leading space, yet only one space may follow the time.
    QCOMPARE(OperationLog::line(QStringLiteral("张三"), QStringLiteral("2026-12-15 08:00:00"),
                                QStringLiteral(" 货物进仓;")),
             QStringLiteral("(@)张三 2026-12-15 08:00:00 货物进仓;"));
}

void TestKit::datePickerForms()
{
    const QDate day(2026, 3, 9);
    QCOMPARE(DatePicker::textFor(day, DatePicker::Form::Day), QStringLiteral("2026-03-09"));
    QCOMPARE(DatePicker::textFor(day, DatePicker::Form::Month), QStringLiteral("2026-03"));
    // The time of day comes from the clock, so only its pattern can be checked, not its value.
    const QString withTime = DatePicker::textFor(day, DatePicker::Form::DayAndTime);
    QVERIFY2(QRegularExpression(QStringLiteral("^2026-03-09 \\d\\d:\\d\\d:\\d\\d$"))
                 .match(withTime)
                 .hasMatch(),
             qPrintable(withTime));

    DatePicker picker(nullptr, DatePicker::Form::Month);
    QSignalSpy edited(&picker, &DatePicker::edited);
    picker.pick(day);
    QCOMPARE(picker.text(), QStringLiteral("2026-03"));
    // The month form keeps no day in the text. Reading "2026-03" back gives the first of the
    // month, not the 9th that was picked.
    QCOMPARE(picker.date(), QDate(2026, 3, 1));
    QCOMPARE(edited.count(), 1);
}

// The calendar opens on the day the text shows, else on the picker's own
// day: today until set, then the last day set or picked, which emptying the
// text does not change.
void TestKit::datePickerOpensOn()
{
    DatePicker picker;
    QCOMPARE(picker.calendarDate(), QDate::currentDate());
    picker.setText(QStringLiteral("2024-02-29"));
    QCOMPARE(picker.calendarDate(), QDate(2024, 2, 29));
    picker.setText(QStringLiteral("不是日期"));
    // Text that is no date falls back to the picker's own day. That is still today, which shows
    // that setting 2024-02-29 as text did not move it.
    QCOMPARE(picker.calendarDate(), QDate::currentDate());

    const QDate server(2025, 12, 31);
    picker.setPickerDate(server);
    picker.setText(QString());
    QCOMPARE(picker.calendarDate(), server);
    picker.showCalendar();
    // The calendar is looked up only after showCalendar() and must already have the server day
    // selected.
    auto *calendar = picker.findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    QCOMPARE(calendar->selectedDate(), server);
    // Sent by hand in place of a mouse click. It counts as a pick: the text is written and the
    // picker's own day moves, so the calendar opens on 5 January once the text is emptied.
    emit calendar->clicked(QDate(2026, 1, 5));
    QCOMPARE(picker.text(), QStringLiteral("2026-01-05"));
    picker.setText(QString());
    QCOMPARE(picker.calendarDate(), QDate(2026, 1, 5));
}

void TestKit::boundEditOnInMemoryList()
{
    // Typing into an empty list starts its first row; moving shows each row.
    DataSet ds;
    ds.createInMemory({DataField{QStringLiteral("Name"), QMetaType::QString, false, 0}});
    FieldBinder binder(&ds);
    QLineEdit edit;
    binder.bind(&edit, QStringLiteral("Name"));
    edit.setText(QStringLiteral("甲"));
    // setText() does not emit textEdited(), which Qt keeps for changes made by the user, so the
    // signal is sent by hand to act as typing.
    emit edit.textEdited(edit.text());
    QCOMPARE(ds.state(), DataSet::Insert);
    ds.post();
    ds.append();
    // The value is set on the list, not on the edit, so this checks the other direction: the edit
    // must follow.
    ds.setValue(QStringLiteral("Name"), QStringLiteral("乙"));
    QCOMPARE(edit.text(), QStringLiteral("乙"));
    ds.post();
    ds.first();
    QCOMPARE(edit.text(), QStringLiteral("甲"));
    edit.setText(QStringLiteral("丙"));
    emit edit.textEdited(edit.text());
    // Cancelling drops the unposted 丙, and the edit must return to the value stored in the row.
    ds.cancel();
    QCOMPARE(edit.text(), QStringLiteral("甲"));
}

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
