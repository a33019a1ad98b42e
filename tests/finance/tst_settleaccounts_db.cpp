/*
 * Exercises the TSettleAccounts window against the database: searching, ticking and settling,
 * reprinting a statement and undoing a settlement. addRows inserts kRows and keeps each new number
 * in ids under its letter, so expectations can be written in letters. After open has built the
 * window on a counting host, a test queues the dialog answers, presses a button and compares
 * messages, list, printed texts and the GoodsInfo columns. User settings and settlements made
 * beforehand come before open, since the window is meant to find them in place.
 */
#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "Fixtures.h"
#include "GridFooter.h"
#include "Money.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "TSettleAccounts.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using Ids = QList<qint64>;

// Needed for the reason column in undo_data, where an absent value differs from a blank one. Like
// any such declaration it must be at global scope.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace
{

// Stands in for the main window and counts how often it is told to read its rows again: once after
// a settlement or an undo, not at all when nothing was changed.
class CountingHost : public TestHost
{
public:
    void refreshResult() override { ++refreshes; }
    int refreshes = 0;
};

// Reads one field straight from the table, so a check does not depend on what the window lists. A
// column name cannot be bound as a parameter and is put into the text, so pass only fixed names;
// the number is bound. A null reads as an empty string once converted.
QVariant column(qint64 id, const QString &name)
{
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name), {id});
}

// The consignments the searches run over, by letter: on account and open
// unless said otherwise. Amounts with tenths that have no exact binary form.
struct Row {
    const char *letter;
    const char *addr;
    const char *consignee;
    const char *agent;
    const char *inputDate;
    const char *freight, *service, *transfer, *pickUp;
    // The last two members have defaults, so rows A to C leave them out. Initialisation goes by
    // position: a row that sets settledBy has to give getMoneyMan as well.
    const char *getMoneyMan = "李->挂帐";
    const char *settledBy = nullptr;
};
// Totals are A 100.1 + 20.2 - 0.3 = 120.0, B 0.1 + 0.2 - 0.1 = 0.2 and C 33.3 + 0 - 3.3 = 30.0,
// together 150.2. C also probes two edges: its consignee begins with 张三 but is another name, and
// its time is the last second of the day. Changing a figure here changes the expected footers and
// messages below.
const Row kRows[] = {
    {"A", "北京", "张三/北京朝阳/13800000000", "顺风", "2024-03-01 09:00:00", "100.1", "20.2",
     "0.3", "0.5"},
    {"B", "北京", "张三", "国货", "2024-03-05 10:00:00", "0.1", "0.2", "0.1", "0"},
    {"C", "北京", "张三丰/海淀", "顺风", "2024-03-10 23:59:59", "33.3", "0", "3.3", "0"},
    // Never listed: another branch, paid in cash, settled already.
    {"D", "上海", "张三/浦东", "顺风", "2024-03-02 08:00:00", "1", "1", "0", "0"},
    {"E", "北京", "张三/北京朝阳", "顺风", "2024-03-03 08:00:00", "1", "1", "0", "0", "李->现金"},
    {"F", "北京", "张三/北京朝阳", "顺风", "2024-03-04 08:00:00", "1", "1", "0", "0", "李->挂帐",
     "会计"},
};

