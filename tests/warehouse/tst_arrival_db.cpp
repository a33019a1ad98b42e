/*
 * Checks consignments in and out through the arrival window and compares the dialogs, the stored
 * GoodsInfo rows and the list the window works on. A test adds rows, reads them with openGoods(),
 * opens the window, fills its fields and presses a button. Tests and window share one dataset,
 * whose current row decides where a button starts. A row changed after openGoods() leaves the list
 * out of date, which the tests with a late confirmation rely on. column(), text() and logActions()
 * ask the database itself and so show what was really written.
 */
#include "Arrival.h"
#include "ArrivalCommands.h"
#include "Commands.h"
#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "Decimal.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "Sql.h"
#include "TGoodsLand.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace
{

using Answer = DialogService::Answer;

const QString kTitle = QStringLiteral("Quavik");
// Shown when a single row is refused. The batch buttons ask one of the two questions below
// instead, and their wording differs between arriving and undoing.
const QString kConfirmed = QStringLiteral("这票货已经确收，不能修改！");
const QString kArriveQuestion = QStringLiteral("这票货已经确收，不能修改！是否继续往下？");
const QString kUndoQuestion = QStringLiteral("这票货已经确收，不能作任何修改！是否继续往下？");
// Anchored at both ends, so a date alone or trailing text does not match. It checks the form and
// not whether the day exists, which suits times that differ on every run.
const QRegularExpression kTimeText(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

QSqlDatabase db()
{
    return Database::main();
}

// The column name is put into the SQL text because a name cannot be bound as a parameter; the id
// is bound. The QVariant is returned as it is, so that callers can tell NULL from an empty text
// with isNull().
QVariant column(int id, const QString &name, QSqlDatabase on = db())
{
    return Sql::scalar(on, QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name),
                       {id});
}

// NULL and an empty text both come back as an empty string here. Tests that care about the
// difference use column().
QString text(int id, const QString &name)
{
    return column(id, name).toString();
}

// The log lines of a consignment: "(@)测试员 <server time><action>" each.
QStringList logActions(int id)
{
    // The first group is the time and the second the action with its leading space, up to the next
    // "(" or the end. "(@)测试员 2024-05-06 07:08:09 货物点到" gives " 货物点到", hence the leading space in
    // the expected texts. Older text without this form is passed over.
    static const QRegularExpression line(
        QStringLiteral("\\(@\\)测试员 (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)( [^(]+)"));
    QStringList actions;
    auto it = line.globalMatch(text(id, QStringLiteral("FlowNote")));
    while (it.hasNext())
        actions.append(it.next().captured(2));
    return actions;
}

// A consignment of the fixture's branch, not arrived, not confirmed.
int addGoods(const QVariantHash &more = {})
{
    // Defaults that a test can override: insert() replaces the value of a key that is already
    // there, so what comes in more wins. The result is the NumID of the new row.
    QVariantHash c{{QStringLiteral("Addr"), QStringLiteral("北京")},
                   {QStringLiteral("GoodsCount"), 4},
                   {QStringLiteral("GoodsWeight"), 3.0},
                   {QStringLiteral("ArrivedState"), QStringLiteral("未到")}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        c.insert(it.key(), it.value());
    return Fixtures::addConsignment(c);
}

// The columns of an arrived consignment, for the undo cases.
QVariantHash arrived()
{
    // The values agree with the defaults of addGoods(): 4 pieces arrived of 4, and the rate 2
    // times the weight 3.0 gives the fee 6.
    return {{QStringLiteral("ArrivedState"), QStringLiteral("已到")},
            {QStringLiteral("ArrivedDate"), QStringLiteral("2024-03-01 09:00:00")},
            {QStringLiteral("ArrivedCount"), 4},
            {QStringLiteral("ComeInCount"), 4},
            {QStringLiteral("PPercentage"), 2},
            {QStringLiteral("PickUpCost"), 6},
            {QStringLiteral("FactDirection"), QStringLiteral("A")}};
}

// Sends real key presses, so that the field's key filter and its reactions to typing take part.
// setText(), used elsewhere, puts in text that the filter would not let through. An empty value
// just clears the field.
void type(QLineEdit *edit, const QString &value)
{
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, value);
}

} // namespace

// Arrival check-in through the window: one row and the rows below, arrive
// and undo, the counts, the fee by the exact rule, the stored direction,
// confirmed rows as shown and as found at the update by another desk.
class TestArrivalDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuItemOpensOneWindow();
    void singleArrival_data();
    void singleArrival();
    void directionBuildsOnTheStoredValue();
    void undoKeepsTheDirection();
    void confirmedRowIsNotChanged_data();
    void confirmedRowIsNotChanged();
    void arrivalTime_data();
    void arrivalTime();
    void invalidEntryWritesNothing_data();
    void invalidEntryWritesNothing();
    void batch_data();
    void batch();
    void emptyResultDoesNothing_data();
    void emptyResultDoesNothing();
    void feeField_data();
    void feeField();
    void confirmedAtAnotherDesk_data();
    void confirmedAtAnotherDesk();
    void confirmedSinceReadAmongTheRowsBelow_data();
    void confirmedSinceReadAmongTheRowsBelow();
    void batchFailureIsShownAndStops();

private:
    // The dataset of the data module that the window works on too, so it shows the list as the
    // clerk sees it.
    DataSet *goods() { return m_fx->dm().SmpDsGoodsInfo; }
    void openGoods();
    TGoodsLand *openWindow();
    QPushButton *button(const QString &name);
    void click(const QString &name);

    std::unique_ptr<WindowFixture> m_fx;
    // Points at the window opened last and does not own it. It is null until openWindow() has run.
    TGoodsLand *m_w = nullptr;
};

