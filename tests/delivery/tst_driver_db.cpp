#include "Commands.h"
#include "DataSet.h"
#include "Database.h"
#include "Delivery.h"
#include "DeliveryCommands.h"
#include "DeskDevices.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "Public.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "StateLabel.h"
#include "TDriver.h"
#include "TNavigation.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;

namespace
{

// isLogLine spells this name out in its pattern, so the two have to change together.
const QString kUser = QStringLiteral("测试员");

// A text column's null, as a stored value.
QVariant nullText()
{
    // The variant is null yet still typed as text, which a default-constructed QVariant would not
    // be.
    return QVariant(QMetaType(QMetaType::QString));
}

// Asked for on each call, so no handle is kept across the fixtures that init and cleanup build and
// drop.
QSqlDatabase db()
{
    return Database::main();
}

// Reads one column straight from the table, past the shared data set and its unsaved edits. A
// placeholder can bind a value but not a column name, so the name goes into the SQL text and only
// the id is bound; pass literal column names.
QVariant stored(int id, const char *column)
{
    return Sql::scalar(
        db(), QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(QLatin1String(column)),
        {id});
}

// Null and empty text both come back as an empty string. Where the difference matters, the tests
// ask stored(...).isNull() instead.
QString text(int id, const char *column)
{
    const QVariant v = stored(id, column);
    return v.isNull() ? QString() : v.toString();
}

// Types \a value into a field as an input method commits it (Chinese included).
void commit(QWidget *field, const QString &value)
{
    QWidget *target = field;
    // The event has to reach the line edit inside a combo box, not the box itself, so the combo
    // box must be editable: lineEdit() is null otherwise.
    if (auto *c = qobject_cast<QComboBox *>(field))
        target = c->lineEdit();
    target->setFocus();
    // With the old text selected, the committed string replaces it instead of being inserted at
    // the cursor.
    if (auto *e = qobject_cast<QLineEdit *>(target))
        e->selectAll();
    if (auto *m = qobject_cast<QPlainTextEdit *>(target))
        m->selectAll();
    QInputMethodEvent event;
    event.setCommitString(value);
    // sendEvent delivers at once, so the field's handlers have run by the time commit returns.
    // Table-driven tests skip the call for an empty value, which there means "not typed".
    QApplication::sendEvent(target, &event);
}

// Types digits into a number field, replacing what it held.
void typeNumber(QLineEdit *field, const QString &digits)
{
    field->setFocus();
    field->selectAll();
    // keyClicks with an empty string would press nothing, so clearing the field takes a Backspace
    // on the selection.
    if (digits.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, digits);
}

// The log line of \a action by the test user at some server time.
bool isLogLine(const QString &log, const QString &action)
{
    // Anchored at both ends, so the column must hold this one entry and nothing more. The action
    // is escaped because it can contain brackets, braces and parentheses, and it brings its own
    // leading space: " 通知客户" matches "(@)测试员 2024-03-01 09:00:00 通知客户".
    return QRegularExpression(
               QStringLiteral("^\\(@\\)测试员 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d") +
               QRegularExpression::escape(action) + QLatin1Char('$'))
        .match(log)
        .hasMatch();
}

// The counter's devices as the desk drives them, recorded.
class RecordingDevices : public DeskDevices
{
public:
    // The code is the number behind the Amount kind. In these tests 3 goes with the total due, 2
    // with the payment and 4 with the change, so "3:11" is a total of 11.
    QStringList sent; ///< "code:amount" in order
    int opened = 0;
    int closed = 0;
    // Set by a test to decide what hasScanner answers; false again after each init.
    bool scanner = false;
    QList<qint64> scans;

    void openDisplay() override { ++opened; }
    void closeDisplay() override { ++closed; }
    void showAmount(Amount kind, const QString &amount) override
    {
        sent << QString::number(int(kind)) + QLatin1Char(':') + amount;
    }
    bool hasScanner() const override { return scanner; }
    // Records the consignment number and shows no window, so a test can count scans and see which
    // consignment each was for.
    void scanReceipt(qint64 numId, QWidget *) override { scans << numId; }
};

} // namespace

// The delivery desk through its named controls: collection, dispatch,
// notification, save, reprint, the fees and the payment panel.
class TestDriver : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init and cleanup around each data row too, not just around each test function,
    // so a row starts with a new fixture and empty recordings.
    void init();
    void cleanup();

    void opensOnTheCurrentConsignment();
    void opensTodaysConsignmentsWithoutAQuery();
    // QTest finds the table of a test by name: a slot with the suffix _data runs first and fills
    // the rows for the slot without it. Renaming one means renaming both.
    void collection_data();
    void collection();
    void collectionWritesTypedChanges();
    void directionCheck_data();
    void directionCheck();
    void dispatch_data();
    void dispatch();
    void handOutRefused_data();
    void handOutRefused();
    void twoDesksCollectOnce();
    void notification_data();
    void notification();
    void save_data();
    void save();
    void confirmedMeanwhile_data();
    void confirmedMeanwhile();
    void reprint_data();
    void reprint();
    void reprintNeedsTheRight();
    void totalAndFees();
    void paymentPanel();
    void underpaymentIsAskedFirst();
    void functionKeysFromEveryField_data();
    void functionKeysFromEveryField();
    void scanButton();
    void specialPriceOfTheConsignee();
    void totalFollowsMovesOverTheQueryWindow();

private:
    // Returns the NumID of the stored row, the key the other helpers take.
    int addGoods(const QVariantHash &extra = {});
    TDriver *openDesk(int id);
    int previews() const { return int(m_fx->dialogs().previews().size()); }
    // The box texts in the order shown, since the last clear() of the dialogs.
    QStringList texts() const { return m_fx->dialogs().texts(); }

    // Held by pointer so that cleanup can drop it early and reprintNeedsTheRight can put another
    // in its place.
    std::unique_ptr<WindowFixture> m_fx;
    // A member and not a local, because DeskDevices keeps its address for as long as a test runs.
    RecordingDevices m_devices;
};

void TestDriver::init()
{
    // The list names the right the test user gets. Without PrintData the reprint button is
    // disabled, as reprintNeedsTheRight checks.
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{QStringLiteral("PrintData")});
    // Several tests compare QApplication::focusWidget(), which is only meaningful while the
    // application has an active window.
    QVERIFY(m_fx->activateHost());
    // Assigning a fresh object clears the counters and lists but keeps the address that is
    // registered next. Registration has to come before a desk opens, since opening already counts
    // in opened.
    m_devices = RecordingDevices();
    DeskDevices::setCurrent(&m_devices);
    for (const auto &[name, order] : {std::pair{"自提", 1}, std::pair{"送货", 2}})
        Sql::exec(db(),
                  QStringLiteral(
                      "insert into DeliverMode (DeliverName, OrderID, Addr) values (?, ?, '北京')"),
                  {QString::fromUtf8(name), order});
    // A destination of another branch, there to be left out: the desk's combo box must offer two
    // entries, not three.
    Sql::exec(db(), QStringLiteral("insert into DeliverMode (DeliverName, OrderID, Addr) "
                                   "values ('别处', 1, '上海')"));
}

