/*
 * Checks the statistics of one branch from the stored consignments up to the window, its chart,
 * the exported files and the printed page. Four of the six tests enter the same small set of
 * consignments, whose sums are known by hand. They pass it through load(), tabulate() and fill(),
 * or press the buttons of TDataStat and expect matching figures. The fixture records dialogs and
 * supplies save paths, so messages and files can be checked without a user. The window needs a
 * finished statistic before it exports, saves or prints.
 */
#include "DataSet.h"
#include "DataStat.h"
#include "Database.h"
#include "DatePicker.h"
#include "Fixtures.h"
#include "GridFooter.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "StatChart.h"
#include "TDataStat.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <memory>

using DataStat::Dimension;
using DataStat::Figure;
using DataStat::Period;
using Icon = DialogService::Icon;

// QTest::addColumn() and QFETCH carry values through the meta-type system, so each enum used as a
// column type is declared. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(DataStat::Dimension)
Q_DECLARE_METATYPE(DataStat::Figure)
Q_DECLARE_METATYPE(DataStat::Period)
Q_DECLARE_METATYPE(DialogService::Icon)

namespace
{

// Text that is no date gives an invalid QDate and no error, so a mistyped literal shows only in a
// failing comparison.
QDate day(const char *text)
{
    return QDate::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd"));
}

// One consignment of the fixture branch with its dimensions and amounts.
void add(const char *addr, const char *input, const char *consign, const QVariant &factDirection,
         const QVariant &motorman, const QVariant &getMoneyMan, int pieces, const char *weight,
         const char *service, const char *arrive, const char *foreordain, const char *transfer,
         const char *pickUp)
{
    // Weights and amounts are handed over as text, so a value such as 0.1 does not pass through a
    // double in this helper. The dimensions that may be missing are QVariants, because null and
    // the empty string are different inputs here.
    Fixtures::addConsignment({{"Addr", QString::fromUtf8(addr)},
                              {"InputDate", QString::fromUtf8(input)},
                              {"Consign", QString::fromUtf8(consign)},
                              {"FactDirection", factDirection},
                              {"Motorman", motorman},
                              {"GetMoneyMan", getMoneyMan},
                              {"GoodsCount", pieces},
                              {"GoodsWeight", QString::fromUtf8(weight)},
                              {"ServiceCharge", QString::fromUtf8(service)},
                              {"ArriveFreight", QString::fromUtf8(arrive)},
                              {"ForeordainFreight", QString::fromUtf8(foreordain)},
                              {"TransferCost", QString::fromUtf8(transfer)},
                              {"PickUpCost", QString::fromUtf8(pickUp)}});
}

// The four consignments every case below sums by hand (GetMoneyTotal =
// charge + freight − transfer − pick-up; Gain = charge + prepaid − transfer − pick-up):
//   1  03-01 顺丰 天河区 张师傅 李->现金  2 pcs 10.5 kg  30 200 50 12.5 10   → 207.5  57.5
//   2  03-02 顺丰 ""     王师傅 李->挂帐  1 pc   3.2 kg  0.1 0.2 0  0   0    →   0.3   0.1
//   3  03-09 申通 天河区 张师傅 王        5 pcs 20 kg   15.5 0  20  3.3 1.1  →  11.1  31.1
//   4  04-02 申通 null   null   null      1 pc   1 kg    1   1   1   1   1    →   0     0
// and two that no statistic of the range may count. Destinations 天河, 海珠,
// 天河, null; ways of delivery 提货, 送货, 送货, null.
void addFixture()
{
    // A default QVariant is null. Consignment 4 has null as its actual destination where
    // consignment 2 has an empty string; figures() expects both under （无）.
    const QVariant null;
    add("北京", "2026-03-01 10:00:00", "顺丰", QStringLiteral("天河区"), QStringLiteral("张师傅"),
        QStringLiteral("李->现金"), 2, "10.5", "30", "200", "50", "12.5", "10");
    add("北京", "2026-03-02 09:00:00", "顺丰", QString(""), QStringLiteral("王师傅"),
        QStringLiteral("李->挂帐"), 1, "3.2", "0.1", "0.2", "0", "0", "0");
    // One second before midnight: this counts for 03-09 only if the last day of a range is taken
    // in full, which the one-day row of figures_data() relies on.
    add("北京", "2026-03-09 23:59:59", "申通", QStringLiteral("天河区"), QStringLiteral("张师傅"),
        QStringLiteral("王"), 5, "20", "15.5", "0", "20", "3.3", "1.1");
    add("北京", "2026-04-02 08:00:00", "申通", null, null, null, 1, "1", "1", "1", "1", "1", "1");
    // Kept out by its branch alone, as its date lies inside the range.
    add("上海", "2026-03-05 08:00:00", "顺丰", null, null, null, 9, "9", "9", "9", "9", "9", "9");
    // Kept out by its time alone, one second before 03-01 begins. Its nines would show at once,
    // for example as 11 pieces instead of 2 in the first period.
    add("北京", "2026-02-28 23:59:59", "顺丰", null, null, null, 9, "9", "9", "9", "9", "9", "9");
    // Destinations and ways of delivery of the first three.
    const char *const more[][2] = {{"天河", "提货"}, {"海珠", "送货"}, {"天河", "送货"}};
    // Relies on the rows above being numbered 1, 2, 3 in the order they were added to a new
    // fixture database. A consignment added before them would shift the destinations to the wrong
    // rows.
    for (int id = 1; id <= 3; ++id)
        Fixtures::pastRules(
            Database::main(),
            QStringLiteral("update GoodsInfo set Direction = ?, DeliverMode = ? where NumID = ?"),
            {QString::fromUtf8(more[id - 1][0]), QString::fromUtf8(more[id - 1][1]), id});
}

// The lines of a list as "period|group|count|pieces|weight|charge|freight|transfer|collected|gain".
QStringList lines(const DataSet &list)
{
    QStringList out;
    QStringList fields = {DataStat::kPeriodField, DataStat::kGroupField};
    // The figure columns follow the order of DataStat::figures(), so a change there shifts the
    // expected strings of figures_data().
    for (Figure f : DataStat::figures())
        fields << DataStat::figureField(f);
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells;
        for (const QString &f : fields) {
            const QVariant v = list.value(r, list.fieldIndex(f));
            // Doubles go through Decimal, so the text does not depend on how QVariant prints
            // floating point numbers. Other types, such as the labels, are printed as they are.
            cells << (v.typeId() == QMetaType::Double ? Decimal::fromVariant(v).toString()
                                                      : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// The branch statistics: sums checked against hand-computed figures per
// period and dimension, the cut to the largest groups, and the window with
// its chart, export, picture and print.
class TestDataStat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
    // sees the consignments of the one before.
    void init();
    void cleanup();

    void figures_data();
    void figures();
    void topTenCut_data();
    void topTenCut();
    void weeksAndMonthsCutToTheRange();
    void windowShowsListAndChart();
    void windowRefusals_data();
    void windowRefusals();
    void windowExportsSavesAndPrints();

private:
    std::unique_ptr<WindowFixture> m_fx;
    // Lives as long as the test object, unlike m_fx, and is removed with its files at the end.
    QTemporaryDir m_dir;
};

void TestDataStat::init()
{
    // The branch has to equal the Addr of the consignments that count. The window tests name no
    // branch themselves, so their figures depend on this value.
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{}, QStringLiteral("北京"));
}

void TestDataStat::cleanup()
{
    m_fx.reset();
}

void TestDataStat::figures_data()
{
    // Names and types of the columns must match the QFETCH calls in figures(); a mismatch shows
    // only when the test runs, not when it is compiled.
    QTest::addColumn<Period>("period");
    QTest::addColumn<Dimension>("dimension");
    QTest::addColumn<Figure>("rankBy");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    // Groups are ranked over the whole range, not per month. Both agents have two consignments (1
    // + 1 and 2 + 0), so the name decides, and that order holds in March too, where the second
    // agent has more. An agent without consignments in April gets no line there.
    QTest::newRow("month by agent, tie ranked by name")
        << Period::Month << Dimension::Agent << Figure::Count << "2026-03-01"
        << "2026-04-05"
        << QStringList{"2026-03|申通|1|5|20|15.5|0|3.3|11.1|31.1",
                       "2026-03|顺丰|2|3|13.7|30.1|200.2|12.5|207.8|57.6",
                       "2026-04|申通|1|1|1|1|1|1|0|0"};
    // Weeks run from Monday to Sunday and are cut at the ends of the range: 2026-03-01 is a
    // Sunday, so the first week has one day. A week without consignments keeps one line of zeros
    // with an empty group name.
    QTest::newRow("week without grouping, empty weeks kept")
        << Period::Week << Dimension::None << Figure::Count << "2026-03-01"
        << "2026-04-05"
        << QStringList{"2026-03-01～03-01|全部|1|2|10.5|30|200|12.5|207.5|57.5",
                       "2026-03-02～03-08|全部|1|1|3.2|0.1|0.2|0|0.3|0.1",
                       "2026-03-09～03-15|全部|1|5|20|15.5|0|3.3|11.1|31.1",
                       "2026-03-16～03-22||0|0|0|0|0|0|0|0",
                       "2026-03-23～03-29||0|0|0|0|0|0|0|0",
                       "2026-03-30～04-05|全部|1|1|1|1|1|1|0|0"};
    // Both values have the same name before "->", and only that part makes the group. 03-03 has no
    // consignment and stays as an empty line.
    QTest::newRow("day by cashier, ways of taking money merged")
        << Period::Day << Dimension::Cashier << Figure::GetMoneyTotal << "2026-03-01"
        << "2026-03-03"
        << QStringList{"2026-03-01|李|1|2|10.5|30|200|12.5|207.5|57.5",
                       "2026-03-02|李|1|1|3.2|0.1|0.2|0|0.3|0.1", "2026-03-03||0|0|0|0|0|0|0|0"};
    // Consignments 1 and 3 share a destination: gain 57.5 + 31.1 = 88.6, weight 10.5 + 20 = 30.5.
    // The group （无） gains 0.1 + 0 = 0.1 over the range and ranks second.
    QTest::newRow("month by actual destination, empty and null as none, ranked by gain")
        << Period::Month << Dimension::FactDirection << Figure::Gain << "2026-03-01"
        << "2026-04-30"
        << QStringList{"2026-03|天河区|2|7|30.5|45.5|200|15.8|218.6|88.6",
                       "2026-03|（无）|1|1|3.2|0.1|0.2|0|0.3|0.1",
                       "2026-04|（无）|1|1|1|1|1|1|0|0"};
    QTest::newRow("day by driver, a range of one day")
        << Period::Day << Dimension::Driver << Figure::Count << "2026-03-09"
        << "2026-03-09" << QStringList{"2026-03-09|张师傅|1|5|20|15.5|0|3.3|11.1|31.1"};
    // Groups by Direction, set through the update in addFixture(), not by FactDirection:
    // consignment 2 has a destination here, and only consignment 4 falls under （无）.
    QTest::newRow("month by destination, tie ranked by name")
        << Period::Month << Dimension::Direction << Figure::Count << "2026-03-01"
        << "2026-04-05"
        << QStringList{"2026-03|天河|2|7|30.5|45.5|200|15.8|218.6|88.6",
                       "2026-03|海珠|1|1|3.2|0.1|0.2|0|0.3|0.1", "2026-04|（无）|1|1|1|1|1|1|0|0"};
    // By charge 提货 leads with 30 against 0.1 + 15.5 = 15.6 for 送货. Lines are ordered by period
    // first and by rank only within a period.
    QTest::newRow("week by way of delivery ranked by charge")
        << Period::Week << Dimension::DeliverMode << Figure::ServiceCharge << "2026-03-01"
        << "2026-03-15"
        << QStringList{"2026-03-01～03-01|提货|1|2|10.5|30|200|12.5|207.5|57.5",
                       "2026-03-02～03-08|送货|1|1|3.2|0.1|0.2|0|0.3|0.1",
                       "2026-03-09～03-15|送货|1|5|20|15.5|0|3.3|11.1|31.1"};
    // The range starts on 03-02, so consignment 1 is out and its driver is left with consignment 3
    // alone: 20 kg, not 30.5.
    QTest::newRow("week by driver ranked by weight")
        << Period::Week << Dimension::Driver << Figure::Weight << "2026-03-02"
        << "2026-03-15"
        << QStringList{"2026-03-02～03-08|王师傅|1|1|3.2|0.1|0.2|0|0.3|0.1",
                       "2026-03-09～03-15|张师傅|1|5|20|15.5|0|3.3|11.1|31.1"};
}

void TestDataStat::figures()
{
    QFETCH(Period, period);
    QFETCH(Dimension, dimension);
    QFETCH(Figure, rankBy);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    addFixture();
    const QDate f = QDate::fromString(from, QStringLiteral("yyyy-MM-dd"));
    const QDate t = QDate::fromString(to, QStringLiteral("yyyy-MM-dd"));
    // load() reads the consignments of the branch and range for one dimension; tabulate() cuts
    // them into periods and ranks the groups. It needs the range again because a period without
    // consignments can only come from the dates.
    const DataStat::Table table = DataStat::tabulate(
        DataStat::load(QStringLiteral("北京"), f, t, dimension), f, t, period, rankBy);
    DataSet list;
    DataStat::fill(list, table);
    QCOMPARE(lines(list), expected);

    // The totals of the table are the sums of its lines, whichever way they are cut.
    DataStat::Figures sum;
    // Adding up by period and by group separately catches an amount that is lost or counted twice
    // in just one of the two directions.
    for (int p = 0; p < table.periods.size(); ++p)
        sum += table.periodTotal(p);
    QCOMPARE(sum, table.total());
    DataStat::Figures byGroup;
    for (int g = 0; g < table.groups.size(); ++g)
        byGroup += table.groupTotal(g);
    QCOMPARE(byGroup, table.total());
}

void TestDataStat::topTenCut_data()
{
    QTest::addColumn<int>("agents");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("othersCount");
    QTest::addColumn<QString>("othersWeight");

    QStringList ten;
    // Heaviest first: agents 12 down to 3 are the ten that stay, and agents 1 and 2 form the rest
    // with 2 consignments and 1 + 2 = 3 kg. Numbers are padded to two digits, as in 代理03.
    for (int i = 12; i >= 3; --i)
        ten << QStringLiteral("代理%1").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("twelve agents: ten and the rest")
        << 12 << (ten + QStringList{"其他"}) << 2 << "3";
    QStringList exactlyTen;
    for (int i = 10; i >= 1; --i)
        exactlyTen << QStringLiteral("代理%1").arg(i, 2, 10, QLatin1Char('0'));
    // The boundary case: ten groups still fit, so no empty 其他 may be appended.
    QTest::newRow("ten agents: no rest") << 10 << exactlyTen << 0 << "0";
}

void TestDataStat::topTenCut()
{
    QFETCH(int, agents);
    QFETCH(QStringList, groups);
    QFETCH(int, othersCount);
    QFETCH(QString, othersWeight);
    // Agent i brings one consignment of i kg: ranked by weight, the lightest are the rest.
    for (int i = 1; i <= agents; ++i)
        Fixtures::addConsignment(
            {{"Addr", QStringLiteral("北京")},
             {"InputDate", QStringLiteral("2026-05-0%1 12:00:00").arg(1 + i % 3)},
             {"Consign", QStringLiteral("代理%1").arg(i, 2, 10, QLatin1Char('0'))},
             {"GoodsWeight", QString::number(i)}});
    const QDate f = day("2026-05-01"), t = day("2026-05-31");
    const DataStat::Table table =
        DataStat::tabulate(DataStat::load(QStringLiteral("北京"), f, t, Dimension::Agent), f, t,
                           Period::Month, Figure::Weight);
    QCOMPARE(table.groups, groups);
    // indexOf() gives -1 when nothing was cut off; the checks below then compare with zero instead
    // of using it as an index.
    const int others = int(table.groups.indexOf(DataStat::kOthers));
    QCOMPARE(others >= 0 ? table.groupTotal(others).count : 0, othersCount);
    QCOMPARE((others >= 0 ? table.groupTotal(others).weight : Decimal()).toString(), othersWeight);
    QCOMPARE(table.total().count, agents);
    // 1 + 2 + … + n = n(n + 1) / 2, so 78 kg for twelve agents and 55 for ten: the cut moves
    // weight into the rest but must not drop any.
    QCOMPARE(table.total().weight, Decimal::fromInt(agents * (agents + 1) / 2));
}

void TestDataStat::weeksAndMonthsCutToTheRange()
{
    // A range from a Wednesday to the next month's Tuesday.
    const QList<DataStat::Slot> weeks =
        DataStat::periodSlots(day("2026-12-30"), day("2027-01-05"), Period::Week);
    QCOMPARE(weeks.size(), 2);
    // The end of the label carries a year only because it differs from that of the start; within
    // one year the short form is used, as in 2026-03-30～04-05.
    QCOMPARE(weeks.at(0).label, QStringLiteral("2026-12-30～2027-01-03"));
    QCOMPARE(weeks.at(1).start, day("2027-01-04"));
    QCOMPARE(weeks.at(1).end, day("2027-01-05"));
    const QList<DataStat::Slot> months =
        DataStat::periodSlots(day("2026-01-31"), day("2026-03-01"), Period::Month);
    // January is cut to its last day and March to its first, while February between them is whole
    // and ends on the 28th in 2026.
    QCOMPARE(months.size(), 3);
    QCOMPARE(months.at(1).start, day("2026-02-01"));
    QCOMPARE(months.at(1).end, day("2026-02-28"));
    QCOMPARE(months.at(2).end, day("2026-03-01"));
}

void TestDataStat::windowShowsListAndChart()
{
    addFixture();
    auto *w = new TDataStat(&m_fx->host());
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-04-05"));
    // The period is chosen by its position in DataStat::periods(), so the combo box has to list
    // its entries in that order. The figure and dimension boxes below depend on their lists in the
    // same way.
    w->CbxPeriod->setCurrentIndex(int(DataStat::periods().indexOf(Period::Month)));
    w->bsSkinSpbtnStat->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QCOMPARE(w->DbgEhStat->columnTitle(1), QStringLiteral("代理"));
    QCOMPARE(w->list()->rowCount(), 3);
    const auto footer = [w](Figure f) {
        return w->DbgEhStat->footer()->text(w->DbgEhStat->columnOfField(DataStat::figureField(f)));
    };
    // The three lines of the list add up to 2 + 1 + 1 = 4 consignments, 207.8 + 11.1 + 0 = 218.9
    // collected and 57.6 + 31.1 + 0 = 88.7 gain.
    QCOMPARE(footer(Figure::Count), QStringLiteral("4"));
    QCOMPARE(footer(Figure::GetMoneyTotal), QStringLiteral("218.9"));
    QCOMPARE(footer(Figure::Gain), QStringLiteral("88.7"));

    // Bars per month by agent, stacked, and the line of the gain on its own axis.
    QChart *chart = w->ChartStat->chart();
    // value(0) gives null when there is no series, and the cast gives null for another type, so
    // the one QVERIFY covers both.
    const auto *bars = qobject_cast<QStackedBarSeries *>(chart->series().value(0));
    QVERIFY(bars);
    QCOMPARE(bars->count(), 2);
    QCOMPARE(bars->barSets().at(0)->label(), QStringLiteral("申通"));
    // Index 0 within a set is the first month. The sets keep the ranking of the table, so the
    // agent with one consignment in March comes before the one with two.
    QCOMPARE(bars->barSets().at(0)->at(0), 1.0);
    QCOMPARE(bars->barSets().at(1)->at(0), 2.0);
    const auto *line = qobject_cast<QLineSeries *>(chart->series().value(1));
    QVERIFY(line);
    QCOMPARE(line->name(), QStringLiteral("毛利（合计）"));
    // The line takes all agents of a month together: 57.6 + 31.1 = 88.7 in March.
    QCOMPARE(line->at(0).y(), 88.7);
    auto *categories = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).value(0));
    QVERIFY(categories);
    QCOMPARE(categories->categories(), (QStringList{"2026-03", "2026-04"}));
    QStringList titles;
    for (QAbstractAxis *a : chart->axes(Qt::Vertical))
        titles << a->titleText();
    QCOMPARE(titles, (QStringList{"票数", "毛利"}));
    QCOMPARE(chart->title(), QStringLiteral("票数（按代理，按月）　折线：毛利"));
    // A year by day is more than bars can show: the title says what to do.
    QVERIFY(StatChart::title(DataStat::tabulate({}, day("2026-01-01"), day("2026-12-31"),
                                                Period::Day, Figure::Count),
                             w->chartOptions(), Dimension::Agent, Period::Day)
                .endsWith(QStringLiteral("请改为按周或按月")));