// The arrival commands are registered here because openWindow() looks the window up by its menu
// name and finds nothing to call without them.
void TestArrivalDb::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    registerArrivalCommands();
}

// Runs after every test, also where desk2 was not opened. m_w is cleared before the fixture goes,
// since the window lives in the fixture's host and the pointer would dangle.
void TestArrivalDb::cleanup()
{
    TestSupport::closeSecond(QStringLiteral("desk2"));
    m_w = nullptr;
    m_fx.reset();
}

// Reads the rows stored so far, so it is called after addGoods(). The order by NumID lets the
// batch tests address a consignment by its place in the list, and the branch filter keeps out
// those of 上海.
void TestArrivalDb::openGoods()
{
    goods()->close();
    goods()->open(
        QStringLiteral("select * from GoodsInfoSubView where Addr = '北京' order by NumID"));
}

// Goes the way of the menu item: finds the command by name and calls it with the host. The result
// is null if no window came up, so callers put it in QVERIFY.
TGoodsLand *TestArrivalDb::openWindow()
{
    Commands::find(QStringLiteral("MiGoodsLand"))(&m_fx->host());
    m_w = windowRef<TGoodsLand>().get();
    return m_w;
}

// Null when the window has no button of that name; needs a window opened by openWindow().
QPushButton *TestArrivalDb::button(const QString &name)
{
    return m_w->findChild<QPushButton *>(name);
}

