/*
 * Drives the waybill entry window and the fee function behind it against a database, checking both
 * what the clerk sees and what the tables hold afterwards. init seeds a fixture with three
 * destinations and one agent; a test then opens the window with open(), usually fills it with
 * fillComplete, alters the field it is about and saves. Dialogs are scripted: answers are queued
 * in f->dialogs() before the step that asks, and messages are read back from there. Tests that
 * compare the focused widget call activateHost first, because Qt gives no widget the focus while
 * its window is inactive.
 */
#include "Database.h"
#include "DbError.h"
#include "DmQuavik.h"
#include "Sql.h"
#include "FieldBinder.h"
#include "TFaxInPut.h"
#include "TestSupport.h"
#include "WaybillEntry.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QClipboard>
#include <QGuiApplication>
#include <QToolTip>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;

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

// Rate and minimum are passed as text so that a destination can be given without one: init hands
// over a null QString as the rate of 远郊. The default branch 北京 is the one the saved rows are
// expected to carry.
void addDestination(const QString &name, const QString &rate, const QString &minimum, int order,
                    const QString &addr = QStringLiteral("北京"))
{
    Sql::exec(db(),
              QStringLiteral("insert into DeliverMode (DeliverName, Percentage, LowestPrice, "
                             "OrderID, Addr) values (?, ?, ?, ?, ?)"),
              {name, rate, minimum, order, addr});
}

void addAgent(const QString &name, const QString &smstel, const QString &principal,
              const QString &addr = QStringLiteral("北京"))
{
    Sql::exec(db(),
              QStringLiteral("insert into ConsignInfo (Company, smstel, Principal, Addr) "
                             "values (?, ?, ?, ?)"),
              {name, smstel, principal, addr});
}

// Chooses the list entry when the text matches one exactly, case included, and otherwise types it
// into the edit field. Tests that want typed text even for a listed name call setEditText
// themselves.
void setCombo(QComboBox *c, const QString &text)
{
    const int i = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        c->setCurrentIndex(i);
    else
        c->setEditText(text);
}

// A complete entry of one sub-bill, every required field filled.
void fillComplete(TFaxInPut *w)
{
    // The conveyance mode is required as well but is not set here, so a save after this helper
    // relies on the window opening with one. The destination 市区 brings rate 0.5 and minimum 10,
    // and weight 30 then gives 15, above that minimum.
    setCombo(w->CbxConsign, QStringLiteral("顺丰"));
    w->EdtScheduledFlight->setText(QStringLiteral("CA1234"));
    w->EdtWaybill->setText(QStringLiteral("999-1000"));
    w->EdtBillID->setText(QStringLiteral("A1"));
    setCombo(w->CbxDirection, QStringLiteral("市区"));
    w->EdtGoodsCount->setText(QStringLiteral("3"));
    w->EdtGoodsWeight->setText(QStringLiteral("30"));
    w->MemConsigneeInfo->setPlainText(QStringLiteral("张三/13800000000"));
}

} // namespace

// Waybill entry: fees, the checks before a save, the save in one piece and
// the clearing for the next fax.
class TestFaxInPut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void proposedFee_data();
    void proposedFee();
    void savedFeesAreExact_data();
    void savedFeesAreExact();
    void destinationShowsRateAndMinimum();
    void requiredFieldsInOrder_data();
    void requiredFieldsInOrder();
    // Qt Test pairs a data function with its test by the name before _data, so the two need not
    // stand next to each other, and this one is not run as a test itself.
    void badInputWritesNothing_data();
    void textFieldsStopAtTheirColumn();
    void badInputWritesNothing();
    void awkwardTextIsStoredAsTyped();
    void saveWritesOneConsignmentWithItsFirstLogLine();
    void sameGoodsKeepsMasterWaybill();
    void wholeClearWithoutSameGoods();
    void newAgentAndCarrierAddedOnce();
    void failedSaveLeavesNoNewAgent();
    void telephoneLookup();
    void suspendedAgentWarns();
    void listedAgentsOnlyBranchRefusesUnknownAgent();

private:
    TFaxInPut *open();
    // Built by init and dropped by cleanup, which Qt Test runs around each test function and
    // around each data row, so rows do not see what an earlier row saved.
    std::unique_ptr<WindowFixture> f;
};

