/*
 * Tests the deletion of consignments and the window on the log that keeps them.
 * Deletion::deleteCurrent() works on the current row of the goods dataset: it needs the right and
 * a reason, and moves the consignment to DeleteInfo with a line added to its FlowNote. The log
 * tests therefore first delete what init() seeded and then open the window, which they search,
 * locate in, purge or show as a record card. Where a refusal or a failure is expected, both tables
 * or the dataset are checked for being unchanged.
 */
#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "DbError.h"
#include "Deletion.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "GridFooter.h"
#include "OverlayPanel.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "TDeleteSelect.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

int count(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params).toInt();
}

// Returns the number of the new row, which the tests later use as its NumID. The FlowNote starts
// with one entry so that a deletion has something to append to.
int addConsignment(const QString &waybill, const QString &consignee, const QString &inputDate)
{
    return Fixtures::addConsignment(
        {{QStringLiteral("Addr"), QStringLiteral("北京")},
         {QStringLiteral("Consign"), QStringLiteral("顺丰")},
         {QStringLiteral("Waybill"), waybill},
         {QStringLiteral("ConsigneeInfo"), consignee},
         {QStringLiteral("InputDate"), inputDate},
         {QStringLiteral("FlowNote"), QStringLiteral("(@)甲 录入传真")}});
}

// Gives the data module's goods dataset a plain statement of its own. The order by NumID matters:
// first(), last() and the row left after a deletion depend on it. The dataset stays with the data
// module; callers do not delete it.
DataSet *openGoods()
{
    DataSet *goods = DmQuavik->SmpDsGoodsInfo;
    goods->close();
    goods->setSql(QStringLiteral("select * from GoodsInfo order by NumID"));
    goods->open();
    return goods;
}

// Makes every change of a consignment's log fail in the database.
void refuseLogLines()
{
    // PostgreSQL needs a function for the trigger to call, while the other branch can raise the
    // error in the trigger body. Both fire before an update of FlowNote, so inserting consignments
    // still works.
    if (db().driverName() == QLatin1String("QPSQL")) {
        Sql::exec(db(),
                  QStringLiteral("create function refuse_log() returns trigger as $$ "
                                 "begin raise exception 'log refused'; end $$ language plpgsql"));
        Sql::exec(db(), QStringLiteral("create trigger refuse_log before update of FlowNote on "
                                       "GoodsInfo for each row execute function refuse_log()"));
    } else {
        Sql::exec(db(), QStringLiteral("create trigger refuse_log before update of FlowNote on "
                                       "GoodsInfo begin select raise(abort, 'log refused'); end"));
    }
}

} // namespace

// Deleting a consignment keeps it, with the reason, in the deletion log; the
// log can be searched, located in and purged.
class TestDeletion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deletionKeepsReason();
    void failedLogLineDeletesNothing();
    void refusedWithoutRightOrReason_data();
    void refusedWithoutRightOrReason();
    void lastRowDeletedLeavesNewLast();
    void logSearch_data();
    void logSearch();
    void emptySearchChangesNothing();
    void locateByNumberAndConsignee();
    void purgeAsksFirst();
    void recordCardFollowsCurrentRow();
    void searchPanelOpensOnToday();

private:
    std::unique_ptr<WindowFixture> f;
    // NumIDs of the seeded consignments, set again by each init().
    int first = 0, second = 0, third = 0;
};

// The seeds are chosen for the searches: two waybills share 999, 张三 is the beginning of 张三丰, one
// consignee has a quote and a percent sign, and each was entered on a different day.
void TestDeletion::init()
{
    // deleteCurrent() refuses a user without DeleteRed, as a test below shows by taking it away
    // again.
    QUAVIK_WINDOW_FIXTURE(f,
                          QStringList{QStringLiteral("DeleteRed"), QStringLiteral("DeleteSelect")});
    first = addConsignment(QStringLiteral("999-1"), QStringLiteral("张三/138"),
                           QStringLiteral("2024-05-01 08:00:00"));
    second = addConsignment(QStringLiteral("999-2"), QStringLiteral("张三丰/139"),
                            QStringLiteral("2024-05-02 09:00:00"));
    third = addConsignment(QStringLiteral("888-3"), QStringLiteral("O'Brien 100%"),
                           QStringLiteral("2024-05-03 10:00:00"));
}

