/*
 * Drives the money steps of a consignment through the database and checks both the Result a call
 * returns and what it leaves in GoodsInfo. A test puts in rows whose columns already spell out a
 * state, such as PrintCount, GetMoneyMan, ConfirmMan and SettleAccountsMan, calls one step on a
 * list of ids and reads the columns back with a new query. Tables of rows cover the refusals, the
 * fee arithmetic and the name filters. The tests of two desks at once keep one Transaction open on
 * a connection of its own while a rival works, most of them through overlap(), and are skipped
 * unless the backend is Postgres.
 */
#include "Arrival.h"
#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Delivery.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "Money.h"
#include "MoneyDesk.h"
#include "MoneyTotals.h"
#include "Procedures.h"
#include "ReportModel.h"
#include "SettlementReport.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using Ids = QList<qint64>;
using Money::Result;

Q_DECLARE_METATYPE(Money::Result::Status)

// The end of a consignment's life: money recorded, confirmed, settled and
// undone, each refused in every state that forbids it, and what two desks
// doing it at once leave behind.
class TestMoneyDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each row of a data table. Several
    // tests rely on starting with no consignments: they count the rows of a whole branch, or
    // expect the day's first settlement to end in 001.
    void init() { QUAVIK_FRESH_DB(Database::kMain); }
    void cleanup() { TestSupport::dropDatabase(Database::kMain); }

    // Qt pairs a slot with the one of the same name plus _data: the first fills the table, the
    // second then runs once per row. Renaming one without the other leaves the test with no table
    // to fetch from.
    void changes_data();
    void changes();
    void settlementNumbersAndConfirmation();
    void undoNeedsSuperAndReason();
    void reminderFollowsConfirmation();
    void confirmedIsLockedEverywhere();
    void voidAfterRecordingButNotAfterConfirming();
    void listsAndTotals();
    void sameAmountOnEverySheet_data();
    void sameAmountOnEverySheet();
    void undoSettlementReturnsTheStateBefore();
    void namesAreNotPatterns_data();
    void namesAreNotPatterns();
    void twoDesksSettleOverlappingLists();
    void confirmWhileVoiding();
    void twoCashiersRecordOneConsignment();
    void confirmWhileRecording();
    void settlementNumberWaitsForNoRow();

private:
    // Reads a single column back over the main connection, so a test sees what the database holds
    // and not what a call reported. The column name is put into the SQL text because a name can't
    // be bound as a parameter; the id is bound.
    static QVariant column(qint64 id, const QString &name)
    {
        return Sql::scalar(Database::main(),
                           QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name),
                           {id});
    }
    // Adds a consignment in the given state, with the branch and fees the tests share. The four
    // keys are inserted last, so they replace the same keys in the state. The fees come to 100.5 +
    // 20 − 0.2 = 120.3, a figure listsAndTotals depends on.
    static qint64 add(const QVariantHash &state)
    {
        QVariantHash row = state;
        row.insert(QStringLiteral("Addr"), QStringLiteral("北京"));
        row.insert(QStringLiteral("ArriveFreight"), QStringLiteral("100.5"));
        row.insert(QStringLiteral("ServiceCharge"), QStringLiteral("20"));
        row.insert(QStringLiteral("TransferCost"), QStringLiteral("0.2"));
        return Fixtures::addConsignment(row);
    }
};

namespace
{

const QString kUser = QStringLiteral("王收银");
// The states below differ only in the columns they fill. PrintCount 1 is what lets money be
// recorded: with 0 the record step answers that the goods have not been delivered yet.
const QVariantHash kHandedOut = {{"PrintCount", 1}};
// GetMoneyMan holds the cashier and the way of paying in one text, joined by "->". The part after
// the arrow is what tells cash from 挂帐 (on account) in the next state, and so whether the row can
// be confirmed or must be settled.
const QVariantHash kPaid = {{"PrintCount", 1}, {"GetMoneyMan", "李->现金"}, {"paytype", "现金"}};
const QVariantHash kOnAccount = {{"PrintCount", 1}, {"GetMoneyMan", "李->挂帐"}};
const QVariantHash kConfirmed = {
    {"PrintCount", 1}, {"GetMoneyMan", "李->现金"}, {"ConfirmMan", "财务"}};
// A settled row carries a ConfirmMan as well, since a settlement confirms what was still open.
// That is why undoing the confirmation of this state must be refused for the settlement and not
// for a missing confirmation.
const QVariantHash kSettled = {{"PrintCount", 1},
                               {"GetMoneyMan", "李->挂帐"},
                               {"ConfirmMan", "财务"},
                               {"SettleAccountsMan", "会计"}};

// Names the step under test as a value, so that a single table can hold rows for five different
// functions.
enum class Act { Record, Confirm, UndoConfirm, Settle, UndoSettle };

// Runs the chosen step with arguments that pass the checks not concerned with the row: both undo
// steps get the role Super and a reason. A refusal seen through this function therefore comes from
// the state of the consignments.
Result act(Act a, const Ids &ids, QSqlDatabase db = {})
{
    switch (a) {
    case Act::Record:
        // Cheque differs from the cash written in the prepared states, so the 支票 the table expects
        // in GetMoneyMan can only come from this call.
        return Money::recordMoney(ids, Money::PayType::Cheque, kUser, db);
    case Act::Confirm:
        return Money::confirm(ids, QStringLiteral("财务甲"), db);
    case Act::UndoConfirm:
        return Money::undoConfirm(ids, QStringLiteral("点错"), QStringLiteral("管理员"),
                                  QStringLiteral("Super"), db);
    case Act::Settle:
        return Money::settle(ids, QStringLiteral("会计乙"), db);
    case Act::UndoSettle:
        return Money::undoSettle(ids, QStringLiteral("客户退票"), QStringLiteral("管理员"),
                                 QStringLiteral("Super"), db);
    }
    // Not reached for the five enumerators, which all return above; it gives the function a value
    // on the remaining path.
    return {};
}

} // namespace

// Lets a QVariant, and so a test table, carry an Act. It has to stand at global scope, after the
// enum and ahead of addColumn<Act>() and QFETCH.
Q_DECLARE_METATYPE(Act)