// QVERIFY2 leaves this helper when the button is missing, before b is used, and records the
// failure with the button's name.
void TestArrivalDb::click(const QString &name)
{
    QPushButton *b = button(name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

// Calls the menu command twice: the second call must come back to the same window and not add
// another to the MDI area.
void TestArrivalDb::menuItemOpensOneWindow()
{
    QVERIFY(Commands::find(QStringLiteral("MiGoodsLand")));
    TGoodsLand *w = openWindow();
    QVERIFY(w);
    Commands::find(QStringLiteral("MiGoodsLand"))(&m_fx->host());
    QCOMPARE(windowRef<TGoodsLand>().get(), w);
    QCOMPARE(m_fx->host().mdiArea()->subWindowList().size(), 1);
    QCOMPARE(w->windowTitle(), QStringLiteral("点到"));
    // In front of the query window only, not of every other window.
    QVERIFY(!w->subWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Host: 1000 × 700 client area, menu bar 22.
    QCOMPARE(w->frameGeometryRect(), QRect(375, 203, 250, 350));
    QVERIFY(kTimeText.match(w->EdtArriveDate->text()).hasMatch());
    // The text field with the arrival time is the edit line of the date picker itself, so a day
    // picked and a time typed end up in one place.
    QCOMPARE(w->findChild<DatePicker *>(QStringLiteral("DtpArriveDate"))->lineEdit(),
             w->EdtArriveDate);
    for (const char *name : {"bsSkinSpbtnSignArrived", "bsSkinSpbtnMuitArrived",
                             "bsSkinSpbtnCancelSign", "bsSkinSpbtnCancelMuit", "bsSkinSpbtnCancel"})
        QVERIFY2(button(QLatin1String(name)), name);
    // "取消" closes it.
    type(w->EdtArrivedCount, QStringLiteral("3"));
    click(QStringLiteral("bsSkinSpbtnCancel"));
    // QTRY_VERIFY runs the event loop while it waits, as the window may be gone only some time
    // after the click.
    QTRY_VERIFY(!windowRef<TGoodsLand>().get());
}

// Expected values follow from the row's 4 pieces and its weight. An empty arrived count becomes 4,
// an empty store count becomes the arrived count, and the fee is rate times weight rounded up to a
// whole number.
void TestArrivalDb::singleArrival_data()
{
    // Typed fields, the row's weight, and what is stored.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("arrivedCount");
    QTest::addColumn<QString>("comeInCount");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<double>("weight");
    QTest::addColumn<int>("wantArrived");
    QTest::addColumn<int>("wantComeIn");
    // Rate and fee are compared as decimal text, so that no rounding of a double can hide a
    // difference. Trailing zeros are dropped: a typed 25.0 is expected as 25.
    QTest::addColumn<QString>("wantRate");
    QTest::addColumn<QString>("wantFee");

    // The row counts 4 pieces.
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << ""
                               << "" << 3.0 << 4 << 4 << "0"
                               << "0";
    // 0.5 × 3.0 = 1.5, rounded up to 2.
    QTest::newRow("0.5 x 3.0 -> 2") << ""
                                    << ""
                                    << ""
                                    << "0.5"
                                    << "" << 3.0 << 4 << 4 << "0.5"
                                    << "2";
    QTest::newRow("2 x 3.0 -> 6") << ""
                                  << ""
                                  << ""
                                  << "2"
                                  << "" << 3.0 << 4 << 4 << "2"
                                  << "6";
    // In floating point 2.2 × 25.0 is a hair above 55 and would round up to 56.
    QTest::newRow("25.0 x 2.2 -> 55") << ""
                                      << ""
                                      << ""
                                      << "25.0"
                                      << "" << 2.2 << 4 << 4 << "25"
                                      << "55";
    // The computed fee would be 2 × 3.0 = 6; the typed 7.5 is stored in its place, without
    // rounding.
    QTest::newRow("typed fee wins") << ""
                                    << ""
                                    << ""
                                    << "2"
                                    << "7.5" << 3.0 << 4 << 4 << "2"
                                    << "7.5";
    // 3 of 4 pieces arrived. The store count is empty and follows the arrived count, so it becomes
    // 3 and not 4.
    QTest::newRow("arrived count typed") << ""
                                         << "3"
                                         << ""
                                         << ""
                                         << "" << 3.0 << 3 << 3 << "0"
                                         << "0";
    // The other way round there is no effect: 2 pieces in store leave the arrived count at 4.
    QTest::newRow("store count typed") << ""
                                       << ""
                                       << "2"
                                       << ""
                                       << "" << 3.0 << 4 << 2 << "0"
                                       << "0";
    QTest::newRow("date typed") << "2024-05-06 07:08:09"
                                << ""
                                << ""
                                << ""
                                << "" << 3.0 << 4 << 4 << "0"
                                << "0";
}

// Checks in one of two consignments and looks at every place the arrival leaves a trace: message,
// stored columns, times, log, list and entry fields. The second consignment must stay as it was.
void TestArrivalDb::singleArrival()
{
    QFETCH(QString, date);
    QFETCH(QString, arrivedCount);
    QFETCH(QString, comeInCount);
    QFETCH(QString, rate);
    QFETCH(QString, fee);
    QFETCH(double, weight);
    QFETCH(int, wantArrived);
    QFETCH(int, wantComeIn);
    QFETCH(QString, wantRate);
    QFETCH(QString, wantFee);

    const int other = addGoods();
    const int id = addGoods({{QStringLiteral("GoodsWeight"), weight}});
    openGoods();
    // The row to check in is the second in the list, so the button has to act on the current row
    // and not on the first.
    QVERIFY(goods()->locate(QStringLiteral("NumID"), id));
    QVERIFY(openWindow());
    if (!date.isEmpty())
        m_w->EdtArriveDate->setText(date);
    type(m_w->EdtArrivedCount, arrivedCount);
    type(m_w->EdtComeInCount, comeInCount);
    // The rate goes before the fee, because typing a rate fills in the computed fee. An empty fee
    // is skipped below for the same reason: type() would clear the field and with it the computed
    // value.
    type(m_w->EdtPPercentage, rate);
    if (!fee.isEmpty())
        type(m_w->EdtPickUpCost, fee);
    click(QStringLiteral("bsSkinSpbtnSignArrived"));

    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("点到成功！")});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, kTitle);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, DialogService::Icon::Information);
    QCOMPARE(text(id, QStringLiteral("ArrivedState")), QStringLiteral("已到"));
    QCOMPARE(column(id, QStringLiteral("ArrivedCount")).toInt(), wantArrived);
    QCOMPARE(column(id, QStringLiteral("ComeInCount")).toInt(), wantComeIn);
    QCOMPARE(Decimal::fromVariant(column(id, QStringLiteral("PPercentage"))).toString(), wantRate);
    QCOMPARE(Decimal::fromVariant(column(id, QStringLiteral("PickUpCost"))).toString(), wantFee);
    // No direction was typed, so the column stays NULL and does not become an empty text.
    QVERIFY(column(id, QStringLiteral("FactDirection")).isNull());
    const QString arrivedAt = text(id, QStringLiteral("ArrivedDate"));
    if (date.isEmpty())
        QVERIFY2(kTimeText.match(arrivedAt).hasMatch(), qPrintable(arrivedAt));
    else
        QCOMPARE(arrivedAt, date);
    // UpdateTime is the server's time of the change, whatever arrival time was typed.
    const QString updated = text(id, QStringLiteral("UpdateTime"));
    QVERIFY2(kTimeText.match(updated).hasMatch(), qPrintable(updated));
    if (date.isEmpty())
        QCOMPARE(updated, arrivedAt);
    else
        QVERIFY(updated != date);
    // The log line carries the arrival time, typed or the server's.
    QCOMPARE(logActions(id), QStringList{QStringLiteral(" 货物点到")});
    // The space on both sides makes sure that the whole time stands between the name and the
    // action in the log line.
    QVERIFY(text(id, QStringLiteral("FlowNote"))
                .contains(QLatin1Char(' ') + arrivedAt + QLatin1Char(' ')));
    QCOMPARE(text(other, QStringLiteral("ArrivedState")), QStringLiteral("未到"));

    // The list shows the row as stored, and the fields are empty again.
    QCOMPARE(goods()->value(QStringLiteral("NumID")).toInt(), id);
    QCOMPARE(goods()->text(QStringLiteral("ArrivedState")), QStringLiteral("已到"));
    QCOMPARE(goods()->text(QStringLiteral("PickUpCost")), wantFee);
    for (QLineEdit *e : {m_w->EdtFactDirection, m_w->EdtArrivedCount, m_w->EdtComeInCount,
                         m_w->EdtPPercentage, m_w->EdtPickUpCost})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    // The date field is not emptied like the others but filled with a time again, ready for the
    // next arrival.
    QVERIFY(kTimeText.match(m_w->EdtArriveDate->text()).hasMatch());
}