// The three destinations cover the cases the fees depend on: a rate with a minimum, a rate with
// minimum 0, and a minimum without a rate. Tests count on exactly these three in the destination
// list and on 顺丰 being the single agent, so adding a row here changes expected counts elsewhere.
void TestFaxInPut::init()
{
    QUAVIK_WINDOW_FIXTURE(f);
    addDestination(QStringLiteral("市区"), QStringLiteral("0.5"), QStringLiteral("10"), 1);
    addDestination(QStringLiteral("郊区"), QStringLiteral("4.4"), QStringLiteral("0"), 2);
    addDestination(QStringLiteral("远郊"), QString(), QStringLiteral("10"), 3);
    addAgent(QStringLiteral("顺丰"), QStringLiteral("13900000000"), QStringLiteral("李四"));
}

void TestFaxInPut::cleanup()
{
    f.reset();
}

// Returns null when no window could be opened, so callers check the pointer with QVERIFY before
// touching a field. The tests do not delete the window.
TFaxInPut *TestFaxInPut::open()
{
    TFaxInPut *w = openFaxInPut(&f->host());
    return w;
}

// The rows spell out the rule: weight times rate, rounded up to a whole number, but the listed
// minimum where the product lies below it. All values are text, since the function takes and
// returns what stands in the fields.
void TestFaxInPut::proposedFee_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("fee");

    QTest::newRow("above minimum") << "30"
                                   << "0.5"
                                   << "10"
                                   << "15";
    // 30.1 × 0.5 is 15.05, and any fraction goes up, so 16 and not 15.
    QTest::newRow("rounded up") << "30.1"
                                << "0.5"
                                << "10"
                                << "16";
    // 12 × 0.5 is 6, below the minimum. The minimum comes back exactly as it was listed, \"10.0\"
    // and not \"10\", which the text comparison would tell apart.
    QTest::newRow("below minimum shows it as listed") << "12"
                                                      << "0.5"
                                                      << "10.0"
                                                      << "10.0";
    QTest::newRow("equal to minimum") << "20"
                                      << "0.5"
                                      << "10"
                                      << "10";
    QTest::newRow("prepaid bounded by delivery minimum") << "3"
                                                         << "2"
                                                         << "10"
                                                         << "10";
    // In binary floating point 4.4 is slightly more than 4.4, so the product lands just above 55
    // and rounding up would give 56. The arithmetic has to be decimal for this row to pass.
    QTest::newRow("12.5 x 4.4 is 55 exactly") << "12.5"
                                              << "4.4"
                                              << "0"
                                              << "55";
    // The same trap with another rate: as doubles, 25 × 0.28 comes out a little above 7, and
    // rounding up would charge 8.
    QTest::newRow("25 x 0.28 is 7 exactly") << "25"
                                            << "0.28"
                                            << "0"
                                            << "7";
    QTest::newRow("no destination, no minimum") << "12"
                                                << "0.5" << QString() << "6";
    // Without a rate nothing is proposed, not even the minimum of 10. An unreadable weight, in the
    // row \"weight not a number\", does fall back to the minimum.
    QTest::newRow("no rate") << "30"
                             << ""
                             << "10"
                             << "";
    QTest::newRow("weight not a number") << "abc"
                                         << "0.5"
                                         << "10"
                                         << "10";
    // Shows that the minimum is compared before rounding. 20.1 × 0.5 is 10.05, less than 10.1, so
    // the minimum is returned; rounded first, the product would be 11 and would win over it.
    QTest::newRow("minimum just above") << "20.1"
                                        << "0.5"
                                        << "10.1"
                                        << "10.1";
}

void TestFaxInPut::proposedFee()
{
    QFETCH(QString, weight);
    QFETCH(QString, rate);
    QFETCH(QString, minimum);
    QFETCH(QString, fee);
    QCOMPARE(WaybillEntry::proposedFee(weight, rate, minimum), fee);
}

// The float traps through the window into the database: what the clerk sees
// is what is stored.
void TestFaxInPut::savedFeesAreExact_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("serviceCharge");
    QTest::addColumn<double>("foreordain");

    QTest::newRow("12.5 x 4.4") << "12.5"
                                << "4.4" << 55.0 << 55.0;
    QTest::newRow("25 x 0.28") << "25"
                               << "0.28" << 7.0 << 7.0;
    // 30.1 × 0.5 is 15.05 and is stored as the rounded 16, while the weight has to be stored as
    // the 30.1 that was typed.
    QTest::newRow("30.1 x 0.5") << "30.1"
                                << "0.5" << 16.0 << 16.0;
}