void TestMoneyDb::changes_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QVariantHash>("state");
    QTest::addColumn<QString>("refusal"); // empty: done
    // The last three columns are read only when refusal is empty: the column to look at, the text
    // it must hold after the step, and a piece of text that must appear in FlowNote. Rows that
    // expect a refusal leave them blank.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("log");

    QTest::newRow("record") << Act::Record << kHandedOut << ""
                            << "GetMoneyMan"
                            << "王收银->支票"
                            << " 柜台收银(支票)";
    QTest::newRow("record: not handed out")
        << Act::Record << QVariantHash{} << "这票货还没有配送，不能收银！"
        << ""
        << ""
        << "";
    QTest::newRow("record: paid") << Act::Record << kPaid << "这票货已经收银，不能再次收银！"
                                  << ""
                                  << ""
                                  << "";
    // Money put on account counts as recorded: GetMoneyMan is filled, so the answer is the same as
    // for a row paid in cash.
    QTest::newRow("record: on account")
        << Act::Record << kOnAccount << "这票货已经收银，不能再次收银！"
        << ""
        << ""
        << "";
    QTest::newRow("confirm") << Act::Confirm << kPaid << ""
                             << "ConfirmMan"
                             << "财务甲"
                             << " 财务确收";
    QTest::newRow("confirm: unpaid")
        << Act::Confirm << kHandedOut << "这票货还没有收银（或是挂帐），不能确收！"
        << ""
        << ""
        << "";
    // A row on account gets the same refusal as one with no money recorded. Its confirmation comes
    // with the settlement instead.
    QTest::newRow("confirm: on account")
        << Act::Confirm << kOnAccount << "这票货还没有收银（或是挂帐），不能确收！"
        << ""
        << ""
        << "";
    QTest::newRow("confirm: confirmed")
        << Act::Confirm << kConfirmed << "这票货已经确收，不能再次确收！"
        << ""
        << ""
        << "";
    // The empty value also matches a NULL column, because the test compares the column as text.
    QTest::newRow("undo confirm") << Act::UndoConfirm << kConfirmed << ""
                                  << "ConfirmMan"
                                  << ""
                                  << " 取消确收，原因：点错";
    QTest::newRow("undo confirm: open")
        << Act::UndoConfirm << kPaid << "这票货还没有确收，不能取消确收！"
        << ""
        << ""
        << "";
    // The row is confirmed, yet the settlement stands in the way: it has to be undone first, and
    // then a confirmation made before it can be undone.
    QTest::newRow("undo confirm: settled")
        << Act::UndoConfirm << kSettled << "这票货已经结帐，不能取消确收！"
        << ""
        << ""
        << "";
    // The log text stops at JZ because the day and sequence that follow depend on when the test
    // runs. settlementNumbersAndConfirmation checks the full form.
    QTest::newRow("settle") << Act::Settle << kOnAccount << ""
                            << "SettleAccountsMan"
                            << "会计乙"
                            << " 欠款结账，结账编号：JZ";
    QTest::newRow("settle: cash") << Act::Settle << kPaid << "这票货不是挂帐记录，不能结帐！"
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("settle: settled") << Act::Settle << kSettled << "这票货已经结帐，不能再次结帐！"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("undo settle") << Act::UndoSettle << kSettled << ""
                                 << "SettleAccountsMan"
                                 << ""
                                 << " 取消结账，原因：客户退票";
    QTest::newRow("undo settle: open")
        << Act::UndoSettle << kOnAccount << "这票货还没有结帐，不能取消结帐！"
        << ""
        << ""
        << "";
    // A row that fails several rules is told the first of them, in the table's order.
    QTest::newRow("record: not handed out, paid and confirmed")
        << Act::Record
        << QVariantHash{{"PrintCount", 0}, {"GetMoneyMan", "李->现金"}, {"ConfirmMan", "财务"}}
        << "这票货还没有配送，不能收银！"
        << ""
        << ""
        << "";
    // ConfirmMan is filled too, but the cashier is told the money is already recorded: that rule
    // is asked before the confirmation is looked at.
    QTest::newRow("record: paid and confirmed")
        << Act::Record << kConfirmed << "这票货已经收银，不能再次收银！"
        << ""
        << ""
        << "";
    // GetMoneyMan is missing while ConfirmMan is filled, so both confirm rules fail. The missing
    // money is reported, not the earlier confirmation.
    QTest::newRow("confirm: unpaid and confirmed")
        << Act::Confirm << QVariantHash{{"PrintCount", 1}, {"ConfirmMan", "财务"}}
        << "这票货还没有收银（或是挂帐），不能确收！"
        << ""
        << ""
        << "";
    // Settled without a ConfirmMan, a mix of columns made to break both rules of the undo. The
    // missing confirmation is named ahead of the settlement.
    QTest::newRow("undo confirm: open and settled")
        << Act::UndoConfirm
        << QVariantHash{{"PrintCount", 1}, {"GetMoneyMan", "李->挂帐"}, {"SettleAccountsMan", "会计"}}
        << "这票货还没有确收，不能取消确收！"
        << ""
        << ""
        << "";
    // Whether the row is on account at all is asked before whether it is settled, so a cash row
    // with a settlement gets the answer about cash.
    QTest::newRow("settle: cash and settled")
        << Act::Settle << QVariantHash{{"PrintCount", 1},
                                       {"GetMoneyMan", "李->现金"},
                                       {"ConfirmMan", "财务"},
                                       {"SettleAccountsMan", "会计"}}
        << "这票货不是挂帐记录，不能结帐！"
        << ""
        << ""
        << "";
}