// A typed direction is put before the stored one with "--" between them. The second arrival acts
// on a row that has already arrived, which is allowed and logged again.
void TestArrivalDb::directionBuildsOnTheStoredValue()
{
    const int id = addGoods({{QStringLiteral("FactDirection"), QStringLiteral("A")}});
    openGoods();
    QVERIFY(openWindow());
    // Another desk changes the direction after the list was read: the
    // prefix goes onto what is stored, not onto the copy in the list.
    Fixtures::pastRules(db(), QStringLiteral("update GoodsInfo set FactDirection = 'A2' where NumID = ?"),
              {id});
    m_w->EdtFactDirection->setText(QStringLiteral("B"));
    click(QStringLiteral("bsSkinSpbtnSignArrived"));
    // The list still holds A at the click. B--A would mean that the old copy was used.
    QCOMPARE(text(id, QStringLiteral("FactDirection")), QStringLiteral("B--A2"));
    m_w->EdtFactDirection->setText(QStringLiteral("C"));
    click(QStringLiteral("bsSkinSpbtnSignArrived"));
    QCOMPARE(text(id, QStringLiteral("FactDirection")), QStringLiteral("C--B--A2"));
    QCOMPARE(goods()->text(QStringLiteral("FactDirection")), QStringLiteral("C--B--A2"));
    QCOMPARE(logActions(id),
             (QStringList{QStringLiteral(" 货物点到"), QStringLiteral(" 货物点到")}));

    // The directions build up without bound, on either database: a
    // consignment checked in and out many times can still be checked in.
    const QString before = text(id, QStringLiteral("FactDirection"));
    // The direction is set in every round because a successful arrival empties the field. The undo
    // in between leaves the stored direction, so each round adds to it.
    for (int i = 0; i < 30; ++i) {
        click(QStringLiteral("bsSkinSpbtnCancelSign"));
        m_w->EdtFactDirection->setText(QStringLiteral("开发区"));
        click(QStringLiteral("bsSkinSpbtnSignArrived"));
    }
    QCOMPARE(text(id, QStringLiteral("ArrivedState")), QStringLiteral("已到"));
    // Each round adds the 5 characters of "开发区--". Starting from the 8 of "C--B--A2", that makes 8
    // + 30 × 5 = 158.
    QCOMPARE(text(id, QStringLiteral("FactDirection")).size(),
             before.size() + 30 * QStringLiteral("开发区--").size());
}

// Undoes an arrival that has every column filled, so that each one reset is seen to change. The
// direction alone must survive, as the next arrival builds on it.
void TestArrivalDb::undoKeepsTheDirection()
{
    QVariantHash was = arrived();
    // An older log text shows that the undo adds its line to the end and does not replace what is
    // there.
    was.insert(QStringLiteral("FlowNote"), QStringLiteral("旧记录"));
    const int id = addGoods(was);
    openGoods();
    QVERIFY(openWindow());
    click(QStringLiteral("bsSkinSpbtnCancelSign"));

    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("撤消点到成功！")});
    QCOMPARE(text(id, QStringLiteral("ArrivedState")), QStringLiteral("未到"));
    QCOMPARE(text(id, QStringLiteral("ArrivedDate")), QString());
    QVERIFY(kTimeText.match(text(id, QStringLiteral("UpdateTime"))).hasMatch());
    for (const char *c : {"ArrivedCount", "ComeInCount", "PPercentage", "PickUpCost"})
        QCOMPARE(column(id, QLatin1String(c)).toDouble(), 0.0);
    QCOMPARE(text(id, QStringLiteral("FactDirection")), QStringLiteral("A"));
    QVERIFY(text(id, QStringLiteral("FlowNote")).startsWith(QStringLiteral("旧记录(@)测试员 ")));
    QCOMPARE(logActions(id), QStringList{QStringLiteral(" 撤消点到")});
    QCOMPARE(goods()->text(QStringLiteral("ArrivedState")), QStringLiteral("未到"));

    // Arriving again prefixes a further direction.
    m_w->EdtFactDirection->setText(QStringLiteral("B"));
    click(QStringLiteral("bsSkinSpbtnSignArrived"));
    QCOMPARE(text(id, QStringLiteral("FactDirection")), QStringLiteral("B--A"));
}

// Both buttons for a single row run against the same confirmed consignment and have to refuse it
// with the same message.
void TestArrivalDb::confirmedRowIsNotChanged_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::newRow("arrive") << "bsSkinSpbtnSignArrived";
    QTest::newRow("undo") << "bsSkinSpbtnCancelSign";
}

void TestArrivalDb::confirmedRowIsNotChanged()
{
    QFETCH(QString, buttonName);
    // A name in ConfirmMan is what makes a consignment confirmed. The row is already marked so
    // when the list is read; confirmedAtAnotherDesk() covers the case where it is not.
    const int id = addGoods({{QStringLiteral("ConfirmMan"), QStringLiteral("财务")}});
    openGoods();
    QVERIFY(openWindow());
    m_w->EdtPPercentage->setText(QStringLiteral("2"));
    click(buttonName);
    QCOMPARE(m_fx->dialogs().texts(), QStringList{kConfirmed});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, kTitle);
    QCOMPARE(text(id, QStringLiteral("ArrivedState")), QStringLiteral("未到"));
    QVERIFY(column(id, QStringLiteral("FlowNote")).isNull());
    // UpdateTime was never set for this row, so NULL shows that nothing touched it, not even with
    // unchanged values.
    QVERIFY(column(id, QStringLiteral("UpdateTime")).isNull());
    // The fields keep what was typed.
    QCOMPARE(m_w->EdtPPercentage->text(), QStringLiteral("2"));
}

