/*
 * Drives the consignee and signatory search windows and the agent statistics window against a
 * database, and checks what a user would see: loaded rows, grid footers and message boxes. Each
 * test gets a window fixture from init, usually inserts the rows of addConsignments, opens a
 * window on the fixture's host, fills fields and clicks buttons. Results are read back from the
 * fixture's data module, the grids and the recorded dialogs. The expected counts and weights are
 * sums over those few rows, so changing one fixture value means working the expectations out
 * again.
 */
#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "DmQuavik.h"
#include "FindPanel.h"
#include "Fixtures.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "Sql.h"
#include "TClientTrack.h"
#include "TConsigneeInfo.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <memory>

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// Returns the field's value for the loaded rows from top to bottom, so comparing it with a list
// checks the number and order of the rows as well as their content.
QStringList column(DataSet *ds, const QString &field)
{
    QStringList values;
    for (int r = 0; r < ds->rowCount(); ++r)
        values.append(ds->value(r, ds->fieldIndex(field)).toString());
    return values;
}

// The footer is addressed by column, so the field name is turned into an index first. The text is
// compared as displayed, which makes the rounding count: 0.1 + 0.2 must read "0.3", not the longer
// value a double sum has.
QString footer(ProjectGrid *g, const QString &field)
{
    return g->footer()->text(g->columnOfField(field));
}

// Lets the tests fill a condition without knowing whether it is a combo box or a line edit. The
// second cast is unchecked, so a null pointer or another kind of widget must not be passed.
void setText(QWidget *w, const QString &text)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(text);
    else
        static_cast<QLineEdit *>(w)->setText(text);
}

/** Four consignments of 北京 and one of 上海, for the analyses and statistics. */
void addConsignments()
{
    // A null signatory or confirm leaves that column out of the insert altogether, which gives a
    // consignment nobody has signed for or confirmed.
    struct Row {
        const char *consignee, *signatory, *input, *confirm, *consign;
        double weight;
        int count;
        double arrive, fore;
    };
    // Near misses separate the conditions: 张三 is contained in 张三丰 but not equal to it, 李四 was
    // signed for by 王五, and 李四's confirmation of 2026-01-09 lies before its input of 2026-02-10,
    // so a search on the wrong date column returns other rows.
    const Row rows[] = {
        {"张三", "张三", "2026-01-05 09:00:00", "2026-01-09 10:00:00", "顺丰", 0.1, 1, 10, 0},
        {"张三丰", nullptr, "2026-01-05 11:00:00", nullptr, "顺丰", 0.2, 2, 0, 5.5},
        {"李四", "王五", "2026-02-10 08:00:00", "2026-01-09 12:00:00", "顺丰", 1.5, 3, 20, 0},
        {"赵六", nullptr, "2026-02-11 08:00:00", nullptr, "申通", 7, 4, 0, 0},
    };
    for (const Row &r : rows) {
        QVariantHash h{{"Addr", QStringLiteral("北京")},
                       {"ConsigneeInfo", QString::fromUtf8(r.consignee)},
                       {"InputDate", QString::fromUtf8(r.input)},
                       {"Consign", QString::fromUtf8(r.consign)},
                       {"GoodsWeight", r.weight},
                       {"GoodsCount", r.count},
                       {"ArriveFreight", r.arrive},
                       {"ForeordainFreight", r.fore},
                       {"FactDirection", QStringLiteral("市区")}};
        if (r.signatory)
            h.insert(QStringLiteral("Signatory"), QString::fromUtf8(r.signatory));
        if (r.confirm)
            h.insert(QStringLiteral("ConfirmDate"), QString::fromUtf8(r.confirm));
        Fixtures::addConsignment(h);
    }
    // Same name, agent and input time as the first row, but another branch and a weight of 100. A
    // query that ignored the branch would report 100.3 instead of 0.3 and count one row too many.
    Fixtures::addConsignment({{"Addr", QStringLiteral("上海")},
                              {"ConsigneeInfo", QStringLiteral("张三")},
                              {"InputDate", QStringLiteral("2026-01-05 09:00:00")},
                              {"Consign", QStringLiteral("顺丰")},
                              {"GoodsWeight", 100}});
}

} // namespace