// Runs one step on a list of three ids: a neighbour that would pass by itself, the row under test
// and an id with no row behind it. The neighbour shows whether a refusal really left the whole
// list alone, and the missing id shows that it neither stops the step nor turns up in the result.
void TestMoneyDb::changes()
{
    QFETCH(Act, act);
    QFETCH(QVariantHash, state);
    QFETCH(QString, refusal);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, log);

    // An open consignment beside it: a list is changed whole or not at all.
    const qint64 other = add(act == Act::Record        ? kHandedOut
                             : act == Act::Confirm     ? kPaid
                             : act == Act::UndoConfirm ? kConfirmed
                             : act == Act::Settle      ? kOnAccount
                                                       : kSettled);
    const qint64 id = add(state);
    // The leading :: is needed because the fetched variable act hides the function. If the two
    // rows had the ids 1 and 2, the list would be 1, 2 and 102, and 102 is not in the database.
    const Result r = ::act(act, {other, id, id + 100});
    if (refusal.isEmpty()) {
        QCOMPARE(r.status, Result::Done);
        // The changed ids keep the order of the list and leave out the one that was not found. The
        // extra parentheses keep the macro from splitting its arguments at the comma inside the
        // braces.
        QCOMPARE(r.changed, (Ids{other, id}));
        // The local variable column hides the static function, hence the class name in front.
        QCOMPARE(TestMoneyDb::column(id, column).toString(), value);
        const QString flow = TestMoneyDb::column(id, QStringLiteral("FlowNote")).toString();
        // The entry begins with the mark (@) and the note starts with it, since nothing was
        // written to this row before the step. The whole note is printed when the check fails.
        QVERIFY2(flow.startsWith(QStringLiteral("(@)")) && flow.contains(log), qPrintable(flow));
        // Every change of state stamps the row, so a search by the time of
        // the last step finds it.
        QCOMPARE(TestMoneyDb::column(id, QStringLiteral("UpdateTime")).toString().size(), 19);
    } else {
        QCOMPARE(r.status, Result::Refused);
        QCOMPARE(r.message, refusal);
        // Just the offending row is named, as id, two dashes and reason. The neighbour would have
        // passed and the missing id is not reported as a refusal.
        QCOMPARE(r.refusedLines, QStringList{QString::number(id) + QStringLiteral("--") + refusal});
        // Empty notes on both rows prove that the neighbour, which comes first in the list, was
        // not changed before the refusal was found.
        QVERIFY(TestMoneyDb::column(other, QStringLiteral("FlowNote")).isNull());
        QVERIFY(TestMoneyDb::column(id, QStringLiteral("FlowNote")).isNull());
        QVERIFY(TestMoneyDb::column(id, QStringLiteral("UpdateTime")).isNull());
    }
    // A list in which no id exists has a status of its own; it is neither Done with nothing
    // changed nor Refused.
    QCOMPARE(::act(act, {id + 100}).status, Result::NoneFound);
}

// Follows one day's sequence through settlements that succeed and one that is refused: 001, a
// refusal, then 002, 003 and 004. On the way it checks who ends up as ConfirmMan.
void TestMoneyDb::settlementNumbersAndConfirmation()
{
    const qint64 a = add(kOnAccount);
    // On account but confirmed earlier by someone else, so the settlement finds the column filled
    // and must leave the name alone.
    const qint64 b =
        add({{"PrintCount", 1}, {"GetMoneyMan", "李->挂帐"}, {"ConfirmMan", "早确收"}});
    const qint64 settled = add(kSettled);

    const Result first = Money::settle({a}, QStringLiteral("会计乙"));
    QCOMPARE(first.status, Result::Done);
    // JZ, the day as eight digits, a dash and the sequence. It can be 001 because the database
    // holds no earlier settlement.
    QVERIFY(QRegularExpression(QStringLiteral("^JZ\\d{8}-001$"))
                .match(first.settlementNumber)
                .hasMatch());
    QCOMPARE(column(a, QStringLiteral("SettleAccountsID")).toString(), first.settlementNumber);
    // The money is received now: the settlement confirms what was open...
    QCOMPARE(column(a, QStringLiteral("ConfirmMan")).toString(), QStringLiteral("会计乙"));

    // ... a refused settlement gives its number back ...
    QCOMPARE(Money::settle({b, settled}, QStringLiteral("会计乙")).status, Result::Refused);
    const Result second = Money::settle({b}, QStringLiteral("会计乙"));
    // The first 11 characters are JZ, eight digits of the day and the dash, for example
    // JZ20261215-, so adding 002 gives the number expected next. Had the refused settlement used
    // up a number, this would be 003.
    QCOMPARE(second.settlementNumber, first.settlementNumber.left(11) + QStringLiteral("002"));
    // ... and keeps who confirmed before.
    QCOMPARE(column(b, QStringLiteral("ConfirmMan")).toString(), QStringLiteral("早确收"));
    // The day's sequence goes on by one each time, whatever another day reached.
    Sql::exec(Database::main(),
              QStringLiteral("insert into SettleNumber (Day, LastNo) values ('20000101', 41)"));
    // The row just inserted says that another day stands at 41. A sequence shared by all days
    // would go on at 042, while this one goes on at 003.
    const Result third = Money::settle({add(kOnAccount)}, QStringLiteral("会计乙"));
    QCOMPARE(third.settlementNumber, first.settlementNumber.left(11) + QStringLiteral("003"));
    const Result fourth = Money::settle({add(kOnAccount)}, QStringLiteral("会计乙"));
    QCOMPARE(fourth.settlementNumber, first.settlementNumber.left(11) + QStringLiteral("004"));
    // The sequence is filled up to three digits but not cut to them: 1 becomes 001, and 1234 stays
    // 1234.
    QCOMPARE(Money::settlementNumber(QStringLiteral("20261215"), 1234),
             QStringLiteral("JZ20261215-1234"));
}

// Each call meets one condition and misses the other: the first gives a reason but has the role
// 经理, the second has the role Super but a reason of blanks. The row is confirmed and not settled,
// so the answer NotAllowed to undoSettle also shows that the reason is checked before the state of
// the row.
void TestMoneyDb::undoNeedsSuperAndReason()
{
    const qint64 id = add(kConfirmed);
    const Result clerk =
        Money::undoConfirm({id}, QStringLiteral("点错"), kUser, QStringLiteral("经理"));
    QCOMPARE(clerk.status, Result::NotAllowed);
    QCOMPARE(clerk.message, QStringLiteral("只有系统管理员（Super）才能取消财务的操作！"));
    const Result blank =
        Money::undoSettle({id}, QStringLiteral("  "), kUser, QStringLiteral("Super"));
    QCOMPARE(blank.status, Result::NotAllowed);
    QCOMPARE(blank.message, QStringLiteral("请填写取消的原因！"));
    QCOMPARE(column(id, QStringLiteral("ConfirmMan")).toString(), QStringLiteral("财务"));
}

// The count behind the reminder and the list finance opens come from two separate queries, and
// they have to agree. Of the four rows two are paid and not confirmed; confirming one takes both
// figures from 2 to 1.
void TestMoneyDb::reminderFollowsConfirmation()
{
    const qint64 a = add(kPaid);
    add(kPaid);
    add(kOnAccount); // on account: nothing to hand in
    add(kConfirmed);
    // Builds and opens the query afresh on each call, so the second use sees the confirmation made
    // in between. The three empty texts leave the cashier and the two days open.
    const auto listed = [] {
        const Money::Query q =
            Money::awaitingConfirmation(QStringLiteral("北京"), QString(), QString(), QString());
        DataSet ds;
        ds.open(q.sql, q.params);
        return ds.rowCount();
    };
    QCOMPARE(Procedures::NotConfirmCount(Database::main(), QStringLiteral("北京")), 2);
    QCOMPARE(listed(), 2);
    QCOMPARE(Money::confirm({a}, QStringLiteral("财务甲")).status, Result::Done);
    QCOMPARE(Procedures::NotConfirmCount(Database::main(), QStringLiteral("北京")), 1);
    QCOMPARE(listed(), 1);
}