    // Another figure or layout regroups what was read, without the database.
    Fixtures::addConsignment({{"Addr", QStringLiteral("北京")},
                              {"InputDate", QStringLiteral("2026-03-03 08:00:00")},
                              {"Consign", QStringLiteral("圆通")}});
    // Ranked by money collected, the agent with 207.8 now comes before the one with 11.1, the
    // reverse of the tie order above.
    w->CbxBarFigure->setCurrentIndex(int(DataStat::figures().indexOf(Figure::GetMoneyTotal)));
    w->ChkStacked->setChecked(false);
    // Entry 0 stands for no line, which leaves the bars as the only series.
    w->CbxLineFigure->setCurrentIndex(0);
    // chart is still the pointer taken before the changes, so the test needs the window to refill
    // the same QChart and not replace it.
    QCOMPARE(chart->series().size(), 1);
    QVERIFY(qobject_cast<QBarSeries *>(chart->series().first()));
    QCOMPARE(qobject_cast<QBarSeries *>(chart->series().first())->barSets().at(0)->label(),
             QStringLiteral("顺丰"));
    QCOMPARE(footer(Figure::Count), QStringLiteral("4"));
    // Another dimension reads again.
    w->CbxDimension->setCurrentIndex(int(DataStat::dimensions().indexOf(Dimension::None)));
    // The fifth is the consignment entered above for 03-03, after the first reading.
    QCOMPARE(footer(Figure::Count), QStringLiteral("5"));
    QCOMPARE(w->DbgEhStat->columnTitle(1), QStringLiteral("分组"));
}