void TestArrivalDb::arrivalTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("empty: the server's time") << "  "
                                              << "2026-12-15 14:05:09";
    QTest::newRow("date and time") << "2026-12-01 08:30:00"
                                   << "2026-12-01 08:30:00";
    QTest::newRow("without seconds") << "2026-12-01 08:30"
                                     << "2026-12-01 08:30:00";
    QTest::newRow("date alone: the server's time of day") << "2026-12-01"
                                                          << "2026-12-01 14:05:09";
    QTest::newRow("words") << "下周一"
                           << "";
    QTest::newRow("another form") << "2026/12/01"
                                  << "";
    QTest::newRow("hour out of range") << "2026-12-01 25:00:00"
                                       << "";
}

// Calls the parsing function directly with a fixed server time, so the results can be compared to
// the second. The window's field and the clock play no part.
void TestArrivalDb::arrivalTime()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QString error;
    const std::optional<QString> t =
        Arrival::arrivalTime(typed, QStringLiteral("2026-12-15 14:05:09"), &error);
    // A refusal comes back as an empty optional, which value_or() maps to the empty text that the
    // data rows use for it. The next line ties the error text to it: set when refused, empty when
    // accepted.
    QCOMPARE(t.value_or(QString()), stored);
    QCOMPARE(error.isEmpty(), !stored.isEmpty());
}

void TestArrivalDb::invalidEntryWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // 99999999999 is above 2147483647, the largest value of a 32-bit int.
    QTest::newRow("count beyond an integer") << "EdtArrivedCount"
                                             << "99999999999"
                                             << "实到件数必须填写整数！";
    // The limits on the size and on the decimal places of a number have separate messages. The
    // rate may have two places and the fee one, so 0.125 and 3.25 each have one too many.
    QTest::newRow("rate too large") << "EdtPPercentage"
                                    << "1000"
                                    << "提货费率的数值太大！";
    QTest::newRow("rate with three places") << "EdtPPercentage"
                                            << "0.125"
                                            << "提货费率最多2位小数！";
    QTest::newRow("fee with two places") << "EdtPickUpCost"
                                         << "3.25"
                                         << "提货费用最多1位小数！";
    // The core refuses what the window's key filter would not let through.
    QTest::newRow("negative count") << "EdtArrivedCount"
                                    << "-3"
                                    << "实到件数不能是负数！";
    QTest::newRow("negative rate") << "EdtPPercentage"
                                   << "-2"
                                   << "提货费率不能是负数！";
    QTest::newRow("negative fee") << "EdtPickUpCost"
                                  << "-5"
                                  << "提货费用不能是负数！";
    QTest::newRow("date as words")
        << "EdtArriveDate"
        << "下周一"
        << "到达日期“下周一”不是有效的日期，请按 2024-03-01 或 2024-03-01 10:30:00 的格式填写！";
    // The date has the right form but the day does not exist, since February 2024 has 29 days. The
    // message repeats what was typed.
    QTest::newRow("no such day") << "EdtArriveDate"
                                 << "2024-02-30"
                                 << "到达日期“2024-02-30”不是有效的日期，请按 2024-03-01 或 "
                                    "2024-03-01 10:30:00 的格式填写！";
}

void TestArrivalDb::invalidEntryWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const int id = addGoods();
    openGoods();
    QVERIFY(openWindow());
    // setText() and not type(), since the key filter would swallow some of these values and the
    // check behind it would not be reached.
    m_w->findChild<QLineEdit *>(field)->setText(value);
    click(QStringLiteral("bsSkinSpbtnSignArrived"));
    QCOMPARE(m_fx->dialogs().texts(), QStringList{message});
    QCOMPARE(text(id, QStringLiteral("ArrivedState")), QStringLiteral("未到"));
    // The log is looked at as well as the state, so that an entry refused after a partial write
    // would be noticed.
    QVERIFY(column(id, QStringLiteral("FlowNote")).isNull());
}

// Rows are numbered 0 to 3 as in the list. Those above start are left alone. At the confirmed row,
// Yes skips it and goes on while No ends the batch there: start 0 with row 1 confirmed changes 0,
// 2 and 3 after Yes, but only 0 after No.
void TestArrivalDb::batch_data()
{
    QTest::addColumn<bool>("undo");
    QTest::addColumn<int>("start");     // row the batch starts on
    QTest::addColumn<int>("confirmed"); // row confirmed, -1: none
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QList<int>>("changed"); // rows changed
    QTest::addColumn<int>("endRow");

    using L = QList<Answer>;
    QTest::newRow("arrive, all rows") << false << 0 << -1 << L{} << QList<int>{0, 1, 2, 3} << 3;
    QTest::newRow("arrive, yes past the confirmed")
        << false << 0 << 1 << L{Answer::Yes} << QList<int>{0, 2, 3} << 3;
    QTest::newRow("arrive, no at the confirmed")
        << false << 0 << 1 << L{Answer::No} << QList<int>{0} << 1;
    QTest::newRow("arrive, from the last row") << false << 3 << -1 << L{} << QList<int>{3} << 3;
    QTest::newRow("undo, yes past the confirmed")
        << true << 1 << 2 << L{Answer::Yes} << QList<int>{1, 3} << 3;
    QTest::newRow("undo, no at the confirmed")
        << true << 0 << 2 << L{Answer::No} << QList<int>{0, 1} << 2;
}

