/*
 * Checks that posting an edited GoodsInfo row and appending a line to its FlowNote succeed or fail
 * as one. Both tests seed one consignment in a fresh database, open it in a DataSet, change Remark
 * and hand the pending edit to OperationLog::postWithLine. The outcome is read back with plain
 * SQL, so the checks rest on the stored row and not on what the DataSet holds.
 */
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Fixtures.h"
#include "OperationLog.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QTest>

// A consignment's change and its log line are written together or not at all.
class TestOperationLog : public QObject
{
    Q_OBJECT

private slots:
    void init() { QUAVIK_FRESH_DB(Database::kMain); }
    void cleanup() { TestSupport::dropDatabase(Database::kMain); }
    void postAndLineTogether();
    void neitherWhenTheRowIsGone();
};

void TestOperationLog::postAndLineTogether()
{
    const int id = Fixtures::addConsignment({{"Addr", "北京"}, {"FlowNote", "(@)甲 旧行;"}});
    DataSet goods;
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo"));
    // The change stays pending in the DataSet until postWithLine posts it.
    goods.setValue(QStringLiteral("Remark"), QStringLiteral("改地址"));
    const QString line =
        OperationLog::postWithLine(goods, QStringLiteral("张三"), QStringLiteral(" 修改地址;"));
    // Just the two ends of the line are compared; what stands between the name and the text is
    // left open.
    QVERIFY(line.startsWith(QStringLiteral("(@)张三 ")));
    QVERIFY(line.endsWith(QStringLiteral(" 修改地址;")));
    QCOMPARE(goods.state(), DataSet::Browse);
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select Remark from GoodsInfo where NumID = ?"), {id})
                 .toString(),
             QStringLiteral("改地址"));
    // The returned line must be what was stored, joined to the old log with no separator.
    QCOMPARE(Sql::scalar(Database::main(),
                         QStringLiteral("select FlowNote from GoodsInfo where NumID = ?"), {id})
                 .toString(),
             QStringLiteral("(@)甲 旧行;") + line);
}

void TestOperationLog::neitherWhenTheRowIsGone()
{
    Fixtures::addConsignment({{"Addr", "北京"}});
    DataSet goods;
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo"));
    goods.setValue(QStringLiteral("Remark"), QStringLiteral("改地址"));
    // Another desk deletes the consignment meanwhile.
    Sql::exec(Database::main(), QStringLiteral("delete from GoodsInfo"));
    // The update finds no row, and that must surface as DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, OperationLog::postWithLine(goods, QStringLiteral("张三"),
                                                                 QStringLiteral(" 修改;")));
    QCOMPARE(goods.state(), DataSet::Edit); // still pending for the user
    // The failed post must not bring the row back by inserting it.
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo")).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operationlog_db.moc"