void TestFaxInPut::savedFeesAreExact()
{
    QFETCH(QString, weight);
    QFETCH(QString, rate);
    QFETCH(double, serviceCharge);
    QFETCH(double, foreordain);

    TFaxInPut *w = open();
    QVERIFY(w);
    fillComplete(w);
    // The destination goes first because choosing it fills in its own rate, which the lines below
    // then replace. 郊区 is used for its minimum of 0: with the minimum 10 of 市区, the 7 from 25 ×
    // 0.28 would never show.
    setCombo(w->CbxDirection, QStringLiteral("郊区")); // minimum 0
    w->CbxSPercentage->setEditText(rate);
    w->EdtFPercentage->setText(rate);
    w->EdtGoodsWeight->setText(weight);
    // QString::number writes 55.0 as \"55\", so this also requires the field to show whole fees
    // without a decimal point.
    QCOMPARE(w->CbxServiceCharge->currentText(), QString::number(serviceCharge));
    QCOMPARE(w->EdtForeordainFreight->text(), QString::number(foreordain));
    QVERIFY(w->save());

    QSqlQuery q = Sql::exec(db(), QStringLiteral("select ServiceCharge, ForeordainFreight, "
                                                 "GoodsWeight, SPercentage from GoodsInfo"));
    QVERIFY(q.next());
    // QCOMPARE on doubles allows a relative difference of about 1e-12, enough for values such as
    // 30.1 to survive the trip through the database, while a fee one unit too high fails.
    QCOMPARE(q.value(0).toDouble(), serviceCharge);
    QCOMPARE(q.value(1).toDouble(), foreordain);
    QCOMPARE(q.value(2).toDouble(), weight.toDouble());
    QCOMPARE(q.value(3).toDouble(), rate.toDouble());
}

void TestFaxInPut::destinationShowsRateAndMinimum()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    QCOMPARE(w->CbxDirection->count(), 3);
    setCombo(w->CbxDirection, QStringLiteral("市区"));
    QCOMPARE(w->CbxSPercentage->currentText(), QStringLiteral("0.5"));
    // No weight has been entered yet, so the charge shown is the bare minimum of the destination.
    QCOMPARE(w->CbxServiceCharge->currentText(), QStringLiteral("10"));
    // Weight 12 at 0.5 stays below the minimum 10; 30.1 goes above it.
    w->EdtGoodsWeight->setText(QStringLiteral("12"));
    QCOMPARE(w->CbxServiceCharge->currentText(), QStringLiteral("10"));
    w->EdtGoodsWeight->setText(QStringLiteral("30.1"));
    QCOMPARE(w->CbxServiceCharge->currentText(), QStringLiteral("16"));

    // A destination that is not listed has no rate and no minimum.
    w->CbxDirection->setEditText(QStringLiteral("火星"));
    // The weight is still 30.1 here, so the empty charge comes from the missing rate and not from
    // a missing weight. The rate of the previous destination must not linger.
    QCOMPARE(w->CbxSPercentage->currentText(), QString());
    QCOMPARE(w->CbxServiceCharge->currentText(), QString());

    // Entering the rate of a destination without one proposes 0.5.
    QVERIFY(f->activateHost());
    // 远郊 is the destination listed without a rate, so the rate field is empty until it receives
    // the focus. Once 0.5 is proposed there, the charge follows at once: 30 × 0.5 is 15, above the
    // minimum of 10.
    setCombo(w->CbxDirection, QStringLiteral("远郊"));
    w->EdtGoodsWeight->setText(QStringLiteral("30"));
    w->CbxSPercentage->setFocus();
    QCOMPARE(w->CbxSPercentage->currentText(), QStringLiteral("0.5"));
    QCOMPARE(w->CbxServiceCharge->currentText(), QStringLiteral("15"));
}