// Runs the batch over four consignments and checks which rows changed, what was stored in them and
// where the list stopped. In the undo cases the rows start as arrived.
void TestArrivalDb::batch()
{
    QFETCH(bool, undo);
    QFETCH(int, start);
    QFETCH(int, confirmed);
    QFETCH(QList<Answer>, answers);
    QFETCH(QList<int>, changed);
    QFETCH(int, endRow);

    QList<int> ids;
    for (int i = 0; i < 4; ++i) {
        QVariantHash c = undo ? arrived() : QVariantHash{};
        // Weight and count differ from row to row, so that values worked out from a neighbouring
        // row would be noticed.
        c.insert(QStringLiteral("GoodsWeight"), 1.5 + i);
        c.insert(QStringLiteral("GoodsCount"), 10 + i);
        if (i == confirmed)
            c.insert(QStringLiteral("ConfirmMan"), QStringLiteral("财务"));
        ids.append(addGoods(c));
    }
    openGoods();
    // The batch starts on the current row, so the start is set before the click.
    QVERIFY(goods()->moveTo(start));
    QVERIFY(openWindow());
    // The typed counts, fee and date are not used by the batch.
    m_w->EdtArriveDate->setText(QStringLiteral("2020-01-01 00:00:00"));
    m_w->EdtArrivedCount->setText(QStringLiteral("1"));
    m_w->EdtPPercentage->setText(QStringLiteral("2"));
    // Set after the rate, as a change of the rate can write to the fee field too.
    m_w->EdtPickUpCost->setText(QStringLiteral("99"));
    m_w->EdtFactDirection->setText(QStringLiteral("B"));
    for (Answer a : answers)
        m_fx->dialogs().queueAnswer(a);
    click(undo ? QStringLiteral("bsSkinSpbtnCancelMuit")
               : QStringLiteral("bsSkinSpbtnMuitArrived"));

    // One question at the confirmed row, none at the end.
    QStringList questions;
    for (int i = 0; i < answers.size(); ++i)
        questions.append(undo ? kUndoQuestion : kArriveQuestion);
    // Comparing the whole list of texts also shows that the batch reports no success at its end,
    // unlike a single arrival.
    QCOMPARE(m_fx->dialogs().texts(), questions);
    for (const ScriptedDialogs::Message &m : m_fx->dialogs().messages()) {
        QCOMPARE(m.buttons, DialogService::Buttons::YesNo);
        QCOMPARE(m.caption, kTitle);
    }
    // After a full run the list stands on the last row, after No on the confirmed row, so the user
    // sees where the batch ended.
    QCOMPARE(goods()->currentRow(), endRow);
    // The fields keep their contents.
    QCOMPARE(m_w->EdtFactDirection->text(), QStringLiteral("B"));

    QString time;
    for (int i = 0; i < 4; ++i) {
        const int id = ids[i];
        const bool wasChanged = changed.contains(i);
        const QString state = text(id, QStringLiteral("ArrivedState"));
        // Rows above the start, the confirmed row and those after a No keep their state and have
        // no log line.
        if (!wasChanged) {
            QCOMPARE(state, undo ? QStringLiteral("已到") : QStringLiteral("未到"));
            QVERIFY(logActions(id).isEmpty());
            continue;
        }
        QCOMPARE(logActions(id),
                 QStringList{undo ? QStringLiteral(" 撤消点到") : QStringLiteral(" 货物点到")});
        // One server time for the whole batch.
        const QString t = text(id, QStringLiteral("UpdateTime"));
        QVERIFY(kTimeText.match(t).hasMatch());
        // The first changed row sets the time, and the later ones have to match it to the second.
        if (time.isEmpty())
            time = t;
        QCOMPARE(t, time);
        QVERIFY(text(id, QStringLiteral("FlowNote")).contains(time));
        if (undo) {
            QCOMPARE(state, QStringLiteral("未到"));
            QCOMPARE(column(id, QStringLiteral("PickUpCost")).toDouble(), 0.0);
            // An undo pays no attention to the typed B: the stored direction A stays.
            QCOMPARE(text(id, QStringLiteral("FactDirection")), QStringLiteral("A"));
        } else {
            QCOMPARE(state, QStringLiteral("已到"));
            QCOMPARE(text(id, QStringLiteral("ArrivedDate")), time);
            // The row's own piece count, 10 to 13, and not the 1 typed in the field.
            QCOMPARE(column(id, QStringLiteral("ArrivedCount")).toInt(), 10 + i);
            QCOMPARE(column(id, QStringLiteral("ComeInCount")).toInt(), 10 + i);
            // ⌈2 × (1.5 + i)⌉
            QCOMPARE(column(id, QStringLiteral("PickUpCost")).toDouble(), double(3 + 2 * i));
            // No stored destination: the typed one alone, no dangling separator.
            QCOMPARE(text(id, QStringLiteral("FactDirection")), QStringLiteral("B"));
        }
        // The list shows what was stored.
        QCOMPARE(goods()->value(i, goods()->fieldIndex(QStringLiteral("ArrivedState"))).toString(),
                 state);
    }
}

// Each of the four buttons is tried on an open list without rows and on a dataset that was not
// opened.
void TestArrivalDb::emptyResultDoesNothing_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<bool>("closed");
    for (const char *b : {"bsSkinSpbtnSignArrived", "bsSkinSpbtnMuitArrived",
                          "bsSkinSpbtnCancelSign", "bsSkinSpbtnCancelMuit"}) {
        QTest::addRow("%s, no rows", b) << QString::fromLatin1(b) << false;
        QTest::addRow("%s, closed", b) << QString::fromLatin1(b) << true;
    }
}

