/*
 * Walks a consignment through its stages in the database and checks what FlowTrack reads back: the
 * timeline, the search, the parsed log, the printed page and the lookup window. The database tests
 * begin with entered(), which adds the row with its first log line, and several then run entries
 * of stages() by index, where a later entry builds on the columns the earlier ones wrote. A stage
 * is written either by stamp() or by the Dispatch, Delivery and Money functions themselves. The
 * window fixture in f is set up before a test and released after it, and the tests take their
 * window host and recorded dialogs from it.
 */
#include "DataSet.h"
#include "Database.h"
#include "Delivery.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "FlowTrack.h"
#include "Money.h"
#include "OperationLog.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "TFlowTrack.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace
{

// The branch that entered() puts into Addr and that lookups must pass; wholeLife() checks that the
// same id is not found under another one.
const QString kBranch = QStringLiteral("北京");

// A stage written the way the desk writes it: columns and a log line.
void stamp(qint64 id, const QString &assignments, const QVariantList &values, const QString &line)
{
    // The order follows the question marks in the statement: the caller's values first, then the
    // log line, then the id. The arrival stage passes four values, which makes six parameters for
    // six marks.
    QVariantList params = values;
    params << line << id;
    // Without coalesce a null FlowNote would turn the whole concatenation into null, and the new
    // line would be lost with it.
    Fixtures::pastRules(Database::main(),
              QStringLiteral("update GoodsInfo set ") + assignments +
                  QStringLiteral(", FlowNote = coalesce(FlowNote,'') || ? where NumID = ?"),
              params);
}

// Returns the id that the stages work on. Other tests depend on these values: the waybill, the
// BillID and the mobile are search keys in find_data(), and the count of 3 comes back in the
// arrival detail and on the printed page.
qint64 entered()
{
    return Fixtures::addConsignment(
        {{QStringLiteral("Addr"), kBranch},
         {QStringLiteral("Consign"), QStringLiteral("华南代理")},
         {QStringLiteral("Waybill"), QStringLiteral("784-1111")},
         {QStringLiteral("BillID"), QStringLiteral("A-1")},
         {QStringLiteral("ConsigneeInfo"), QStringLiteral("王先生 朝阳路1号")},
         {QStringLiteral("curstel"), QStringLiteral("13900001111")},
         {QStringLiteral("GoodsName"), QStringLiteral("服装")},
         {QStringLiteral("GoodsCount"), 3},
         {QStringLiteral("InputDate"), QStringLiteral("2026-06-01 09:00:00")},
         {QStringLiteral("FlowNote"),
          OperationLog::line(QStringLiteral("录单员"), QStringLiteral("2026-06-01 09:00:00"),
                             QStringLiteral(" 录入传真"))}});
}

// The stages in order, each done to a consignment that went through the
// ones before: by the desk's own functions where a test can call them.
const QList<std::function<void(qint64)>> &stages()
{
    // Built once, on the first call, and shared by the tests; the entries capture nothing, so no
    // state passes between them except through the row. Entry 0 is empty because entered() has
    // already done that stage, which keeps the index equal to the "through" column of
    // wholeLife_data().
    static const QList<std::function<void(qint64)>> s = {
        [](qint64) {},
        [](qint64 id) {
            // Both counts are set to 3, which the timeline is expected to show as 实到3件，进仓3件.
            stamp(id,
                  QStringLiteral(
                      "ArrivedState = ?, ArrivedDate = ?, ArrivedCount = ?, ComeInCount = ?"),
                  {QStringLiteral("已到"), QStringLiteral("2026-06-02 10:00:00"), 3, 3},
                  OperationLog::line(QStringLiteral("仓管员"),
                                     QStringLiteral("2026-06-02 10:00:00"),
                                     QStringLiteral(" 货物点到")));
        },
        [](qint64 id) {
            // InformState holds no time. The time written for this stage stands in its log line
            // alone, yet wholeLife() expects a full time for the step.
            stamp(id, QStringLiteral("InformState = ?"), {QStringLiteral("已通知")},
                  OperationLog::line(QStringLiteral("客服员"),
                                     QStringLiteral("2026-06-02 11:00:00"),
                                     QStringLiteral(" 通知客户")));
        },
        [](qint64 id) {
            // A failed QCOMPARE returns from this lambda and not from the test, so a caller has to
            // ask whether the stage failed.
            QCOMPARE(
                Dispatch::matchCar({id}, QStringLiteral("李师傅"), QStringLiteral("调度员"), {})
                    .status,
                Dispatch::MatchResult::Matched);
        },
        [](qint64 id) {
            // The row is read here, after the earlier stages, so that the hand-out starts from the
            // matched state. signOffAsRead() takes its values from this same data set.
            DataSet goods;
            goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
            goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {id});
            goods.edit();
            goods.setValue(QStringLiteral("FactDirection"), QStringLiteral("朝阳"));
            QCOMPARE(Delivery::handOut(Delivery::HandOut::Dispatch, goods, QStringLiteral("单证员"),
                                       QString(), Delivery::signOffAsRead(goods))
                         .outcome,
                     Delivery::Result::Done);
        },
        [](qint64 id) {
            // The goods are signed for at 15:00 and the clerk records it at 16:00. The log line
            // names the clerk, while wholeLife_data() expects an empty user for this step.
            stamp(id, QStringLiteral("Signatory = ?, SignForDate = ?"),
                  {QStringLiteral("王先生"), QStringLiteral("2026-06-03 15:00:00")},
                  OperationLog::line(QStringLiteral("单证员"),
                                     QStringLiteral("2026-06-03 16:00:00"),
                                     QStringLiteral(" 对签收人信息进行了修改")));
        },
        [](qint64 id) {
            // The receipt line has its own form: a colon after the marker and no blanks around the
            // time. It is therefore spelled out here instead of being built by
            // OperationLog::line().
            stamp(id, QStringLiteral("singleman = ?, singlenum = ?, singletime = ?"),
                  {QStringLiteral("回单员"), 2, QStringLiteral("2026-06-04 09:00:00")},
                  QStringLiteral("(@):回单员2026-06-04 09:00:00对签收单确收共:2张"));
        },
        [](qint64 id) {
            // On account, so that the money is still open for the settling that follows.
            QCOMPARE(Money::recordMoney({id}, Money::PayType::OnAccount, QStringLiteral("收银员"))
                         .status,
                     Money::Result::Done);
        },
        // Settling an account confirms its money too: the last two stages come together.
        [](qint64 id) {
            QCOMPARE(Money::settle({id}, QStringLiteral("会计")).status, Money::Result::Done);
        },
    };
    return s;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, and init() and cleanup() run around each row.
class TestFlowTrack : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wholeLife_data();
    void wholeLife();
    void deletedIsFoundAndSaysSo();
    void find_data();
    void find();
    void parseLog_data();
    void parseLog();
    void printPage();
    void windowLooksUp_data();
    void windowLooksUp();

private:
    // Filled by init() and released by cleanup(), so a test may use it without checking for null.
    std::unique_ptr<WindowFixture> f;
};

