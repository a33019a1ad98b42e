/*
 * Drives the finance confirmation window through its fields and buttons and checks what it leaves
 * behind in the dialogs, the GoodsInfo rows, the list, the reminder's count and the host's refresh
 * count. Before each test or data row, init() adds the same eight consignments and keeps their
 * numbers in ids under short keys. The data tables are built before init() runs, so they write
 * numbers as {KEY}, and expand() fills them in later. Dialogs are answered while a click is still
 * running, which is why answers, texts and preview handlers are set up before the click.
 */
#include "DataSet.h"
#include "Database.h"
#include "Dispatch.h"
#include "Fixtures.h"
#include "Money.h"
#include "Procedures.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "TFinanceAffirm.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;

namespace
{

// The two refusal texts are dialog captions, with the refused numbers listed in the box itself;
// kConfirmedAsk is the body of a question, and its %1 takes the count of consignments.
const QString kCannotConfirm = QStringLiteral("以下记录不能确收：");
const QString kConfirmedAsk = QStringLiteral("确收成功！共%1票。\n要打印这些记录的确收单吗？");
const QString kCannotUndo = QStringLiteral("以下记录不能取消确收：");
// Stands for a text question the user cancels.
const QString kCancel = QStringLiteral("<cancel>");

// Counts the window's requests to refresh: the tests expect one after a change that went through
// and none after a refusal or a No.
class CountingHost : public TestHost
{
public:
    void refreshResult() override { ++refreshes; }
    int refreshes = 0;
};

// The column name goes into the statement's text because a placeholder can bind a value but not an
// identifier; the number itself is bound. Callers read a null result as "not set".
QVariant column(qint64 id, const QString &name)
{
    // Names come from this file only.
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name), {id});
}

// Asks for 北京, the branch add() gives a row by default. After init() the answer is 3: P1, P2 and
// P3.
int reminder()
{
    return Procedures::NotConfirmCount(Database::main(), QStringLiteral("北京"));
}

// Adds a consignment of 北京 that is handed out but not yet paid, and returns its number. With the
// default amounts it collects 100.5 + 20 − 0.2 = 120.3.
qint64 add(const QVariantHash &state)
{
    QVariantHash row = {{"Addr", "北京"},
                        {"PrintCount", 1},
                        {"ArriveFreight", "100.5"},
                        {"ServiceCharge", "20"},
                        {"TransferCost", "0.2"}};
    // insert() replaces an existing key, so the caller's state wins over the defaults; P2 gets its
    // freight of 50 this way.
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        row.insert(it.key(), it.value());
    return Fixtures::addConsignment(row);
}

} // namespace

// "财务确收": what the reminder counts, listed, totalled, confirmed whole or
// by number and printed; confirmations undone by the top level alone.
class TestFinanceAffirm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listAndFilters_data();
    void listAndFilters();
    void confirmAll_data();
    void confirmAll();
    void confirmTyped_data();
    void confirmTyped();
    void confirmedByAnotherDeskAfterShown();
    void undo_data();
    void undo();
    void confirmationSheet();
    void sheetOfWhatWasConfirmed();

private:
    void open();
    void click(const char *button);
    QString expand(QString text) const;
    QStringList listed() const;

    // The window is given a bare pointer to the host, so the host has to outlive it. The QPointer
    // turns null if the window is destroyed earlier.
    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<CountingHost> host;
    QPointer<TFinanceAffirm> w;
    QHash<QString, qint64> ids;
};