void TestDeletion::cleanup()
{
    f.reset();
}

void TestDeletion::deletionKeepsReason()
{
    DataSet *goods = openGoods();
    QVERIFY(goods->locate(QStringLiteral("NumID"), second));
    // Quote, comment marker and percent sign must arrive in the log as plain text.
    const QString reason = QStringLiteral("客户取消'; -- 100%");
    const QString line =
        Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, reason);
    QVERIFY(line.startsWith(QStringLiteral("(@)测试员 ")));
    QVERIFY(line.endsWith(QStringLiteral(" 删除记录，原因是：") + reason));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where NumID = ?"), {second}), 0);
    // The log holds the old note followed directly by the returned line, so the history from
    // before the deletion survives.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select FlowNote from DeleteInfo where NumID = ?"),
                         {second})
                 .toString(),
             QStringLiteral("(@)甲 录入传真") + line);
    // The open dataset has lost the row as well, without being reopened by the test.
    QCOMPARE(goods->rowCount(), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 2);
}

// Deleting and logging belong together: if the log line cannot be written, the consignment must
// stay and no copy may be left in DeleteInfo.
void TestDeletion::failedLogLineDeletesNothing()
{
    // Comes after init(), so the seeds are already in place.
    refuseLogLines();
    DataSet *goods = openGoods();
    QVERIFY(goods->locate(QStringLiteral("NumID"), first));
    QVERIFY_THROWS_EXCEPTION(DbError,
                             Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName,
                                                     QStringLiteral("重复录入")));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 3);
    QCOMPARE(count(QStringLiteral("select count(*) from DeleteInfo")), 0);
    // The row must not vanish from the open dataset either, or the screen would disagree with the
    // table.
    QCOMPARE(goods->rowCount(), 3);
}

void TestDeletion::refusedWithoutRightOrReason_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no right") << false << "重复录入";
    QTest::newRow("no reason") << true << "";
}

void TestDeletion::refusedWithoutRightOrReason()
{
    QFETCH(bool, right);
    QFETCH(QString, reason);
    // Taken away in the database after the fixture was set up, so the refusal has to come from the
    // stored right.
    if (!right)
        Sql::exec(db(), QStringLiteral("update UserPower set DeleteRed = 0 where NumID = ?"),
                  {f->user().UserID});
    DataSet *goods = openGoods();
    QVERIFY_THROWS_EXCEPTION(
        DbError, Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, reason));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 3);
}

// After a deletion the dataset must stand on a remaining row, since callers delete again without
// moving.
void TestDeletion::lastRowDeletedLeavesNewLast()
{
    DataSet *goods = openGoods();
    goods->last();
    Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    // Third was the last row; with it gone the one before becomes current.
    QCOMPARE(goods->value(QStringLiteral("NumID")).toInt(), second);
    goods->first();
    Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    // No move in between: the row after the deleted one has become current, and deleting it
    // empties the set.
    Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    QVERIFY(goods->isEmpty());
    QCOMPARE(count(QStringLiteral("select count(*) from DeleteInfo")), 3);
}

// The first column names a search box, text or date. Contains 999 fits 999-1 and 999-2, while
// exact 999 fits none because the whole waybill must match.
void TestDeletion::logSearch_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<int>("rows");

    QTest::newRow("waybill contains") << "Waybill"
                                      << "999" << false << 2;
    QTest::newRow("waybill exact") << "Waybill"
                                   << "999" << true << 0;
    QTest::newRow("waybill exact hit") << "Waybill"
                                       << "999-2" << true << 1;
    QTest::newRow("consignee with quote") << "ConsigneeInfo"
                                          << "O'Brien" << false << 1;
    // A day in the From box alone means that one day: the consignment of 2024-05-03 is later and
    // still not counted.
    QTest::newRow("input day") << "InputDateFrom"
                               << "2024-05-02" << false << 1;
    QTest::newRow("nothing found") << "Waybill"
                                   << "777" << false << 0;
}