// The lock on confirmed money is enforced in other modules as well: matching a car, voiding the
// money and arriving the goods must each find it, whichever way they reach the row.
void TestMoneyDb::confirmedIsLockedEverywhere()
{
    const qint64 id = add(kPaid);
    QCOMPARE(Money::confirm({id}, QStringLiteral("财务甲")).status, Result::Done);

    QCOMPARE(Dispatch::matchCar({id}, QStringLiteral("赵"), kUser, {}).status,
             Dispatch::MatchResult::Confirmed);
    QCOMPARE(Dispatch::cancelCash({id}, QString(), kUser).status,
             Dispatch::CancelResult::Confirmed);
    // Arrival works on the current row of an open data set, not on a list of ids. The row is read
    // after the confirmation, so the data set already holds the ConfirmMan.
    DataSet goods;
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {id});
    QCOMPARE(Arrival::arriveCurrent(goods, {}, kUser).outcome, Arrival::Result::Confirmed);
    QCOMPARE(column(id, QStringLiteral("ArrivedState")).toString(), QStringLiteral("未到"));
}

// The same void is tried on both sides of the confirmation. Before it, GetMoneyMan goes back to
// NULL; after it, the void is refused.
void TestMoneyDb::voidAfterRecordingButNotAfterConfirming()
{
    const qint64 id = add(kHandedOut);
    QCOMPARE(Money::recordMoney({id}, Money::PayType::Cash, kUser).status, Result::Done);
    QCOMPARE(Dispatch::cancelCash({id}, QString(), kUser).status, Dispatch::CancelResult::Voided);
    QVERIFY(column(id, QStringLiteral("GetMoneyMan")).isNull());

    const qint64 other = add(kPaid);
    QCOMPARE(Money::confirm({other}, QStringLiteral("财务甲")).status, Result::Done);
    QCOMPARE(Dispatch::cancelCash({other}, QString(), kUser).status,
             Dispatch::CancelResult::Confirmed);
}

void TestMoneyDb::listsAndTotals()
{
    // Three rows wait for money, and the filter asks for one driver and one day. The second shares
    // the day and differs in the driver; the third names neither. The filter gives a bare day
    // while DeliverDate holds a time too, so 2026-12-15 has to match 2026-12-15 09:00:00.
    const qint64 a =
        add({{"PrintCount", 1}, {"Motorman", "赵"}, {"DeliverDate", "2026-12-15 09:00:00"}});
    add({{"PrintCount", 1}, {"Motorman", "钱"}, {"DeliverDate", "2026-12-15 09:00:00"}});
    const qint64 c = add(kHandedOut);
    const Money::Query waiting = Money::awaitingMoney(QStringLiteral("北京"), QStringLiteral("赵"),
                                                      QStringLiteral("2026-12-15"));
    DataSet ds;
    ds.open(waiting.sql, waiting.params);
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.value(QStringLiteral("NumID")).toLongLong(), a);

    QCOMPARE(Money::recordMoney({a}, Money::PayType::Cash, kUser).status, Result::Done);
    QCOMPARE(Money::recordMoney({c}, Money::PayType::OnAccount, kUser).status, Result::Done);
    // The day is taken from the row that was just recorded, so the query asks for the very day the
    // database holds. The first 10 characters of a stamp like 2026-12-15 09:00:00 are its date.
    const QString today =
        Sql::scalar(Database::main(),
                    QStringLiteral("select GetMoneyDate from GoodsInfo where NumID = ?"), {a})
            .toString()
            .left(10);
    const Money::Query mine = Money::takings(QStringLiteral("北京"), kUser, today);
    ds.open(mine.sql, mine.params);
    // The takings include the money put on account: one row is cash, the other on account, and the
    // two have the same cashier and day.
    QCOMPARE(ds.rowCount(), 2);
    const QList<Money::PayTotal> totals = Money::totalsByPayType(ds);
    QCOMPARE(totals.size(), 2);
    for (const Money::PayTotal &t : totals) {
        QCOMPARE(t.count, 1);
        // 100.5 + 20 − 0.2, exactly.
        QCOMPARE(t.amount.toString(), QStringLiteral("120.3"));
    }
    // The order of the totals is left open, so the test asks only that the two ways of paying
    // differ.
    QVERIFY(totals.at(0).payType != totals.at(1).payType);
}

namespace
{

const QString kBranch = QStringLiteral("北京");

// Whether a page of \a doc prints \a amount as a number, whatever its places.
bool printsAmount(const ReportDocument &doc, const Decimal &amount)
{
    // A piece of text counts when, trimmed, it reads as a number; the comparison is between
    // decimals and not between texts. An amount set inside a longer sentence is not meant to be
    // found, so a sheet has to print it as a text of its own.
    for (const QString &text : doc.texts()) {
        bool ok = false;
        const Decimal d = Decimal::fromText(text.trimmed(), &ok);
        if (ok && d == amount)
            return true;
    }
    return false;
}

Decimal amountOf(const DataSet &rows, int row, const QString &field)
{
    return Decimal::fromVariant(rows.value(row, rows.fieldIndex(field)));
}

// Opens a query the way the money desk does: prepare() comes before open(), and callers then read
// MoneyDesk::kGetMoneyTotal from the rows. The data set is created with new and belongs to the
// caller, who puts it in a unique_ptr.
DataSet *moneyList(const Money::Query &q)
{
    auto *ds = new DataSet;
    MoneyDesk::prepare(*ds);
    ds->open(q.sql, q.params);
    return ds;
}

} // namespace

void TestMoneyDb::sameAmountOnEverySheet_data()
{
    // The fees are kept as text, so no binary fraction comes between the table and the exact
    // decimals they are compared with.
    QTest::addColumn<QString>("freight");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<QString>("pickUp");
    QTest::addColumn<QString>("collected"); // freight + fee − transfer, exactly
    QTest::addColumn<bool>("whole");        // the desk asks exactly this
    // 369.7 + 191.3 − 0.4 = 560.6. Taking off the pick-up cost of 12.6 as well would give 548, the
    // figure that must not be printed.
    QTest::newRow("fractions in every fee")
        << "369.7" << "191.3" << "0.4" << "12.6" << "560.6" << false;
    // In doubles 0.1 + 0.2 − 0.3 leaves a tiny remainder instead of 0. The row fails if any of the
    // sums on the way is done in floating point and not rounded.
    QTest::newRow("tenths that binary fractions miss")
        << "0.1" << "0.2" << "0.3" << "0.7" << "0" << false;
    QTest::newRow("whole numbers") << "370" << "191" << "5" << "12" << "556" << true;
}

