/*
 * Runs the money totals and the agent statement against a real database, from inserted
 * consignments through loading and grouping to the laid-out report page. Each test inserts its own
 * rows through Fixtures, loads them back and compares amounts as decimal text, so a sum that
 * drifted by a binary rounding error would fail. Rows that must be left out sit beside rows that
 * must be counted, and the expected results follow from the two tables of rows below. The insert
 * has to come first in a test, because no rows are carried over from one test or data row to the
 * next.
 */
#include "AgentStatement.h"
#include "DataSet.h"
#include "Database.h"
#include "Fixtures.h"
#include "MoneyTotals.h"
#include "TestSupport.h"

#include <QTest>

using MoneyTotals::GroupBy;

// Lets GroupBy pass through a QTest data column and QFETCH. The macro specialises a Qt template,
// so it has to stay at global scope, ahead of the first use.
Q_DECLARE_METATYPE(GroupBy)

namespace
{

const QString kBeijing = QStringLiteral("北京");

// Confirmed money with awkward amounts: 0.1 + 0.2, costs left null, a
// consignment on account whose costs exceed what was collected. The rows
// around them sit just outside the range, at another branch, or look
// confirmed without a confirming user.
struct Row {
    // Not stored in the database. It names the row in expectations, with the generated number
    // translated back to it.
    const char *label;
    const char *addr;
    const char *confirmMan; // nullptr: null
    const char *confirmDate;
    // Holds a name, an arrow and a kind of payment. Grouping by cashier is expected to show only
    // the part before the arrow, so "李->现金" and "李->挂帐" fall into one group, 李.
    const char *getMoneyMan;
    const char *payType;                                           // nullptr: null
    const char *arrive, *service, *transfer, *pickUp, *foreordain; // nullptr: null
};
const Row kRows[] = {
    {"A", "北京", "财务甲", "2026-03-01 00:00:00", "李->现金", "现金", "0.1", "0.2", nullptr,
     nullptr, "0"},
    {"B", "北京", "财务甲", "2026-03-31 23:59:59", "王->支票", "支票", "0.2", "0.1", "0.3", "0.1",
     "0.7"},
    {"C", "北京", "财务乙", "2026-03-15 10:00:00", "李->挂帐", nullptr, "10", "0", "20.5", nullptr,
     "0.1"},
    {"empty confirmer", "北京", "", "2026-03-15 10:00:00", "李->现金", "现金", "5", "5", "0", "0",
     "0"},
    {"other branch", "上海", "财务甲", "2026-03-15 10:00:00", "李->现金", "现金", "7", "7", "0",
     "0", "0"},
    {"F", "北京", "财务甲", "2026-02-28 23:59:59", "李->现金", "现金", "1", "0", "0", "0", "0"},
    {"G", "北京", "财务甲", "2026-04-01 00:00:00", "李->现金", "现金", "2", "0", "0", "0", "0"},
};

// A null pointer becomes an invalid QVariant, the null that the tables mean by nullptr. Amounts
// stay text, so "0.1" is handed on as written and not as the nearest double.
QVariant valueOf(const char *text)
{
    return text ? QVariant(QString::fromUtf8(text)) : QVariant();
}

// Adds kRows; returns the label of each number.
QHash<int, QString> addRows()
{
    QHash<int, QString> labels;
    for (const Row &r : kRows) {
        // Consign and PrintCount are the same for every row, so no difference between expected
        // results can come from them.
        const QVariantHash h{
            {"Addr", valueOf(r.addr)},
            {"Consign", QStringLiteral("顺丰")},
            {"PrintCount", 1},
            {"ConfirmMan", valueOf(r.confirmMan)},
            {"ConfirmDate", valueOf(r.confirmDate)},
            {"GetMoneyMan", valueOf(r.getMoneyMan)},
            {"paytype", valueOf(r.payType)},
            {"ArriveFreight", valueOf(r.arrive)},
            {"ServiceCharge", valueOf(r.service)},
            {"TransferCost", valueOf(r.transfer)},
            {"PickUpCost", valueOf(r.pickUp)},
            {"ForeordainFreight", valueOf(r.foreordain)},
        };
        // The number returned for the new consignment is its NumID, which confirmationRange reads
        // back from the query to find the label.
        labels.insert(Fixtures::addConsignment(h), QString::fromUtf8(r.label));
    }
    return labels;
}

// The order of the fields is the format the expected strings are written in, so both must change
// together. A whole line in one string also makes a failed comparison show all its amounts. Null
// costs are expected as 0: row A alone under 现金 reads "现金|1|0.1|0.2|0|0|0.3|0.2".
QString lineText(const MoneyTotals::Line &l)
{
    return QStringList{l.group,
                       QString::number(l.count),
                       l.arriveFreight.toString(),
                       l.serviceCharge.toString(),
                       l.transferCost.toString(),
                       l.pickUpCost.toString(),
                       l.getMoneyTotal.toString(),
                       l.gain.toString()}
        .join(QLatin1Char('|'));
}

// Keeps the order of the lines, so comparing the result checks the order of the groups too.
QStringList linesText(const QList<MoneyTotals::Line> &lines)
{
    QStringList out;
    for (const MoneyTotals::Line &l : lines)
        out << lineText(l);
    return out;
}

// The statement's agent, in and out of its range, beside another agent and branch.
void addBills()
{
    struct Bill {
        // The consignee may be a name alone or a name, phone and address joined by slashes. W1 has
        // the long form so that printedStatement can check that only the name is printed.
        const char *addr, *consign, *input, *waybill, *consignee;
        int count;
        const char *weight, *arrive, *foreordain;
    };
    // W1 and W2 are the two bills that count for March. They come first so that they get the
    // numbers 1 and 2 in a fresh database. The others carry large freights of 9, 8 and 7, so one
    // slipping in would turn the expected 0.3 into at least 7.3.
    const Bill bills[] = {
        {"北京", "顺丰", "2026-03-01 08:00:00", "W1", "张三/13800000000/北京路1号", 2, "1.5", "0.1",
         "0.2"},
        {"北京", "顺丰", "2026-03-31 23:59:59", "W2", "李四", 3, "0.2", "0.2", nullptr},
        {"北京", "顺丰", "2026-04-01 00:00:00", "W3", "王五", 1, "1", "9", "1"},
        {"北京", "申通", "2026-03-10 08:00:00", "W4", "赵六", 1, "1", "8", "1"},
        {"上海", "顺丰", "2026-03-10 08:00:00", "W5", "钱七", 1, "1", "7", "1"},
    };
    for (const Bill &b : bills)
        Fixtures::addConsignment({{"Addr", valueOf(b.addr)},
                                  {"Consign", valueOf(b.consign)},
                                  {"InputDate", valueOf(b.input)},
                                  {"Waybill", valueOf(b.waybill)},
                                  {"ConsigneeInfo", valueOf(b.consignee)},
                                  {"GoodsCount", b.count},
                                  {"GoodsWeight", valueOf(b.weight)},
                                  {"ArriveFreight", valueOf(b.arrive)},
                                  {"ForeordainFreight", valueOf(b.foreordain)}});
}

// Passing each value through Decimal gives the same text whether the backend delivers a number or
// a string. It serves integer columns such as NumID as well.
QStringList columnOf(const DataSet &ds, const char *field)
{
    QStringList out;
    const int f = ds.fieldIndex(QLatin1String(field));
    for (int r = 0; r < ds.rowCount(); ++r)
        out << Decimal::fromVariant(ds.value(r, f)).toString();
    return out;
}

} // namespace