void TestFinanceAffirm::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("FinanceAffirm")});
    host = std::make_unique<CountingHost>();
    // Qt Test runs all tests on one object, so the numbers of the previous run would otherwise
    // still be here.
    ids.clear();
    // Waiting for finance: P1 and P3 cash of 甲, P2 a cheque of 乙.
    ids["P1"] = add({{"GetMoneyMan", "甲->现金"},
                     {"paytype", "现金"},
                     {"GetMoneyDate", "2024-03-14 09:00:00"}});
    // 50 + 0.1 − 0 = 50.1: the pick-up cost of 10 is the company's, not the customer's
    ids["P2"] = add({{"GetMoneyMan", "乙->支票"},
                     {"paytype", "支票"},
                     {"ArriveFreight", "50"},
                     {"ServiceCharge", "0.1"},
                     {"TransferCost", "0"},
                     {"PickUpCost", "10"},
                     {"GetMoneyDate", "2024-03-15 10:00:00"}});
    // Collects 33.3, which brings 甲's cash to 120.3 + 33.3 = 153.6 and the whole list, with P2's
    // 50.1, to 203.7.
    ids["P3"] = add({{"GetMoneyMan", "甲->现金"},
                     {"paytype", "现金"},
                     {"ArriveFreight", "33.3"},
                     {"ServiceCharge", "0"},
                     {"TransferCost", "0"},
                     {"GetMoneyDate", "2024-03-15 11:00:00"}});
    // Not for finance's confirmation now.
    ids["OA"] = add({{"GetMoneyMan", "甲->挂帐"}, {"GetMoneyDate", "2024-03-15 09:00:00"}});
    // H has not been paid. C is confirmed already, S is confirmed and settled as well, and X would
    // qualify but belongs to another branch; each gives a different refusal when its number is
    // typed.
    ids["H"] = add({});
    ids["C"] = add({{"GetMoneyMan", "甲->现金"}, {"ConfirmMan", "财务"}});
    ids["S"] =
        add({{"GetMoneyMan", "甲->挂帐"}, {"ConfirmMan", "财务"}, {"SettleAccountsMan", "会计"}});
    ids["X"] = add({{"Addr", "上海"}, {"GetMoneyMan", "甲->现金"}});
}

void TestFinanceAffirm::cleanup()
{
    // The window goes before the host it points to. Deleting is harmless when no window was
    // opened, as the pointer is then null.
    delete w.data();
    host.reset();
    f.reset();
}

void TestFinanceAffirm::open()
{
    // The list is filled on opening, without a query, so rows and the user's level have to be in
    // place before this call.
    w = new TFinanceAffirm(host.get());
    w->show();
}

void TestFinanceAffirm::click(const char *button)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(button));
    // A failed QVERIFY returns from this helper alone: the test is marked as failed, but the
    // caller carries on with its next statement.
    QVERIFY(b);
    b->click();
}

// Replaces {KEY} with the number of consignment KEY.
QString TestFinanceAffirm::expand(QString text) const
{
    // The braces keep a short key such as C or H from matching ordinary text; a text without
    // placeholders comes back unchanged.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), QString::number(it.value()));
    return text;
}

// The keys of the consignments the list shows, in its order.
QStringList TestFinanceAffirm::listed() const
{
    QStringList keys;
    DataSet *ds = w->CdsFinanceAffirm;
    // This f is a column index and hides the fixture member of the same name.
    const int f = ds->fieldIndex(QStringLiteral("NumID"));
    // Looks the number up backwards in ids. A number not found there yields an empty key, so an
    // unexpected row still makes the comparison fail.
    for (int row = 0; row < ds->rowCount(); ++row)
        keys << ids.key(ds->value(row, f).toLongLong());
    return keys;
}

void TestFinanceAffirm::listAndFilters_data()
{
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("totals");

    // Empty fields do not filter. Cash is 120.3 + 33.3 = 153.6, and the cheque of 50.1 brings the
    // total to 203.7.
    QTest::newRow("everything") << ""
                                << ""
                                << "" << QStringList{"P1", "P2", "P3"}
                                << "现金 2票 153.6    支票 1票 50.1    合计 3票 203.7";
    QTest::newRow("one cashier") << "甲"
                                 << ""
                                 << "" << QStringList{"P1", "P3"}
                                 << "现金 2票 153.6    合计 2票 153.6";
    // The same day at both ends covers the whole day, with P2 at 10:00 and P3 at 11:00. The cheque
    // is totalled first here because P2 leads the list, whereas P1 puts cash first above.
    QTest::newRow("one day") << ""
                             << "2024-03-15"
                             << "2024-03-15" << QStringList{"P2", "P3"}
                             << "支票 1票 50.1    现金 1票 33.3    合计 2票 83.4";
    // The blanks around the name must be ignored, and an empty end date leaves the range open.
    QTest::newRow("from a day on") << " 乙 "
                                   << "2024-03-15"
                                   << "" << QStringList{"P2"} << "支票 1票 50.1    合计 1票 50.1";
    // 乙's cheque came in a day later. An empty list still shows a total of zero instead of a blank
    // label.
    QTest::newRow("nothing") << "乙"
                             << "2024-03-14"
                             << "2024-03-14" << QStringList{} << "合计 0票 0.0";
}