// One consignment collected at the counter (cash), handed in and confirmed;
// one of the same fees recorded on account, handed in and settled: every
// list and sheet on the way shows what the counter collected, never less the
// company's own pick-up cost, which stays off the customer's statement.
void TestMoneyDb::sameAmountOnEverySheet()
{
    QFETCH(QString, freight);
    QFETCH(QString, fee);
    QFETCH(QString, transfer);
    QFETCH(QString, pickUp);
    QFETCH(QString, collected);
    QFETCH(bool, whole);
    const Decimal amount = Decimal::fromText(collected);
    // What a sheet would show if it took the company's cost off the customer's money; the checks
    // below look for it to make sure it is absent. The underscore is there because short is a
    // keyword.
    const Decimal short_ = amount - Decimal::fromText(pickUp);
    const QVariantHash fees = {{"Addr", kBranch},
                               {"ArrivedState", "已到"},
                               {"Consign", "顺达"},
                               {"ConsigneeInfo", "王先生/13900001111"},
                               {"ArriveFreight", freight},
                               {"ServiceCharge", fee},
                               {"TransferCost", transfer},
                               {"PickUpCost", pickUp}};
    // The desk's own total is a whole number, so it can equal the exact amount only for fees
    // without fractions: 370 + 191 − 5 = 556.
    if (whole)
        QCOMPARE(Decimal::fromInt(Delivery::totalOfTexts(freight, fee, transfer)), amount);

    // Collected at the counter.
    const qint64 cash = Fixtures::addConsignment(fees);
    {
        // The block ends the life of this data set once the goods are handed out; the later checks
        // read the row again from the database.
        DataSet goods;
        goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
        goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {cash});
        // The direction is set in an edit that is still open when handOut receives the data set;
        // this test does not post it itself.
        goods.edit();
        goods.setValue(QStringLiteral("FactDirection"), QStringLiteral("柜台"));
        // Collecting at the counter records the money in the same step: recordMoney is not called
        // for this consignment, yet it appears in the takings below.
        QCOMPARE(Delivery::handOut(Delivery::HandOut::Collect, goods, kUser,
                                   QStringLiteral("现金"), Delivery::signOffAsRead(goods))
                     .outcome,
                 Delivery::Result::Done);
    }
    // Delivered and written to the customer's account.
    QVariantHash dispatched = fees;
    // Without this the recording that follows would be refused as not handed out, because the
    // shared fees say nothing about PrintCount.
    dispatched.insert(QStringLiteral("PrintCount"), 1);
    const qint64 onAccount = Fixtures::addConsignment(dispatched);
    QCOMPARE(Money::recordMoney({onAccount}, Money::PayType::OnAccount, kUser).status,
             Result::Done);
    const QString day = column(cash, QStringLiteral("GetMoneyDate")).toString().left(10);

    // Handed in: the day's takings and the hand-in sheet.
    std::unique_ptr<DataSet> takings(moneyList(Money::takings(kBranch, kUser, day)));
    QCOMPARE(takings->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        QCOMPARE(amountOf(*takings, r, MoneyDesk::kGetMoneyTotal), amount);
    // Two ways of paying, each with a single consignment of the same fees. In the first table row
    // both come to 560.6 and the grand total stays 560.6, where adding the account would give
    // 1121.2.
    const QList<Money::PayTotal> byType = Money::totalsByPayType(*takings);
    QCOMPARE(byType.size(), 2);
    for (const Money::PayTotal &t : byType)
        QCOMPARE(t.amount, amount);
    // The money put on account was not paid: told apart, not added to the total.
    QCOMPARE(MoneyDesk::grandTotal(byType), amount);
    const ReportDocument handIn =
        layoutReport(MoneyDesk::handInSheet(*takings, QStringLiteral("示范货运"), kUser, day));
    QVERIFY(handIn.unresolved.isEmpty());
    QVERIFY(printsAmount(handIn, amount));
    QVERIFY(!printsAmount(handIn, short_));

    // Confirmed: finance's list and sheet, then the confirmation.
    std::unique_ptr<DataSet> waiting(
        moneyList(Money::awaitingConfirmation(kBranch, kUser, day, day)));
    // One row and not two: the consignment on account does not wait for finance to confirm it, but
    // for its settlement.
    QCOMPARE(waiting->rowCount(), 1);
    QCOMPARE(amountOf(*waiting, 0, MoneyDesk::kGetMoneyTotal), amount);
    const ReportDocument confirmation = layoutReport(MoneyDesk::confirmationSheet(
        *waiting, QStringLiteral("示范货运"), QStringLiteral("财务甲"), kUser, day, day));
    QVERIFY(printsAmount(confirmation, amount));
    QVERIFY(!printsAmount(confirmation, short_));
    QCOMPARE(Money::confirm({cash}, QStringLiteral("财务甲")).status, Result::Done);

    // Settled: the settlement list, the settlement and the customer's statement.
    const Money::Query open = Money::awaitingSettlement(kBranch, {}, {}, {}, {});
    DataSet unsettled;
    // This list gets its total from a calculated field and a handler, both set before open(), so
    // the rows are read with the field in place. SettlementReport::totals() is then checked
    // against the same amount.
    unsettled.addCalculatedField(Consignment::kGetMoneyTotal, QMetaType::QString);
    unsettled.setCalcFieldsHandler(&SettlementReport::fillGetMoneyTotal);
    unsettled.open(open.sql, open.params);
    QCOMPARE(unsettled.rowCount(), 1);
    QCOMPARE(amountOf(unsettled, 0, Consignment::kGetMoneyTotal), amount);
    QCOMPARE(SettlementReport::totals(unsettled).getMoneyTotal, amount);
    const Result settled = Money::settle({onAccount}, QStringLiteral("会计乙"));
    QCOMPARE(settled.status, Result::Done);
    const Money::Query one = Money::settlement(kBranch, settled.settlementNumber);
    DataSet settlement;
    settlement.open(one.sql, one.params);
    // No calculated field was added to this data set, so the total has to be worked out from the
    // row itself and must still agree with the list.
    QCOMPARE(SettlementReport::getMoneyTotal(settlement, 0), amount);
    const ReportDocument statement =
        layoutReport(SettlementReport::statement(settlement, QStringLiteral("示范货运")));
    QVERIFY(statement.unresolved.isEmpty());
    QVERIFY(printsAmount(statement, amount));
    QVERIFY(!printsAmount(statement, short_));
    // The customer must not learn of the pick-up cost by its label either, not just by its amount.
    QVERIFY(!statement.texts().contains(QStringLiteral("提货成本")));
    // Guards against a cost that happens to equal the amount collected, which the statement has to
    // print. In the present rows the two differ, as in 12.6 and 560.6, so the check runs.
    if (Decimal::fromText(pickUp) != amount)
        QVERIFY(!printsAmount(statement, Decimal::fromText(pickUp)));

    // The analysis of confirmed money counts both, each as collected.
    const QList<MoneyTotals::Line> lines =
        MoneyTotals::load(kBranch, day, day, MoneyTotals::GroupBy::PayType);
    // Both consignments are confirmed by now, one by finance and the other through its settlement,
    // and they form one line for each way of paying. Unlike the cashier's grand total, this one
    // adds the account: 560.6 + 560.6 = 1121.2.
    QCOMPARE(lines.size(), 2);
    for (const MoneyTotals::Line &l : lines)
        QCOMPARE(l.getMoneyTotal, amount);
    QCOMPARE(MoneyTotals::grandTotal(lines).getMoneyTotal, amount + amount);
    const ReportDocument analysis = layoutReport(MoneyTotals::report(
        lines, MoneyTotals::GroupBy::PayType, day, day, QStringLiteral("示范货运"), kUser));
    QVERIFY(printsAmount(analysis, amount + amount));
}