void TestFaxInPut::requiredFieldsInOrder_data()
{
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");

    // Object names in the order the save checks them; messages runs parallel to this list, entry
    // by entry. The names serve twice, to find the field to empty and to say which one must have
    // the focus afterwards.
    const QStringList all = {"CbxConsign", "CbxConveyanceMode", "EdtGoodsCount", "CbxDirection",
                             "MemConsigneeInfo"};
    const QStringList messages = {"请选择代理公司名称！", "请选择货物的运输方式！",
                                  "请填写货物件数！", "请填写去向！", "请填写收货人信息！"};
    // Row i empties field i and all those after it, so several are missing at once and the first
    // must be the one reported. The row for EdtGoodsCount also empties the destination and the
    // consignee, yet expects the message about the count.
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all[i])) << all.mid(i) << messages[i] << all[i];
}

void TestFaxInPut::requiredFieldsInOrder()
{
    QFETCH(QStringList, emptied);
    QFETCH(QString, message);
    QFETCH(QString, focused);

    TFaxInPut *w = open();
    QVERIFY(w);
    QVERIFY(f->activateHost());
    fillComplete(w);
    for (const QString &name : emptied) {
        QWidget *c = w->findChild<QWidget *>(name);
        QVERIFY(c);
        // Index -1 drops the choice from the list and the edit text is cleared as well, so neither
        // can still supply a value. The comma keeps both calls in one statement of the else-if
        // chain.
        if (auto *cb = qobject_cast<QComboBox *>(c))
            cb->setCurrentIndex(-1), cb->setEditText(QString());
        else if (auto *e = qobject_cast<QLineEdit *>(c))
            e->clear();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(c))
            m->clear();
    }
    QVERIFY(!w->save());
    QCOMPARE(f->dialogs().lastMessage().text, message);
    QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(f->dialogs().lastMessage().icon, Icon::Information);
    // With nothing focused this compares an empty name and fails with a readable message, where
    // calling objectName on a null widget would crash the test.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
             focused);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
}

void TestFaxInPut::badInputWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("count fraction") << "EdtGoodsCount"
                                    << "1.5"
                                    << "件数必须填写整数！";
    QTest::newRow("count letters") << "EdtGoodsCount"
                                   << "3a"
                                   << "件数必须填写整数！";
    // The number does not fit a signed 64-bit integer. For the count this gets the message about
    // whole numbers, whereas the same digits as a weight are reported as too large.
    QTest::newRow("count 20 digits") << "EdtGoodsCount"
                                     << "12345678901234567890"
                                     << "件数必须填写整数！";
    QTest::newRow("count negative") << "EdtGoodsCount"
                                    << "-2"
                                    << "件数不能为负数！";
    QTest::newRow("weight two points") << "EdtGoodsWeight"
                                       << "1.2.3"
                                       << "重量必须填写数字！";
    QTest::newRow("weight letters") << "EdtGoodsWeight"
                                    << "12kg"
                                    << "重量必须填写数字！";
    QTest::newRow("weight negative") << "EdtGoodsWeight"
                                     << "-5"
                                     << "重量不能为负数！";
    QTest::newRow("weight 20 digits") << "EdtGoodsWeight"
                                      << "12345678901234567890"
                                      << "重量的数值太大！";
    // Weights take one decimal place. 1.25 is refused and not rounded to 1.3, so the stored weight
    // cannot differ from the typed one.
    QTest::newRow("weight two places") << "EdtGoodsWeight"
                                       << "1.25"
                                       << "重量最多1位小数！";
    QTest::newRow("freight too large") << "EdtArriveFreight"
                                       << "1234567890"
                                       << "到付运费的数值太大！";
    // One character past the limit; awkwardTextIsStoredAsTyped saves 1000 of the same character.
    // It takes three bytes in UTF-8, so the limit has to count characters and not bytes.
    QTest::newRow("consignee too long")
        << "MemConsigneeInfo" << QString(1001, QChar(0x4E2D)) << "收货人信息最多1000个字符！";
    // One character past the limit of 100. The row needs setText to take the text whole: a
    // QLineEdit with a maxLength of 100 would cut it there and the save would find nothing wrong.
    QTest::newRow("waybill too long")
        << "EdtWaybill" << QString(101, QLatin1Char('9')) << "主单号最多100个字符！";
    QTest::newRow("agent too long")
        << "CbxConsign" << QString(101, QChar(0x4EE3)) << "发货代理最多100个字符！";
}

