#include "DataSet.h"
#include "Database.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "Money.h"
#include "MoneyDesk.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "TMoneyAffirm.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace
{

const QString kDay = QStringLiteral("2024-03-15");
const QString kRefused = QStringLiteral("以下记录不能收银：");

class CountingHost : public TestHost
{
public:
    void refreshResult() override { ++refreshes; }
    int refreshes = 0;
};

QVariant column(qint64 id, const QString &name)
{
    // Names come from this file only.
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name), {id});
}

// A consignment of 北京 collecting 100.5 + 20 − 0.2 = 120.3, with \a state.
qint64 add(const QVariantHash &state)
{
    QVariantHash row = {{"Addr", "北京"},
                        {"ArriveFreight", "100.5"},
                        {"ServiceCharge", "20"},
                        {"TransferCost", "0.2"}};
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        row.insert(it.key(), it.value());
    return Fixtures::addConsignment(row);
}

QVariantHash driven(const QString &driver, const QString &day)
{
    return {{"PrintCount", 1}, {"Motorman", driver}, {"DeliverDate", day + " 09:00:00"}};
}

} // namespace

// "柜台收银": the drivers' money looked up and recorded whole or not at all,
// the cashier's takings of a day with their totals, and the hand-in sheet.
class TestMoneyAffirm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lookUpAndRecord_data();
    void lookUpAndRecord();
    void refusals_data();
    void refusals();
    void recordedAtAnotherDeskAfterLookUp();
    void takingsTotalsAndSheet();
    void answeredNoRecordsNothing();

private:
    void open();
    void click(const char *button);

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<CountingHost> host;
    QPointer<TMoneyAffirm> w;
};

void TestMoneyAffirm::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("MoneyAffirm")});
    host = std::make_unique<CountingHost>();
    // The question before the money is recorded is answered Yes unless a test says otherwise.
    f->dialogs().setDefaultAnswer(DialogService::Answer::Yes);
}

void TestMoneyAffirm::cleanup()
{
    delete w.data();
    host.reset();
    f.reset();
}

void TestMoneyAffirm::open()
{
    w = new TMoneyAffirm(host.get());
    w->show();
}

void TestMoneyAffirm::click(const char *button)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(b);
    b->click();
}

void TestMoneyAffirm::lookUpAndRecord_data()
{
    QTest::addColumn<QString>("payType");
    QTest::addColumn<QVariant>("paytypeColumn");
    QTest::addColumn<QString>("totals");

    QTest::newRow("cash") << "现金" << QVariant(QStringLiteral("现金"))
                          << "现金 2票 240.6    合计 2票 240.6";
    QTest::newRow("cheque") << "支票" << QVariant(QStringLiteral("支票"))
                            << "支票 2票 240.6    合计 2票 240.6";
    // On account nothing is paid yet: no payment type is written, and the
    // money stands apart from the total taken.
    QTest::newRow("on account") << "挂帐" << QVariant()
                                << "合计 0票 0.0    挂帐 2票 240.6（未收款，不计入合计）";
}