// The consignee and signatory analyses and the agent statistics.
class TestAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void consigneeConditions_data();
    void consigneeConditions();
    void signatoryDateIsTheConfirmation();
    void noConditionRunsNothing();
    void limitKeepsTheFirstRowsInOrder();
    void locate_data();
    void locate();
    void gridFindDialog();
    void exportProposesTheFile();
    void findFailureIsShown();
    void agentStatistics_data();
    void agentStatistics();
    void consigneeStatisticsLeaveTheAgentGrids();

private:
    // Gives access to the host, the data module and the recorded dialogs. Windows are opened on
    // its host, so pointers to them stay local to the test functions.
    std::unique_ptr<WindowFixture> m_fx;
};

// QTest calls this before each test function and again for each data row. The tests insert their
// rows afresh and expect exact counts, so they depend on none being left from the run before.
void TestAnalysis::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
}

// Runs after a failed test too. QCOMPARE and QVERIFY return from the test function at once, so a
// release at its end would be skipped.
void TestAnalysis::cleanup()
{
    m_fx.reset();
}

void TestAnalysis::consigneeConditions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("weight");

    // 张三 as part of a name matches 张三 and 张三丰, hence 2 rows and 0.1 + 0.2 = 0.3.
    QTest::newRow("contains") << "EdtConsigneeInfo"
                              << "张三" << false << QStringList{"张三", "张三丰"} << "2"
                              << "0.3";
    QTest::newRow("exact") << "EdtConsigneeInfo"
                           << "张三" << true << QStringList{"张三"} << "1"
                           << "0.1";
    // In the signatory field "=" asks for rows without one: 张三丰 and 赵六, 0.2 + 7 = 7.2.
    QTest::newRow("no signatory") << "EdtSignatory"
                                  << "=" << false << QStringList{"张三丰", "赵六"} << "2"
                                  << "7.2";
    // "?" asks for rows with some signatory: 张三 and 李四, 0.1 + 1.5 = 1.6. The full-width sign of
    // the next row, as a Chinese input method types it, must mean the same.
    QTest::newRow("with signatory") << "EdtSignatory"
                                    << "?" << false << QStringList{"张三", "李四"} << "2"
                                    << "1.6";
    QTest::newRow("full-width question mark") << "EdtSignatory"
                                              << "？" << false << QStringList{"张三", "李四"} << "2"
                                              << "1.6";
    // A start date without an end date means that one day. The rows of 09:00 and 11:00 match,
    // while the February rows do not, although they are later than the start.
    QTest::newRow("one input day") << "EdtInPutDateFrom"
                                   << "2026-01-05" << false << QStringList{"张三", "张三丰"} << "2"
                                   << "0.3";
    // The test function adds the start, 2026-02-01. The end day counts beyond its midnight: 李四 at
    // 08:00 on 2026-02-10 is in, 赵六 on 2026-02-11 is out.
    QTest::newRow("input range") << "EdtInPutDateTo"
                                 << "2026-02-10" << false << QStringList{"李四"} << "1"
                                 << "1.5";
}

void TestAnalysis::consigneeConditions()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(bool, exact);
    QFETCH(QStringList, found);
    QFETCH(QString, count);
    QFETCH(QString, weight);
    addConsignments();

    TConsigneeInfo *w = openConsigneeInfo(&m_fx->host());
    if (control == QLatin1String("EdtInPutDateTo"))
        w->dateEdit(QStringLiteral("EdtInPutDateFrom"))->setText(QStringLiteral("2026-02-01"));
    // Date edits are reached through dateEdit and other conditions through field, so the name's
    // prefix decides. The comparison is case sensitive, and the capital P belongs to these names.
    if (control.startsWith(QLatin1String("EdtInPut")))
        w->dateEdit(control)->setText(text);
    else
        setText(w->field(control), text);
    (exact ? w->bsSkinRgCondition1 : w->bsSkinRgCondition0)->setChecked(true);
    w->bsSkinSpbtnFind->click();
    // A box here means a refused, failed or empty search. Its text goes into the failure output,
    // as the comparisons below would show no more than missing rows.
    QVERIFY2(m_fx->dialogs().texts().isEmpty(), qPrintable(m_fx->dialogs().texts().join('|')));
    DataSet *ds = m_fx->dm().SmpDsConsigneeInfo;
    QCOMPARE(column(ds, QStringLiteral("ConsigneeInfo")), found);
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("ConsigneeInfo")), count);
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("GoodsWeight")), weight);

    w->bsSkinSpbtnClear->click();
    QVERIFY(
        static_cast<QLineEdit *>(w->field(QStringLiteral("EdtConsigneeInfo")))->text().isEmpty());
    QVERIFY(w->dateEdit(QStringLiteral("EdtInPutDateFrom"))->text().isEmpty());
}