void TestFaxInPut::badInputWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    TFaxInPut *w = open();
    QVERIFY(w);
    fillComplete(w);
    QWidget *c = w->findChild<QWidget *>(field);
    QVERIFY(c);
    if (auto *cb = qobject_cast<QComboBox *>(c))
        cb->setEditText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(c))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(c))
        m->setPlainText(text);
    QVERIFY(!w->save());
    QCOMPARE(f->dialogs().lastMessage().text, message);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
    // The one agent is 顺丰 from init. In the row \"agent too long\" the name is new to the list, so
    // this also shows that a refused entry adds no agent.
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo")), 1);
    // The core refuses the same entry on its own.
    QVERIFY_THROWS_EXCEPTION(DbError, WaybillEntry::save(w->entry(), QStringLiteral("北京"),
                                                         QStringLiteral("测试"), false, false));
    // entry() was read from fields that still hold the bad text. The exception from the core must
    // leave the agent list untouched too, because other callers reach WaybillEntry::save without
    // the window's checks.
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo")), 1);
}

void TestFaxInPut::textFieldsStopAtTheirColumn()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    QLineEdit *flight = w->EdtScheduledFlight;
    flight->setFocus();
    // A paste of 300 characters is cut at the column's 100, and the field says so.
    QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('F')));
    // A real Ctrl+V goes through the field's paste handling, which setText would bypass.
    QTest::keyClick(flight, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(flight->text(), QString(100, QLatin1Char('F')));
    // Polled because the tooltip need not be visible the moment the key event returns; QTRY_VERIFY
    // keeps the event loop running until it is or the time runs out.
    QTRY_VERIFY(QToolTip::isVisible());
    // 300 characters pasted, 100 kept, so 200 are reported as cut.
    QCOMPARE(QToolTip::text(), pasteCutText(100, 200));
    // Typing stops at the limit.
    QTest::keyClicks(flight, QStringLiteral("GG"));
    QCOMPARE(flight->text().size(), 100);
    fillComplete(w);
    // fillComplete has put CA1234 into the flight, so the full 100 characters are set again: a
    // text of exactly the limit must save.
    flight->setText(QString(100, QLatin1Char('F')));
    QVERIFY(w->save());
}

void TestFaxInPut::awkwardTextIsStoredAsTyped()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    fillComplete(w);
    // Holds characters that go wrong when text is pasted into SQL or matched as a pattern: a
    // quote, the wildcards % and _, a backslash, Chinese text and an emoji that takes two UTF-16
    // units.
    const QString agent = QStringLiteral("O'Brien %_\\ 代理 \U0001F69A");
    w->CbxConsign->setEditText(agent);
    w->EdtWaybill->setText(QStringLiteral("'; drop table GoodsInfo; --"));
    w->MemConsigneeInfo->setPlainText(QString(1000, QChar(0x4E2D)));
    QVERIFY(w->save());
    // Both values are bound as parameters and compared with =, so a match means they were stored
    // character for character. The query also needs GoodsInfo to still be there.
    QCOMPARE(
        count(QStringLiteral("select count(*) from GoodsInfo where Consign = ? and Waybill = ?"),
              {agent, QStringLiteral("'; drop table GoodsInfo; --")}),
        1);
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo where Company = ?"), {agent}),
             1);
}