void TestArrivalDb::emptyResultDoesNothing()
{
    QFETCH(QString, buttonName);
    QFETCH(bool, closed);
    // A consignment of 上海, which the branch filter of openGoods() leaves out. It exists in the
    // table, so a button acting without a current row would have something to damage.
    const int id = addGoods({{QStringLiteral("Addr"), QStringLiteral("上海")}});
    if (!closed)
        openGoods();
    QVERIFY(openWindow());
    m_w->EdtFactDirection->setText(QStringLiteral("B"));
    click(buttonName);
    // No message either: with nothing to act on, the click is ignored and is not reported as an
    // error.
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QVERIFY(column(id, QStringLiteral("FlowNote")).isNull());
    QCOMPARE(m_w->EdtFactDirection->text(), QStringLiteral("B"));
}

void TestArrivalDb::feeField_data()
{
    QTest::addColumn<double>("weight");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("fee");
    QTest::newRow("0.5 x 3.0") << 3.0 << "0.5"
                               << "2";
    QTest::newRow("2 x 3.0") << 3.0 << "2"
                             << "6";
    QTest::newRow("25.0 x 2.2") << 2.2 << "25.0"
                                << "55";
    QTest::newRow("a lone point counts as 0") << 3.0 << "."
                                              << "0";
}

// Follows the fee field while the clerk types: filled from the rate, overwritten by hand, restored
// by a double click and emptied together with the rate.
void TestArrivalDb::feeField()
{
    QFETCH(double, weight);
    QFETCH(QString, rate);
    QFETCH(QString, fee);
    // The weight comes from the current row of the list, so one consignment has to be there before
    // the rate is typed.
    addGoods({{QStringLiteral("GoodsWeight"), weight}});
    openGoods();
    QVERIFY(openWindow());
    type(m_w->EdtPPercentage, rate);
    // Makes sure that the key filter let the whole rate through; otherwise the fee would be
    // checked for another number.
    QCOMPARE(m_w->EdtPPercentage->text(), rate);
    QCOMPARE(m_w->EdtPickUpCost->text(), fee);

    // A manual fee stays until a double click puts the computed one back.
    type(m_w->EdtPickUpCost, QStringLiteral("8"));
    QCOMPARE(m_w->EdtPickUpCost->text(), QStringLiteral("8"));
    QTest::mouseDClick(m_w->EdtPickUpCost, Qt::LeftButton);
    QCOMPARE(m_w->EdtPickUpCost->text(), fee);

    m_w->EdtPPercentage->clear();
    // An empty rate gives an empty fee, while the lone point above gives 0.
    QCOMPARE(m_w->EdtPickUpCost->text(), QString());
}

void TestArrivalDb::confirmedAtAnotherDesk_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("one row") << false;
    QTest::newRow("rows below") << true;
}

// The list was read before finance confirmed a consignment at another
// desk: the update refuses it and the user is told, as for a row shown
// confirmed.
void TestArrivalDb::confirmedAtAnotherDesk()
{
    QFETCH(bool, batch);
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks at once are a PostgreSQL matter");
    // Three rows in list order: one free, one confirmed before the list is read and one confirmed
    // after it. The batch meets each of these cases once.
    const int first = addGoods();
    const int shownConfirmed = addGoods({{QStringLiteral("ConfirmMan"), QStringLiteral("财务")}});
    const int last = addGoods();
    openGoods();
    // A second connection with a name of its own plays the other desk. cleanup() closes it by that
    // name, also when the test fails half way.
    QSqlDatabase desk2 = TestSupport::openSecond(QStringLiteral("desk2"));
    QVERIFY(desk2.isOpen());
    // Writes 财务2, where the row shown confirmed has 财务, so the last check can tell which
    // confirmation the list has picked up.
    const auto confirm = [&desk2](int id) {
        Fixtures::pastRules(desk2,
                  QStringLiteral("update GoodsInfo set ConfirmMan = '财务2' where NumID = ?"),
                  {id});
    };
    QVERIFY(openWindow());

    if (!batch) {
        QVERIFY(goods()->locate(QStringLiteral("NumID"), last));
        // Comes after openGoods(), so the list still shows the row as free when the button is
        // pressed and the refusal has to come from the update.
        confirm(last);
        click(QStringLiteral("bsSkinSpbtnSignArrived"));
        QCOMPARE(m_fx->dialogs().texts(), QStringList{kConfirmed});
    } else {
        // While the user answers the question about the row shown
        // confirmed, the next row is confirmed at the other desk.
        m_fx->dialogs().setOnMessage([&](const ScriptedDialogs::Message &m) {
            // The message is already counted when this runs, so size 1 is the first question.
            // Without that condition the second question would confirm the row again.
            if (m_fx->dialogs().messages().size() == 1 && m.text == kArriveQuestion)
                confirm(last);
        });
        // Two answers: the first for the row shown confirmed, the second for the one found
        // confirmed by the update. With Yes to both, the batch then runs out of rows.
        m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Yes});
        click(QStringLiteral("bsSkinSpbtnMuitArrived"));
        // Removed before the block ends, since the callback holds references to local variables of
        // this test.
        m_fx->dialogs().setOnMessage({});
        QCOMPARE(m_fx->dialogs().texts(), (QStringList{kArriveQuestion, kArriveQuestion}));
        QCOMPARE(text(first, QStringLiteral("ArrivedState")), QStringLiteral("已到"));
    }
    QCOMPARE(text(last, QStringLiteral("ArrivedState")), QStringLiteral("未到"));
    QVERIFY(column(last, QStringLiteral("FlowNote")).isNull());
    QVERIFY(column(shownConfirmed, QStringLiteral("FlowNote")).isNull());
    // The list now shows the confirmation made elsewhere.
    QCOMPARE(goods()->value(QStringLiteral("NumID")).toInt(), last);
    QCOMPARE(goods()->text(QStringLiteral("ConfirmMan")), QStringLiteral("财务2"));
}