void TestAnalysis::signatoryDateIsTheConfirmation()
{
    addConsignments();
    TSignatoryInfo *w = openSignatoryInfo(&m_fx->host());
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("CbxConsign"))->count(), 0);
    // With a start date alone one day is searched. 张三 and 李四 were confirmed that day at 10:00 and
    // 12:00, and 李四 was input a month later, so finding it shows that ConfirmDate is compared.
    w->dateEdit(QStringLiteral("EdtSignForDateFrom"))->setText(QStringLiteral("2026-01-09"));
    w->bsSkinSpbtnFind->click();
    DataSet *ds = m_fx->dm().SmpDsSignatoryInfo;
    QCOMPARE(column(ds, QStringLiteral("ConsigneeInfo")),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("ConsigneeInfo")), QStringLiteral("2"));
}

void TestAnalysis::noConditionRunsNothing()
{
    addConsignments();
    TConsigneeInfo *w = openConsigneeInfo(&m_fx->host());
    // A search without conditions is refused, and a name nobody has is reported as no match. Both
    // leave the data set closed, not open and empty.
    w->bsSkinSpbtnFind->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请填写查找条件！"));
    QVERIFY(!m_fx->dm().SmpDsConsigneeInfo->isOpen());

    setText(w->field(QStringLiteral("EdtConsigneeInfo")), QStringLiteral("无此人"));
    w->bsSkinSpbtnFind->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("找不到匹配记录！"));
    QVERIFY(!m_fx->dm().SmpDsConsigneeInfo->isOpen());
}

void TestAnalysis::limitKeepsTheFirstRowsInOrder()
{
    // 5001 consignments of one consignee, input in descending order of their number.
    {
        // One transaction spares a commit for each of the 5001 inserts. It is committed and out of
        // scope before the window opens, so the search sees the rows.
        Transaction t(db());
        QSqlQuery q(db());
        q.prepare(QStringLiteral("insert into GoodsInfo (Addr, ConsigneeInfo, InputDate, "
                                 "GoodsWeight) values ('北京', '大客户', ?, 1)"));
        // The time, 8 characters from position 11, becomes 5000 − i seconds: i = 0 gives 01:23:20
        // and i = 5000 gives 00:00:00. Insertion order and time order are opposite, so a limit
        // applied before sorting would keep the wrong rows.
        for (int i = 0; i < 5001; ++i) {
            q.addBindValue(
                QStringLiteral("2026-01-01 00:00:00")
                    .replace(11, 8,
                             QTime(0, 0).addSecs(5000 - i).toString(QStringLiteral("HH:mm:ss"))));
            QVERIFY(q.exec());
        }
        t.commit();
    }
    TConsigneeInfo *w = openConsigneeInfo(&m_fx->host());
    setText(w->field(QStringLiteral("EdtConsigneeInfo")), QStringLiteral("大客户"));
    w->bsSkinSpbtnFind->click();
    DataSet *ds = m_fx->dm().SmpDsConsigneeInfo;
    // Of 5001 matching rows 5000 are kept. Row 4999 is 4999 seconds past midnight, 01:23:19, so
    // the one left out is 01:23:20. Each row weighs 1, and the footer sums the loaded rows, not
    // the matching ones.
    QCOMPARE(ds->rowCount(), 5000);
    // The earliest input time comes first; the latest one is the row left out.
    QCOMPARE(ds->value(0, ds->fieldIndex(QStringLiteral("InputDate"))).toString(),
             QStringLiteral("2026-01-01 00:00:00"));
    QCOMPARE(ds->value(4999, ds->fieldIndex(QStringLiteral("InputDate"))).toString(),
             QStringLiteral("2026-01-01 01:23:19"));
    QCOMPARE(footer(w->DbgEhBasic, QStringLiteral("GoodsWeight")), QStringLiteral("5000.0"));
}