void TestDataStat::windowRefusals_data()
{
    // Holds the object name of the button to press; windowRefusals() finds it with findChild(), so
    // it must match the name set in the window.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Icon>("icon");

    // Consignments exist between these two dates, so a window that silently swapped them would
    // fill its list and fail the row.
    QTest::newRow("reversed range") << "bsSkinSpbtnStat"
                                    << "2026-04-01"
                                    << "2026-03-01"
                                    << "开始日期不能晚于结束日期！" << Icon::Warning;
    QTest::newRow("no end") << "bsSkinSpbtnStat"
                            << "2026-04-01"
                            << ""
                            << "请填写开始日期和结束日期！" << Icon::Warning;
    // Right in form but not in the calendar, so comparing the pattern alone would let it through.
    QTest::newRow("no such day") << "bsSkinSpbtnStat"
                                 << "2026-02-30"
                                 << "2026-03-01"
                                 << "开始日期不对，请按“年-月-日”填写，例如 2026-01-31！"
                                 << Icon::Warning;
    QTest::newRow("too long") << "bsSkinSpbtnStat"
                              << "2020-01-01"
                              << "2026-03-01"
                              << "统计期间不能超过三年，请缩短日期范围！" << Icon::Warning;
    // A valid range in which the fixture has no consignment, hence information and not a warning.
    QTest::newRow("nothing entered") << "bsSkinSpbtnStat"
                                     << "2026-06-01"
                                     << "2026-06-30"
                                     << "找不到匹配记录！" << Icon::Information;
    // This row and the next two press a button before any statistic was made. The database does
    // hold consignments, so what is missing is the window's own result.
    QTest::newRow("export first") << "bsSkinSpbtnExport"
                                  << ""
                                  << ""
                                  << "没有可以导出的数据，请先统计！" << Icon::Information;
    QTest::newRow("chart first") << "bsSkinSpbtnChartSave"
                                 << ""
                                 << ""
                                 << "没有可以保存的图表，请先统计！" << Icon::Information;
    QTest::newRow("print first") << "bsSkinSpbtnPrint"
                                 << ""
                                 << ""
                                 << "没有可以打印的数据，请先统计！" << Icon::Information;
}