void TestMoneyAffirm::lookUpAndRecord()
{
    QFETCH(QString, payType);
    QFETCH(QVariant, paytypeColumn);
    QFETCH(QString, totals);

    const qint64 a = add(driven(QStringLiteral("赵"), kDay));
    const qint64 b = add(driven(QStringLiteral("赵"), kDay));
    const qint64 otherDriver = add(driven(QStringLiteral("钱"), kDay));
    const qint64 otherDay = add(driven(QStringLiteral("赵"), QStringLiteral("2024-03-14")));
    const qint64 otherBranch = add({{"Addr", "上海"},
                                    {"PrintCount", 1},
                                    {"Motorman", "赵"},
                                    {"DeliverDate", kDay + " 09:00:00"}});
    const qint64 paid = add({{"PrintCount", 1},
                             {"Motorman", "赵"},
                             {"DeliverDate", kDay + " 09:00:00"},
                             {"GetMoneyMan", "李->现金"}});
    open();
    QCOMPARE(w->CdsMoneyAffirm->rowCount(), 0);

    w->EdtMotorman->setText(QStringLiteral("赵"));
    w->EdtDeliverDate->setText(kDay);
    click("bsSkinSpbtnFind");
    QVERIFY(f->dialogs().messages().isEmpty());
    QCOMPARE(w->numberList->entries(), (QStringList{QString::number(a), QString::number(b)}));
    QCOMPARE(w->CdsAwaitingMoney->rowCount(), 2);

    w->CbxPayType->setCurrentText(payType);
    click("bsSkinSpbtnRecord");
    // Asked first, with what each number brings and the total.
    QCOMPARE(f->dialogs().texts(),
             (QStringList{QStringLiteral("确定收银吗？付款方式：%1\n%2：120.3\n%3：120.3\n"
                                         "共2票，合计 240.6")
                              .arg(payType)
                              .arg(a)
                              .arg(b),
                          QStringLiteral("收银成功！共2票。")}));
    QCOMPARE(f->dialogs().messages().first().icon, DialogService::Icon::Question);
    for (qint64 id : {a, b}) {
        QCOMPARE(column(id, QStringLiteral("GetMoneyMan")).toString(),
                 QStringLiteral("测试员->") + payType);
        const QVariant written = column(id, QStringLiteral("paytype"));
        if (paytypeColumn.isValid())
            QCOMPARE(written.toString(), paytypeColumn.toString());
        else
            QVERIFY(written.isNull());
    }
    for (qint64 id : {otherDriver, otherDay, otherBranch})
        QVERIFY(column(id, QStringLiteral("GetMoneyMan")).isNull());
    QCOMPARE(column(paid, QStringLiteral("GetMoneyMan")).toString(), QStringLiteral("李->现金"));
    QVERIFY(w->numberList->entries().isEmpty());
    QCOMPARE(host->refreshes, 1);
    // Today's takings now hold them, with their totals.
    QCOMPARE(w->CdsMoneyAffirm->rowCount(), 2);
    QCOMPARE(w->LaTotals->text(), totals);

    // Looked up again, nothing of the driver's day is left.
    f->dialogs().clear();
    click("bsSkinSpbtnFind");
    QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("没有找到匹配记录！")});
    QVERIFY(w->numberList->entries().isEmpty());
}

void TestMoneyAffirm::refusals_data()
{
    QTest::addColumn<QVariantHash>("state"); // of the consignment listed beside an open one
    QTest::addColumn<QString>("why");        // "": the message is the whole box

    QTest::newRow("already paid") << QVariantHash{{"PrintCount", 1}, {"GetMoneyMan", "李->现金"}}
                                  << "这票货已经收银，不能再次收银！";
    QTest::newRow("on account already")
        << QVariantHash{{"PrintCount", 1}, {"GetMoneyMan", "李->挂帐"}}
        << "这票货已经收银，不能再次收银！";
    QTest::newRow("not handed out")
        << QVariantHash{{"PrintCount", 0}} << "这票货还没有配送，不能收银！";
    QTest::newRow("another branch's")
        << QVariantHash{{"PrintCount", 1}, {"Addr", "上海"}} << "这票货不是本分公司的记录！";
    // A consignment of no branch is no branch's of this desk either.
    QTest::newRow("no branch at all")
        << QVariantHash{{"PrintCount", 1}, {"Addr", QVariant()}} << "这票货不是本分公司的记录！";
    QTest::newRow("an empty branch")
        << QVariantHash{{"PrintCount", 1}, {"Addr", ""}} << "这票货不是本分公司的记录！";
}