// Turns a row into column values, with a waybill such as 999-A made from its letter. The fixed
// FlowNote gives undo something to append to.
QVariantHash columnsOf(const Row &r)
{
    QVariantHash c{{"Addr", QString::fromUtf8(r.addr)},
                   {"ConsigneeInfo", QString::fromUtf8(r.consignee)},
                   {"Consign", QString::fromUtf8(r.agent)},
                   {"InputDate", QString::fromUtf8(r.inputDate)},
                   {"Waybill", QStringLiteral("999-") + QLatin1String(r.letter)},
                   {"ArrivedState", QStringLiteral("已到")},
                   {"PrintCount", 1},
                   {"ArriveFreight", QString::fromLatin1(r.freight)},
                   {"ServiceCharge", QString::fromLatin1(r.service)},
                   {"TransferCost", QString::fromLatin1(r.transfer)},
                   {"PickUpCost", QString::fromLatin1(r.pickUp)},
                   {"GetMoneyMan", QString::fromUtf8(r.getMoneyMan)},
                   {"FlowNote", QStringLiteral("(@)李 提货;")}};
    // A settled row carries the confirming name, the settling name and a number together.
    // reprintByNumber later searches for this very number.
    if (r.settledBy) {
        c.insert("ConfirmMan", QString::fromUtf8(r.settledBy));
        c.insert("SettleAccountsMan", QString::fromUtf8(r.settledBy));
        c.insert("SettleAccountsID", QStringLiteral("JZ20240304-001"));
    }
    return c;
}

} // namespace

// "欠款结账": the list of what waits, settling the ticked rows under one
// number, a desk that settled one of them first, the statement found again
// by its number, and the undoing kept for the top level.
class TestSettleAccounts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void search_data();
    void search();
    void settleTicked_data();
    void settleTicked();
    void refusedWhenSettledAtAnotherDesk();
    void reprintByNumber_data();
    void reprintByNumber();
    void undo_data();
    void undo();

private:
    // Replaces any window already open and shows the new one together with its host. settleTicked
    // needs it shown, because it clicks at the place of a cell on the screen.
    void open();
    void click(QPushButton *button) { button->click(); }
    QList<QString> listedLetters() const;
    // Returns the current row of a letter, or -1 if it is not listed. Look it up again after each
    // search, as positions may shift.
    int rowOf(const QString &letter) const;
    // Adds every row of kRows; returns their numbers by letter.
    void addRows();

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<CountingHost> host;
    // Becomes null by itself when the window is destroyed, so deleting it twice, or before any
    // window was opened, does nothing.
    QPointer<TSettleAccounts> w;
    // Letter to NumID, filled by addRows and valid for one test only.
    QHash<QString, qint64> ids;
};

void TestSettleAccounts::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("SettleAccounts")});
    host = std::make_unique<CountingHost>();
    // The test object outlives its test functions, so numbers from an earlier data row would
    // otherwise remain here.
    ids.clear();
}

void TestSettleAccounts::cleanup()
{
    // The window goes before the host it was built with, and the fixture goes last: the reverse of
    // the order in which they were made.
    delete w.data();
    host.reset();
    f.reset();
}

void TestSettleAccounts::open()
{
    delete w.data();
    host->show();
    w = new TSettleAccounts(host.get());
    w->show();
}

void TestSettleAccounts::addRows()
{
    for (const Row &r : kRows)
        ids.insert(QLatin1String(r.letter), Fixtures::addConsignment(columnsOf(r)));
}

// The letters of the rows listed, in alphabetical order: the list's own
// order follows the database's collation of the consignee texts.
QList<QString> TestSettleAccounts::listedLetters() const
{
    QList<QString> letters;
    // The letter is found by searching the hash for its number. An unexpected consignment yields
    // an empty letter, so it makes the comparison fail instead of passing unseen.
    for (int row = 0; row < w->list->rowCount(); ++row)
        letters << ids.key(w->list->value(row, w->list->fieldIndex("NumID")).toLongLong());
    std::sort(letters.begin(), letters.end());
    return letters;
}

int TestSettleAccounts::rowOf(const QString &letter) const
{
    for (int row = 0; row < w->list->rowCount(); ++row)
        if (w->list->value(row, w->list->fieldIndex("NumID")).toLongLong() == ids.value(letter))
            return row;
    return -1;
}