// The money windows' arithmetic: confirmed money totalled per group and an
// agent's statement, both summed exactly on either backend.
class TestMoneyTotalsDb : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each data row, not just once per test function. Generated numbers
    // therefore start again at 1, which statementLinesAndTotals relies on.
    void init() { QUAVIK_FRESH_DB(Database::kMain); }
    // QTest also calls this after a failed test, so a failure leaves no rows behind for the next
    // one.
    void cleanup() { TestSupport::dropDatabase(Database::kMain); }

    void groupTotals_data();
    void groupTotals();
    void confirmationRange_data();
    void confirmationRange();
    void rangeError_data();
    void rangeError();
    void printedTotals();
    void statementLinesAndTotals();
    void printedStatement_data();
    void printedStatement();
    void longStatementNumbersItsPages();
};

void TestMoneyTotalsDb::groupTotals_data()
{
    QTest::addColumn<GroupBy>("by");
    QTest::addColumn<QStringList>("lines"); // group|count|arrive|service|transfer|pickUp|total|gain

    // 财务甲 confirmed A and B: arrive 0.1 + 0.2 = 0.3, service 0.2 + 0.1 = 0.3, transfer 0 + 0.3, so
    // the total is 0.3 and the gain 0.2 + 0.4 = 0.6. 财务乙 comes first, as 乙 (U+4E59) has a lower
    // code point than 甲 (U+7532).
    QTest::newRow("confirmer") << GroupBy::Confirmer
                               << QStringList{"财务乙|1|10|0|20.5|0|-10.5|-20.4",
                                              "财务甲|2|0.3|0.3|0.3|0.1|0.3|0.6"};
    // 李 took A and C, which have different confirmers and payment types: 0.3 - 10.5 = -10.2 in
    // total and 0.2 - 20.4 = -20.2 in gain.
    QTest::newRow("cashier") << GroupBy::Cashier
                             << QStringList{"李|2|10.1|0.2|20.5|0|-10.2|-20.2",
                                            "王|1|0.2|0.1|0.3|0.1|0|0.4"};
    // C has a null payment type and is still expected under 挂帐, the word after the arrow in its
    // cashier field, not under an empty group.
    QTest::newRow("payment type") << GroupBy::PayType
                                  << QStringList{"挂帐|1|10|0|20.5|0|-10.5|-20.4",
                                                 "支票|1|0.2|0.1|0.3|0.1|0|0.4",
                                                 "现金|1|0.1|0.2|0|0|0.3|0.2"};
}