// Undoing a settlement gives the consignment back as it was before: a
// confirmation the settlement made goes with it, one made before stays.
void TestMoneyDb::undoSettlementReturnsTheStateBefore()
{
    const qint64 open = add(kOnAccount);
    const QVariantHash early = {{"PrintCount", 1},
                                {"GetMoneyMan", "李->挂帐"},
                                {"ConfirmMan", "早确收"},
                                {"ConfirmDate", "2026-01-05 08:00:00"}};
    // Settled and undone in the same lists as the open row, so a single call has to treat the two
    // confirmations differently.
    const qint64 confirmedBefore = add(early);
    QCOMPARE(Money::settle({open, confirmedBefore}, QStringLiteral("会计乙")).status, Result::Done);
    QCOMPARE(column(open, QStringLiteral("ConfirmMan")).toString(), QStringLiteral("会计乙"));
    // Kept to compare with the stamp the undo leaves. The stamps have one fixed width with the
    // year first, so comparing them as text gives their order in time; an equal stamp is accepted
    // because both steps can fall in the same second.
    const QString settledAt = column(open, QStringLiteral("UpdateTime")).toString();

    QCOMPARE(act(Act::UndoSettle, {open, confirmedBefore}).status, Result::Done);
    // For the row that was open before, the confirmation has to go together with the three
    // settlement columns. Each must be NULL again, and the column's name is printed if it is not.
    for (const char *c : {"ConfirmMan", "ConfirmDate", "SettleAccountsMan", "SettleAccountsDate",
                          "SettleAccountsID"})
        QVERIFY2(column(open, QLatin1String(c)).isNull(), c);
    QCOMPARE(column(confirmedBefore, QStringLiteral("ConfirmMan")).toString(),
             QStringLiteral("早确收"));
    QCOMPARE(column(confirmedBefore, QStringLiteral("ConfirmDate")).toString(),
             QStringLiteral("2026-01-05 08:00:00"));
    QVERIFY(column(confirmedBefore, QStringLiteral("SettleAccountsMan")).isNull());
    QVERIFY(column(open, QStringLiteral("UpdateTime")).toString() >= settledAt);

    // Not confirmed any more: not counted as confirmed money, not locked,
    // and confirmed anew by the next settlement.
    const QList<MoneyTotals::Line> confirmed =
        MoneyTotals::load(kBranch, {}, {}, MoneyTotals::GroupBy::Confirmer);
    // With both days left open, only the row confirmed before remains in the analysis. A leftover
    // from the undone settlement would add a line for 会计乙.
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().group, QStringLiteral("早确收"));
    QCOMPARE(Dispatch::matchCar({open}, QStringLiteral("赵"), kUser, {}).status,
             Dispatch::MatchResult::Matched);
    QCOMPARE(Dispatch::matchCar({confirmedBefore}, QStringLiteral("赵"), kUser, {}).status,
             Dispatch::MatchResult::Confirmed);
    // Settled by another person this time: finding 会计丙 shows that the confirmation was made anew
    // and the first accountant's name did not survive the undo.
    QCOMPARE(Money::settle({open}, QStringLiteral("会计丙")).status, Result::Done);
    QCOMPARE(column(open, QStringLiteral("ConfirmMan")).toString(), QStringLiteral("会计丙"));
}

void TestMoneyDb::namesAreNotPatterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("takers"); // whose money the name's lists hold
    // As a LIKE pattern 王_ would also match 王五, and 甲% would match both 甲 and 甲乙. Compared as
    // text, the first finds its own user and the second nobody, since no taker bears that name.
    QTest::newRow("underscore") << "王_" << QStringList{"王_"};
    QTest::newRow("percent") << "甲%" << QStringList{};
    QTest::newRow("percent alone") << "%" << QStringList{};
    // A name holding both ! and _ must find its own rows even where ! is used to escape a pattern.
    QTest::newRow("the escape of a pattern") << "!_" << QStringList{"!_"};
    QTest::newRow("plain name") << "王五" << QStringList{"王五"};
    // 王五 and 王_ both begin with this name, so a search by prefix would wrongly return their money.
    QTest::newRow("a name's start is not the name") << "王" << QStringList{};
}