void TestSettleAccounts::search_data()
{
    QTest::addColumn<QString>("consignee");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("footer"); // count, freight, fee, transfer, total
    QTest::addColumn<QString>("message");

    // What the customer pays: freight + fee − transfer; A's pick-up cost of
    // 0.5 is the company's own and no part of it.
    const QStringList ab = {"2", "100.2", "20.4", "0.4", "120.2"};
    // Freight 100.1 + 0.1 + 33.3 = 133.5, fee 20.2 + 0.2 = 20.4, transfer 0.3 + 0.1 + 3.3 = 3.7,
    // which leaves 150.2. D, E and F would each add 2 if they slipped in.
    QTest::newRow("everything of the branch")
        << ""
        << ""
        << ""
        << "" << QStringList{"A", "B", "C"} << QStringList{"3", "133.5", "20.4", "3.7", "150.2"}
        << "";
    // A has an address after the slash and B has no slash at all, yet both match. C must not, so
    // this is no search by prefix.
    QTest::newRow("consignee: the name before the first slash")
        << "张三"
        << ""
        << ""
        << "" << QStringList{"A", "B"} << ab << "";
    QTest::newRow("agent") << ""
                           << "顺风"
                           << ""
                           << "" << QStringList{"A", "C"}
                           << QStringList{"2", "133.4", "20.2", "3.6", "150.0"} << "";
    // The spaces around the name have to be ignored for A to be found.
    QTest::newRow("consignee and agent")
        << " 张三 "
        << "顺风"
        << ""
        << "" << QStringList{"A"} << QStringList{"1", "100.1", "20.2", "0.3", "120.0"} << "";
    // B lies on the first day and C at 23:59:59 on the last, so an end bound at midnight would
    // lose C.
    QTest::newRow("input dates, both days included")
        << ""
        << ""
        << "2024-03-05"
        << "2024-03-10" << QStringList{"B", "C"} << QStringList{"2", "33.4", "0.2", "3.4", "30.2"}
        << "";
    // An empty list still has its footers: the count reads 0 and the amounts 0.0, not blank.
    QTest::newRow("nothing waits") << "李四"
                                   << ""
                                   << ""
                                   << "" << QStringList{} << QStringList{"0", "0.0", "0.0", "0.0", "0.0"}
                                   << "没有找到未结账的挂帐记录！";
    // Even a leap year has no 30 February. The search is refused and nothing is listed, rather
    // than being run without the date.
    QTest::newRow("a day that is none")
        << ""
        << ""
        << "2024-02-30"
        << "" << QStringList{} << QStringList{"0", "0.0", "0.0", "0.0", "0.0"}
        << "录入日期不正确，请重新填写！";
    QTest::newRow("dates the wrong way round")
        << ""
        << ""
        << "2024-03-10"
        << "2024-03-01" << QStringList{} << QStringList{"0", "0.0", "0.0", "0.0", "0.0"}
        << "录入日期的起始日期不能晚于截止日期！";
}

void TestSettleAccounts::search()
{
    QFETCH(QString, consignee);
    QFETCH(QString, agent);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, footer);
    QFETCH(QString, message);

    addRows();
    // Set before open, because the agent box is checked to hold both names as soon as the window
    // exists.
    f->user().ConsignList = QStringList{QStringLiteral("国货"), QStringLiteral("顺风")};
    open();
    QCOMPARE(w->CbxConsign->count(), 2);
    w->EdtConsignee->setText(consignee);
    w->CbxConsign->setEditText(agent);
    w->DtpInputDateFrom->setText(from);
    w->DtpInputDateTo->setText(to);
    click(w->bsSkinSpbtnFind);

    // Compares the whole list of messages, so a successful search must stay silent and a failed
    // one speak exactly once.
    QCOMPARE(f->dialogs().texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
        QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    }
    QCOMPARE(listedLetters(), listed);
    ProjectGrid *g = w->DbgEhBasic;
    QStringList shown;
    for (const char *field :
         {"NumID", "ArriveFreight", "ServiceCharge", "TransferCost", "GetMoneyTotal"})
        shown << g->footer()->text(g->columnOfField(QLatin1String(field)));
    QCOMPARE(shown, footer);
    // A search ticks nothing by itself. The label drops the decimals of a whole amount, while the
    // footer keeps one place.
    QCOMPARE(w->LaChosen->text(), QStringLiteral("已选 0 票，收银合计：0"));
}