void TestFlowTrack::init()
{
    // Runs again for each data row. find() depends on starting without old consignments: its rows
    // insert the same four and expect exact counts, so leftovers would raise them.
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("FlowTrack")});
}

void TestFlowTrack::cleanup()
{
    f.reset();
}

void TestFlowTrack::wholeLife_data()
{
    QTest::addColumn<int>("through"); // the stages done
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("user"); // of the current stage
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("reprints"); // after the stages

    QTest::newRow("entered") << 0 << 0 << "录单员"
                             << "华南代理" << 0;
    QTest::newRow("arrived") << 1 << 1 << "仓管员"
                             << "实到3件，进仓3件" << 0;
    QTest::newRow("notified") << 2 << 2 << "客服员"
                              << "已通知" << 0;
    QTest::newRow("matched") << 3 << 3 << "调度员"
                             << "司机：李师傅" << 0;
    QTest::newRow("dispatched") << 4 << 4 << "单证员"
                                << "配送，打印1次" << 0;
    // The hand-out says how often its papers were printed again.
    QTest::newRow("dispatched, reprinted once") << 4 << 4 << "单证员"
                                                << "配送，打印2次（重打1次）" << 1;
    // The hand-out itself counts as the first printing. Three reprints on top give 1 + 3 = 4
    // printed, 3 of them again.
    QTest::newRow("dispatched, reprinted three times") << 4 << 4 << "单证员"
                                                       << "配送，打印4次（重打3次）" << 3;
    QTest::newRow("signed for") << 5 << 5 << ""
                                << "签收人：王先生" << 0;
    QTest::newRow("receipt back") << 6 << 6 << "回单员"
                                  << "共2张" << 0;
    QTest::newRow("on account") << 7 << 7 << "收银员"
                                << "挂帐" << 0;
    // Eight stages lead to step 9, as settling completes steps 8 and 9 at once. The expected
    // detail stops at the colon because the account number after it is not known beforehand.
    QTest::newRow("settled") << 8 << 9 << "会计"
                             << "结账编号：" << 0;
}