// A user name selects the rows of that user only, compared as text: the
// day's takings, the confirmation list's filter and the settlement's consignee.
void TestMoneyDb::namesAreNotPatterns()
{
    QFETCH(QString, name);
    QFETCH(QStringList, takers);
    const QString day = QStringLiteral("2026-12-15");
    QHash<qint64, QString> takerOf;
    // The names are chosen to be caught by a wrong comparison: next to each name with a special
    // character there are others that it would match as a pattern or a prefix.
    for (const QString &taker : {QStringLiteral("王五"), QStringLiteral("王_"),
                                 QStringLiteral("甲乙"), QStringLiteral("!_"),
                                 QStringLiteral("甲")}) {
        const qint64 id = add({{"PrintCount", 1},
                               {"GetMoneyMan", taker + QStringLiteral("->现金")},
                               {"paytype", "现金"},
                               {"GetMoneyDate", day + QStringLiteral(" 10:00:00")}});
        takerOf.insert(id, taker);
        // The same person as a consignee owing money.
        add({{"PrintCount", 1},
             {"GetMoneyMan", "李->挂帐"},
             {"ConsigneeInfo", taker + QStringLiteral("/13900001111")}});
    }
    // Opens a query and returns the names its rows belong to, one entry per row, so a row too many
    // shows up as an extra name. The name is the part before "->" in GetMoneyMan or before "/" in
    // ConsigneeInfo: 王五->现金 gives 王五.
    const auto whose = [&](const Money::Query &q, const QString &field) {
        DataSet ds;
        ds.open(q.sql, q.params);
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QString v = ds.value(r, ds.fieldIndex(field)).toString();
            out << v.left(v.indexOf(field == QLatin1String("GetMoneyMan") ? QStringLiteral("->")
                                                                            : QStringLiteral("/")));
        }
        // Sorted because the order of the rows is not what is tested here.
        std::sort(out.begin(), out.end());
        return out;
    };
    QCOMPARE(whose(Money::takings(kBranch, name, day), QStringLiteral("GetMoneyMan")), takers);
    QCOMPARE(whose(Money::awaitingConfirmation(kBranch, name, day, day),
                   QStringLiteral("GetMoneyMan")),
             takers);
    QCOMPARE(whose(Money::awaitingSettlement(kBranch, name, {}, {}, {}),
                   QStringLiteral("ConsigneeInfo")),
             takers);
}