void TestDriver::cleanup()
{
    // The fixture goes first, so a desk window that goes down with it still finds the devices
    // registered. Only then is the pointer withdrawn.
    m_fx.reset();
    DeskDevices::setCurrent(nullptr);
}

int TestDriver::addGoods(const QVariantHash &extra)
{
    // The defaults describe a consignment that can be handed out without objection: arrived, never
    // printed, and with equal planned and actual directions, so no direction question comes up.
    // The fee is 0.55 × 10 = 5.5, which the total rounds up to 6, giving 6 + 5 − 0 = 11. Columns
    // not listed, such as GetMoneyMan, Remark and FlowNote, are relied on to be null.
    QVariantHash c{{"Addr", QStringLiteral("北京")},
                   {"Consign", QStringLiteral("顺丰")},
                   {"ConsigneeInfo", QStringLiteral("王先生/13800000000")},
                   {"Direction", QStringLiteral("自提")},
                   {"FactDirection", QStringLiteral("自提")},
                   {"ArrivedState", QStringLiteral("已到")},
                   {"InformState", QStringLiteral("未通知")},
                   {"PrintCount", 0},
                   {"GoodsCount", 2},
                   {"GoodsWeight", 10},
                   {"SPercentage", 0.55},
                   {"ServiceCharge", 5.5},
                   {"ArriveFreight", 5},
                   {"TransferCost", 0},
                   {"InputDate", QStringLiteral("2024-03-01 09:00:00")}};
    // insert replaces the value under an existing key, so the caller's values win over the
    // defaults, and nullText() can blank one of them.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        c.insert(it.key(), it.value());
    return Fixtures::addConsignment(c);
}

TDriver *TestDriver::openDesk(int id)
{
    DataSet *ds = m_fx->dm().SmpDsGoodsInfo;
    // The desk works on whatever row this shared data set stands on. If it is already open, it has
    // to be refreshed first, or a row just added by addGoods could not be located.
    if (!ds->isOpen())
        ds->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    else
        ds->refresh();
    // Only a warning, because QVERIFY returns without a value and so cannot be used in a function
    // that returns a pointer.
    if (!ds->locate(QStringLiteral("NumID"), id))
        qWarning("no consignment %d", id);
    TDriver *w = openDriver(&m_fx->host());
    // Makes the desk the active window, so that keys and focus checks apply to it and not to the
    // host.
    QApplication::setActiveWindow(w);
    return w;
}

void TestDriver::opensOnTheCurrentConsignment()
{
    // This row comes first in NumID order and has no waybill. A desk that ignored the current row
    // and started at the top would fail the waybill check below.
    addGoods({{"ConsigneeInfo", QStringLiteral("甲")}});
    const int id = addGoods({{"Waybill", QStringLiteral("784-1234")}});
    registerDeliveryCommands();
    // Opened and positioned by hand instead of through openDesk, because here the window has to
    // come from the registered command.
    m_fx->dm().SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    m_fx->dm().SmpDsGoodsInfo->locate(QStringLiteral("NumID"), id);
    Commands::find(QStringLiteral("MiDriver"))(&m_fx->host());
    TDriver *w = windowRef<TDriver>().get();
    // Leaves the test on a null pointer, before the lines below use it.
    QVERIFY(w);
    QVERIFY(w->startsMaximized());
    QCOMPARE(w->windowTitle(), QStringLiteral("货物配送"));
    QCOMPARE(w->DBEtWaybill->text(), QStringLiteral("784-1234"));
    QVERIFY(w->DBEtWaybill->isReadOnly());
    QCOMPARE(w->DBCbxFactDirection->count(), 2); // the branch's destinations only
    QCOMPARE(w->DBCbxFactDirection->currentText(), QStringLiteral("自提"));
    QCOMPARE(w->cbxpaytype->currentText(), QStringLiteral("现金"));
    QCOMPARE(w->LaState->text(), QStringLiteral("浏览"));
    QVERIFY(w->bsSkinSpbtnPrint->isEnabled());
    QVERIFY(!w->TRzPpay->isVisible());
    QCOMPARE(m_devices.opened, 1);

    // A second command brings the same window forward.
    Commands::find(QStringLiteral("MiDriver"))(&m_fx->host());
    // The same pointer shows that the command found the open window and did not build a second
    // one.
    QCOMPARE(windowRef<TDriver>().get(), w);
    // Typing puts the shared row into edit state; closing drops the edit
    // and releases the display.
    commit(w->DBEdtRemark, QStringLiteral("轻放"));
    // The shared data set goes into edit state with the typing itself; no button is needed.
    QCOMPARE(w->LaState->text(), QStringLiteral("编辑状态"));
    w->bsSkinSpbtnClose->click();
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Browse);
    QCOMPARE(m_devices.closed, 1);
    // The reference empties when the window closes, so a later command would open a new desk.
    QVERIFY(!windowRef<TDriver>().get());
    QVERIFY(text(id, "Remark").isEmpty());
}

void TestDriver::opensTodaysConsignmentsWithoutAQuery()
{
    // Taken from the server's clock, since "today" is judged against the stored InputDate.
    const QString now = ServerTimeText();
    // Stored before the row of the agent that sorts first, so a list in insertion order would fail
    // the checks below.
    const int second = addGoods({{"InputDate", now}, {"Consign", QStringLiteral("B物流")}});
    const int first = addGoods({{"InputDate", now}, {"Consign", QStringLiteral("A物流")}});
    // This row fails by its date alone and the next one by its branch alone, so each condition of
    // the desk's own query is tested separately.
    addGoods({{"InputDate", QStringLiteral("2020-01-01 08:00:00")}});
    addGoods({{"InputDate", now}, {"Addr", QStringLiteral("上海")}});
    // The precondition of the case: with an open data set the desk keeps the rows and position it
    // finds, as opensOnTheCurrentConsignment shows.
    QVERIFY(!m_fx->dm().SmpDsGoodsInfo->isOpen());
    TDriver *w = openDriver(&m_fx->host());
    DataSet *ds = m_fx->dm().SmpDsGoodsInfo;
    QVERIFY(ds->isOpen());
    // The branch's consignments entered today, by agent.
    QCOMPARE(ds->rowCount(), 2);
    // The data set stands on the first row after opening, so the fields are filled without any
    // move.
    QCOMPARE(ds->value(QStringLiteral("NumID")).toInt(), first);
    QCOMPARE(w->DBEtConsign->text(), QStringLiteral("A物流"));
    ds->next();
    QCOMPARE(ds->value(QStringLiteral("NumID")).toInt(), second);
}