void TestFaxInPut::saveWritesOneConsignmentWithItsFirstLogLine()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    fillComplete(w);
    w->MemConsigneeInfo->setPlainText(QStringLiteral("  张三/138  "));
    QVERIFY(w->save());
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("恭喜你，传真记录添加成功！"));
    QSqlQuery q =
        Sql::exec(db(), QStringLiteral("select FlowNote, InputDate, ConsigneeInfo, Addr, "
                                       "ArrivedState, goodno, GoodsCount from GoodsInfo"));
    QVERIFY(q.next());
    // The time is read back from the row and not from the clock, so the test does not depend on
    // the second in which it runs. The log line must contain this very text, which ties FlowNote
    // to InputDate.
    const QString input = q.value(1).toString();
    QCOMPARE(q.value(0).toString(), QStringLiteral("(@)") + f->user().UserName + QLatin1Char(' ') +
                                        input + QStringLiteral(" 录入传真"));
    QCOMPARE(input.size(), 19);
    // The spaces typed around the consignee are gone, those of the input being two on either side.
    QCOMPARE(q.value(2).toString(), QStringLiteral("张三/138"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("北京"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("未到"));
    // goodno comes from chkgoodno, which the test leaves as the window opened it.
    // sameGoodsKeepsMasterWaybill unticks the box and finds '0' stored.
    QCOMPARE(q.value(5).toString(), QStringLiteral("1"));
    QCOMPARE(q.value(6).toInt(), 3);
    QVERIFY(!q.next());
}

void TestFaxInPut::sameGoodsKeepsMasterWaybill()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    QVERIFY(f->activateHost());
    QVERIFY(w->bsSkinChbSameGoods->isChecked());
    fillComplete(w);
    // A payment other than the 月结 a whole clear would set, and below an unticked box where a whole
    // clear ticks it; otherwise keeping a value and resetting it would look the same.
    setCombo(w->CbxConsignPayFor, QStringLiteral("现金"));
    w->chkgoodno->setChecked(false);
    w->edtcurstel->setText(QStringLiteral("13800000000"));
    QVERIFY(w->save());

    QCOMPARE(w->CbxConsign->currentText(), QStringLiteral("顺丰"));
    QCOMPARE(w->EdtWaybill->text(), QStringLiteral("999-1000"));
    QCOMPARE(w->EdtScheduledFlight->text(), QStringLiteral("CA1234"));
    QCOMPARE(w->CbxConsignPayFor->currentText(), QStringLiteral("现金"));
    QVERIFY(!w->chkgoodno->isChecked());
    QVERIFY(w->bsSkinChbSameGoods->isChecked());
    // What belongs to the single sub-bill is emptied. QVERIFY2 prints the text that was left over,
    // since a plain failure in the loop would not tell which field it was.
    for (const QString &text :
         {w->EdtBillID->text(), w->EdtGoodsCount->text(), w->EdtGoodsWeight->text(),
          w->CbxDirection->currentText(), w->CbxServiceCharge->currentText(),
          w->MemConsigneeInfo->toPlainText(), w->edtcurstel->text()})
        QVERIFY2(text.isEmpty(), qPrintable(text));
    QCOMPARE(w->CbxDeliverRequest->currentText(), QStringLiteral("一般"));
    QCOMPARE(QApplication::focusWidget(), w->EdtBillID);

    // The next sub-bill needs its own count, destination and consignee.
    QVERIFY(!w->save());
    // The kept agent and conveyance mode pass the check, so the count is the first field found
    // missing.
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("请填写货物件数！"));
    w->EdtBillID->setText(QStringLiteral("A2"));
    w->EdtGoodsCount->setText(QStringLiteral("1"));
    setCombo(w->CbxDirection, QStringLiteral("市区"));
    w->MemConsigneeInfo->setPlainText(QStringLiteral("王五"));
    QVERIFY(w->save());
    QCOMPARE(
        count(QStringLiteral("select count(*) from GoodsInfo where Waybill = ? and Consign = ? "
                             "and goodno = '0'"),
              {QStringLiteral("999-1000"), QStringLiteral("顺丰")}),
        2);
}

void TestFaxInPut::wholeClearWithoutSameGoods()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    QVERIFY(f->activateHost());
    w->bsSkinChbSameGoods->setChecked(false);
    fillComplete(w);
    // Set to something other than 空运 so that the return to the default can be seen below.
    setCombo(w->CbxConveyanceMode, QStringLiteral("汽运"));
    QVERIFY(w->save());
    QCOMPARE(w->CbxConsign->currentText(), QString());
    QCOMPARE(w->EdtWaybill->text(), QString());
    QCOMPARE(w->CbxConveyanceMode->currentText(), QStringLiteral("空运"));
    QCOMPARE(w->CbxConsignPayFor->currentText(), QStringLiteral("月结"));
    QCOMPARE(w->CbxDeliverRequest->currentText(), QStringLiteral("一般"));
    QVERIFY(w->chkgoodno->isChecked());
    // The box that decides how much is cleared is not itself cleared, so the choice holds for the
    // next fax.
    QVERIFY(!w->bsSkinChbSameGoods->isChecked());
    QCOMPARE(w->CbxDirection->count(), 3); // lists are kept
    // After a whole clear, entry starts again at the agent; with the same goods kept it starts at
    // EdtBillID.
    QCOMPARE(QApplication::focusWidget(), w->CbxConsign);
}

