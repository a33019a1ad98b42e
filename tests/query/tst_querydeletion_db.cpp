/*
 * Runs confirmQueryDeletion() on a real TNavigation window and checks the message shown, the rows
 * left in the database and the state of the panel. init() adds one consignment, opens the data
 * module's dataset on GoodsInfo and shows the panel. A test then sets the reason, queues the
 * dialog answer and calls the function last, because the answer has to be waiting when the
 * question comes.
 */
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "QueryDeletion.h"
#include "Sql.h"
#include "TNavigation.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;

namespace
{

int count(const QString &sql)
{
    // toInt() turns a value that is not a number into 0.
    return Sql::scalar(Database::main(), sql).toInt();
}

} // namespace

// "确定" of the query window's deletion panel.
class TestQueryDeletion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyReasonAsksForOne();
    void noKeepsEverything();
    void yesDeletesWithReason();
    void totalsFollowTheDeletedRow();

private:
    std::unique_ptr<WindowFixture> f;
    // A QPointer becomes null when the window is destroyed, so the delete in cleanup() cannot hit
    // it twice.
    QPointer<TNavigation> w;
    int numId = 0;
};

void TestQueryDeletion::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("DeleteRed")});
    numId = Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                      {QStringLiteral("ConsigneeInfo"), QStringLiteral("张三")}});
    f->dm().SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo"));
    w = new TNavigation(nullptr);
    // The window itself stays unshown, so the tests ask isVisibleTo(w), which tells whether the
    // panel would show with its window.
    w->PaLocateDel->show();
    w->MemDelete->show();
}

void TestQueryDeletion::cleanup()
{
    // The window goes before the fixture whose data module it was used with.
    delete w.data();
    f.reset();
}

void TestQueryDeletion::emptyReasonAsksForOne()
{
    // MemDelete is untouched and no answer is queued: the function has to stop at the missing
    // reason.
    confirmQueryDeletion(w);
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("请填写删除原因！"));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 1);
}

void TestQueryDeletion::noKeepsEverything()
{
    w->MemDelete->setPlainText(QStringLiteral("重复"));
    f->dialogs().queueAnswer(Answer::No);
    confirmQueryDeletion(w);
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("真的要删除这条记录吗？"));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 1);
    QVERIFY(w->PaLocateDel->isVisibleTo(w));
}

void TestQueryDeletion::yesDeletesWithReason()
{
    // The apostrophe would end an SQL literal if the reason were pasted into a statement; here it
    // must reach DeleteInfo unchanged.
    w->MemDelete->setPlainText(QStringLiteral("重复'录入"));
    f->dialogs().queueAnswer(Answer::Yes);
    confirmQueryDeletion(w);
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("记录删除成功！"));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
    QVERIFY(Sql::scalar(Database::main(), QStringLiteral("select FlowNote from DeleteInfo"))
                .toString()
                .endsWith(QStringLiteral(" 删除记录，原因是：重复'录入")));
    QVERIFY(!w->PaLocateDel->isVisibleTo(w));
    QVERIFY(f->dm().SmpDsGoodsInfo->isEmpty());
}

void TestQueryDeletion::totalsFollowTheDeletedRow()
{
    // A second row beside the fixture's, with amounts that do not add up
    // exactly in binary.
    const int other =
        Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                  {QStringLiteral("GoodsCount"), 3},
                                  {QStringLiteral("ArriveFreight"), QStringLiteral("0.1")}});
    Fixtures::pastRules(Database::main(),
              QStringLiteral("update GoodsInfo set GoodsCount = 2, "
                             "ArriveFreight = '0.2' where NumID = ?"),
              {numId});
    f->dm().SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    // Makes the row with 3 pieces and 0.1 current, so that is the one to go.
    QVERIFY(f->dm().SmpDsGoodsInfo->locate(QStringLiteral("NumID"), other));
    // Totals of both rows: 2 rows, 2 + 3 = 5 pieces, 0.2 + 0.1 = 0.3. In doubles 0.3 - 0.1 is
    // slightly below 0.2, yet the labels must read "0.2".
    const double shown[TNavigation::kTotalsValues] = {2, 5, 0, 0.3, 0, 0, 0, 0, 0.3, 0};
    w->setTotals(shown);

    w->MemDelete->setPlainText(QStringLiteral("重复"));
    f->dialogs().queueAnswer(Answer::Yes);
    confirmQueryDeletion(w);
    QCOMPARE(w->totalsValue(0)->text(), QStringLiteral("1"));   // 票数
    QCOMPARE(w->totalsValue(1)->text(), QStringLiteral("2"));   // 件数
    QCOMPARE(w->totalsValue(3)->text(), QStringLiteral("0.2")); // 到付
    QCOMPARE(w->totalsValue(8)->text(), QStringLiteral("0.2")); // 收银
}

QTEST_MAIN(TestQueryDeletion)
#include "tst_querydeletion_db.moc"