void TestDriver::collection_data()
{
    QTest::addColumn<QString>("arrived");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("collected");

    const QString sure = QStringLiteral("真的要提走这票货吗？");
    const QString notYet = QStringLiteral("这票货还没有到,真的要提走这票货吗？");
    const QString done = QStringLiteral("提货成功！");
    const QString scan = QStringLiteral("请放入客户证件！是否进行扫描？");
    // One answer for each box, in order: Yes to the question, Ok to the success message, No to the
    // scan offer.
    QTest::newRow("arrived, yes") << "已到" << QList<Answer>{Answer::Yes, Answer::Ok, Answer::No}
                                  << QStringList{sure, done, scan} << true;
    QTest::newRow("arrived, no") << "已到" << QList<Answer>{Answer::No} << QStringList{sure}
                                 << false;
    // A consignment that has not arrived takes a second confirmation, so its answers have one more
    // Yes at the front.
    QTest::newRow("not arrived, yes twice")
        << "未到" << QList<Answer>{Answer::Yes, Answer::Yes, Answer::Ok, Answer::No}
        << QStringList{sure, notYet, done, scan} << true;
    QTest::newRow("not arrived, yes then no")
        << "未到" << QList<Answer>{Answer::Yes, Answer::No} << QStringList{sure, notYet} << false;
    // A No to the first question ends it there; the arrival question is not reached.
    QTest::newRow("not arrived, no")
        << "未到" << QList<Answer>{Answer::No} << QStringList{sure} << false;
}

void TestDriver::collection()
{
    QFETCH(QString, arrived);
    QFETCH(QList<Answer>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(bool, collected);

    const int id = addGoods({{"ArrivedState", arrived}});
    TDriver *w = openDesk(id);
    // Queued before the click, because the click only returns once its boxes have been answered.
    for (Answer a : answers)
        m_fx->dialogs().queueAnswer(a);
    w->bsSkinSpbtnGetGoods->click();

    // Compares the whole list, so an extra box fails the test as much as a missing one.
    QCOMPARE(texts(), boxes);
    QCOMPARE(m_fx->dialogs().messages().constFirst().icon, Icon::Question);
    QCOMPARE(m_fx->dialogs().messages().constFirst().caption, QStringLiteral("Quavik"));
    // A declined collection leaves no trace: no count, cashier, log line, printout, payment panel
    // or amount on the display.
    if (!collected) {
        QCOMPARE(stored(id, "PrintCount").toInt(), 0);
        QVERIFY(stored(id, "GetMoneyMan").isNull());
        QVERIFY(stored(id, "FlowNote").isNull());
        QCOMPARE(previews(), 0);
        QVERIFY(!w->TRzPpay->isVisible());
        QVERIFY(m_devices.sent.isEmpty());
        return;
    }
    QCOMPARE(stored(id, "PrintCount").toInt(), 1);
    QCOMPARE(text(id, "PrintMan"), kUser);
    QCOMPARE(text(id, "GetMoneyMan"), kUser + QStringLiteral("->现金"));
    QCOMPARE(text(id, "DeliverMode"), QStringLiteral("提货"));
    QCOMPARE(text(id, "paytype"), QStringLiteral("现金"));
    // The format "2024-03-01 09:00:00" has 19 characters. Delivery, payment and update must carry
    // the same text, which shows that one time was taken for the whole hand-out and not one for
    // each column.
    const QString t = text(id, "DeliverDate");
    QCOMPARE(t.size(), 19);
    QCOMPARE(text(id, "GetMoneyDate"), t);
    QCOMPARE(text(id, "UpdateTime"), t);
    QVERIFY2(isLogLine(text(id, "FlowNote"), QStringLiteral(" 打印单据并收银")),
             qPrintable(text(id, "FlowNote")));
    // The car-matching date belongs to a dispatch with a driver; a collection leaves it null.
    QVERIFY(stored(id, "MatchCarDate").isNull());
    // The shared row shows what was stored; the note printed it.
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->value(QStringLiteral("PrintCount")).toInt(), 1);
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Browse);
    QCOMPARE(previews(), 1);
    QVERIFY(w->TRzPpay->isVisible());
    // The fee of 5.5 rounded up to 6, plus 5 arrival freight, less 0 transfer cost. The same
    // figure goes to the customer display.
    QCOMPARE(w->edt1->text(), QStringLiteral("11"));
    QCOMPARE(m_devices.sent, QStringList{QStringLiteral("3:11")});
}

void TestDriver::collectionWritesTypedChanges()
{
    const int id = addGoods({{"Remark", QStringLiteral("旧备注")}});
    TDriver *w = openDesk(id);
    commit(w->DBEdtRemark, QStringLiteral("新备注"));
    commit(w->DBEdtSignatory, QStringLiteral("李四"));
    typeNumber(w->DBEdtServiceCharge, QStringLiteral("8"));
    typeNumber(w->DBEdtGoodsCount, QStringLiteral("3"));
    // Entry 1 is the cheque, as the stored paytype confirms below.
    w->cbxpaytype->setCurrentIndex(1);
    m_devices.scanner = true;
    // The last Yes accepts the scan offer, which leads to a scan because the scanner is present.
    m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Ok, Answer::Yes});
    // F1 does what the collect button does, and the edits still pending in the fields are stored
    // along with the hand-out.
    QTest::keyClick(w->DBEdtRemark, Qt::Key_F1);

    QCOMPARE(texts().value(1), QStringLiteral("提货成功！"));
    // A cheque is told by paytype; the cashier's column says cash all the same.
    QCOMPARE(text(id, "paytype"), QStringLiteral("支票"));
    QCOMPARE(text(id, "GetMoneyMan"), kUser + QStringLiteral("->现金"));
    QCOMPARE(text(id, "Remark"), QStringLiteral("新备注"));
    QCOMPARE(text(id, "Signatory"), QStringLiteral("李四"));
    QCOMPARE(stored(id, "ServiceCharge").toDouble(), 8.0);
    QCOMPARE(stored(id, "GoodsCount").toInt(), 3);
    // The log quotes the old and new text of the remark and the signatory, with nothing before the
    // arrow where the column was null. The fee and the count changed too (5.5 to 8 and 2 to 3) and
    // were stored, but the log does not mention them.
    QVERIFY2(isLogLine(
                 text(id, "FlowNote"),
                 QStringLiteral(" 打印单据、收银,并进行了数据修改，修改内容为：{ ([备注]从：旧备注 "
                                "->新备注) ([签收人]从： ->李四)}")),
             qPrintable(text(id, "FlowNote")));
    QCOMPARE(m_devices.scans, QList<qint64>{id});
    QCOMPARE(w->edt1->text(), QStringLiteral("13")); // 5 + 8 − 0
}