void TestAnalysis::locate_data()
{
    // False opens the consignee window, which locates by the start of a name; true opens the
    // signatory window, which locates by number.
    QTest::addColumn<bool>("signatory");
    QTest::addColumn<bool>("findFirst");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: found
    QTest::addColumn<QString>("consignee");

    QTest::newRow("prefix found") << false << true << "李"
                                  << ""
                                  << "李四";
    // 四 occurs in 李四, but not at its start, so it is not located.
    QTest::newRow("prefix not found") << false << true << "四"
                                      << "找不到匹配记录！"
                                      << "";
    QTest::newRow("before any find") << false << false << "李"
                                     << "找不到匹配记录！"
                                     << "";
    QTest::newRow("empty") << false << true << ""
                           << "请填写收货人！"
                           << "";
    QTest::newRow("number found") << true << true << "3"
                                  << ""
                                  << "李四";
    QTest::newRow("not a number") << true << true << "3x"
                                  << "找不到匹配记录！"
                                  << "";
    QTest::newRow("number not listed") << true << true << "999"
                                       << "找不到匹配记录！"
                                       << "";
    QTest::newRow("number before find") << true << false << "3"
                                        << "找不到匹配记录！"
                                        << "";
}

void TestAnalysis::locate()
{
    QFETCH(bool, signatory);
    QFETCH(bool, findFirst);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, consignee);
    addConsignments();
    const int third = Sql::scalar(db(), QStringLiteral("select NumID from GoodsInfo where "
                                                       "ConsigneeInfo = '李四'"))
                          .toInt();
    // The table's "3" is swapped for the number the database really gave 李四. "3x" and "999" are
    // typed as they stand.
    if (text == QLatin1String("3"))
        text = QString::number(third);

    // The steps below need no more than the common base class. The casts give both branches of the
    // conditional the same type.
    AnalysisWindow *w = signatory ? static_cast<AnalysisWindow *>(openSignatoryInfo(&m_fx->host()))
                                  : static_cast<AnalysisWindow *>(openConsigneeInfo(&m_fx->host()));
    if (findFirst) {
        w->dateEdit(QStringLiteral("EdtInPutDateFrom"))->setText(QStringLiteral("2026-01-01"));
        w->dateEdit(QStringLiteral("EdtInPutDateTo"))->setText(QStringLiteral("2026-12-31"));
        w->bsSkinSpbtnFind->click();
    }
    // Taken after the search, so that the comparisons count boxes shown by the locate step alone.
    const int boxes = m_fx->dialogs().messages().size();
    w->bsSkinSpbtnLocate->click();
    QVERIFY(!w->bsSkinPaLocate->isHidden());
    w->locateEdit()->setText(text);
    w->bsSkinPaLocate->okButton()->click();
    if (message.isEmpty()) {
        QCOMPARE(m_fx->dialogs().messages().size(), boxes);
        // Success is silent: the data set's current row moves to the match and the locate edit is
        // emptied.
        DataSet *ds = w->DbgEhBasic->dataSet();
        QCOMPARE(ds->text(QStringLiteral("ConsigneeInfo")), consignee);
        QVERIFY(w->locateEdit()->text().isEmpty());
    } else {
        QCOMPARE(m_fx->dialogs().messages().size(), boxes + 1);
        QCOMPARE(m_fx->dialogs().lastMessage().text, message);
        QCOMPARE(m_fx->dialogs().lastMessage().icon, DialogService::Icon::Information);
    }
}