void TestDataStat::windowRefusals()
{
    QFETCH(QString, button);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, text);
    QFETCH(Icon, icon);
    addFixture();
    auto *w = new TDataStat(&m_fx->host());
    w->DpInputFrom->setText(from);
    w->DpInputTo->setText(to);
    w->findChild<QPushButton *>(button)->click();
    // The whole list of texts is compared, so a second message box fails the row as well.
    QCOMPARE(m_fx->dialogs().texts(), QStringList{text});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(m_fx->dialogs().lastMessage().icon, icon);
    // A refusal must also have no side effect: no lines in the list, no question for a file name
    // and no preview.
    QVERIFY(w->list()->isEmpty());
    QVERIFY(m_fx->dialogs().saves().isEmpty());
    QVERIFY(m_fx->dialogs().previews().isEmpty());
}

void TestDataStat::windowExportsSavesAndPrints()
{
    addFixture();
    auto *w = new TDataStat(&m_fx->host());
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    // Weeks leave empty periods in the list, such as 03-16～03-22, which the check of the printed
    // page looks for.
    w->CbxPeriod->setCurrentIndex(int(DataStat::periods().indexOf(Period::Week)));
    w->bsSkinSpbtnStat->click();

    const QString sheet = m_dir.filePath(QStringLiteral("stat.xls"));
    const QString picture = m_dir.filePath(QStringLiteral("stat.png"));
    // Both paths are queued before the clicks and in the order of the clicks, the sheet first and
    // the picture second.
    m_fx->dialogs().queueSavePath(sheet);
    m_fx->dialogs().queueSavePath(picture);
    w->bsSkinSpbtnExport->click();
    w->bsSkinSpbtnChartSave->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QCOMPARE(m_fx->dialogs().saves().size(), 2);
    QCOMPARE(m_fx->dialogs().saves().at(0).defaultName, QStringLiteral("数据分析"));
    QCOMPARE(m_fx->dialogs().saves().at(1).defaultName, QStringLiteral("数据分析图"));
    QVERIFY(QFileInfo(sheet).size() > 0);
    const QImage image(picture);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 1000);

    ReportDocument doc;
    // The document is copied while the preview is at hand, so the checks after the click do not
    // need the preview. doc is a local captured by reference, so no preview may be opened after
    // this function returns.
    m_fx->dialogs().setOnPreview([&doc](QWidget *p) {
        if (auto *preview = qobject_cast<ReportPreview *>(p))
            doc = preview->document();
    });
    w->bsSkinSpbtnPrint->click();
    // Also guards first() below: without a ReportPreview doc would stay as constructed, and the
    // test ends here.
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    // Consignment 4 lies outside March, yet the totals equal those of the range up to 04-05, as it
    // adds 0 to both: 207.5 + 0.3 + 11.1 = 218.9 and 57.5 + 0.1 + 31.1 = 88.7.
    for (const char *text :
         {"数据分析表", "录入日期：2026-03-01 至 2026-03-31", "按周，按代理", "2026-03-16～03-22",
          "合计", "218.9", "88.7", "制表人：测试员", "第1页 共1页"})
        QVERIFY2(page.contains(QString::fromUtf8(text)), text);
    int pictures = 0;
    // Each comparison adds 0 or 1. Picture items without content are not counted, so an empty
    // frame on the page does not pass for the chart.
    for (const PageItem &item : page.items)
        pictures += item.kind == ReportItem::Picture && !item.picture.isEmpty();
    QCOMPARE(pictures, 1);
}

QTEST_MAIN(TestDataStat)
#include "tst_datastat_db.moc"