void TestDriver::directionCheck_data()
{
    QTest::addColumn<bool>("collect");
    QTest::addColumn<QString>("chosen"); // typed into the combo box
    QTest::addColumn<Answer>("answer");  // to the direction question
    QTest::addColumn<QString>("box");    // the box after the hand-out question
    QTest::addColumn<bool>("written");

    // Asked when the chosen direction differs from the planned one in Direction, which addGoods
    // sets to 自提.
    const QString question = QStringLiteral("真的要把 [去向] 自提  -->：送货 吗？");
    // The two refusals differ by one space before the exclamation mark, so the texts are compared
    // as they stand for each button.
    QTest::newRow("collect, none chosen")
        << true << QString() << Answer::Ok << QStringLiteral("请选择实际去向 ！") << false;
    QTest::newRow("dispatch, none chosen")
        << false << QString() << Answer::Ok << QStringLiteral("请选择实际去向！") << false;
    QTest::newRow("collect, other, no") << true << "送货" << Answer::No << question << false;
    QTest::newRow("dispatch, other, yes") << false << "送货" << Answer::Yes << question << true;
}

void TestDriver::directionCheck()
{
    QFETCH(bool, collect);
    QFETCH(QString, chosen);
    QFETCH(Answer, answer);
    QFETCH(QString, box);
    QFETCH(bool, written);

    // A null actual direction makes the desk open with nothing chosen. With the default of
    // addGoods the check would pass unnoticed.
    const int id = addGoods({{"FactDirection", nullText()}});
    TDriver *w = openDesk(id);
    QCOMPARE(w->DBCbxFactDirection->currentText(), QString());
    if (!chosen.isEmpty())
        commit(w->DBCbxFactDirection, chosen);
    // Enough answers for the longest path: hand-out, direction, success, scan offer. Shorter paths
    // leave the rest of the queue unused.
    m_fx->dialogs().queueAnswers({Answer::Yes, answer, Answer::Ok, Answer::No});
    (collect ? w->bsSkinSpbtnGetGoods : w->bsSkinSpbtnDeliver)->click();

    // value(1) yields an empty string if there was no second box, so the comparison fails normally
    // instead of reading past the list.
    QCOMPARE(texts().value(1), box);
    if (written) {
        QCOMPARE(text(id, "FactDirection"), QStringLiteral("送货"));
        QCOMPARE(stored(id, "PrintCount").toInt(), 1);
        return;
    }
    // Stopped with the row still being edited and the choice to be made again.
    QVERIFY(stored(id, "FactDirection").isNull());
    QCOMPARE(stored(id, "PrintCount").toInt(), 0);
    // Unlike a refused hand-out, which drops the edit, this stop leaves the row open so the clerk
    // can choose again and go on.
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Edit);
    QCOMPARE(w->DBCbxFactDirection->currentText(), QString());
    // The cursor is put where the missing choice has to be made.
    QCOMPARE(QApplication::focusWidget(), w->DBCbxFactDirection);
    QCOMPARE(previews(), 0);
}

void TestDriver::dispatch_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("remark"); // typed; empty: unchanged
    QTest::addColumn<QString>("action");

    // The four rows cross "driver given" with "something changed". Each combination has its own
    // wording, and the text begins with the space that follows the time in the log line.
    QTest::newRow("no driver, no change") << ""
                                          << ""
                                          << " 打印单据";
    QTest::newRow("no driver, changed")
        << ""
        << "改地址"
        << " 打印单据并进行了数据修改，修改内容为：{ ([备注]从： ->改地址)}";
    QTest::newRow("driver, no change") << "老赵"
                                       << ""
                                       << " 打印单据并配车";
    // With both, the parts are joined differently: "、配车,并" replaces the "并配车" of the row with a
    // driver alone.
    QTest::newRow("driver, changed")
        << "老赵"
        << "改地址"
        << " 打印单据、配车,并进行了数据修改，修改内容为：{ ([备注]从： ->改地址)}";
}

void TestDriver::dispatch()
{
    QFETCH(QString, driver);
    QFETCH(QString, remark);
    QFETCH(QString, action);

    // Not arrived on purpose: a collection would ask a second question here, a dispatch must not.
    const int id = addGoods({{"ArrivedState", QStringLiteral("未到")}});
    TDriver *w = openDesk(id);
    if (!driver.isEmpty())
        commit(w->DBEdtMotorman, driver);
    if (!remark.isEmpty())
        commit(w->DBEdtRemark, remark);
    // Two answers are enough, since a dispatch does not offer to scan the customer's papers.
    m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Ok});
    w->bsSkinSpbtnDeliver->click();

    // The arrival state is not asked about.
    QCOMPARE(texts(), (QStringList{QStringLiteral("真的要配送这票货吗？"),
                                   QStringLiteral("送货配载成功！")}));
    QCOMPARE(stored(id, "PrintCount").toInt(), 1);
    QCOMPARE(text(id, "PrintMan"), kUser);
    // A dispatch takes no money, so the cashier and the delivery mode stay null.
    QVERIFY(stored(id, "GetMoneyMan").isNull());
    QVERIFY(stored(id, "DeliverMode").isNull());
    // text turns null into an empty string, so this also holds for the rows without a driver.
    QCOMPARE(text(id, "Motorman"), driver);
    // The date is set exactly when a driver was typed, and then equals the delivery time.
    QCOMPARE(stored(id, "MatchCarDate").isNull(), driver.isEmpty());
    if (!driver.isEmpty())
        QCOMPARE(text(id, "MatchCarDate"), text(id, "DeliverDate"));
    QVERIFY2(isLogLine(text(id, "FlowNote"), action), qPrintable(text(id, "FlowNote")));
    QCOMPARE(previews(), 1);
    QVERIFY(!w->TRzPpay->isVisible());
    QVERIFY(m_devices.sent.isEmpty());
}

void TestDriver::handOutRefused_data()
{
    QTest::addColumn<bool>("collect");
    QTest::addColumn<QVariantHash>("state");
    QTest::addColumn<QString>("message");

    // Each state sets a single column, so a refusal can only come from that one condition.
    const QVariantHash printed{{"PrintCount", 1}};
    const QVariantHash paid{{"GetMoneyMan", QStringLiteral("张三->现金")}};
    const QVariantHash confirmed{{"ConfirmMan", QStringLiteral("财务")}};
    QTest::newRow("collect printed") << true << printed << "这票货已经打印过，不能提货！";
    QTest::newRow("collect paid") << true << paid << "这票货已经收银，不能再次提货！";
    QTest::newRow("collect confirmed") << true << confirmed << "这票货已经确收，不能提货！";
    QTest::newRow("dispatch printed") << false << printed << "这票货已经打印过了，不能再配送！";
    QTest::newRow("dispatch paid") << false << paid << "这票货已经收银，不能再次配送！";
    QTest::newRow("dispatch confirmed") << false << confirmed << "这票货已经确收，不能配送！";
}

