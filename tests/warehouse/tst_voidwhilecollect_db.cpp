#include "DataSet.h"
#include "Database.h"
#include "Delivery.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QTest>

// A cashier voids a hand-out while the counter collects the same
// consignment: whichever comes second works on the row as the first left
// it, and the log keeps both lines in the order they happened.
class TestVoidWhileCollectDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void voidBetweenLookAndCollect();
    void staleCounterAfterVoidCollectsAgain();

private:
    qint64 m_id = 0;
    QString text(const QString &column) const
    {
        return Sql::scalar(Database::main(),
                           QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(column),
                           {m_id})
            .toString();
    }
    // The counter's view of the consignment, ready to collect.
    void openCounter(DataSet &goods)
    {
        goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
        goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {m_id});
        goods.setValue(QStringLiteral("FactDirection"), QStringLiteral("自提"));
    }
    Delivery::Result collect(DataSet &goods)
    {
        return Delivery::handOut(Delivery::HandOut::Collect, goods, QStringLiteral("柜台"),
                                 QStringLiteral("现金"), Delivery::signOffAsRead(goods));
    }
};

void TestVoidWhileCollectDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // Handed out once by a driver, then brought back.
    m_id = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                     {QStringLiteral("ArrivedState"), QStringLiteral("已到")},
                                     {QStringLiteral("PrintCount"), 1},
                                     {QStringLiteral("PrintMan"), QStringLiteral("司机")},
                                     {QStringLiteral("Motorman"), QStringLiteral("李四")},
                                     {QStringLiteral("FlowNote"), QStringLiteral("<配送>")}});
    TestSupport::openSecond(QStringLiteral("cashier"));
}

void TestVoidWhileCollectDb::cleanup()
{
    TestSupport::closeSecond(QStringLiteral("cashier"));
    TestSupport::dropDatabase(Database::kMain);
}

void TestVoidWhileCollectDb::voidBetweenLookAndCollect()
{
    DataSet goods;
    openCounter(goods);
    // Printed: the counter would refuse, until the cashier's void lands.
    QCOMPARE(collect(goods).outcome, Delivery::Result::Refused);
    openCounter(goods);
    const Dispatch::CancelResult voided =
        Dispatch::cancelCash({m_id}, QString(), QStringLiteral("收银员"),
                             QSqlDatabase::database(QStringLiteral("cashier")));
    QCOMPARE(voided.status, Dispatch::CancelResult::Voided);
    const Delivery::Result collected = collect(goods);
    QCOMPARE(collected.outcome, Delivery::Result::Done);

    QCOMPARE(text(QStringLiteral("PrintCount")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("GetMoneyMan")), QStringLiteral("柜台->现金"));
    QVERIFY(text(QStringLiteral("Motorman")).isEmpty());
    const QString log = text(QStringLiteral("FlowNote"));
    QVERIFY2(log.startsWith(QStringLiteral("<配送>") + voided.logLine + collected.logLine),
             qPrintable(log));
}

void TestVoidWhileCollectDb::staleCounterAfterVoidCollectsAgain()
{
    // Voided first: the counter still shows the driver's hand-out it read before.
    DataSet goods;
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {m_id});
    Dispatch::cancelCash({m_id}, QStringLiteral("退货"), QStringLiteral("收银员"),
                         QSqlDatabase::database(QStringLiteral("cashier")));
    QCOMPARE(goods.text(QStringLiteral("PrintCount")), QStringLiteral("1"));
    goods.setValue(QStringLiteral("FactDirection"), QStringLiteral("自提"));
    // The database decides on the row as the void left it.
    QCOMPARE(collect(goods).outcome, Delivery::Result::Done);
    QCOMPARE(goods.text(QStringLiteral("PrintCount")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("Remark")), QStringLiteral("退货"));
    QVERIFY(text(QStringLiteral("FlowNote")).contains(QStringLiteral("收银作废并修改了数据")));
    QVERIFY(text(QStringLiteral("FlowNote")).endsWith(QStringLiteral(" 打印单据并收银")));
}

QTEST_MAIN(TestVoidWhileCollectDb)
#include "tst_voidwhilecollect_db.moc"