void TestFlowTrack::wholeLife()
{
    QFETCH(int, through);
    QFETCH(int, current);
    QFETCH(QString, user);
    QFETCH(QString, detail);
    QFETCH(int, reprints);

    const qint64 id = entered();
    // The bound is inclusive: 0 runs just the empty entry, and 4 runs entries 0 to 4, ending with
    // the hand-out.
    for (int i = 0; i <= through; ++i) {
        stages().at(i)(id);
        // Stops here when a check inside a stage failed; otherwise the loop would go on with a row
        // that is not in the expected state.
        if (QTest::currentTestFailed())
            return;
    }
    // Reprints are added straight to the column after the last stage. Rows with 0 run the same
    // statement and leave the count as it was.
    Sql::exec(Database::main(),
              QStringLiteral("update GoodsInfo set PrintCount = PrintCount + ? where NumID = ?"),
              {reprints, id});
    const FlowTrack::Timeline t = FlowTrack::timeline(id, kBranch);
    QVERIFY(t.found);
    QVERIFY(!t.deleted);
    QCOMPARE(t.current, current);
    // The timeline has a step for each name, including those not reached yet, so the index of a
    // step is fixed.
    QCOMPARE(t.steps.size(), FlowTrack::stepNames().size());
    // Reached steps form an unbroken run from 0 up to the current one.
    for (int i = 0; i < t.steps.size(); ++i)
        QCOMPARE(t.steps.at(i).reached, i <= current);
    const FlowTrack::Step &s = t.steps.at(current);
    QCOMPARE(s.user, user);
    QVERIFY2(s.detail.startsWith(detail), qPrintable(s.detail));
    // The hand-out's detail is whole: a note of reprints where there were some, none otherwise.
    if (current == 4)
        QCOMPARE(s.detail, detail);
    // Checks the form "2026-06-01 09:00:00", which is 10 + 1 + 8 characters. The value cannot be
    // fixed, since the stages done by Dispatch, Delivery and Money are given no time.
    QCOMPARE(s.time.size(), 19);
    // Every line of the log, oldest first: one per stage that writes one.
    QVERIFY(!t.log.isEmpty());
    QCOMPARE(t.log.first().action, QStringLiteral(" 录入传真"));
    QCOMPARE(t.log.first().user, QStringLiteral("录单员"));
    if (current == 9) {
        QCOMPARE(t.steps.at(8).user, QStringLiteral("会计"));
        QVERIFY(t.log.last().action.startsWith(QStringLiteral(" 欠款结账")));
        // One line from entered() and one from each of the eight stages after it. Settling
        // completes two steps but writes a single line.
        QCOMPARE(t.log.size(), 9);
    }
    // Another branch does not see it.
    QVERIFY(!FlowTrack::timeline(id, QStringLiteral("上海")).found);
}

void TestFlowTrack::deletedIsFoundAndSaysSo()
{
    const qint64 id = entered();
    stages().at(1)(id);
    // The reason is logged on the row before it is deleted, since afterwards there is no row in
    // GoodsInfo to update.
    stamp(id, QStringLiteral("UpdateTime = ?"), {QStringLiteral("2026-06-05 08:00:00")},
          OperationLog::line(QStringLiteral("主管"), QStringLiteral("2026-06-05 08:00:00"),
                             QStringLiteral(" 删除记录，原因是：重复录入")));
    // A plain delete and nothing more: the timeline and the search must still find the consignment
    // after it.
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo where NumID = ?"), {id});

    const FlowTrack::Timeline t = FlowTrack::timeline(id, kBranch);
    QVERIFY(t.found);
    QVERIFY(t.deleted);
    QCOMPARE(t.deleteDate.size(), 19);
    // Deletion is not a step. The consignment stays at arrival, and the log has three lines:
    // entry, arrival, deletion.
    QCOMPARE(t.current, 1);
    QCOMPARE(t.log.size(), 3);
    QCOMPARE(t.log.last().action, QStringLiteral(" 删除记录，原因是：重复录入"));
    QVERIFY(FlowTrack::deletedText(t).startsWith(QStringLiteral("这票货已经删除")));

    const QList<FlowTrack::Match> m = FlowTrack::find(QStringLiteral("784-1111"), kBranch);
    QCOMPARE(m.size(), 1);
    QVERIFY(m.first().deleted);
}