void TestDriver::handOutRefused()
{
    QFETCH(bool, collect);
    QFETCH(QVariantHash, state);
    QFETCH(QString, message);

    const int id = addGoods(state);
    TDriver *w = openDesk(id);
    // Puts the row into edit state first, to show that a refusal also throws away what was typed.
    commit(w->DBEdtRemark, QStringLiteral("不该写入"));
    (collect ? w->bsSkinSpbtnGetGoods : w->bsSkinSpbtnDeliver)->click();

    // The refusal is the only box: the state is checked before the clerk is asked anything, so no
    // answers are queued.
    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Information);
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Browse);
    QCOMPARE(w->DBEdtRemark->text(), QString());
    QVERIFY(stored(id, "FlowNote").isNull());
    QCOMPARE(previews(), 0);
}

// Two counters serve the same consignment: the second desk collects it while
// the first one's question is still open. The first is refused, prints
// nothing and takes no money.
void TestDriver::twoDesksCollectOnce()
{
    // Needs a second connection that writes while the first desk is in the middle of its work.
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks at once are tested on PostgreSQL");
    const int id = addGoods();
    TDriver *w = openDesk(id);

    const QString desk2 = QStringLiteral("desk2");
    QVERIFY(TestSupport::openSecond(desk2).isOpen());
    bool otherDeskDone = false;
    // The hook runs inside the click below. It captures locals by reference, so it has to be
    // removed before they go out of scope.
    m_fx->dialogs().setOnMessage([&](const ScriptedDialogs::Message &m) {
        // Acts on the first desk's question only and only once; the refusal that follows also
        // passes through this hook.
        if (m.text != QStringLiteral("真的要提走这票货吗？") || otherDeskDone)
            return;
        otherDeskDone = true;
        // A data set of its own on the second connection, so the first desk's shared row knows
        // nothing of the change. It is destroyed at the end of the hook, before closeSecond drops
        // the connection.
        DataSet other(QStringLiteral("desk2goods"));
        other.setConnectionName(desk2);
        other.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
        other.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {id});
        other.setValue(QStringLiteral("FactDirection"), QStringLiteral("自提"));
        // Calls the hand-out directly, without a window or boxes, as the second counter's clerk.
        const Delivery::Result r =
            Delivery::handOut(Delivery::HandOut::Collect, other, QStringLiteral("二号柜台"),
                              QStringLiteral("现金"), {});
        // On failure this returns from the hook only. The test goes on, but QTest has recorded the
        // failure.
        QCOMPARE(r.outcome, Delivery::Result::Done);
    });
    // Yes to the question, although the other counter has finished by then, and Ok to the refusal.
    m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Ok});
    w->bsSkinSpbtnGetGoods->click();
    m_fx->dialogs().setOnMessage({});
    TestSupport::closeSecond(desk2);

    QVERIFY(otherDeskDone);
    // The row is both printed and paid at this point, and the refusal names the printing. The
    // state was read again after the Yes; what the desk had loaded still said "not printed".
    QCOMPARE(texts(), (QStringList{QStringLiteral("真的要提走这票货吗？"),
                                   QStringLiteral("这票货已经打印过，不能提货！")}));
    QCOMPARE(text(id, "GetMoneyMan"), QStringLiteral("二号柜台->现金"));
    QCOMPARE(stored(id, "PrintCount").toInt(), 1);
    const QString log = text(id, "FlowNote");
    // Each log entry starts with "(@)", so a count of one shows that the first desk added nothing.
    QCOMPARE(log.count(QStringLiteral("(@)")), 1);
    QVERIFY(log.startsWith(QStringLiteral("(@)二号柜台 ")));
    QCOMPARE(previews(), 0);
    QVERIFY(!w->TRzPpay->isVisible());
    QVERIFY(m_devices.sent.isEmpty());
    // The desk now shows the consignment as the other counter left it.
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->value(QStringLiteral("PrintCount")).toInt(), 1);
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Browse);
}

void TestDriver::notification_data()
{
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<QString>("remark"); // typed; empty: unchanged
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action"); // empty: nothing written

    QTest::newRow("plain") << ""
                           << ""
                           << "通知客户成功！"
                           << " 通知客户";
    QTest::newRow("with a change")
        << ""
        << "下午送"
        << "通知客户成功！"
        << " 通知客户,并进行了数据修改，修改内容为：{ ([备注]从： ->下午送)}";
    // The fees, driver and delivery request typed by the test do not count as a change here, so a
    // confirmed consignment is refused.
    QTest::newRow("confirmed, unchanged") << "财务"
                                          << ""
                                          << "这票货已经确收，不符合通知要求！"
                                          << "";
    // A typed remark is enough to let the notification of a confirmed consignment through.
    QTest::newRow("confirmed, remark changed")
        << "财务"
        << "下午送"
        << "通知客户成功！"
        << " 通知客户,并进行了数据修改，修改内容为：{ ([备注]从： ->下午送)}";
}

void TestDriver::notification()
{
    QFETCH(QString, confirmMan);
    QFETCH(QString, remark);
    QFETCH(QString, message);
    QFETCH(QString, action);

    // An unconfirmed consignment gets a real null and not an empty string.
    const int id =
        addGoods({{"ConfirmMan", confirmMan.isEmpty() ? nullText() : QVariant(confirmMan)}});
    TDriver *w = openDesk(id);
    // Typed fees, counts, weights, directions and drivers are not what a
    // notification records: they are dropped.
    typeNumber(w->DBEdtServiceCharge, QStringLiteral("99"));
    typeNumber(w->DbEdtGoodsWeight, QStringLiteral("77"));
    commit(w->DBEdtMotorman, QStringLiteral("老赵"));
    // The delivery request is stored for an unconfirmed consignment, yet the "plain" row expects
    // no mention of it in the log.
    commit(w->DBCbxDeliverRequest, QStringLiteral("加急"));
    if (!remark.isEmpty())
        commit(w->DBEdtRemark, remark);
    w->bsSkinSpbtnInform->click();

    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(stored(id, "ServiceCharge").toDouble(), 5.5);
    QCOMPARE(stored(id, "GoodsWeight").toDouble(), 10.0);
    QVERIFY(stored(id, "Motorman").isNull());
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Browse);
    // The field shows the stored fee again, so the dropped 99 is gone from the screen as well as
    // from the update.
    QCOMPARE(w->DBEdtServiceCharge->text(), QStringLiteral("5.5"));
    if (action.isEmpty()) {
        QCOMPARE(text(id, "InformState"), QStringLiteral("未通知"));
        QVERIFY(stored(id, "FlowNote").isNull());
        QVERIFY(stored(id, "UpdateTime").isNull());
        return;
    }
    QCOMPARE(text(id, "InformState"), QStringLiteral("已通知"));
    QCOMPARE(text(id, "Remark"), remark);
    // A confirmed consignment keeps its consignee details.
    QCOMPARE(text(id, "DeliverRequest"), confirmMan.isEmpty() ? QStringLiteral("加急") : QString());
    QVERIFY2(isLogLine(text(id, "FlowNote"), action), qPrintable(text(id, "FlowNote")));
    QCOMPARE(text(id, "UpdateTime").size(), 19);
}