void TestSettleAccounts::settleTicked_data()
{
    QTest::addColumn<int>("ticks"); // rows ticked: 0 none, 2 the first and last, 3 all
    QTest::addColumn<bool>("agree");

    QTest::newRow("two ticked, agreed") << 2 << true;
    QTest::newRow("all ticked, agreed") << 3 << true;
    // Declining is tried with two ticks, which is why the check for it further down expects two to
    // be left.
    QTest::newRow("two ticked, declined") << 2 << false;
    QTest::newRow("none ticked") << 0 << true;
}

void TestSettleAccounts::settleTicked()
{
    QFETCH(int, ticks);
    QFETCH(bool, agree);

    addRows();
    open();
    click(w->bsSkinSpbtnFind);
    QCOMPARE(listedLetters(), (QList<QString>{"A", "B", "C"}));
    ProjectGrid *g = w->DbgEhBasic;
    // A and C are ticked and B is left out, so a settlement that took the whole list would be
    // noticed.
    if (ticks == 2) {
        // A click in the tick column, then the space bar on the current row.
        const QRect cell = g->visualRect(g->model()->index(rowOf("A"), 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        // The space bar acts on the current row, so the data set has to be moved to C first.
        // Without that the key could fall on another row.
        w->list->moveTo(rowOf("C"));
        QTest::keyClick(g, Qt::Key_Space);
        const int chosen = w->list->fieldIndex("Chosen");
        QCOMPARE(w->list->value(rowOf("A"), chosen).toString(), QStringLiteral("✔"));
        QCOMPARE(w->list->value(rowOf("B"), chosen).toString(), QString());
        QCOMPARE(w->list->value(rowOf("C"), chosen).toString(), QStringLiteral("✔"));
    } else if (ticks == 3) {
        click(w->bsSkinSpbtnSelectNone);
        click(w->bsSkinSpbtnSelectAll);
    }
    const QStringList settled = ticks == 2   ? QStringList{"A", "C"}
                                : ticks == 3 ? QStringList{"A", "B", "C"}
                                             : QStringList{};
    // A and C come to 120.0 + 30.0, shown as 150; with B it is 150.2.
    const QString total = ticks == 2 ? "150" : "150.2";
    QCOMPARE(w->chosenIds().size(), settled.size());
    if (ticks > 0)
        QCOMPARE(w->LaChosen->text(),
                 QStringLiteral("已选 %1 票，收银合计：%2").arg(ticks).arg(total));

    QStringList lines;
    // Set before the click, since the statement is previewed while the click is still running. A
    // failed QVERIFY in here leaves only the lambda; lines then stays empty and the checks on it
    // fail later.
    f->dialogs().setOnPreview([&lines](QWidget *preview) {
        auto *p = qobject_cast<ReportPreview *>(preview);
        QVERIFY(p);
        lines = p->document().texts();
    });
    // With nothing ticked no question is asked, so no answer is queued for it.
    if (ticks > 0)
        f->dialogs().queueAnswer(agree ? DialogService::Answer::Yes : DialogService::Answer::No);
    click(w->bsSkinSpbtnSettle);

    if (ticks == 0) {
        QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("请先勾选要结账的记录！")});
        return;
    }
    const auto question = f->dialogs().messages().first();
    QCOMPARE(question.text,
             QStringLiteral("确定结账选中的 %1 票吗？收银合计 %2 元。").arg(ticks).arg(total));
    QCOMPARE(question.icon, DialogService::Icon::Question);
    QCOMPARE(question.buttons, DialogService::Buttons::YesNo);
    if (!agree) {
        // Declining changes nothing: the question is the only message, no row is written, the
        // ticks remain and the host is not told to refresh.
        QCOMPARE(f->dialogs().messages().size(), 1);
        for (const QString &l : {"A", "B", "C"})
            QVERIFY(column(ids.value(l), "SettleAccountsMan").toString().isEmpty());
        QCOMPARE(w->chosenIds().size(), 2);
        QCOMPARE(host->refreshes, 0);
        return;
    }

    QCOMPARE(f->dialogs().messages().size(), 2);
    const QString done = f->dialogs().lastMessage().text;
    // The eight digits are checked by form only, but the counter must be 001 even though F already
    // holds a number ending that way. The captured number is then looked for in the rows, the edit
    // field and the print.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^结账成功！结账编号：(JZ\\d{8}-001)$")).match(done);
    QVERIFY2(m.hasMatch(), qPrintable(done));
    const QString number = m.captured(1);
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    for (const QString &l : {"A", "B", "C"}) {
        const qint64 id = ids.value(l);
        // Settling an unconfirmed row confirms it under the same name. Rows without a tick must
        // stay unsettled.
        if (settled.contains(l)) {
            QCOMPARE(column(id, "SettleAccountsID").toString(), number);
            QCOMPARE(column(id, "SettleAccountsMan").toString(), QStringLiteral("测试员"));
            QCOMPARE(column(id, "ConfirmMan").toString(), QStringLiteral("测试员"));
        } else {
            QVERIFY(column(id, "SettleAccountsMan").toString().isEmpty());
        }
    }
    // The list shows what still waits; the query window reads its rows again.
    QCOMPARE(listedLetters().size(), 3 - settled.size());
    QCOMPARE(w->LaChosen->text(), QStringLiteral("已选 0 票，收银合计：0"));
    // The new number is left in the field, ready for a reprint or an undo.
    QCOMPARE(w->EdtSettleID->text(), number);
    QCOMPARE(host->refreshes, 1);

    // The statement: the number, one line per consignment, the grand total.
    QVERIFY(lines.contains(QStringLiteral("结账单")));
    QVERIFY(lines.contains(number));
    QVERIFY(lines.contains(QStringLiteral("测试员")));
    // contains() on a string list compares whole entries, so each number has to be a text of its
    // own on the page and not part of a longer one.
    for (const QString &l : settled)
        QVERIFY(lines.contains(QString::number(ids.value(l))));
    QVERIFY(lines.contains(QStringLiteral("合计：%1 票").arg(ticks)));
    // Printed with the statement's one place.
    const QString printed = total.contains(QLatin1Char('.')) ? total : total + QStringLiteral(".0");
    QVERIFY2(lines.contains(printed), qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral("第1页 共1页")));
}