void TestAnalysis::gridFindDialog()
{
    addConsignments();
    TConsigneeInfo *w = openConsigneeInfo(&m_fx->host());
    ProjectGrid *g = w->DbgEhBasic;
    // After the text come the column, with -1 for any, whether the whole cell must match, and the
    // row after which to start, with -1 for the top. The result is a row index or -1.
    QCOMPARE(GridFindDialog::findRow(g, QStringLiteral("王五"), -1, false, -1),
             -1); // nothing found yet
    w->dateEdit(QStringLiteral("EdtInPutDateFrom"))->setText(QStringLiteral("2026-01-01"));
    w->dateEdit(QStringLiteral("EdtInPutDateTo"))->setText(QStringLiteral("2026-12-31"));
    w->bsSkinSpbtnFind->click();
    // Rows in input order: 张三, 张三丰, 李四, 赵六.
    const int signatory = g->columnOfField(QStringLiteral("Signatory"));
    QCOMPARE(GridFindDialog::findRow(g, QStringLiteral("王五"), -1, false, -1), 2);
    // Starting after row 0, 张三 is met as part of 张三丰 in row 1. The next call wants whole cells, so
    // rows 1 to 3 fail and the search goes on from the top to row 0.
    QCOMPARE(GridFindDialog::findRow(g, QStringLiteral("张三"), -1, false, 0), 1);
    QCOMPARE(GridFindDialog::findRow(g, QStringLiteral("张三"), -1, true, 0), 0); // wraps round
    QCOMPARE(GridFindDialog::findRow(g, QStringLiteral("张三丰"), signatory, false, -1), -1);

    GridFindDialog dialog(g);
    dialog.EdtText->setText(QStringLiteral("赵"));
    dialog.BtnNext->click();
    QCOMPARE(g->dataSet()->currentRow(), 3);
    // A search without a hit reports it and leaves the current row where the last hit put it.
    dialog.EdtText->setText(QStringLiteral("无此人"));
    dialog.BtnNext->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("找不到匹配记录！"));
    QCOMPARE(g->dataSet()->currentRow(), 3);
}

void TestAnalysis::exportProposesTheFile()
{
    addConsignments();
    TConsigneeInfo *w = openConsigneeInfo(&m_fx->host());
    w->bsSkinSpbtnExport->click(); // nothing found yet: nothing asked
    QVERIFY(m_fx->dialogs().saves().isEmpty());
    setText(w->field(QStringLiteral("EdtConsigneeInfo")), QStringLiteral("张"));
    w->bsSkinSpbtnFind->click();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quavik.XLS"));
    // Queued before the click, because the save dialog needs its answer while the click is being
    // handled.
    m_fx->dialogs().queueSavePath(path);
    w->bsSkinSpbtnExport->click();
    QCOMPARE(m_fx->dialogs().saves().size(), 1);
    QCOMPARE(m_fx->dialogs().saves().first().filter, QStringLiteral("Execl 文件(*.XLS)|*.XLS"));
    QCOMPARE(m_fx->dialogs().saves().first().defaultName, QStringLiteral("Quavik"));
    // QFile::size gives 0 for a missing file as well, so this checks both that the file was
    // written and that it has content.
    QVERIFY(QFile(path).size() > 0);
}

void TestAnalysis::findFailureIsShown()
{
    TSignatoryInfo *w = openSignatoryInfo(&m_fx->host());
    // Dropped once the window is open, so it is the search that fails.
    Sql::exec(db(), QStringLiteral("drop view SignatoryInfo"));
    setText(w->field(QStringLiteral("EdtWaybill")), QStringLiteral("123"));
    w->bsSkinSpbtnFind->click();
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, DialogService::Icon::Critical);
    // The busy indicator has to go away on the error path too, or it would outlast the failed
    // search.
    QVERIFY(!BusyIndicator::isShown());
}

void TestAnalysis::agentStatistics_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("consignments");

    // Counted are the 顺丰 rows of 北京: January has 0.1 + 0.2 = 0.3 in 2 consignments, and February
    // adds 1.5 for 1.8 in 3. 赵六 went with 申通, so its 7 stays out.
    QTest::newRow("one month") << "2026-01"
                               << "2026-01" << QStringList{"2026-01"} << "0.3" << 2;
    QTest::newRow("two months") << "2026-01"
                                << "2026-02" << QStringList{"2026-01", "2026-02"} << "1.8" << 3;
}