void TestFinanceAffirm::listAndFilters()
{
    QFETCH(QString, cashier);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, keys);
    QFETCH(QString, totals);

    open();
    // It opens on exactly what the reminder counts.
    QCOMPARE(w->CdsFinanceAffirm->rowCount(), reminder());
    w->EdtCashier->setText(cashier);
    w->EdtDateFrom->setText(from);
    w->EdtDateTo->setText(to);
    click("bsSkinSpbtnQuery");
    QCOMPARE(listed(), keys);
    QCOMPARE(w->LaTotals->text(), totals);
    // Holds for the row without matches too: a query that finds nothing is silent, unlike printing
    // an empty list.
    QVERIFY(f->dialogs().messages().isEmpty());
}

void TestFinanceAffirm::confirmAll_data()
{
    // The answer travels as an int and is cast back in the test, so the enum needs no meta-type
    // declaration.
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(Answer::Yes);
    QTest::newRow("no") << int(Answer::No);
}

void TestFinanceAffirm::confirmAll()
{
    QFETCH(int, answer);
    const bool yes = Answer(answer) == Answer::Yes;
    open();
    QCOMPARE(reminder(), 3);
    // Yes leads to a second question, whether to print, and so needs a second answer; after No
    // there is no further question.
    f->dialogs().queueAnswer(Answer(answer));
    if (yes)
        f->dialogs().queueAnswer(Answer::No); // no sheet
    click("bsSkinSpbtnAffirm");

    QStringList boxes{QStringLiteral("确定要确收列表中的3条记录吗？")};
    if (yes)
        boxes << kConfirmedAsk.arg(3);
    QCOMPARE(f->dialogs().texts(), boxes);
    QCOMPARE(f->dialogs().messages().first().icon, DialogService::Icon::Question);
    QCOMPARE(reminder(), yes ? 0 : 3);
    QCOMPARE(w->CdsFinanceAffirm->rowCount(), yes ? 0 : 3);
    QCOMPARE(w->LaTotals->text(),
             yes ? QStringLiteral("合计 0票 0.0")
                 : QStringLiteral("现金 2票 153.6    支票 1票 50.1    合计 3票 203.7"));
    QCOMPARE(host->refreshes, yes ? 1 : 0);
    for (const char *key : {"P1", "P2", "P3"}) {
        if (yes)
            QCOMPARE(column(ids[key], QStringLiteral("ConfirmMan")).toString(),
                     QStringLiteral("测试员"));
        else
            QVERIFY(column(ids[key], QStringLiteral("ConfirmMan")).isNull());
    }
    // Confirming the whole list must not reach past it: neither the other branch's consignment nor
    // the one on account may be touched.
    QCOMPARE(column(ids["X"], QStringLiteral("ConfirmMan")).isNull(), true);
    QCOMPARE(column(ids["OA"], QStringLiteral("ConfirmMan")).isNull(), true);

    // Nothing left to confirm is said so.
    if (yes) {
        // Clears the earlier boxes so that the next comparison sees the new one alone. With an
        // empty list no question comes first.
        f->dialogs().clear();
        click("bsSkinSpbtnAffirm");
        QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("没有需要确收的记录！")});
    }
}