void TestSettleAccounts::refusedWhenSettledAtAnotherDesk()
{
    addRows();
    open();
    click(w->bsSkinSpbtnFind);
    click(w->bsSkinSpbtnSelectAll);
    QCOMPARE(w->chosenIds().size(), 3);

    // Another accountant settles B while this list is on the screen.
    Money::Result first;
    {
        // A connection of its own, as a second desk would have. The inner block ends the handle's
        // life before closeSecond is called, for Qt wants no copy of it in use when a connection
        // is removed.
        QSqlDatabase other = TestSupport::openSecond(QStringLiteral("desk2"));
        first = Money::settle({ids.value("B")}, QStringLiteral("会计乙"), other);
    }
    TestSupport::closeSecond(QStringLiteral("desk2"));
    QCOMPARE(first.status, Money::Result::Done);

    // The user agrees, and still nothing may be settled: the list on the screen is out of date, so
    // the state has to be checked again at the time of settling.
    f->dialogs().queueAnswer(DialogService::Answer::Yes);
    click(w->bsSkinSpbtnSettle);

    QCOMPARE(f->dialogs().messages().size(), 2);
    QCOMPARE(f->dialogs().lastMessage().text,
             QStringLiteral("下列记录不能结账，本次没有结账：\n%1--这票货已经结帐，不能再次结帐！")
                 .arg(ids.value("B")));
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
    // One settled row blocks the whole batch. A and C stay open although nothing is wrong with
    // them.
    for (const QString &l : {"A", "C"})
        QVERIFY(column(ids.value(l), "SettleAccountsMan").toString().isEmpty());
    // The first settlement stands, with its own name and number.
    QCOMPARE(column(ids.value("B"), "SettleAccountsMan").toString(), QStringLiteral("会计乙"));
    QCOMPARE(column(ids.value("B"), "SettleAccountsID").toString(), first.settlementNumber);
    QVERIFY(f->dialogs().previews().isEmpty());
    // The list is read again; the ticks stay on what still waits.
    QCOMPARE(listedLetters(), (QList<QString>{"A", "C"}));
    QCOMPARE(w->chosenIds(), (Ids{ids.value("A"), ids.value("C")}));
    QCOMPARE(w->LaChosen->text(), QStringLiteral("已选 2 票，收银合计：150"));
}