void TestFlowTrack::find_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("matches");

    // The id is not known until find() has inserted the row, so "#1" stands in for it and is
    // replaced there.
    QTest::newRow("number") << "#1" << 1;
    QTest::newRow("master waybill, both") << "784-1111" << 2;
    QTest::newRow("house waybill") << "A-1" << 1;
    QTest::newRow("consignee mobile, blanks around") << "  13900001111 " << 2;
    QTest::newRow("blank") << "   " << 0;
    QTest::newRow("unknown") << "999999" << 0;
    // A key has to match the whole number; the beginning of 784-1111 is not enough.
    QTest::newRow("part of a waybill") << "784" << 0;
    // The key must reach the database as a plain value. Read as SQL, its "or" would match rows and
    // the count would not be 0.
    QTest::newRow("a quote and SQL") << "784-1111' or '1'='1" << 0;
    QTest::newRow("other branch's waybill") << "784-9999" << 0;
    // A key that names a consignment is not taken for a mobile too.
    QTest::newRow("a house waybill that is someone's mobile") << "13800002222" << 1;
}

void TestFlowTrack::find()
{
    QFETCH(QString, key);
    QFETCH(int, matches);

    // The first two consignments share waybill and mobile and differ in BillID, A-1 against A-2.
    // That is why 784-1111 finds two and A-1 finds one.
    const qint64 first = entered();
    const qint64 second =
        Fixtures::addConsignment({{QStringLiteral("Addr"), kBranch},
                                  {QStringLiteral("Waybill"), QStringLiteral("784-1111")},
                                  {QStringLiteral("BillID"), QStringLiteral("A-2")},
                                  {QStringLiteral("curstel"), QStringLiteral("13900001111")}});
    Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("上海")},
                              {QStringLiteral("Waybill"), QStringLiteral("784-9999")}});
    // The same number is the BillID here and the mobile of the next consignment, so a search that
    // added both together would give 2 instead of 1.
    Fixtures::addConsignment({{QStringLiteral("Addr"), kBranch},
                              {QStringLiteral("BillID"), QStringLiteral("13800002222")}});
    Fixtures::addConsignment({{QStringLiteral("Addr"), kBranch},
                              {QStringLiteral("curstel"), QStringLiteral("13800002222")}});
    if (key == QLatin1String("#1"))
        key = QString::number(first);

    const QList<FlowTrack::Match> found = FlowTrack::find(key, kBranch);
    QCOMPARE(found.size(), matches);
    // Matches come in the order in which the consignments were entered.
    if (matches == 2) {
        QCOMPARE(found.at(0).id, first);
        QCOMPARE(found.at(1).id, second);
    }
}

void TestFlowTrack::parseLog_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QStringList>("lines"); // user|time|action

    QTest::newRow("empty") << "" << QStringList{};
    // Each "(@)" begins an entry. The first one splits into 张三, the 19-character time and the
    // remaining text, whose leading blank is kept as part of the action.
    QTest::newRow("two lines")
        << "(@)张三 2026-06-01 09:00:00 录入传真(@)李四 2026-06-02 10:00:00 货物点到"
        << QStringList{"张三|2026-06-01 09:00:00| 录入传真", "李四|2026-06-02 10:00:00| 货物点到"};
    QTest::newRow("sign-off line") << "(@):回单员2026-06-04 09:00:00对签收单确收共:2张"
                                   << QStringList{"回单员|2026-06-04 09:00:00|对签收单确收共:2张"};
    // Text ahead of the first marker is kept as an entry without user or time.
    QTest::newRow("older text before the first line")
        << "<配送>(@)王五 2026-06-03 08:00:00 配送返货，原因：拒收"
        << QStringList{"||<配送>", "王五|2026-06-03 08:00:00| 配送返货，原因：拒收"};
    QTest::newRow("a line without a time") << "(@)随便写的" << QStringList{"||随便写的"};
}

void TestFlowTrack::parseLog()
{
    QFETCH(QString, note);
    QFETCH(QStringList, lines);
    QStringList got;
    // Joining the three fields with a bar lets one list comparison cover the number, order and
    // content of the entries.
    for (const FlowTrack::LogEntry &e : FlowTrack::parseLog(note))
        got << e.user + QLatin1Char('|') + e.time + QLatin1Char('|') + e.action;
    QCOMPARE(got, lines);
}