// Yes changes row 3 as well and ends there; No leaves the list on row 2, where the question was
// asked.
void TestArrivalDb::confirmedSinceReadAmongTheRowsBelow_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<int>("endRow");
    QTest::newRow("yes") << true << QList<int>{0, 1, 3} << 3;
    QTest::newRow("no") << false << QList<int>{0, 1} << 2;
}

// The list was read before the third of four rows, all shown unconfirmed,
// was confirmed: the rows above it arrive, the question is asked on that row
// showing the confirmation, and the answer decides the row below.
void TestArrivalDb::confirmedSinceReadAmongTheRowsBelow()
{
    QFETCH(bool, goOn);
    QFETCH(QList<int>, changed);
    QFETCH(int, endRow);
    QList<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.append(addGoods());
    // Has to be read before the confirmation below. One connection is enough for that, so this
    // case needs no second desk and runs on both databases.
    openGoods();
    Fixtures::pastRules(db(), QStringLiteral("update GoodsInfo set ConfirmMan = '财务2' where NumID = ?"),
              {ids[2]});
    QVERIFY(openWindow());
    // -1 stands for no question asked, as no row has that number.
    int askedOn = -1;
    // Notes the current row at the moment of the question: the list has to be on the refused row
    // by then, so that the user sees which one is meant.
    m_fx->dialogs().setOnMessage(
        [&](const ScriptedDialogs::Message &) { askedOn = goods()->currentRow(); });
    m_fx->dialogs().queueAnswer(goOn ? Answer::Yes : Answer::No);
    click(QStringLiteral("bsSkinSpbtnMuitArrived"));
    m_fx->dialogs().setOnMessage({});

    QCOMPARE(m_fx->dialogs().texts(), QStringList{kArriveQuestion});
    QCOMPARE(askedOn, 2);
    QCOMPARE(goods()->currentRow(), endRow);
    for (int i = 0; i < 4; ++i) {
        const QString state = changed.contains(i) ? QStringLiteral("已到") : QStringLiteral("未到");
        QCOMPARE(text(ids[i], QStringLiteral("ArrivedState")), state);
        QCOMPARE(goods()->value(i, goods()->fieldIndex(QStringLiteral("ArrivedState"))).toString(),
                 state);
        // One log line for a row that arrived and none for the others, so no row was written twice
        // or written and then taken back.
        QCOMPARE(logActions(ids[i]).size(), changed.contains(i) ? 1 : 0);
    }
    QCOMPARE(goods()->value(2, goods()->fieldIndex(QStringLiteral("ConfirmMan"))).toString(),
             QStringLiteral("财务2"));
}

// A database failure in the middle of a batch is shown in the standard
// error box; the rows before stay arrived, the rest are not touched.
void TestArrivalDb::batchFailureIsShownAndStops()
{
    const int first = addGoods();
    const int failing = addGoods();
    const int last = addGoods();
    // The database refuses the middle row's arrival, as a failing disk or a
    // server cut off in the middle of the batch would.
    if (TestSupport::backend() == Backend::Postgres) {
        // PostgreSQL needs a function for the trigger to call, SQLite takes the statement inside
        // the trigger. Both act before the update and fail it for this one row, so the other rows
        // can still be written.
        Sql::exec(db(), QStringLiteral("create function refuse_test_row() returns trigger as $$ "
                                       "begin raise exception 'refused by the test'; end $$ "
                                       "language plpgsql"));
        // The id is put into the text because the condition of a trigger cannot take a bound
        // value.
        Sql::exec(db(), QStringLiteral("create trigger refuse_test_row before update on GoodsInfo "
                                       "for each row when (old.NumID = %1) "
                                       "execute function refuse_test_row()")
                            .arg(failing));
    } else {
        Sql::exec(db(), QStringLiteral("create trigger refuse_test_row before update on GoodsInfo "
                                       "when old.NumID = %1 begin "
                                       "select raise(abort, 'refused by the test'); end")
                            .arg(failing));
    }
    openGoods();
    QVERIFY(openWindow());
    m_w->EdtFactDirection->setText(QStringLiteral("B"));
    click(QStringLiteral("bsSkinSpbtnMuitArrived"));
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, DialogService::Icon::Critical);
    // The first row keeps its arrival although a later one failed, so the batch must not hold its
    // rows in one transaction that is rolled back as a whole.
    QCOMPARE(text(first, QStringLiteral("ArrivedState")), QStringLiteral("已到"));
    QCOMPARE(text(failing, QStringLiteral("ArrivedState")), QStringLiteral("未到"));
    QVERIFY(column(failing, QStringLiteral("FlowNote")).isNull());
    QCOMPARE(text(last, QStringLiteral("ArrivedState")), QStringLiteral("未到"));
    // The list stops on the row that failed, so the user can see where to go on.
    QCOMPARE(goods()->value(QStringLiteral("NumID")).toInt(), failing);
}

// As the class with Q_OBJECT is declared in this .cpp, moc's code for it has to be included after
// the declaration.
QTEST_MAIN(TestArrivalDb)
#include "tst_arrival_db.moc"