void TestSettleAccounts::reprintByNumber_data()
{
    QTest::addColumn<QString>("typed"); // "*": the number of the settlement made
    QTest::addColumn<QString>("message");

    QTest::newRow("by its number") << "*"
                                   << "";
    QTest::newRow("unknown number") << "JZ20000101-001"
                                    << "找不到这个结账编号！";
    // F holds this number but is moved to 上海 in the test. The answer is the same as for a number
    // that does not exist.
    QTest::newRow("another branch's number") << "JZ20240304-001"
                                             << "找不到这个结账编号！";
    QTest::newRow("no number") << "  "
                               << "请输入结账编号！";
}

void TestSettleAccounts::reprintByNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);

    addRows();
    // F's number in another branch: a number names the branch's settlement only.
    Fixtures::pastRules(Database::main(), QStringLiteral("update GoodsInfo set Addr = ? where NumID = ?"),
              {QStringLiteral("上海"), ids.value("F")});
    f->user().CompanyName = QStringLiteral("示范货运");
    // Made without the window, under another name, and never searched for afterwards. The
    // statement therefore has to be built from the database by number, and must name 会计乙 instead
    // of the current user.
    const Money::Result made =
        Money::settle({ids.value("A"), ids.value("C")}, QStringLiteral("会计乙"));
    QCOMPARE(made.status, Money::Result::Done);
    open();

    QStringList lines;
    f->dialogs().setOnPreview([&lines](QWidget *preview) {
        lines = qobject_cast<ReportPreview *>(preview)->document().texts();
    });
    // The number is known only at run time, so "*" stands for it. The leading space checks that
    // the field is trimmed.
    w->EdtSettleID->setText(typed == "*" ? QStringLiteral(" ") + made.settlementNumber : typed);
    click(w->bsSkinSpbtnPrint);

    if (!message.isEmpty()) {
        QCOMPARE(f->dialogs().texts(), QStringList{message});
        QVERIFY(lines.isEmpty());
        return;
    }
    QVERIFY(f->dialogs().texts().isEmpty());
    QVERIFY(lines.contains(QStringLiteral("示范货运（北京）")));
    QVERIFY(lines.contains(made.settlementNumber));
    QVERIFY(lines.contains(QStringLiteral("会计乙")));
    // Both consignees appear by the part before the slash, joined into one text; the addresses are
    // left off.
    QVERIFY(lines.contains(QStringLiteral("张三、张三丰")));
    QVERIFY(lines.contains(QStringLiteral("顺风")));
    QVERIFY(lines.contains(QStringLiteral("999-A")));
    // C's input date, printed without its time of 23:59:59.
    QVERIFY(lines.contains(QStringLiteral("2024-03-10")));
    QVERIFY(!lines.contains(QString::number(ids.value("B"))));
    QVERIFY(lines.contains(QStringLiteral("合计：2 票")));
    // A and C together: 100.1 + 33.3 = 133.4, 20.2 + 0 = 20.2, 0.3 + 3.3 = 3.6, and so 133.4 +
    // 20.2 - 3.6 = 150.0.
    for (const char *sum : {"133.4", "20.2", "3.6", "150.0"})
        QVERIFY2(lines.contains(QLatin1String(sum)), sum);
    // The company's own pick-up cost is not the customer's business.
    QVERIFY(!lines.contains(QStringLiteral("提货成本")));
    QVERIFY(!lines.contains(QStringLiteral("0.5")));
}