void TestFlowTrack::printPage()
{
    const qint64 id = entered();
    stages().at(1)(id);
    // A remark with brackets of its own stays a text.
    stamp(id, QStringLiteral("Remark = ?"), {QStringLiteral("[num]")},
          QStringLiteral("(@)客服员 2026-06-02 12:00:00 备注[num]"));
    const ReportDocument doc = layoutReport(FlowTrack::report(FlowTrack::timeline(id, kBranch)));
    QCOMPARE(doc.pageCount(), 1);
    const QStringList texts = doc.texts();
    QVERIFY(texts.contains(QStringLiteral("货物全程跟踪")));
    // A filled mark stands before a reached step and a hollow one before a step still to come; the
    // goods have only arrived.
    QVERIFY(texts.contains(QStringLiteral("● 到货")));
    QVERIFY(texts.contains(QStringLiteral("○ 结帐")));
    QVERIFY(texts.contains(QStringLiteral("备注[num]")));
    // Each row's own time, not the time of printing.
    QVERIFY(texts.contains(QStringLiteral("2026-06-02 10:00:00")));
    QVERIFY(texts.contains(QStringLiteral("2026-06-02 12:00:00")));
    // The 3 comes from GoodsCount; the weight prints as 0 because entered() sets none.
    QVERIFY(texts.contains(QStringLiteral("货物：服装 3件 0公斤    当前阶段：到货")));
}

void TestFlowTrack::windowLooksUp_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("listShown");
    QTest::addColumn<bool>("shown");

    QTest::newRow("one match") << "A-1" << QStringList{} << false << true;
    // With several matches the list appears and the first match is shown at once, without a choice
    // by the user.
    QTest::newRow("several") << "784-1111" << QStringList{} << true << true;
    QTest::newRow("none") << "nothing" << QStringList{"没有找到匹配记录！"} << false << false;
    QTest::newRow("blank") << " " << QStringList{"请输入编号、单号或收货人手机！"} << false
                           << false;
}

void TestFlowTrack::windowLooksUp()
{
    QFETCH(QString, key);
    QFETCH(QStringList, messages);
    QFETCH(bool, listShown);
    QFETCH(bool, shown);

    const qint64 id = entered();
    stages().at(1)(id);
    // Shares the waybill with the first consignment but has gone through no stage, which tells the
    // two apart when the choice changes.
    Fixtures::addConsignment({{QStringLiteral("Addr"), kBranch},
                              {QStringLiteral("Waybill"), QStringLiteral("784-1111")}});
    auto *w = new TFlowTrack(&f->host());
    w->show();
    w->EdtKey->setText(key);
    QTest::keyClick(w->EdtKey, Qt::Key_Return);

    QCOMPARE(f->dialogs().texts(), messages);
    // isHidden() reports the state of the grid itself, whereas isVisible() would also depend on
    // its parents being shown.
    QCOMPARE(!w->DbgEhMatch->isHidden(), listShown);
    QCOMPARE(w->timeline().found, shown);
    if (shown) {
        QCOMPARE(w->timeline().id, id);
        QVERIFY(w->LblInfo->text().contains(QStringLiteral("784-1111")));
        // The label index is the step index, so label 1, arrival, is the highlighted one.
        QVERIFY(w->stepLabels.at(1)->styleSheet().contains(QStringLiteral("bold")));
        QCOMPARE(w->DbgEhSteps->dataSet()->rowCount(), FlowTrack::stepNames().size());
        QCOMPARE(w->DbgEhLog->dataSet()->rowCount(), 2);
    } else {
        // Print has nothing to print.
        w->bsSkinSpbtnPrint->click();
        // Only the last text is compared, because the failed lookup has already left its own
        // message in the list.
        QCOMPARE(f->dialogs().texts().last(), QStringLiteral("请先查询要打印的货物！"));
    }
    if (listShown) {
        // The second match chosen: its life is shown instead.
        w->DbgEhMatch->dataSet()->moveTo(1);
        QVERIFY(w->timeline().id != id);
        QCOMPARE(w->timeline().current, 0);
    }
    // The window goes before cleanup() releases the fixture whose host it was created on.
    delete w;
}

QTEST_MAIN(TestFlowTrack)
#include "tst_flowtrack_db.moc"