void TestDeletion::logSearch()
{
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(bool, exact);
    QFETCH(int, rows);

    DataSet *goods = openGoods();
    // Ends because each deletion takes one row and leaves another current; all three seeds are in
    // the log afterwards.
    while (!goods->isEmpty())
        Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    TDeleteSelect *w = openDeleteSelect();
    QVERIFY(w);
    DataSet *log = f->dm().SmpDsDeleteInfo;
    QCOMPARE(log->rowCount(), 3);
    // Text boxes and date boxes are kept in separate maps, so the name decides which one gets the
    // value.
    if (w->boxes.contains(box))
        w->boxes.value(box)->setText(value);
    else
        w->dates.value(box)->setText(value);
    (exact ? w->rbExact : w->rbLike)->setChecked(true);
    w->findOk();
    if (rows == 0) {
        QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("找不到匹配记录！"));
        // A miss leaves the list empty; the rows shown before do not come back by themselves.
        QCOMPARE(log->rowCount(), 0);
    } else {
        QCOMPARE(log->rowCount(), rows);
        QVERIFY(w->bsSkinPaFind->isHidden());
    }
}

// With no box filled, OK must leave the statement as it is and stay silent, even with the exact
// option chosen.
void TestDeletion::emptySearchChangesNothing()
{
    DataSet *goods = openGoods();
    Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    TDeleteSelect *w = openDeleteSelect();
    QVERIFY(w);
    const QString before = f->dm().SmpDsDeleteInfo->sql();
    w->rbExact->setChecked(true);
    w->findOk();
    QCOMPARE(f->dm().SmpDsDeleteInfo->sql(), before);
    QVERIFY(f->dialogs().messages().isEmpty());
}

// Moves within the log without filtering it. How much of the consignee must be given depends on
// whether a number is given too.
void TestDeletion::locateByNumberAndConsignee()
{
    DataSet *goods = openGoods();
    while (!goods->isEmpty())
        Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    TDeleteSelect *w = openDeleteSelect();
    QVERIFY(w);
    DataSet *log = f->dm().SmpDsDeleteInfo;
    // By consignee alone a prefix is enough.
    w->EdtConsignee->setText(QStringLiteral("张三丰"));
    w->locate();
    QCOMPARE(log->value(QStringLiteral("NumID")).toInt(), second);
    // With the number the whole consignee text is needed.
    w->EdtNumID->setText(QString::number(first));
    // Would be enough as a prefix of 张三/138, but not next to a number, so this is a miss.
    w->EdtConsignee->setText(QStringLiteral("张三"));
    w->locate();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("找不到匹配记录！"));
    w->EdtConsignee->setText(QStringLiteral("张三/138"));
    w->locate();
    QCOMPARE(log->value(QStringLiteral("NumID")).toInt(), first);
}

// One purge is refused and one confirmed. Each answer is queued just before its purge, because the
// question is asked inside the call.
void TestDeletion::purgeAsksFirst()
{
    DataSet *goods = openGoods();
    Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName, QStringLiteral("错"));
    TDeleteSelect *w = openDeleteSelect();
    QVERIFY(w);
    f->dialogs().queueAnswer(Answer::No);
    w->purge();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("真要删除这条记录吗？"));
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Warning);
    QCOMPARE(count(QStringLiteral("select count(*) from DeleteInfo")), 1);
    f->dialogs().queueAnswer(Answer::Yes);
    w->purge();
    // The question was followed by a second box, so the last message is now the report of success.
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("删除成功！"));
    QCOMPARE(count(QStringLiteral("select count(*) from DeleteInfo")), 0);
}