void TestSettleAccounts::undo_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<std::optional<QString>>("reason"); // none: the question is cancelled
    QTest::addColumn<QString>("message");               // empty: none shown
    QTest::addColumn<bool>("undone");

    QTest::newRow("Super with a reason")
        << "Super" << std::optional<QString>(QStringLiteral("客户退票")) << "取消结账成功！"
        << true;
    // Two spaces count as no reason, and the user is told so. Cancelling the question, as in the
    // next row, ends without a message.
    QTest::newRow("Super without a reason")
        << "Super" << std::optional<QString>(QStringLiteral("  ")) << "请填写取消的原因！" << false;
    QTest::newRow("Super cancels") << "Super" << std::optional<QString>() << "" << false;
    // A reason is queued here but must never be asked for, as the level is checked first.
    QTest::newRow("below Super") << "Users" << std::optional<QString>(QStringLiteral("x"))
                                 << "只有系统管理员（Super）才能取消财务的操作！" << false;
}

void TestSettleAccounts::undo()
{
    QFETCH(QString, level);
    QFETCH(std::optional<QString>, reason);
    QFETCH(QString, message);
    QFETCH(bool, undone);

    addRows();
    const Money::Result made =
        Money::settle({ids.value("A"), ids.value("B")}, QStringLiteral("会计乙"));
    QCOMPARE(made.status, Money::Result::Done);
    // Set before open, because the undo button's visibility is checked on the newly built window.
    f->user().UserLevel = level;
    open();
    QCOMPARE(w->bsSkinSpbtnUndo->isHidden(), level != "Super");
    click(w->bsSkinSpbtnFind);
    // Forgets the messages so far, so that texts() below holds only what the undo says.
    f->dialogs().clear();
    QCOMPARE(listedLetters(), QList<QString>{"C"});

    f->dialogs().queueText(reason);
    w->EdtSettleID->setText(made.settlementNumber);
    // Calls the handler directly instead of the button, so the refusal below Super is tested in
    // the handler itself and does not rest on the button being hidden.
    w->bsSkinSpbtnUndoClick();

    // Only the top level is asked why.
    QCOMPARE(f->dialogs().textQuestions().size(), level == "Super" ? 1 : 0);
    if (level == "Super")
        QCOMPARE(f->dialogs().textQuestions().first().label,
                 QStringLiteral("请填写取消结账“%1”的原因：").arg(made.settlementNumber));
    // The data row can give only the fixed part of the success message; the number is added here
    // because it exists only once the settlement has been made.
    const QString shown = message == "取消结账成功！"
                              ? message + QStringLiteral("结账编号：") + made.settlementNumber
                              : message;
    QCOMPARE(f->dialogs().texts(), shown.isEmpty() ? QStringList{} : QStringList{shown});
    for (const QString &l : {"A", "B"}) {
        const qint64 id = ids.value(l);
        // Comparing emptiness with undone covers both outcomes: the number is gone after an undo
        // and still there after a refusal.
        QCOMPARE(column(id, "SettleAccountsID").toString().isEmpty(), undone);
        // The settlement confirmed them: its undoing takes that back too.
        QCOMPARE(column(id, "ConfirmMan").toString().isEmpty(), undone);
        if (undone)
            QVERIFY(column(id, "FlowNote")
                        .toString()
                        .endsWith(QStringLiteral(" 取消结账，原因：客户退票")));
    }
    const QList<QString> waiting = undone ? QList<QString>{"A", "B", "C"} : QList<QString>{"C"};
    // The list is not searched again by the test, so A and B can be back only if the undo has
    // reloaded it.
    QCOMPARE(listedLetters(), waiting);
    QCOMPARE(host->refreshes, undone ? 1 : 0);
}

QTEST_MAIN(TestSettleAccounts)
#include "tst_settleaccounts_db.moc"