void TestAnalysis::agentStatistics()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, months);
    QFETCH(QString, weight);
    QFETCH(int, consignments);
    addConsignments();
    Sql::exec(db(),
              QStringLiteral("insert into ConsignInfo (Company, Addr) values ('顺丰', '上海')"));

    TClientTrack *w = openClientTrack(&m_fx->host());
    QCOMPARE(w->CbxConsign->count(), 1); // the agents of every branch
    // The month and day fields start empty, their calendars on the server's day.
    const QDate serverDay =
        QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
    for (DatePicker *d :
         {w->DtpInputDateFrom, w->DtpInputDateTo, w->DtpDateFrom_C, w->DtpDateTo_C}) {
        QVERIFY(d->text().isEmpty());
        QCOMPARE(d->calendarDate(), serverDay);
    }
    // The agent is checked before the dates, so each of the three clicks gets one step further
    // than the one before.
    w->bsSkinSpbtnStat->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请选择发货代理！"));
    w->CbxConsign->setEditText(QStringLiteral("顺丰"));
    w->bsSkinSpbtnStat->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请填写录入日期！"));
    w->EdtInputDateFrom->setText(from);
    w->EdtInputDateTo->setText(to);
    w->bsSkinSpbtnStat->click();

    DataSet *mon = m_fx->dm().SmpDsConsignMonStat;
    QCOMPARE(column(mon, QStringLiteral("统计月份")), months);
    ProjectGrid *g = w->DbgEhConsignMonStat;
    // Titles differ from the query's field names, so a column is looked up by its field and its
    // title compared afterwards.
    QCOMPARE(g->columnTitle(g->columnOfField(QStringLiteral("利润"))), QStringLiteral("毛利润"));
    QCOMPARE(g->columnTitle(g->columnOfField(QStringLiteral("预付费"))),
             QStringLiteral("预付费用"));
    // This footer counts months and the one on 编号 counts consignments. The weights of both grids
    // must agree, since they add up the same consignments.
    QCOMPARE(footer(g, QStringLiteral("统计月份")), QString::number(months.size()));
    QCOMPARE(footer(g, QStringLiteral("重量")), weight); // the other branch's 100 is not counted

    ProjectGrid *list = w->DbgEhConsignArrearageList;
    QCOMPARE(list->columnTitle(list->columnOfField(QStringLiteral("分单号"))),
             QStringLiteral("子单号"));
    QCOMPARE(list->columnTitle(list->columnOfField(QStringLiteral("提送费"))),
             QStringLiteral("配送费"));
    QCOMPARE(list->columnTitle(list->columnOfField(QStringLiteral("应收款"))),
             QStringLiteral("应收帐款"));
    QCOMPARE(footer(list, QStringLiteral("编号")), QString::number(consignments));
    QCOMPARE(footer(list, QStringLiteral("重量")), weight);
    QCOMPARE(list->footer()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(list->footer()->font().bold());
}

void TestAnalysis::consigneeStatisticsLeaveTheAgentGrids()
{
    addConsignments();
    TClientTrack *w = openClientTrack(&m_fx->host());
    w->CbxConsign->setEditText(QStringLiteral("顺丰"));
    w->EdtInputDateFrom->setText(QStringLiteral("2026-01"));
    w->EdtInputDateTo->setText(QStringLiteral("2026-02"));
    w->bsSkinSpbtnStat->click();
    QCOMPARE(m_fx->dm().SmpDsConsignArrearageList->rowCount(), 3);

    // The consignee half has date fields of its own; the agent's months filled in above do not
    // serve for them.
    w->bsSkinSpeedButton1->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请填写录入日期！"));
    w->EdtDateFrom_C->setText(QStringLiteral("2026-01-05"));
    w->EdtDateTo_C->setText(QStringLiteral("2026-01-05"));
    w->bsSkinSpeedButton1->click();
    DataSet *byName = m_fx->dm().SmpDsConsigneeStatForName;
    // The same day at both ends covers 09:00 and 11:00: 张三 and 张三丰, 0.1 + 0.2 = 0.3. The agent
    // list must still hold its three rows afterwards.
    QCOMPARE(column(byName, QStringLiteral("收货人")).size(), 2);
    QCOMPARE(footer(w->DbgEhConsigneeInfo, QStringLiteral("重量")), QStringLiteral("0.3"));
    QCOMPARE(footer(w->DbgEhConsigneeInfo_Addr, QStringLiteral("收货人")), QStringLiteral("2"));
    QCOMPARE(m_fx->dm().SmpDsConsignArrearageList->rowCount(), 3);
}

// Supplies main and runs the private slots. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAnalysis)
#include "tst_analysis_db.moc"