void TestFinanceAffirm::confirmTyped_data()
{
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("confirmed");

    const QString title = DialogService::applicationTitle();
    // The full-width comma and blanks both separate numbers, and P1 typed twice counts once, so
    // the box says 2.
    QTest::newRow("two typed") << "{P1}，{P3}  {P1}" << kConfirmedAsk.arg(2) << title
                               << QStringList{"P1", "P3"};
    // One unfit number refuses the whole entry: P1 could be confirmed but stays as it was, and the
    // box names just H.
    QTest::newRow("unpaid among them")
        << "{P1} {H}"
        << "{H}--这票货还没有收银（或是挂帐），不能确收！\n\r" << kCannotConfirm << QStringList{};
    QTest::newRow("on account") << "{OA}"
                                << "{OA}--这票货还没有收银（或是挂帐），不能确收！\n\r"
                                << kCannotConfirm << QStringList{};
    // The plain comma separates as well.
    QTest::newRow("confirmed already")
        << "{P2},{C}"
        << "{C}--这票货已经确收，不能再次确收！\n\r" << kCannotConfirm << QStringList{};
    QTest::newRow("another branch's")
        << "{P1} {X}"
        << "{X}--这票货不是本分公司的记录！\n\r" << kCannotConfirm << QStringList{};
    QTest::newRow("not a number") << "{P1} 12a"
                                  << "编号“12a”不是有效的编号！" << title << QStringList{};
    // Separators alone count as nothing typed.
    QTest::newRow("nothing typed") << " ，"
                                   << "请输入要确收的编号！" << title << QStringList{};
    QTest::newRow("no such consignment") << "99999"
                                         << "没有找到匹配记录！" << title << QStringList{};
}

void TestFinanceAffirm::confirmTyped()
{
    QFETCH(QString, numbers);
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(QStringList, confirmed);

    open();
    f->dialogs().setDefaultAnswer(Answer::No); // no sheet after a confirmation
    w->EdtNumbers->setText(expand(numbers));
    click("bsSkinSpbtnAffirmNumbers");

    // A single box is expected: typed numbers are confirmed without the prior question that
    // confirming the whole list asks.
    QCOMPARE(f->dialogs().texts(), QStringList{expand(box)});
    QCOMPARE(f->dialogs().lastMessage().caption, caption);
    // C is left out because it carries a confirmer from the start, so the expectation of an empty
    // column would not fit it.
    for (const char *key : {"P1", "P2", "P3", "H", "OA", "X"}) {
        const QVariant man = column(ids[key], QStringLiteral("ConfirmMan"));
        QCOMPARE(man.isNull() ? QString() : man.toString(),
                 confirmed.contains(QLatin1String(key)) ? QStringLiteral("测试员") : QString());
    }
    QCOMPARE(reminder(), 3 - int(confirmed.size()));
    QCOMPARE(w->CdsFinanceAffirm->rowCount(), reminder());
    QCOMPARE(host->refreshes, confirmed.isEmpty() ? 0 : 1);
    // The typed numbers are cleared after success and kept after a refusal, so that they can be
    // corrected.
    QCOMPARE(w->EdtNumbers->text().isEmpty(), !confirmed.isEmpty());
}

// The list was shown, then another accountant confirmed one of it: "确收"
// is refused naming it, confirms nothing, and the list shows what is left.
void TestFinanceAffirm::confirmedByAnotherDeskAfterShown()
{
    open();
    QCOMPARE(w->CdsFinanceAffirm->rowCount(), 3);
    // Confirms P2 behind the window's back, directly through Money. The open list is not told and
    // still holds three rows, which is why the question below says 3.
    QCOMPARE(Money::confirm({ids["P2"]}, QStringLiteral("财务乙")).status, Money::Result::Done);
    f->dialogs().setDefaultAnswer(Answer::Yes);
    click("bsSkinSpbtnAffirm");

    QCOMPARE(f->dialogs().texts(),
             (QStringList{QStringLiteral("确定要确收列表中的3条记录吗？"),
                          expand(QStringLiteral("{P2}--这票货已经确收，不能再次确收！\n\r"))}));
    QCOMPARE(f->dialogs().lastMessage().caption, kCannotConfirm);
    QVERIFY(column(ids["P1"], QStringLiteral("ConfirmMan")).isNull());
    QVERIFY(column(ids["P3"], QStringLiteral("ConfirmMan")).isNull());
    QCOMPARE(column(ids["P2"], QStringLiteral("ConfirmMan")).toString(), QStringLiteral("财务乙"));
    // The list is read again even though the confirmation was refused, so P2 drops out of it.
    QCOMPARE(listed(), (QStringList{"P1", "P3"}));
    QCOMPARE(reminder(), 2);
}