void TestMoneyTotalsDb::groupTotals()
{
    QFETCH(GroupBy, by);
    QFETCH(QStringList, lines);
    addRows();
    // The end is given as a day, yet B, confirmed at 23:59:59 on that day, has to be included.
    const QList<MoneyTotals::Line> got =
        MoneyTotals::load(kBeijing, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"), by);
    QCOMPARE(linesText(got), lines);
    // Whatever the grouping, the grand total is the same three consignments;
    // what was collected leaves the pick-up cost to the margin.
    QCOMPARE(lineText(MoneyTotals::grandTotal(got)),
             QStringLiteral("|3|10.3|0.3|20.8|0.1|-10.2|-19.8"));
}

void TestMoneyTotalsDb::confirmationRange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("counted");

    // A lies on the first second of the month and B on the last, while F and G miss it by one
    // second on either side.
    QTest::newRow("month: first and last second") << "2026-03-01"
                                                  << "2026-03-31" << QStringList{"A", "B", "C"};
    QTest::newRow("one day") << "2026-03-31"
                             << "2026-03-31" << QStringList{"B"};
    QTest::newRow("open start") << ""
                                << "2026-02-28" << QStringList{"F"};
    QTest::newRow("open end") << "2026-04-01"
                              << "" << QStringList{"G"};
    // Without limits F and G join in, but the row with the empty confirmer and the one from the
    // other branch stay out, because those conditions do not depend on the range.
    QTest::newRow("no range") << ""
                              << "" << QStringList{"A", "B", "C", "F", "G"};
}

void TestMoneyTotalsDb::confirmationRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, counted);
    const QHash<int, QString> labels = addRows();
    // Opens the selecting query by itself, so a wrong row shows up by its label and not only as a
    // wrong sum.
    const Money::Query q = MoneyTotals::confirmed(kBeijing, from, to);
    DataSet rows;
    rows.open(q.sql, q.params);
    QStringList got;
    for (int r = 0; r < rows.rowCount(); ++r)
        got << labels.value(rows.value(r, rows.fieldIndex(QStringLiteral("NumID"))).toInt());
    // The order of the query's rows is not under test here. Sorting makes the labels comparable
    // with the alphabetical expected lists.
    got.sort();
    QCOMPARE(got, counted);
}