void TestDriver::save_data()
{
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<QString>("signatory"); // typed; empty: unchanged
    QTest::addColumn<QString>("consignee"); // typed; empty: unchanged
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action"); // empty: no log line

    // A change of the consignee details alone is saved without a log line.
    QTest::newRow("consignee only") << ""
                                    << ""
                                    << "李先生/139"
                                    << "数据保存成功！"
                                    << "";
    QTest::newRow("signatory") << ""
                               << "李四"
                               << ""
                               << "数据保存成功！"
                               << " 进行了数据修改，修改内容为：{ ([签收人]从： ->李四)}";
    // On a confirmed consignment the consignee details do not count as a savable change, so the
    // save is refused outright.
    QTest::newRow("confirmed, unchanged") << "财务"
                                          << ""
                                          << "李先生/139"
                                          << "这票货已经确收，不能作任何修改！"
                                          << "";
    // The signatory may still be added after confirmation. The consignee text typed with it is
    // dropped without a word, though the box reports success.
    QTest::newRow("confirmed, signatory")
        << "财务"
        << "李四"
        << "李先生/139"
        << "数据保存成功！"
        << " 进行了数据修改，修改内容为：{ ([签收人]从： ->李四)}";
}

void TestDriver::save()
{
    QFETCH(QString, confirmMan);
    QFETCH(QString, signatory);
    QFETCH(QString, consignee);
    QFETCH(QString, message);
    QFETCH(QString, action);

    const int id =
        addGoods({{"ConfirmMan", confirmMan.isEmpty() ? nullText() : QVariant(confirmMan)}});
    TDriver *w = openDesk(id);
    // Nothing being edited: nothing happens.
    w->bsSkinSpbtnSave->click();
    // The button shows no box when the data set is not in edit state.
    QVERIFY(texts().isEmpty());

    // The count and the direction typed here are not part of a save. The checks below expect the
    // old 2 and 自提 in all rows.
    typeNumber(w->DBEdtGoodsCount, QStringLiteral("9"));
    commit(w->DBCbxFactDirection, QStringLiteral("送货"));
    if (!signatory.isEmpty())
        commit(w->DBEdtSignatory, signatory);
    if (!consignee.isEmpty())
        commit(w->DBMemConsigneeInfo, consignee);
    w->bsSkinSpbtnSave->click();

    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(stored(id, "GoodsCount").toInt(), 2);
    QCOMPARE(text(id, "FactDirection"), QStringLiteral("自提"));
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->state(), DataSet::Browse);
    // The success message tells the accepted rows from the refused one, and the expected values
    // below follow from it.
    const bool saved = message == QStringLiteral("数据保存成功！");
    QCOMPARE(text(id, "Signatory"), saved ? signatory : QString());
    // A signatory without a sign-off time is signed now.
    QCOMPARE(text(id, "SignForDate").size(), saved && !signatory.isEmpty() ? 19 : 0);
    // Needs all three: an accepted save, no confirmation and a typed text. The row "confirmed,
    // signatory" fails the second, so the old details must still be there.
    const bool consigneeSaved = saved && confirmMan.isEmpty() && !consignee.isEmpty();
    QCOMPARE(text(id, "ConsigneeInfo"),
             consigneeSaved ? consignee : QStringLiteral("王先生/13800000000"));
    if (action.isEmpty())
        QVERIFY(stored(id, "FlowNote").isNull());
    else
        QVERIFY2(isLogLine(text(id, "FlowNote"), action), qPrintable(text(id, "FlowNote")));
}

void TestDriver::confirmedMeanwhile_data()
{
    QTest::addColumn<bool>("notify");
    QTest::addColumn<QString>("message");
    QTest::newRow("notify") << true << "这票货已经确收，不符合通知要求！";
    QTest::newRow("save") << false << "这票货已经确收，不能作任何修改！";
}

// Finance confirms the consignment after the desk read it: the desk's
// consignee details are refused, not written over the locked row.
void TestDriver::confirmedMeanwhile()
{
    QFETCH(bool, notify);
    QFETCH(QString, message);

    const int id = addGoods();
    TDriver *w = openDesk(id);
    // The desk read the row before it was confirmed, so it still treats the consignee field as its
    // own to write.
    commit(w->DBMemConsigneeInfo, QStringLiteral("李先生/139"));
    commit(w->DBEdtRemark, QStringLiteral("下午送"));
    // Written directly to the table, so the open data set keeps its old, unconfirmed copy until
    // the button is pressed.
    Fixtures::pastRules(db(), QStringLiteral("update GoodsInfo set ConfirmMan = '财务' where NumID = ?"),
              {id});
    (notify ? w->bsSkinSpbtnInform : w->bsSkinSpbtnSave)->click();

    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(text(id, "ConsigneeInfo"), QStringLiteral("王先生/13800000000"));
    // The remark falls together with the consignee details, although a desk that knew of the
    // confirmation could have stored a remark. The write is refused as a whole, not column by
    // column.
    QVERIFY(stored(id, "Remark").isNull());
    QCOMPARE(text(id, "InformState"), QStringLiteral("未通知"));
    QVERIFY(stored(id, "FlowNote").isNull());
    // After the refusal the desk has read the row again and shows the confirmation.
    QCOMPARE(m_fx->dm().SmpDsGoodsInfo->text(QStringLiteral("ConfirmMan")), QStringLiteral("财务"));
    QCOMPARE(w->DBEdtRemark->text(), QString());
}

void TestDriver::reprint_data()
{
    QTest::addColumn<int>("printCount");
    QTest::addColumn<QString>("confirmMan");
    QTest::addColumn<QString>("refusal"); // empty: printed

    // A count of 0 means the consignment was never handed out. The next row shows that this reason
    // is given before the confirmation.
    QTest::newRow("never printed") << 0 << ""
                                   << "这票货物还没有配送，不能打印！";
    QTest::newRow("never printed, confirmed") << 0 << "财务"
                                              << "这票货物还没有配送，不能打印！";
    // Counts 1 to 3 may be printed once more; at 4 the limit is reached.
    QTest::newRow("first reprint") << 1 << ""
                                   << "";
    QTest::newRow("second reprint") << 2 << ""
                                    << "";
    QTest::newRow("third reprint") << 3 << ""
                                   << "";
    QTest::newRow("four prints") << 4 << ""
                                 << "这票货物已经打印了4次，不能再打印！";
    // A count of 2 would still allow a print, so only the confirmation can cause this refusal.
    QTest::newRow("confirmed") << 2 << "财务"
                               << "这票货物已经确收，不能再打印！";
}