void TestFinanceAffirm::undo_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("reason"); // kCancel: the question is cancelled
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("undone");

    const QString title = DialogService::applicationTitle();
    QTest::newRow("super") << "Super"
                           << "{C}"
                           << "点错了" << QStringList{"取消确收成功！共1票。"} << title << true;
    // A reason of blanks is refused with a message, while cancelling the question, in the next
    // row, ends without any box.
    QTest::newRow("super, blank reason")
        << "Super"
        << "{C}"
        << "  " << QStringList{"请填写取消的原因！"} << title << false;
    QTest::newRow("super, cancelled") << "Super"
                                      << "{C}" << kCancel << QStringList{} << title << false;
    // C alone could be undone, but S beside it refuses both; the box names just S.
    QTest::newRow("super, settled")
        << "Super"
        << "{C} {S}"
        << "退票" << QStringList{"{S}--这票货已经结帐，不能取消确收！\n\r"} << kCannotUndo << false;
    QTest::newRow("super, not confirmed")
        << "Super"
        << "{C},{P1}"
        << "点错了" << QStringList{"{P1}--这票货还没有确收，不能取消确收！\n\r"} << kCannotUndo
        << false;
    // Refused before the reason is asked for, so the queued text stays unused.
    QTest::newRow("super, nothing typed")
        << "Super"
        << ""
        << "点错了" << QStringList{"请输入要取消确收的编号！"} << title << false;
    QTest::newRow("not super") << "Administrators"
                               << "{C}"
                               << "点错了"
                               << QStringList{"只有系统管理员（Super）才能取消财务的操作！"}
                               << title << false;
}

void TestFinanceAffirm::undo()
{
    QFETCH(QString, level);
    QFETCH(QString, numbers);
    QFETCH(QString, reason);
    QFETCH(QStringList, boxes);
    QFETCH(QString, caption);
    QFETCH(bool, undone);

    f->user().UserLevel = level;
    open();
    const bool super = level == QLatin1String("Super");
    // isVisibleTo() tells whether the button itself is hidden, regardless of whether the window is
    // on the screen.
    QCOMPARE(w->bsSkinSpbtnUndo->isVisibleTo(w), super);
    // nullopt makes the dialog return as cancelled, which differs from an empty or blank text.
    f->dialogs().queueText(reason == kCancel ? std::nullopt : std::optional<QString>(reason));
    w->EdtNumbers->setText(expand(numbers));
    // The button is hidden from the others; its handler refuses them all the same.
    w->bsSkinSpbtnUndoClick();

    for (QString &box : boxes)
        box = expand(box);
    QCOMPARE(f->dialogs().texts(), boxes);
    if (!boxes.isEmpty())
        QCOMPARE(f->dialogs().lastMessage().caption, caption);
    // Only the top level is asked why, and only with a list typed.
    const bool asked = super && !numbers.isEmpty();
    QCOMPARE(f->dialogs().textQuestions().size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(f->dialogs().textQuestions().first().label,
                 QStringLiteral("请输入取消确收的原因："));
        QCOMPARE(f->dialogs().textQuestions().first().caption, QStringLiteral("取消确收"));
    }
    // Undoing sets the column back to null; in the refused rows C keeps its first confirmer.
    const QVariant man = column(ids["C"], QStringLiteral("ConfirmMan"));
    QCOMPARE(man.isNull() ? QString() : man.toString(),
             undone ? QString() : QStringLiteral("财务"));
    // S is settled and keeps its confirmer in every row, also where it is typed next to C.
    QCOMPARE(column(ids["S"], QStringLiteral("ConfirmMan")).toString(), QStringLiteral("财务"));
    // Undone, it waits for finance again: listed and counted.
    QCOMPARE(reminder(), undone ? 4 : 3);
    QCOMPARE(w->CdsFinanceAffirm->rowCount(), reminder());
    QCOMPARE(host->refreshes, undone ? 1 : 0);
    if (undone)
        QVERIFY(column(ids["C"], QStringLiteral("FlowNote"))
                    .toString()
                    .contains(QStringLiteral("取消确收，原因：点错了")));
}