void TestMoneyTotalsDb::rangeError_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    const QString badFrom = QStringLiteral("开始日期不对，请按“年-月-日”填写，例如 2026-01-31！");
    const QString badTo = QStringLiteral("结束日期不对，请按“年-月-日”填写，例如 2026-01-31！");
    // An empty message means that the range is accepted.
    QTest::newRow("range") << "2026-03-01"
                           << "2026-03-31"
                           << "";
    QTest::newRow("same day") << "2026-03-01"
                              << "2026-03-01"
                              << "";
    // A blank counts as an open end just as an empty string does.
    QTest::newRow("open ends") << ""
                               << " "
                               << "";
    // Month and day need two digits, so 2026-3-1 is refused although it could be read as a date.
    QTest::newRow("start not a day") << "2026-3-1"
                                     << "" << badFrom;
    // The text has the right shape but names a day that does not exist, so checking the pattern
    // alone would not be enough.
    QTest::newRow("end not a day") << ""
                                   << "2026-02-30" << badTo;
    QTest::newRow("end is text") << "2026-03-01"
                                 << "三月" << badTo;
    QTest::newRow("reversed") << "2026-04-01"
                              << "2026-03-31"
                              << "开始日期不能晚于结束日期！";
}

void TestMoneyTotalsDb::rangeError()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    QCOMPARE(MoneyTotals::rangeError(from, to), error);
}

void TestMoneyTotalsDb::printedTotals()
{
    addRows();
    const QList<MoneyTotals::Line> lines = MoneyTotals::load(
        kBeijing, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"), GroupBy::Cashier);
    // The print time is passed in, which makes the printed timestamp predictable. Paper shows two
    // decimals, so the -10.2 of the loaded line is looked for as "-10.20".
    const ReportDocument doc = layoutReport(
        MoneyTotals::report(lines, GroupBy::Cashier, QStringLiteral("2026-03-01"),
                            QStringLiteral("2026-03-31"), QStringLiteral("北京分公司"),
                            QStringLiteral("财务甲"), QDateTime(QDate(2026, 4, 2), QTime(9, 0))));
    // Anything the layout could not resolve is listed in the failure message.
    QVERIFY2(doc.unresolved.isEmpty(), qPrintable(doc.unresolved.join(',')));
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    for (const char *text :
         {"北京分公司", "帐务分析表", "确收日期：2026-03-01 至 2026-03-31", "按收银员汇总",
          "收银员", "李", "王", "-10.20", "合计", "3", "-19.80", "制表人：财务甲",
          "打印时间：2026-04-02 09:00:00", "第1页 共1页"})
        QVERIFY2(page.contains(QString::fromUtf8(text)), text);
    // 李's line and the grand total: 王's 0.2 + 0.1 − 0.3 adds nothing.
    QCOMPARE(page.count(QStringLiteral("-10.20")), 2);
}

void TestMoneyTotalsDb::statementLinesAndTotals()
{
    addBills();
    DataSet list;
    AgentStatement::load(list, kBeijing, QStringLiteral("顺丰"), QStringLiteral("2026-03-01"),
                         QStringLiteral("2026-03-31"));
    QCOMPARE(columnOf(list, "NumID"), (QStringList{"1", "2"}));
    // AccountPayable is arrive less foreordain: 0.1 - 0.2 = -0.1 for W1. W2 has a null foreordain,
    // which counts as zero and leaves 0.2.
    QCOMPARE(columnOf(list, "AccountPayable"), (QStringList{"-0.1", "0.2"}));
    // The totals are taken from the loaded rows: 2 + 3 = 5 pieces, 1.5 + 0.2 = 1.7 in weight, and
    // a balance of 0.3 - 0.2 = 0.1.
    const AgentStatement::Totals t = AgentStatement::totals(list);
    QCOMPARE(t.count, 2);
    QCOMPARE(t.pieces, qint64(5));
    QCOMPARE(t.weight.toString(), QStringLiteral("1.7"));
    QCOMPARE(t.arriveFreight.toString(), QStringLiteral("0.3"));
    QCOMPARE(t.foreordainFreight.toString(), QStringLiteral("0.2"));
    QCOMPARE(t.balance.toString(), QStringLiteral("0.1"));

    // An agent without consignments in the range gives an empty, open list.
    AgentStatement::load(list, kBeijing, QStringLiteral("圆通"), {}, {});
    QVERIFY(list.isOpen());
    QVERIFY(list.isEmpty());
}

void TestMoneyTotalsDb::printedStatement_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("agentLine");
    QTest::addColumn<QString>("periodLine");

    // The start is earlier than the first bill of 2026-03-01, which shows that a given period is
    // printed as given and not narrowed to the rows.
    QTest::newRow("searched") << "顺丰"
                              << "2026-02-15"
                              << "2026-03-31"
                              << "代理：顺丰"
                              << "期间：2026-02-15 至 2026-03-31";
    // Rows the combined search loaded: the heading comes from the rows.
    QTest::newRow("loaded elsewhere") << ""
                                      << ""
                                      << ""
                                      << "代理：顺丰"
                                      << "期间：2026-03-01 至 2026-03-31";
}