void TestDriver::reprint()
{
    QFETCH(int, printCount);
    QFETCH(QString, confirmMan);
    QFETCH(QString, refusal);

    const int id =
        addGoods({{"PrintCount", printCount},
                  {"PrintMan", QStringLiteral("张三")},
                  {"ConfirmMan", confirmMan.isEmpty() ? nullText() : QVariant(confirmMan)}});
    TDriver *w = openDesk(id);
    // A pending edit must not slip into the table with the print count.
    commit(w->DBEdtRemark, QStringLiteral("不该写入"));
    w->bsSkinSpbtnPrint->click();

    QVERIFY(stored(id, "Remark").isNull());
    // The name of whoever printed first stays; the reprint is recorded in the log only.
    QCOMPARE(text(id, "PrintMan"), QStringLiteral("张三"));
    if (!refusal.isEmpty()) {
        QCOMPARE(texts(), QStringList{refusal});
        QCOMPARE(stored(id, "PrintCount").toInt(), printCount);
        QCOMPARE(previews(), 0);
        return;
    }
    // A successful reprint shows no box at all.
    QVERIFY(texts().isEmpty());
    QCOMPARE(stored(id, "PrintCount").toInt(), printCount + 1);
    // The number is the count after this print: a stored 1 becomes 2 and the log says "第 2 次".
    QVERIFY(isLogLine(text(id, "FlowNote"),
                      QStringLiteral(" 重打印单据，本次打印是第 %1 次;").arg(printCount + 1)));
    QCOMPARE(previews(), 1);
}

void TestDriver::reprintNeedsTheRight()
{
    // init has already built a fixture with the right. It is dropped first, and the next one is
    // built without a list of rights.
    m_fx.reset();
    QUAVIK_WINDOW_FIXTURE(m_fx);
    // Already printed once, so the state of the row would allow a reprint and only the missing
    // right can disable the button.
    const int id = addGoods({{"PrintCount", 1}});
    TDriver *w = openDesk(id);
    QVERIFY(!w->bsSkinSpbtnPrint->isEnabled());
}

void TestDriver::totalAndFees()
{
    const int first = addGoods();
    // Uneven amounts, to show that each one is rounded up before adding: 30.1 counts as 31 and
    // 12.5 as 13.
    const int second = addGoods({{"ServiceCharge", 30.1},
                                 {"ArriveFreight", 200},
                                 {"TransferCost", 12.5},
                                 {"TPercentage", 1.25}});
    TDriver *w = openDesk(first);
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("11")); // 6 + 5 − 0

    // A new rate recomputes the fee from the weight shown, and the total.
    typeNumber(w->DBEdtSPercentage, QStringLiteral("0.28"));
    typeNumber(w->DbEdtGoodsWeight, QStringLiteral("25"));
    // Typed again now that the weight is 25: 0.28 × 25 = 7. In binary floating point the product
    // comes out slightly above 7, so simply rounding it up would give 8; the expected 7 guards
    // against that.
    typeNumber(w->DBEdtSPercentage, QStringLiteral("0.28"));
    QCOMPARE(w->DBEdtServiceCharge->text(), QStringLiteral("7"));
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("12"));
    // Emptied: no fee. A double click recomputes whatever the rate says.
    typeNumber(w->DBEdtSPercentage, QString());
    // An empty rate gives a fee of 0, which leaves the arrival freight of 5 as the total.
    QCOMPARE(w->DBEdtServiceCharge->text(), QStringLiteral("0"));
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("5"));
    typeNumber(w->DBEdtSPercentage, QStringLiteral("0.55"));
    QTest::mouseDClick(w->DBEdtServiceCharge, Qt::LeftButton);
    // 0.55 × 25 = 13.75, rounded up. The weight is still the typed 25, not the stored 10.
    QCOMPARE(w->DBEdtServiceCharge->text(), QStringLiteral("14")); // ⌈0.55 × 25⌉
    w->bsSkinSpbtnCancel->click();
    // Cancelling restores the stored fee of 5.5, and the total is worked out again from it.
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("11"));
    QCOMPARE(QApplication::focusWidget(), w->DBCbxFactDirection);

    // The transfer rate works the same way on the transfer cost.
    m_fx->dm().SmpDsGoodsInfo->locate(QStringLiteral("NumID"), second);
    // Asked for explicitly, because moving to another row renews the total only while a query
    // window is open, as totalFollowsMovesOverTheQueryWindow shows.
    w->refreshTotal();
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("218")); // 200 + 31 − 13
    typeNumber(w->DBEdtTPercentage, QStringLiteral("2"));
    // Rate 2 × the stored weight of 10. The cost is subtracted, so the total falls from 218 to 200
    // + 31 − 20 = 211.
    QCOMPARE(w->DBEdtTransferCost->text(), QStringLiteral("20"));
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("211"));
    w->bsSkinSpbtnCancel->click();
    QCOMPARE(stored(second, "TransferCost").toDouble(), 12.5);
}

void TestDriver::paymentPanel()
{
    const int first = addGoods();
    const int second = addGoods({{"ServiceCharge", 20}, {"ArriveFreight", 0}});
    TDriver *w = openDesk(first);
    m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Ok, Answer::No});
    w->bsSkinSpbtnGetGoods->click();
    QVERIFY(w->TRzPpay->isVisible());
    // The panel opens with the cursor in the payment field, so the clerk can type the amount at
    // once.
    QCOMPARE(QApplication::focusWidget(), w->edt2);
    // The letter is there to be refused by the field.
    QTest::keyClicks(w->edt2, QStringLiteral("1x00"));
    QCOMPARE(w->edt2->text(), QStringLiteral("100")); // digits only
    QTest::keyClick(w->edt2, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->edt3);
    // Return computes the change, 100 − 11 = 89, and moves on to the next field.
    QCOMPARE(w->edt3->text(), QStringLiteral("89"));
    QTest::keyClick(w->edt3, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->TRzB1);
    QTest::keyClick(w->TRzB1, Qt::Key_Return);
    QVERIFY(!w->TRzPpay->isVisible());
    // The order the customer sees: total due, payment, change.
    QCOMPARE(m_devices.sent, (QStringList{"3:11", "2:100", "4:89"}));

    // The next customer: nothing of the last one is shown or sent. A blank
    // payment computes nothing and complains about nothing.
    m_devices.sent.clear();
    // Clears the earlier texts as well, so the count at the end covers the second customer only.
    m_fx->dialogs().clear();
    m_fx->dm().SmpDsGoodsInfo->locate(QStringLiteral("NumID"), second);
    m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Ok, Answer::No});
    QTest::keyClick(w->DBMemConsigneeInfo, Qt::Key_F1);
    QVERIFY(w->TRzPpay->isVisible());
    QCOMPARE(w->edt1->text(), QStringLiteral("20"));
    QCOMPARE(w->edt2->text(), QString());
    QCOMPARE(w->edt3->text(), QString());
    QTest::keyClick(w->edt2, Qt::Key_Return);
    QCOMPARE(w->edt3->text(), QString());
    w->TRzB1->click();
    // A blank payment sends no "2:" entry, and the change goes out as 0.
    QCOMPARE(m_devices.sent, (QStringList{"3:20", "4:0"}));
    QCOMPARE(texts().size(), 3); // the two questions and the success, no error
}