void TestFinanceAffirm::confirmationSheet()
{
    open();
    w->EdtCashier->setText(QStringLiteral("甲"));
    click("bsSkinSpbtnQuery");
    ReportDocument doc;
    // The handler runs while the preview is open and copies its document out. doc is captured by
    // reference, so it has to live until the click returns.
    f->dialogs().setOnPreview([&doc](QWidget *preview) {
        auto *p = qobject_cast<ReportPreview *>(preview);
        QVERIFY(p);
        doc = p->document();
    });
    click("bsSkinSpbtnPrint");
    QVERIFY(f->dialogs().messages().isEmpty());
    QCOMPARE(doc.name, QStringLiteral("CdsFinanceAffirm"));
    QVERIFY2(doc.unresolved.isEmpty(), qPrintable(doc.unresolved.join(',')));
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    // With no dates given, the heading reads 全部 for the period. The sheet's sum is 120.3 + 33.3 =
    // 153.6, from P1 and P3.
    for (const QString &text :
         {QStringLiteral("财务确收单"),
          QStringLiteral("收银员：甲    收银日期：全部    确收人：测试员"),
          QString::number(ids["P1"]), QString::number(ids["P3"]), QStringLiteral("甲"),
          QStringLiteral("2024-03-14 09:00:00"), QStringLiteral("120.3"), QStringLiteral("33.3"),
          QStringLiteral("现金合计"), QStringLiteral("总计"), QStringLiteral("153.6"),
          QStringLiteral("第1页，共1页")})
        QVERIFY2(page.contains(text), qPrintable(text));
    QVERIFY(!page.contains(QString::number(ids["P2"])));
    QCOMPARE(page.textBeside(QStringLiteral("总计")), QStringLiteral("2票"));

    // An empty list prints nothing.
    w->EdtCashier->setText(QStringLiteral("无此人"));
    click("bsSkinSpbtnQuery");
    click("bsSkinSpbtnPrint");
    // The query adds no box of its own, so this one comes from printing.
    QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("没有找到匹配记录！")});
}

// After a confirmation the list is read again and no longer holds what was
// confirmed: its sheet is offered at once, of exactly the rows confirmed.
void TestFinanceAffirm::sheetOfWhatWasConfirmed()
{
    open();
    ReportDocument doc;
    f->dialogs().setOnPreview([&doc](QWidget *preview) {
        auto *p = qobject_cast<ReportPreview *>(preview);
        QVERIFY(p);
        doc = p->document();
    });
    // Answers the question whether to print, the one question asked when numbers are typed.
    f->dialogs().queueAnswer(Answer::Yes);
    w->EdtNumbers->setText(expand(QStringLiteral("{P1} {P3}")));
    click("bsSkinSpbtnAffirmNumbers");

    QCOMPARE(f->dialogs().texts(), QStringList{kConfirmedAsk.arg(2)});
    QCOMPARE(f->dialogs().previews().size(), 1);
    QCOMPARE(doc.name, QStringLiteral("CdsFinanceAffirm"));
    // If no preview had filled doc, the name check above would have ended the test, so first() is
    // not reached on an empty document.
    const ReportPage &page = doc.pages.first();
    QVERIFY(page.contains(QString::number(ids["P1"])));
    QVERIFY(page.contains(QString::number(ids["P3"])));
    // P2 was still waiting when the sheet was made; its absence shows that the sheet follows the
    // confirmed numbers and not the list.
    QVERIFY(!page.contains(QString::number(ids["P2"])));
    QCOMPARE(page.textBeside(QStringLiteral("总计")), QStringLiteral("2票"));
    // The list shows what is left.
    QCOMPARE(listed(), QStringList{"P2"});
}

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFinanceAffirm)
#include "tst_financeaffirm_db.moc"