void TestMoneyAffirm::refusals()
{
    QFETCH(QVariantHash, state);
    QFETCH(QString, why);

    const qint64 open = add({{"PrintCount", 1}});
    const qint64 refused = add(state);
    this->open();
    w->numberList->appendNumber(open);
    w->numberList->appendNumber(refused);
    click("bsSkinSpbtnRecord");

    // Another branch's number is refused before anything is asked; the
    // others after the question, by the change itself.
    QStringList boxes{Dispatch::listText({QString::number(refused) + QStringLiteral("--") + why})};
    if (why != MoneyDesk::otherBranchText())
        boxes.prepend(f->dialogs().texts().value(0));
    QCOMPARE(f->dialogs().texts(), boxes);
    QVERIFY(f->dialogs().texts().first().startsWith(QStringLiteral("确定收银吗？")) ==
            (boxes.size() == 2));
    QCOMPARE(f->dialogs().lastMessage().caption, kRefused);
    // All or nothing: the open one is not recorded either, and the list stays for correction.
    QVERIFY(column(open, QStringLiteral("GetMoneyMan")).isNull());
    QVERIFY(column(open, QStringLiteral("FlowNote")).isNull());
    QCOMPARE(w->numberList->entryCount(), 2);
    QCOMPARE(host->refreshes, 0);

    // Numbers no consignment has, and an empty list.
    f->dialogs().clear();
    w->numberList->clear();
    w->numberList->appendNumber(refused + 1000);
    click("bsSkinSpbtnRecord");
    w->numberList->clear();
    click("bsSkinSpbtnRecord");
    QCOMPARE(f->dialogs().texts(), (QStringList{QStringLiteral("没有找到匹配记录！"),
                                                QStringLiteral("请输入要收银的编号！")}));
}

// The list was looked up, then another cashier recorded one of its
// consignments: the record is refused and names it, and nothing is recorded twice.
void TestMoneyAffirm::recordedAtAnotherDeskAfterLookUp()
{
    const qint64 a = add(driven(QStringLiteral("赵"), kDay));
    const qint64 b = add(driven(QStringLiteral("赵"), kDay));
    open();
    w->EdtMotorman->setText(QStringLiteral("赵"));
    w->EdtDeliverDate->setText(kDay);
    click("bsSkinSpbtnFind");
    QCOMPARE(w->numberList->entryCount(), 2);

    QCOMPARE(Money::recordMoney({b}, Money::PayType::Cash, QStringLiteral("另一收银员")).status,
             Money::Result::Done);
    click("bsSkinSpbtnRecord");

    QCOMPARE(f->dialogs().texts().size(), 2);
    QCOMPARE(f->dialogs().texts().last(),
             Dispatch::listText(
                 {QString::number(b) + QStringLiteral("--这票货已经收银，不能再次收银！")}));
    QVERIFY(column(a, QStringLiteral("GetMoneyMan")).isNull());
    QCOMPARE(column(b, QStringLiteral("GetMoneyMan")).toString(),
             QStringLiteral("另一收银员->现金"));
    QCOMPARE(column(b, QStringLiteral("FlowNote")).toString().count(QStringLiteral("柜台收银")), 1);
}