namespace
{

// Starts \a second on a desk of its own while the first desk's transaction
// \a held is open, commits \a held once the second desk waits for one of its
// locks, and returns once the second desk is done: the two really overlap,
// with no timed wait; \a whileWaiting runs on this desk while the second
// waits. Returns what went wrong, empty when nothing did.
QString overlap(std::unique_ptr<Transaction> &held, const std::function<void(QSqlDatabase)> &second,
                const std::function<void()> &whileWaiting = {})
{
    // A connection apart from both desks, so it can look at the server's activity while one holds
    // a lock and the other waits for it.
    QSqlDatabase watcher = TestSupport::openSecond(QStringLiteral("watcher"));
    QString error;
    const ConnectionSettings settings = TestSupport::settingsOf(Database::kMain);
    // The second desk needs a thread because its call blocks until the first commits. It opens its
    // own connection inside that thread, since Qt allows a connection to be used only from the
    // thread that created it. The captures by reference hold because this function waits for the
    // thread before it returns.
    QThread *desk = QThread::create([&] {
        {
            if (!Database::open(settings, QStringLiteral("second"), Database::Kind::Main, &error))
                return;
            try {
                // Handles to the connection have to be gone before removeDatabase() is called; the
                // inner block and the temporary handle see to that.
                second(QSqlDatabase::database(QStringLiteral("second")));
            } catch (const DbError &e) {
                // An exception must not leave the thread's function, so a database error is turned
                // into text for the caller to report.
                error = e.message();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("second"));
    });
    desk->start();
    // Twenty seconds at most: if the second desk takes no lock the first one holds, the test
    // reports that instead of polling for good.
    const QDeadlineTimer deadline(20000);
    // Asks the server whether any session in this database is waiting for a lock. One is enough,
    // because the rival is the only desk that could be blocked at this point.
    while (Sql::scalar(watcher, QStringLiteral("select count(*) from pg_stat_activity where "
                                               "wait_event_type = 'Lock' and datname = "
                                               "current_database()"))
               .toInt() == 0) {
        if (deadline.hasExpired()) {
            error = QStringLiteral("the second desk never waited for the first");
            break;
        }
        QThread::yieldCurrentThread();
    }
    // Runs with the first transaction still open and the second desk still blocked. Whatever it
    // calls must not need a lock of either one, because the commit that would release it comes
    // afterwards on this same thread.
    if (error.isEmpty() && whileWaiting) {
        try {
            whileWaiting();
        } catch (const DbError &e) {
            error = e.message();
        }
    }
    if (error.isEmpty())
        held->commit();
    // The first transaction has to be over before the wait below, whether it was committed or not.
    // The second desk is blocked on its locks, so waiting for the thread first would not end.
    held.reset();
    desk->wait();
    delete desk;
    TestSupport::closeSecond(QStringLiteral("watcher"));
    return error;
}

} // namespace

// Two accountants settle lists sharing a consignment at the same moment:
// each consignment is settled once, and the numbers differ.
void TestMoneyDb::twoDesksSettleOverlappingLists()
{
    // The overlap depends on row locks and on pg_stat_activity, which belong to the Postgres
    // server.
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    const qint64 a = add(kOnAccount);
    const qint64 shared = add(kOnAccount);
    const qint64 c = add(kOnAccount);
    QSqlDatabase first = TestSupport::openSecond(QStringLiteral("first"));
    // Opened on the same connection the settlement gets, so the settlement stays uncommitted and
    // keeps its locks until overlap() commits.
    auto held = std::make_unique<Transaction>(first);
    const Result one = Money::settle({a, shared}, QStringLiteral("会计甲"), first);
    QCOMPARE(one.status, Result::Done);

    Result two;
    const QString error = overlap(held, [&](QSqlDatabase db) {
        // Written in the other thread and read after overlap() returns, by which time that thread
        // has finished.
        two = Money::settle({shared, c}, QStringLiteral("会计乙"), db);
    });
    TestSupport::closeSecond(QStringLiteral("first"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(two.status, Result::Refused);
    QCOMPARE(two.refusedLines, QStringList{QString::number(shared) +
                                           QStringLiteral("--这票货已经结帐，不能再次结帐！")});
    QCOMPARE(column(shared, QStringLiteral("SettleAccountsID")).toString(), one.settlementNumber);
    // The third consignment was free, but it shared a list with a refused one, so it stays
    // unsettled and can be settled by itself below.
    QVERIFY(column(c, QStringLiteral("SettleAccountsID")).isNull());
    QCOMPARE(
        column(shared, QStringLiteral("FlowNote")).toString().count(QStringLiteral("欠款结账")), 1);
    // The refused settlement gave its number back: the next one follows the first.
    const Result three = Money::settle({c}, QStringLiteral("会计乙"));
    QCOMPARE(three.settlementNumber, one.settlementNumber.left(11) + QStringLiteral("002"));
}

// Finance confirms a consignment while a cashier's void of it waits for the
// row: the void is refused once finance commits, and nothing of it is left.
void TestMoneyDb::confirmWhileVoiding()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    const qint64 id = add(kPaid);
    QSqlDatabase finance = TestSupport::openSecond(QStringLiteral("finance"));
    auto held = std::make_unique<Transaction>(finance);
    // The confirmation succeeds but is not committed, so the void started next has to wait for the
    // row and then judge it by what finance committed.
    QCOMPARE(Money::confirm({id}, QStringLiteral("财务甲"), finance).status, Result::Done);

    Dispatch::CancelResult voided;
    const QString error = overlap(
        held, [&](QSqlDatabase db) { voided = Dispatch::cancelCash({id}, QString(), kUser, db); });
    TestSupport::closeSecond(QStringLiteral("finance"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(voided.status, Dispatch::CancelResult::Confirmed);
    // The cashier's entry is still there and the log has no word of a void, so the refused attempt
    // left no partial change.
    QCOMPARE(column(id, QStringLiteral("GetMoneyMan")).toString(), QStringLiteral("李->现金"));
    QVERIFY(
        !column(id, QStringLiteral("FlowNote")).toString().contains(QStringLiteral("收银作废")));
}

// Two cashiers record the money of the same consignment at once: it is
// recorded once, by the first, and the second is told why.
void TestMoneyDb::twoCashiersRecordOneConsignment()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    const qint64 id = add(kHandedOut);
    QSqlDatabase first = TestSupport::openSecond(QStringLiteral("first"));
    auto held = std::make_unique<Transaction>(first);
    QCOMPARE(Money::recordMoney({id}, Money::PayType::Cash, QStringLiteral("甲"), first).status,
             Result::Done);

    // Different names and ways of paying make it visible which recording won: 甲->现金 must remain
    // and the cheque of 乙 must leave no trace.
    Result two;
    const QString error = overlap(held, [&](QSqlDatabase db) {
        two = Money::recordMoney({id}, Money::PayType::Cheque, QStringLiteral("乙"), db);
    });
    TestSupport::closeSecond(QStringLiteral("first"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(two.status, Result::Refused);
    QCOMPARE(two.message, QStringLiteral("这票货已经收银，不能再次收银！"));
    QCOMPARE(column(id, QStringLiteral("GetMoneyMan")).toString(), QStringLiteral("甲->现金"));
    // The log counts as well: a second entry here would mean that both recordings went through,
    // even if GetMoneyMan looked right.
    QCOMPARE(column(id, QStringLiteral("FlowNote")).toString().count(QStringLiteral("柜台收银")),
             1);
}

// Finance confirms a list while a cashier's recording of one of its rows is
// not committed yet: money not yet recorded is never confirmed, and the
// whole list waits for the next try.
void TestMoneyDb::confirmWhileRecording()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    const qint64 paid = add(kPaid);
    const qint64 open = add(kHandedOut);
    QSqlDatabase cashier = TestSupport::openSecond(QStringLiteral("cashier"));
    auto held = std::make_unique<Transaction>(cashier);
    QCOMPARE(Money::recordMoney({open}, Money::PayType::Cash, kUser, cashier).status, Result::Done);

    // Runs on this thread without overlap(), while the cashier's transaction is open. It has to
    // answer from the committed state, where the row has no money yet. If it waited for the
    // cashier instead, the test would hang, since the commit comes further down on this same
    // thread.
    const Result early = Money::confirm({paid, open}, QStringLiteral("财务甲"));
    QCOMPARE(early.status, Result::Refused);
    QCOMPARE(early.refusedLines,
             QStringList{QString::number(open) +
                         QStringLiteral("--这票货还没有收银（或是挂帐），不能确收！")});
    QVERIFY(column(paid, QStringLiteral("ConfirmMan")).isNull());

    // Commit, end the transaction, then close its connection: the transaction must not outlive the
    // connection it runs on.
    held->commit();
    held.reset();
    TestSupport::closeSecond(QStringLiteral("cashier"));
    // The same list now passes as a whole, in the order given, because the recording has become
    // visible.
    QCOMPARE(Money::confirm({paid, open}, QStringLiteral("财务甲")).changed, (Ids{paid, open}));
    QCOMPARE(column(open, QStringLiteral("ConfirmMan")).toString(), QStringLiteral("财务甲"));
}

// A settlement waiting for a consignment another desk holds has not taken
// the day's number yet: every other desk's settlement of the day goes on
// meanwhile, and the numbers follow in the order they were taken.
void TestMoneyDb::settlementNumberWaitsForNoRow()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks writing at once need the server");
    const qint64 held = add(kOnAccount);
    const qint64 free = add(kOnAccount);
    QSqlDatabase other = TestSupport::openSecond(QStringLiteral("other"));
    // Holds the row with a lock alone: the select for update below changes nothing, so the waiting
    // settlement finds the consignment still on account and can go through once the lock is
    // released.
    auto holding = std::make_unique<Transaction>(other);
    // Another desk's change of that consignment, not committed yet.
    Sql::exec(other, QStringLiteral("select NumID from GoodsInfo where NumID = ? for update"),
              {held});

    Result waiting;
    Result meanwhile;
    // The second desk blocks on the held consignment while this one settles the free one. Had the
    // blocked settlement taken the day's number first, this desk would wait for it in turn, and
    // the commit that frees them both comes only after this call returns.
    const QString error = overlap(holding, [&](QSqlDatabase db) {
        waiting = Money::settle({held}, QStringLiteral("会计甲"), db);
    }, [&] { meanwhile = Money::settle({free}, QStringLiteral("会计乙")); });
    TestSupport::closeSecond(QStringLiteral("other"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(meanwhile.status, Result::Done);
    QCOMPARE(waiting.status, Result::Done);
    // The settlement that started later gets 001 because it reached the sequence first; the one
    // that waited follows with 002.
    QCOMPARE(meanwhile.settlementNumber.right(3), QStringLiteral("001"));
    QCOMPARE(waiting.settlementNumber, meanwhile.settlementNumber.left(11) + QStringLiteral("002"));
}

// Builds a main() with a core application, so no display is needed. The moc output is included
// after it because a class with Q_OBJECT defined in a .cpp needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(TestMoneyDb)
#include "tst_money_db.moc"