void TestFaxInPut::newAgentAndCarrierAddedOnce()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    fillComplete(w);
    w->CbxConsign->setEditText(QStringLiteral("新代理"));
    w->CbxTransit->setEditText(QStringLiteral("国航"));
    QVERIFY(w->CbxConsign->findText(QStringLiteral("新代理")) < 0);
    QVERIFY(w->save());
    // The new names must appear in the open window's lists without reopening it. The agent also
    // stays in its field, because the box for the same goods is ticked from the start.
    QVERIFY(w->CbxConsign->findText(QStringLiteral("新代理")) >= 0);
    QVERIFY(w->CbxTransit->findText(QStringLiteral("国航")) >= 0);
    QCOMPARE(w->CbxConsign->currentText(), QStringLiteral("新代理"));

    // Refills just the required fields that the first save cleared; the second save thus meets an
    // agent and a carrier that are already listed and must not add them again.
    w->EdtGoodsCount->setText(QStringLiteral("2"));
    setCombo(w->CbxDirection, QStringLiteral("市区"));
    w->MemConsigneeInfo->setPlainText(QStringLiteral("赵六"));
    const WaybillEntry::Entry e = w->entry();
    QVERIFY(w->save());
    QCOMPARE(
        count(QStringLiteral("select count(*) from ConsignInfo where Company = ? and Addr = ?"),
              {QStringLiteral("新代理"), QStringLiteral("北京")}),
        1);
    QCOMPARE(count(QStringLiteral("select count(*) from TransitInfo where Company = ?"),
                   {QStringLiteral("国航")}),
             1);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where Consign = ?"),
                   {QStringLiteral("新代理")}),
             2);
    // An empty carrier not in the list adds nothing.
    QCOMPARE(count(QStringLiteral("select count(*) from TransitInfo where Company = ''")), 0);
    Q_UNUSED(e);
}

void TestFaxInPut::failedSaveLeavesNoNewAgent()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    fillComplete(w);
    w->CbxConsign->setEditText(QStringLiteral("新代理"));
    w->CbxTransit->setEditText(QStringLiteral("国航"));
    // The consignment cannot be written: the table is out of the way.
    Sql::exec(db(), QStringLiteral("alter table GoodsInfo rename to GoodsInfoAway"));
    f->dialogs().clear();
    // Clicked instead of calling save(), so the database error has to arrive as a dialog, the way
    // a clerk would meet it.
    w->bsSkinSpbtnSave->click();
    // Renamed back before any check, since the count on GoodsInfo below needs the table under its
    // own name.
    Sql::exec(db(), QStringLiteral("alter table GoodsInfoAway rename to GoodsInfo"));
    QCOMPARE(f->dialogs().messages().size(), 1);
    QCOMPARE(f->dialogs().lastMessage().icon, Icon::Critical);
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo where Company = ?"),
                   {QStringLiteral("新代理")}),
             0);
    // init adds no carrier, so the whole table must be empty. Agent, carrier and consignment go in
    // together or not at all.
    QCOMPARE(count(QStringLiteral("select count(*) from TransitInfo")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
    // The fields keep what was typed.
    QCOMPARE(w->CbxConsign->currentText(), QStringLiteral("新代理"));
    QCOMPARE(w->EdtGoodsCount->text(), QStringLiteral("3"));
}

void TestFaxInPut::telephoneLookup()
{
    TFaxInPut *w = open();
    QVERIFY(w);
    QVERIFY(f->activateHost());
    // The spaces around the name must not stop the lookup. It runs when the focus moves to the
    // telephone, and it fetches the contact as well as the number.
    w->CbxConsign->setEditText(QStringLiteral(" 顺丰 "));
    w->cbxtel->setFocus();
    QCOMPARE(w->cbxtel->currentText(), QStringLiteral("13900000000"));
    QCOMPARE(w->dutyman(), QStringLiteral("李四"));

    fillComplete(w);
    QVERIFY(w->save());
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select dutyman from GoodsInfo")).toString(),
             QStringLiteral("李四"));

    // An unknown agent elsewhere: the number and the contact are forgotten.
    w->CbxConsign->setFocus();
    // The focus went back to the agent first, so that entering the telephone field is a fresh
    // focus change and looks up again. Number and contact of 顺丰 must not stay behind for another
    // agent.
    w->CbxConsign->setEditText(QStringLiteral("无名"));
    w->cbxtel->setFocus();
    QCOMPARE(w->cbxtel->currentText(), QString());
    QCOMPARE(w->dutyman(), QString());
    // Refusing an unlisted agent belongs to the one branch tested in
    // listedAgentsOnlyBranchRefusesUnknownAgent; here it must pass without that message.
    QVERIFY(f->dialogs().texts().filter(QStringLiteral("不能录入")).isEmpty());
}