// F8 shows every column of the current deleted consignment, read-only, and
// follows the row; a double click on the card (not on a field) hides it.
void TestDeletion::recordCardFollowsCurrentRow()
{
    DataSet *goods = openGoods();
    Fixtures::pastRules(db(), QStringLiteral("update GoodsInfo set GoodsCount = 2, Remark = '易碎'"));
    // The dataset was opened before the update and has to read the new values.
    goods->refresh();
    while (!goods->isEmpty())
        Deletion::deleteCurrent(*goods, f->user().UserID, f->user().UserName,
                                QStringLiteral("重复录入"));
    TDeleteSelect *w = openDeleteSelect();
    QVERIFY(w);
    DataSet *log = f->dm().SmpDsDeleteInfo;
    const int consignee = w->DbgEhBasic->columnOfField(QStringLiteral("ConsigneeInfo"));
    // This local hides the function count() for the rest of the test.
    const int count = w->DbgEhBasic->columnOfField(QStringLiteral("GoodsCount"));
    // Under the consignee the footer counts rows, 3; under the goods count it adds up, 2 + 2 + 2 =
    // 6.
    QCOMPARE(w->DbgEhBasic->footer()->text(consignee), QStringLiteral("3"));
    QCOMPARE(w->DbgEhBasic->footer()->text(count), QStringLiteral("6"));

    QVERIFY(w->bsSkinPa1->isHidden());
    QVERIFY(log->locate(QStringLiteral("NumID"), third));
    QVERIFY(w->runFunctionKey(Qt::Key_F8));
    QVERIFY(w->bsSkinPa1->isVisible());
    auto *waybill = w->bsSkinPa1->findChild<QLineEdit *>(QStringLiteral("DBEdtWaybill"));
    auto *consigneeBox = w->bsSkinPa1->findChild<QLineEdit *>(QStringLiteral("DBEdtConsigneeInfo"));
    auto *flowNote = w->bsSkinPa1->findChild<QPlainTextEdit *>(QStringLiteral("DBMemFlowNote"));
    auto *remark = w->bsSkinPa1->findChild<QPlainTextEdit *>(QStringLiteral("DBMemRemark"));
    QVERIFY(waybill && consigneeBox && flowNote && remark);
    QCOMPARE(waybill->text(), QStringLiteral("888-3"));
    QCOMPARE(consigneeBox->text(), QStringLiteral("O'Brien 100%"));
    QCOMPARE(consigneeBox->cursorPosition(), 0); // a long value shows its beginning
    QVERIFY(flowNote->toPlainText().endsWith(QStringLiteral(" 删除记录，原因是：重复录入")));
    QCOMPARE(remark->toPlainText(), QStringLiteral("易碎"));
    const QList<QLineEdit *> edits = w->bsSkinPa1->findChildren<QLineEdit *>();
    // The card has as many line edits as the grid has columns, so the two must be extended
    // together.
    QCOMPARE(edits.size(), w->DbgEhBasic->gridColumnCount());
    for (const QLineEdit *e : edits)
        QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
    QVERIFY(flowNote->isReadOnly() && remark->isReadOnly());

    // The card is open while the row changes, and its boxes must follow without another F8.
    QVERIFY(log->locate(QStringLiteral("NumID"), first));
    QCOMPARE(waybill->text(), QStringLiteral("999-1"));
    // Filling the boxes must not start an edit of the log row.
    QCOMPARE(log->state(), DataSet::Browse);

    QTest::mouseDClick(waybill, Qt::LeftButton);
    QVERIFY(w->bsSkinPa1->isVisible());
    // A point close to the corner hits the card itself and not one of its fields.
    QTest::mouseDClick(w->bsSkinPa1, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(w->bsSkinPa1->isHidden());
}

// The search panel's date boxes start empty with pickers that open on
// today; a picked day is written into its box; a double click on the panel
// hides and empties it.
void TestDeletion::searchPanelOpensOnToday()
{
    TDeleteSelect *w = openDeleteSelect();
    QVERIFY(w);
    QVERIFY(w->runFunctionKey(Qt::Key_F1));
    QVERIFY(w->bsSkinPaFind->isVisible());
    // Fixes the number of date boxes; a new one on the panel has to be counted here.
    QCOMPARE(w->dates.size(), 8);
    for (DatePicker *d : std::as_const(w->dates)) {
        QVERIFY2(d->text().isEmpty(), qPrintable(d->objectName()));
        QCOMPARE(d->calendarDate(), QDate::currentDate());
    }
    DatePicker *from = w->dates.value(QStringLiteral("ArrivedDateFrom"));
    // The calendar is looked up after it has been shown, and the lookup is checked before use.
    from->showCalendar();
    auto *calendar = from->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    QCOMPARE(calendar->selectedDate(), QDate::currentDate());
    // Stands in for a click on a day, which would need the position of its cell.
    emit calendar->clicked(QDate(2024, 5, 2));
    QCOMPARE(from->text(), QStringLiteral("2024-05-02"));
    // Filled so that the double click below has a text box to empty as well as a date box.
    w->boxes.value(QStringLiteral("Waybill"))->setText(QStringLiteral("999"));

    QTest::mouseDClick(w->bsSkinPaFind, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(w->bsSkinPaFind->isHidden());
    QVERIFY(from->text().isEmpty());
    QVERIFY(w->boxes.value(QStringLiteral("Waybill"))->text().isEmpty());
}

QTEST_MAIN(TestDeletion)
#include "tst_deletion_db.moc"