// The takings of a day: every way the cashier took money that day and only
// that, totals per payment type exact to the cent, and the hand-in sheet.
void TestMoneyAffirm::takingsTotalsAndSheet()
{
    const qint64 cash = add({{"PrintCount", 1},
                             {"GetMoneyMan", "测试员->现金"},
                             {"paytype", "现金"},
                             {"Consign", "顺达"},
                             {"GetMoneyDate", kDay + " 10:00:00"}});
    // 50 + 0.1 − 0 = 50.1: the pick-up cost of 10 is the company's, not the customer's
    add({{"PrintCount", 1},
         {"GetMoneyMan", "测试员->支票"},
         {"paytype", "支票"},
         {"ArriveFreight", "50"},
         {"ServiceCharge", "0.1"},
         {"TransferCost", "0"},
         {"PickUpCost", "10"},
         {"GetMoneyDate", kDay + " 11:00:00"}});
    add({{"PrintCount", 1},
         {"GetMoneyMan", "测试员->挂帐"},
         {"ArriveFreight", "33.3"},
         {"ServiceCharge", "0"},
         {"TransferCost", "0"},
         {"GetMoneyDate", kDay + " 12:00:00"}});
    add({{"PrintCount", 1},
         {"GetMoneyMan", "测试员甲->现金"},
         {"GetMoneyDate", kDay + " 10:00:00"}});
    add({{"PrintCount", 1},
         {"GetMoneyMan", "测试员->现金"},
         {"GetMoneyDate", "2024-03-14 10:00:00"}});
    add({{"Addr", "上海"},
         {"PrintCount", 1},
         {"GetMoneyMan", "测试员->现金"},
         {"GetMoneyDate", kDay + " 10:00:00"}});
    open();
    w->bsSkinPageControl->setCurrentIndex(1);
    click("bsSkinSpbtnPrint");
    QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("没有找到匹配记录！")});
    f->dialogs().clear();

    w->EdtTakingDate->setText(kDay);
    click("bsSkinSpbtnTakings");
    QCOMPARE(w->CdsMoneyAffirm->rowCount(), 3);
    QCOMPARE(w->LaTotals->text(),
             QStringLiteral("现金 1票 120.3    支票 1票 50.1    合计 2票 170.4    "
                            "挂帐 1票 33.3（未收款，不计入合计）"));
    const int totalColumn = w->DbgEhTakings->columnOfField(QStringLiteral("GetMoneyTotal"));
    QCOMPARE(w->DbgEhTakings->footer()->text(totalColumn), QStringLiteral("203.7"));

    ReportDocument doc;
    f->dialogs().setOnPreview([&doc](QWidget *preview) {
        auto *p = qobject_cast<ReportPreview *>(preview);
        QVERIFY(p);
        doc = p->document();
    });
    f->user().CompanyName = QStringLiteral("示范货运");
    click("bsSkinSpbtnPrint");
    QVERIFY(f->dialogs().messages().isEmpty());
    QCOMPARE(doc.name, QStringLiteral("CdsMoneyAffirm"));
    QVERIFY2(doc.unresolved.isEmpty(), qPrintable(doc.unresolved.join(',')));
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    for (const QString &text :
         {QStringLiteral("示范货运（北京）"), QStringLiteral("柜台交款单"),
          QStringLiteral("收银员：测试员    收银日期：2024-03-15"), QString::number(cash),
          QStringLiteral("顺达"), QStringLiteral("120.3"), QStringLiteral("50.1"),
          QStringLiteral("现金合计"), QStringLiteral("支票合计"), QStringLiteral("挂帐合计"),
          QStringLiteral("总计"), QStringLiteral("170.4"), QStringLiteral("33.3"),
          QStringLiteral("（未收款，不计入合计）"),
          QStringLiteral("第1页，共1页")})
        QVERIFY2(page.contains(text), qPrintable(text));
    QCOMPARE(page.textBeside(QStringLiteral("现金合计")), QStringLiteral("1票"));
    // The money handed in is what was paid; on-account money stands apart.
    QCOMPARE(page.textBeside(QStringLiteral("总计")), QStringLiteral("2票"));
    QCOMPARE(page.textBeside(QStringLiteral("挂帐合计")), QStringLiteral("1票"));
}

// The question names each number with its amount, a number without a
// consignment as not found, and counts only what was found; No records nothing.
void TestMoneyAffirm::answeredNoRecordsNothing()
{
    const qint64 a = add({{"PrintCount", 1}});
    const qint64 b = add({{"PrintCount", 1}, {"ArriveFreight", "0.1"}, {"ServiceCharge", "0"}});
    open();
    for (qint64 id : {a, a + 1000, b})
        w->numberList->appendNumber(id);
    f->dialogs().queueAnswer(DialogService::Answer::No);
    click("bsSkinSpbtnRecord");

    QCOMPARE(f->dialogs().texts(),
             QStringList{QStringLiteral("确定收银吗？付款方式：现金\n%1：120.3\n%2：没有找到\n"
                                        "%3：-0.1\n共2票，合计 120.2")
                             .arg(a)
                             .arg(a + 1000)
                             .arg(b)});
    for (qint64 id : {a, b})
        QVERIFY(column(id, QStringLiteral("GetMoneyMan")).isNull());
    QCOMPARE(w->numberList->entryCount(), 3);
    QCOMPARE(host->refreshes, 0);
}

QTEST_MAIN(TestMoneyAffirm)
#include "tst_moneyaffirm_db.moc"