void TestFaxInPut::suspendedAgentWarns()
{
    Sql::exec(db(), QStringLiteral("insert into stopcompany (name, memo, addr) values (?, ?, ?)"),
              {QStringLiteral("顺丰"), QStringLiteral("欠款"), QStringLiteral("北京")});
    TFaxInPut *w = open();
    QVERIFY(w);
    QVERIFY(f->activateHost());
    fillComplete(w);

    // Queued before the focus moves, because the question is asked and answered inside setFocus.
    f->dialogs().queueAnswer(Answer::Cancel);
    w->EdtWaybill->setFocus();
    QCOMPARE(f->dialogs().lastMessage().text,
             QStringLiteral("该发货代理以被暂停使用，是否要继续！"));
    QCOMPARE(f->dialogs().lastMessage().caption, QStringLiteral("提示"));
    QCOMPARE(f->dialogs().lastMessage().buttons, DialogService::Buttons::OkCancel);
    QCOMPARE(QApplication::focusWidget(), w->CbxConsign);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);

    // OK goes on; an agent that is not suspended asks nothing.
    f->dialogs().clear();
    f->dialogs().queueAnswer(Answer::Ok);
    w->EdtWaybill->setFocus();
    QCOMPARE(f->dialogs().messages().size(), 1);
    QCOMPARE(QApplication::focusWidget(), w->EdtWaybill);
    w->CbxConsign->setFocus();
    // The name begins with the suspended 顺丰, so a match on part of the name would wrongly warn.
    w->CbxConsign->setEditText(QStringLiteral("顺丰快运"));
    // Cleared after the return to the agent field, so the count below covers just the next focus
    // change.
    f->dialogs().clear();
    w->EdtWaybill->setFocus();
    QCOMPARE(f->dialogs().messages().size(), 0);
}

void TestFaxInPut::listedAgentsOnlyBranchRefusesUnknownAgent()
{
    // Replaces the fixture from init with one for the branch that takes listed agents alone. The
    // destination and the agent have to be added again under that address, since init wrote them
    // for 北京.
    f.reset();
    QUAVIK_WINDOW_FIXTURE(f, QStringList(), WaybillEntry::kListedAgentsOnlyAddr);
    addDestination(QStringLiteral("市区"), QStringLiteral("0.5"), QStringLiteral("10"), 1,
                   WaybillEntry::kListedAgentsOnlyAddr);
    addAgent(QStringLiteral("顺丰"), QStringLiteral("139"), QStringLiteral("李四"),
             WaybillEntry::kListedAgentsOnlyAddr);
    TFaxInPut *w = open();
    QVERIFY(w);
    QVERIFY(f->activateHost());
    w->CbxConsign->setEditText(QStringLiteral("无名"));
    w->cbxtel->setFocus();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("此代理的资料没有，不能录入！"));
    QCOMPARE(f->dialogs().lastMessage().caption, QStringLiteral("错误提示！"));
    QCOMPARE(f->dialogs().lastMessage().icon, Icon::Critical);
    QCOMPARE(w->CbxConsign->currentText(), QString());
    QCOMPARE(QApplication::focusWidget(), w->CbxConsign);

    // Typed past the lookup, the save refuses it as well and adds no agent.
    fillComplete(w);
    // The name goes in after fillComplete and the telephone field is not entered again, so the
    // lookup gets no chance to refuse it and the save has to do so itself.
    w->CbxConsign->setEditText(QStringLiteral("无名"));
    f->dialogs().clear();
    w->bsSkinSpbtnSave->click();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("此代理的资料没有，不能录入！"));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo")), 1);
    // A listed agent saves.
    setCombo(w->CbxConsign, QStringLiteral("顺丰"));
    QVERIFY(w->save());
}

// Creates the QApplication that widgets need and runs the private slots. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFaxInPut)
#include "tst_faxinput_db.moc"