void TestMoneyTotalsDb::printedStatement()
{
    QFETCH(QString, agent);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, agentLine);
    QFETCH(QString, periodLine);
    addBills();
    DataSet list;
    // Both data rows load the same two bills. Only the heading differs, so a difference in the
    // printed lines comes from the heading alone.
    AgentStatement::load(list, kBeijing, QStringLiteral("顺丰"), QStringLiteral("2026-02-15"),
                         QStringLiteral("2026-03-31"));
    AgentStatement::Heading heading{agent, from, to, QStringLiteral("北京分公司"),
                                    QStringLiteral("测试员")};
    const ReportDocument doc = layoutReport(
        AgentStatement::statement(list, heading, QDateTime(QDate(2026, 4, 2), QTime(9, 0))));
    QVERIFY2(doc.unresolved.isEmpty(), qPrintable(doc.unresolved.join(',')));
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    QVERIFY(page.contains(agentLine));
    QVERIFY(page.contains(periodLine));
    // The consignee's name only, the balance per line, then the totals.
    for (const char *text :
         {"北京分公司", "对帐单", "张三", "李四", "W1", "2026-03-01", "-0.10", "0.20", "合计",
          "2票", "5", "1.7", "0.30", "0.10", "制表人：测试员", "代理确认（签章）：", "第1页 共1页"})
        QVERIFY2(page.contains(QString::fromUtf8(text)), text);
    QVERIFY(!page.contains(QStringLiteral("张三/13800000000/北京路1号")));
    QVERIFY(!page.contains(QStringLiteral("W3")));
}

void TestMoneyTotalsDb::longStatementNumbersItsPages()
{
    // Enough lines to need more than one page. Each has a balance of 0.1 - 0.2 = -0.1.
    for (int i = 0; i < 70; ++i)
        Fixtures::addConsignment({{"Addr", kBeijing},
                                  {"Consign", QStringLiteral("顺丰")},
                                  {"InputDate", QStringLiteral("2026-03-02 08:00:00")},
                                  {"ArriveFreight", QStringLiteral("0.1")},
                                  {"ForeordainFreight", QStringLiteral("0.2")}});
    DataSet list;
    AgentStatement::load(list, kBeijing, QStringLiteral("顺丰"), {}, {});
    const ReportDocument doc = layoutReport(AgentStatement::statement(list, {}));
    QVERIFY(doc.pageCount() >= 2);
    const int n = doc.pageCount();
    // With two pages the first must read "第1页 共2页", so the page count has to be known before the
    // first footer is complete.
    for (int p = 0; p < n; ++p)
        QVERIFY(doc.pages.at(p).contains(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(n)));
    // The totals once, after the last line: 70 × (0.1 − 0.2) exactly.
    QVERIFY(doc.pages.last().contains(QStringLiteral("70票")));
    QVERIFY(doc.pages.last().contains(QStringLiteral("-7.00")));
    // At least two pages were required above, so first and last are different pages and this shows
    // that the totals are not repeated.
    QVERIFY(!doc.pages.first().contains(QStringLiteral("合计")));
}

// Runs with a QCoreApplication, so laying out the reports needs no display.
QTEST_GUILESS_MAIN(TestMoneyTotalsDb)
#include "tst_moneytotals_db.moc"
