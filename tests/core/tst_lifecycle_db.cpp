/*
 * Holds the consignment lifecycle table against a real main database. One test puts rows of
 * different shapes into GoodsInfo and compares what each state's SQL selects with what its row
 * test says; another asks for refusals on rows built in memory. The rest send changes through
 * GuardedChange::apply or Dispatch and read the columns back, so both the reported outcome and the
 * stored row are checked. Qt Test runs init and cleanup around each test function and each data
 * row, so no test relies on rows left by another.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using Lifecycle::Change;
using Lifecycle::State;

// The table of a consignment's life: every state's SQL and its test of a row
// agree on rows of every shape, the refusals come in the table's order, and a
// change writes only what its row lists.
class TestLifecycleDb : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row too, so the four rows of changeWritesOnlyItsColumns each start
    // from a database without the previous row's consignment.
    void init() { QUAVIK_FRESH_DB(Database::kMain); }
    void cleanup() { TestSupport::dropDatabase(Database::kMain); }

    void sqlAndRowTestAgree();
    void refusalOrder_data();
    void refusalOrder();
    void changeWritesOnlyItsColumns_data();
    void changeWritesOnlyItsColumns();
    void guardedRefusalIsToldByTheTable();
    void emptyConfirmManIsOpenForEveryChange();
    void nulInTypedTextIsDropped();
};

namespace
{

// Kept by hand: a new State is compared by sqlAndRowTestAgree only once it is added here. The
// order does not matter, because each state is checked on its own.
const QList<State> kAllStates = {
    State::NotArrived,         State::Arrived,         State::NotHandedOut, State::HandedOut,
    State::PrintsLeft,         State::Unpaid,          State::Paid,         State::OnAccount,
    State::Unconfirmed,        State::Confirmed,       State::Unsettled,    State::Settled,
    State::ReceiptNotReturned, State::ReceiptReturned, State::NotMatched,   State::Matched,
    State::NotCounter,
};

// A null that still carries the QString type, for storing SQL null in a text column under a key
// that is present.
QVariant null()
{
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

// Three answers are compared for each state: the ids its SQL selects, the ids whose
// Lifecycle::read row passes holds, and the ids whose DataSet row passes it. Nulls matter most
// here: in SQL a comparison with null is neither true nor false and drops the row from the where
// clause, so the C++ test has to come to the same result for a missing value.
void TestLifecycleDb::sqlAndRowTestAgree()
{
    // Nulls, empty texts, blanks, odd counts and both forms of payment.
    const QList<QVariantHash> shapes = {
        {},
        {{"ArrivedState", "已到"},
         {"PrintCount", 1},
         {"GetMoneyMan", "王->现金"},
         {"DeliverMode", "提货"}},
        {{"ArrivedState", "未到"}, {"PrintCount", 0}, {"GetMoneyMan", ""}, {"ConfirmMan", ""}},
        {{"ArrivedState", ""},
         {"PrintCount", 4},
         {"GetMoneyMan", "李->挂帐"},
         {"ConfirmMan", "财务"}},
        {{"PrintCount", -1},
         {"SettleAccountsMan", "结帐"},
         {"singleman", "张"},
         {"Motorman", ""},
         {"DeliverMode", "送货"}},
        {{"PrintCount", 3},
         {"SettleAccountsMan", ""},
         {"singleman", ""},
         {"Motorman", "赵"},
         {"ConfirmMan", " "},
         {"DeliverMode", ""}},
    };
    QList<qint64> ids;
    // Each shape is taken by value because the list is const and the loop adds keys to its copy.
    for (QVariantHash shape : shapes) {
        shape.insert(QStringLiteral("Addr"), QStringLiteral("北京"));
        // Shapes that say nothing of Motorman get an explicit null, so the column's content does
        // not depend on how addConsignment treats a missing key. Shapes with an empty or filled
        // Motorman keep theirs.
        if (!shape.contains(QStringLiteral("Motorman")))
            shape.insert(QStringLiteral("Motorman"), null());
        ids << Fixtures::addConsignment(shape);
    }
    DataSet ds;
    // The order matters: below, data set row i is taken to be ids.at(i), which holds because the
    // ids were collected in the order of insertion and NumID rises with it.
    ds.open(QStringLiteral("select * from GoodsInfo order by NumID"));
    // Equal counts also show that the table holds no rows besides the ones added here; an extra
    // one would shift the pairing by index.
    QCOMPARE(ds.rowCount(), ids.size());
    const QMap<qint64, Lifecycle::Row> read = Lifecycle::read(ids, Database::main());

    for (State state : kAllStates) {
        // The state's SQL serves as the whole where condition. The ordering is needed because the
        // id lists are compared element by element.
        QSqlQuery q = Sql::exec(Database::main(),
                                QStringLiteral("select NumID from GoodsInfo where ") +
                                    Lifecycle::sql(state) + QStringLiteral(" order by NumID"));
        QList<qint64> bySql;
        while (q.next())
            bySql << q.value(0).toLongLong();
        QList<qint64> byRow;
        QList<qint64> byDataSet;
        for (int i = 0; i < ids.size(); ++i) {
            // QMap::value gives a default Row for an id that read did not return, so a missing row
            // shows up only as a disagreement and not as a failed lookup.
            if (Lifecycle::holds(state, read.value(ids.at(i))))
                byRow << ids.at(i);
            if (Lifecycle::holds(state, Lifecycle::fromDataSet(ds, i)))
                byDataSet << ids.at(i);
        }
        // Kept in a named variable because QVERIFY2 takes a bare char pointer, which must stay
        // valid for both checks. A failure then prints the SQL of the state concerned.
        const QByteArray what = Lifecycle::sql(state).toUtf8();
        QVERIFY2(bySql == byRow, what.constData());
        QVERIFY2(bySql == byDataSet, what.constData());
    }
}

// Rows meet several grounds for refusal at once, so the text that comes back tells which one was
// tested first.
void TestLifecycleDb::refusalOrder_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("printCount");
    QTest::addColumn<QString>("getMoneyMan");
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<QString>("refusal");

    const QString confirmed = QStringLiteral("财务");
    // Printed, paid and confirmed together: the print is told. The next row differs only in a
    // print count of 0, and the payment is told although the row is confirmed as well.
    QTest::newRow("collect: printed before paid")
        << Change::Collect << 1 << "王->现金" << confirmed << "这票货已经打印过，不能提货！";
    QTest::newRow("collect: paid before confirmed")
        << Change::Collect << 0 << "王->现金" << confirmed << "这票货已经收银，不能再次提货！";
    QTest::newRow("dispatch: confirmed")
        << Change::Dispatch << 0 << "" << confirmed << "这票货已经确收，不能配送！";
    // An empty refusal stands for an allowed change.
    QTest::newRow("collect: open") << Change::Collect << 0 << ""
                                   << ""
                                   << "";
    // This row and the next hold the same values, 0 prints and confirmed, but the two changes test
    // them in opposite order: Reprint tells the confirmation, DeskReprint the missing print.
    QTest::newRow("reprint: confirmed before never printed")
        << Change::Reprint << 0 << "" << confirmed << "这票货物已经确收，不能再打印！";
    QTest::newRow("desk reprint: never printed before confirmed")
        << Change::DeskReprint << 0 << "" << confirmed << "这票货物还没有配送，不能打印！";
    // The limit lies between this row and the next: with 4 prints a reprint is refused, with 3 it
    // is allowed and would be the fourth.
    QTest::newRow("reprint: four prints") << Change::Reprint << 4 << ""
                                          << ""
                                          << "这票货物已经打印了4次，不能再打印！";
    QTest::newRow("reprint: allowed") << Change::Reprint << 3 << ""
                                      << ""
                                      << "";
    QTest::newRow("void: confirmed")
        << Change::CashVoid << 1 << "" << confirmed << "这票货已经确收，不能作废收银！";
    // Four prints and a confirmation together still give no refusal for this change.
    QTest::newRow("signatory: always") << Change::SignatorySave << 4 << "" << confirmed << "";
}

void TestLifecycleDb::refusalOrder()
{
    QFETCH(Change, change);
    QFETCH(int, printCount);
    QFETCH(QString, getMoneyMan);
    QFETCH(QString, confirmMan);
    QFETCH(QString, refusal);
    // Fields not set below keep the defaults of Row, so a rule that reads another field sees its
    // default here.
    Lifecycle::Row row;
    row.printCount = printCount;
    row.getMoneyMan = getMoneyMan;
    row.confirmMan = confirmMan;
    QCOMPARE(Lifecycle::refusal(change, row), refusal);
    // allows and refusal must not drift apart: a change is allowed exactly when its refusal text
    // is empty.
    QCOMPARE(Lifecycle::allows(change, row), refusal.isEmpty());
}

void TestLifecycleDb::changeWritesOnlyItsColumns_data()
{
    QTest::addColumn<QString>("column"); // written by an arrival beside ArrivedState
    QTest::addColumn<bool>("allowed");
    QTest::newRow("another change's column") << "ConfirmMan" << false;
    // A column is one of the list by its whole name: Direction is part of
    // FactDirection and a column of its own.
    QTest::newRow("part of a listed name") << "Direction" << false;
    // Catches a match by prefix, as the row above catches a match by substring.
    QTest::newRow("a listed name and more") << "FactDirection2" << false;
    QTest::newRow("listed, as SQL spells names") << "factdirection" << true;
}

void TestLifecycleDb::changeWritesOnlyItsColumns()
{
    QFETCH(QString, column);
    QFETCH(bool, allowed);
    const qint64 id = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")}});
    // An arrival that would also confirm the consignment is a program error.
    GuardedChange::Change c(Change::Arrive);
    // ArrivedState belongs to an arrival, so only the second column can cause the refusal.
    c.set(QStringLiteral("ArrivedState"), QStringLiteral("已到")).set(column, QStringLiteral("谁"));
    c.logLine = QStringLiteral("(@)张三 货物点到");
    if (allowed) {
        QCOMPARE(GuardedChange::apply({id}, c).changed, QList<qint64>{id});
        return;
    }
    // Stays empty if apply does not throw, and the comparison below then fails, so a missing
    // exception is noticed too.
    QString message;
    try {
        GuardedChange::apply({id}, c);
    } catch (const DbError &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("程序错误：这项操作不能修改字段 ") + column +
                          QStringLiteral("。"));
    // The permitted column must be untouched as well: one wrong column stops the whole change, not
    // just its own part.
    QVERIFY(Sql::scalar(Database::main(),
                        QStringLiteral("select ArrivedState from GoodsInfo where NumID = ?"), {id})
                .toString() != QStringLiteral("已到"));
    QVERIFY(Sql::scalar(Database::main(),
                        QStringLiteral("select ConfirmMan from GoodsInfo where NumID = ?"), {id})
                .isNull());
    // The change carried a log line, yet a refused change must leave no trace in the log column.
    QVERIFY(Sql::scalar(Database::main(),
                        QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {id})
                .isNull());
}

void TestLifecycleDb::guardedRefusalIsToldByTheTable()
{
    // Collected at another counter after this desk read the row: the update
    // is refused and the message fits the row as it now stands.
    const qint64 id = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")}});
    // PrintCount is 0, so no print can be the ground for refusal and the payment has to be the one
    // told.
    Fixtures::pastRules(Database::main(),
              QStringLiteral("update GoodsInfo set PrintCount = 0, GetMoneyMan = '王->现金' "
                             "where NumID = ?"),
              {id});
    GuardedChange::Change c(Change::Dispatch);
    c.set(QStringLiteral("PrintMan"), QStringLiteral("张三"));
    // A row that does not allow the change comes back in the Outcome, with its id and a text. Only
    // a wrongly built change, as in changeWritesOnlyItsColumns, throws DbError.
    const GuardedChange::Outcome out = GuardedChange::apply({id}, c);
    QCOMPARE(out.refused, QList<qint64>{id});
    QCOMPARE(out.refusal, QStringLiteral("这票货已经收银，不能再次配送！"));
}

void TestLifecycleDb::emptyConfirmManIsOpenForEveryChange()
{
    // A cash void used to treat an empty ConfirmMan as confirmed while every
    // other change treats it as open: one predicate for all now.
    const qint64 open = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                                  {QStringLiteral("PrintCount"), 1},
                                                  {QStringLiteral("ConfirmMan"), QString("")}});
    const qint64 locked =
        Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                  {QStringLiteral("PrintCount"), 1},
                                  {QStringLiteral("ConfirmMan"), QStringLiteral("财务")}});
    QCOMPARE(Dispatch::cancelCash({open}, QString(), QStringLiteral("王")).status,
             Dispatch::CancelResult::Voided);
    QCOMPARE(Dispatch::cancelCash({locked}, QString(), QStringLiteral("王")).status,
             Dispatch::CancelResult::Confirmed);
    // The print count is still 1, so the refused void did not reset it.
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select PrintCount from GoodsInfo where NumID = ?"),
                         {locked})
                 .toInt(),
             1);
}

void TestLifecycleDb::nulInTypedTextIsDropped()
{
    // A void reason and a driver with a NUL in them: stored without it on
    // both databases, never a raw statement error.
    const qint64 id = Fixtures::addConsignment(
        {{QStringLiteral("Addr"), QStringLiteral("北京")}, {QStringLiteral("PrintCount"), 1}});
    // QString carries its length, so the NUL sits in the middle of the text and does not end it.
    const QString reason = QStringLiteral("退") + QChar(0) + QStringLiteral("货");
    QCOMPARE(Dispatch::cancelCash({id}, reason, QStringLiteral("王")).status,
             Dispatch::CancelResult::Voided);
    // Follows the void on the same consignment. Here the NUL comes last, so both an inner and a
    // trailing one are covered.
    QCOMPARE(
        Dispatch::matchCar({id}, QStringLiteral("赵") + QChar(0), QStringLiteral("王"), {}).status,
        Dispatch::MatchResult::Matched);
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select Remark from GoodsInfo where NumID = ?"), {id})
                 .toString(),
             QStringLiteral("退货"));
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select Motorman from GoodsInfo where NumID = ?"), {id})
                 .toString(),
             QStringLiteral("赵"));
}

// Runs on QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestLifecycleDb)
#include "tst_lifecycle_db.moc"