void TestDriver::underpaymentIsAskedFirst()
{
    const int id = addGoods();
    TDriver *w = openDesk(id);
    m_fx->dialogs().queueAnswers({Answer::Yes, Answer::Ok, Answer::No});
    w->bsSkinSpbtnGetGoods->click();
    QVERIFY(w->TRzPpay->isVisible());
    QCOMPARE(w->edt1->text(), QStringLiteral("11"));
    QTest::keyClicks(w->edt2, QStringLiteral("5"));
    // 5 paid against 11 due leaves 6 missing, and the change field carries that as text.
    QTest::keyClick(w->edt2, Qt::Key_Return);
    // The shortfall is said plainly, not as a change of "-6".
    QCOMPARE(w->edt3->text(), QStringLiteral("客户付款不足 6"));

    // Declined: the panel stays for the right amount.
    m_fx->dialogs().clear();
    m_fx->dialogs().queueAnswer(Answer::No);
    w->TRzB1->click();
    QCOMPARE(texts(),
             QStringList{QStringLiteral("客户付款不足，还差 6 元，真的要收下这笔付款吗？")});
    // A No sends nothing and closes nothing; the cursor goes back to the payment.
    QVERIFY(w->TRzPpay->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->edt2);

    // Accepted: no change is shown to the customer.
    m_devices.sent.clear();
    m_fx->dialogs().queueAnswer(Answer::Yes);
    w->TRzB1->click();
    QVERIFY(!w->TRzPpay->isVisible());
    // Even with 6 missing the display gets a change of 0, not a negative amount.
    QCOMPARE(m_devices.sent, QStringList{"4:0"});
}

void TestDriver::functionKeysFromEveryField_data()
{
    // Kept as an int in the table and cast back to Qt::Key when the key is pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("firstBox");

    QTest::newRow("F1 in the consignee memo") << int(Qt::Key_F1) << "DBMemConsigneeInfo"
                                              << "真的要提走这票货吗？";
    QTest::newRow("F1 in a read-only field") << int(Qt::Key_F1) << "DBEtWaybill"
                                             << "真的要提走这票货吗？";
    QTest::newRow("F2 in the driver field") << int(Qt::Key_F2) << "DBEdtMotorman"
                                            << "真的要配送这票货吗？";
    QTest::newRow("F2 in the pay type") << int(Qt::Key_F2) << "cbxpaytype"
                                        << "真的要配送这票货吗？";
    // Notifying asks no question, so the first box is already the success message.
    QTest::newRow("F3 in a fee field") << int(Qt::Key_F3) << "DBEdtServiceCharge"
                                       << "通知客户成功！";
}

void TestDriver::functionKeysFromEveryField()
{
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(QString, firstBox);

    const int id = addGoods();
    TDriver *w = openDesk(id);
    // Looks the widget up by object name, so the names in the table must match those the window
    // gives its controls.
    QWidget *target = w->findChild<QWidget *>(field);
    QVERIFY(target);
    target->setFocus();
    // A No stops F1 and F2 at their first question, which is all this test needs to see.
    m_fx->dialogs().setDefaultAnswer(Answer::No);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(texts().value(0), firstBox);
}

void TestDriver::scanButton()
{
    const int id = addGoods();
    TDriver *w = openDesk(id);
    // Without a scanner the desk reports that and does not ask about the papers.
    w->bsSkinSpbtnScan->click();
    QCOMPARE(texts(), QStringList{QStringLiteral("找不到扫描仪？")});
    QVERIFY(m_devices.scans.isEmpty());

    m_devices.scanner = true;
    m_fx->dialogs().clear();
    // The first click is declined and the second accepted, so two offers lead to one scan.
    m_fx->dialogs().queueAnswers({Answer::No, Answer::Yes});
    w->bsSkinSpbtnScan->click();
    w->bsSkinSpbtnScan->click();
    QCOMPARE(texts(), (QStringList{QStringLiteral("请放入客户证件！是否进行扫描？"),
                                   QStringLiteral("请放入客户证件！是否进行扫描？")}));
    QCOMPARE(m_devices.scans, QList<qint64>{id});
}

void TestDriver::specialPriceOfTheConsignee()
{
    // Agent and branch match the defaults of addGoods, and frac_name is the part of its
    // ConsigneeInfo before the slash.
    Sql::exec(db(),
              QStringLiteral(
                  "insert into setother (send_company, frac_name, scac_name, price, remarke, addr) "
                  "values ('顺丰', '王先生', '王太太', 8.5, '只收现金', '北京')"));
    // The same names in another branch are no agreement of this one.
    Sql::exec(db(),
              QStringLiteral(
                  "insert into setother (send_company, frac_name, scac_name, price, remarke, addr) "
                  "values ('顺丰', '李先生', '李太太', 3, '', '上海')"));
    const int id = addGoods();
    // Its name occurs only in the other branch's agreement, so the price fields have to go blank
    // on this row.
    const int other = addGoods({{"ConsigneeInfo", QStringLiteral("李先生/139")}});
    TDriver *w = openDesk(id);
    w->show();
    QCOMPARE(w->DBotherman->text(), QStringLiteral("王太太"));
    QCOMPARE(w->DBprice->text(), QStringLiteral("8.5"));
    QCOMPARE(w->DBremarke->text(), QStringLiteral("只收现金"));
    m_fx->dm().SmpDsGoodsInfo->locate(QStringLiteral("NumID"), other);
    QCOMPARE(w->DBotherman->text(), QString());
    QCOMPARE(w->DBprice->text(), QString());

    // Once closed, the desk no longer follows the result list.
    QSignalSpy lookups(&m_fx->dm(), &TDmQuavik::specialPricesLookedUp);
    // The spy is set up before closing, so a lookup made while closing would be counted too.
    QVERIFY(w->close());
    // A real move, since the data set stood on the other row; an open desk would look up the
    // prices again here.
    m_fx->dm().SmpDsGoodsInfo->locate(QStringLiteral("NumID"), id);
    QCOMPARE(lookups.count(), 0);
}

void TestDriver::totalFollowsMovesOverTheQueryWindow()
{
    const int id = addGoods();
    TDriver *w = openDesk(id);
    // A window that changed the row in place asks the views to catch up; the
    // desk renews its total when that happens over the query window only.
    w->LaTotalMoney->setText(QStringLiteral("-"));
    // Called directly, without moving, as a window does that changed the row in place. The "-" set
    // above would be overwritten by any renewal, so its survival shows there was none.
    m_fx->dm().SmpDsGoodsInfoAfterScroll();
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("-"));
    // The guarded pointer turns null if the window is deleted elsewhere, and then the delete below
    // does nothing.
    QPointer<TNavigation> query = new TNavigation(&m_fx->host());
    m_fx->dm().SmpDsGoodsInfoAfterScroll();
    QCOMPARE(w->LaTotalMoney->text(), QStringLiteral("11"));
    delete query.data();
}

// The test class is declared in a .cpp file, so its moc output has to be included below, after the
// class, for the slots to be found.
QTEST_MAIN(TestDriver)
#include "tst_driver_db.moc"
