/*
 * Builds the query for one agent's bills, loads it into a DataSet, sums the rows and lays out the
 * printed statement. bills() supplies the SQL and its parameters, load() runs them, and
 * statement() calls totals() on the list it prints, so lines and sums come from the same rows.
 * Columns are looked up by name, so statement() also works on a list that load() did not fill.
 * Nothing is kept between calls: the data lives in the caller's DataSet and in the returned
 * values.
 */
#include "AgentStatement.h"

#include "Public.h"
#include "ReportParts.h"
#include "Sql.h"

#include "CombinedSearch.h"
#include "Consignment.h"
#include "MoneyTotals.h"

namespace AgentStatement
{

namespace
{

using namespace ReportParts;

const QString kConsigneeName = QStringLiteral("ConsigneeName");

// A negative index, which stands for a column the list lacks, reads as empty text, so callers need
// one test for both cases.
QString textAt(const DataSet &list, int row, int field)
{
    return field < 0 ? QString() : list.value(row, field).toString().trimmed();
}

} // namespace

Money::Query bills(const QString &addr, const QString &agent, const QString &from,
                   const QString &to)
{
    Money::Query q;
    // The bill list's own columns, so the balance is worked out as the
    // combined search's bill search works it out and the bill screen shows
    // either list.
    q.sql = QStringLiteral("select ") + CombinedSearch::billColumnsSql() +
            QStringLiteral(" from GoodsInfoSubView where Addr = ? and Consign = ?");
    // Parameters bind by position, so these two must go in before DayBounds gets the same list for
    // its own conditions.
    q.params << addr << agent.trimmed();
    for (const QString &c : DayBounds(QStringLiteral("InputDate"), from, to, q.params))
        q.sql += QStringLiteral(" and ") + c;
    // NumID settles the order of bills with an equal InputDate, so repeated loads list them alike.
    q.sql += QStringLiteral(" order by InputDate, NumID");
    return q;
}

void load(DataSet &list, const QString &addr, const QString &agent, const QString &from,
          const QString &to)
{
    // Comes before close(), while the row being edited is still there; in other states there is
    // nothing to cancel.
    if (list.state() == DataSet::Edit || list.state() == DataSet::Insert)
        list.cancel();
    const Money::Query q = bills(addr, agent, from, to);
    list.close();
    // A statement of account covers a whole period.
    LongStatement longer(QSqlDatabase::database(list.connectionName(), false));
    // Must run while longer is in scope, since that object's lifetime covers the statement.
    list.open(q.sql, q.params);
}

// Looks up the column positions once and sums in a single pass. A missing column adds nothing to
// its sum, though its rows still count, and an empty list leaves the initial values.
Totals totals(const DataSet &list)
{
    Totals t;
    const int pieces = list.fieldIndex(QStringLiteral("GoodsCount"));
    const int weight = list.fieldIndex(QStringLiteral("GoodsWeight"));
    const int arrive = list.fieldIndex(QStringLiteral("ArriveFreight"));
    const int foreordain = list.fieldIndex(QStringLiteral("ForeordainFreight"));
    const auto amount = [&list](int row, int field) {
        return field < 0 ? Decimal() : Decimal::fromVariant(list.value(row, field));
    };
    for (int r = 0; r < list.rowCount(); ++r) {
        t.count += 1;
        t.pieces += pieces < 0 ? 0 : list.value(r, pieces).toLongLong();
        t.weight += amount(r, weight);
        t.arriveFreight += amount(r, arrive);
        t.foreordainFreight += amount(r, foreordain);
    }
    // Taken from the two sums, not from the AccountPayable column. Rows with 120.50 and 80.00 to
    // collect against 150.00 and 30.00 agreed give 200.50 - 180.00 = 20.50.
    t.balance = t.arriveFreight - t.foreordainFreight;
    return t;
}

Report statement(const DataSet &list, const Heading &heading, const QDateTime &printTime)
{
    Report r;
    r.name = QStringLiteral("frRepReckoning");
    r.title = QStringLiteral("对帐单");
    r.page = ReportPageSetup::a4Portrait();
    r.printTime = printTime;
    r.data = ReportData::fromDataSet(list);
    const ReportData &d = r.data;
    // Adds a column the list does not have, worked out per row from ConsigneeInfo; the detail line
    // refers to it by this same name.
    r.data.addColumn(kConsigneeName, [&d](int row) {
        return Consignment::consigneeName(d.value(row, QStringLiteral("ConsigneeInfo")).toString());
    });

    // A list the combined search loaded names neither agent nor period: its rows do.
    QString agent = heading.agent.trimmed();
    QString from = heading.from.trimmed();
    QString to = heading.to.trimmed();
    const int consign = list.fieldIndex(QStringLiteral("Consign"));
    const int input = list.fieldIndex(QStringLiteral("InputDate"));
    if (agent.isEmpty()) {
        QStringList agents;
        for (int row = 0; row < list.rowCount(); ++row) {
            const QString a = textAt(list, row, consign);
            // Keeps the order of first appearance and skips blanks: rows A, B, A give "A、B".
            if (!a.isEmpty() && !agents.contains(a))
                agents << a;
        }
        agent = agents.join(QStringLiteral("、"));
    }
    // Runs only when both ends are empty. A period with one end given is a deliberate open range
    // and is printed as it stands.
    if (from.isEmpty() && to.isEmpty()) {
        for (int row = 0; row < list.rowCount(); ++row) {
            // The first ten characters are the day of a year-first date: "2024-03-05 14:20:00"
            // becomes "2024-03-05". In that form, comparing text also compares dates.
            const QString day = textAt(list, row, input).left(10);
            if (day.isEmpty())
                continue;
            // Finds the earliest and latest day whatever the row order: 2024-03-05, 2024-03-02 and
            // 2024-03-09 give 2024-03-02 to 2024-03-09.
            if (from.isEmpty() || day < from)
                from = day;
            if (to.isEmpty() || day > to)
                to = day;
        }
    }

    const double width = r.page.contentWidth();
    ReportBand title;
    title.height = 30;
    title.add(ReportItem::textAt(QRectF(0, 0, width, 7), heading.branchTitle,
                                 ReportFont{12, true, true}, Qt::AlignCenter));
    title.add(ReportItem::textAt(QRectF(0, 8, width, 10), r.title, ReportFont{18, true, true},
                                 Qt::AlignCenter));
    title.add(ReportItem::textAt(QRectF(0, 21, 100, 6), QStringLiteral("代理：") + agent,
                                 ReportFont{10}, kLeft));
    title.add(ReportItem::textAt(QRectF(width - 90, 21, 90, 6),
                                 QStringLiteral("期间：") + MoneyTotals::periodText(from, to),
                                 ReportFont{10}, kRight));
    r.reportTitle = title;

    // The totals as variables, so the print shows them with the lines' places.
    const Totals t = totals(list);
    // These names must match the bracketed ones in the totals cells below. Decimal sums are passed
    // as text, so they do not go through floating point.
    r.variables = {{QStringLiteral("TotalCount"), t.count},
                   {QStringLiteral("TotalPieces"), t.pieces},
                   {QStringLiteral("TotalWeight"), t.weight.toString()},
                   {QStringLiteral("TotalArriveFreight"), t.arriveFreight.toString()},
                   {QStringLiteral("TotalForeordainFreight"), t.foreordainFreight.toString()},
                   {QStringLiteral("TotalBalance"), t.balance.toString()}};
    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 6;
    ReportBand totalsRow;
    totalsRow.height = 7;
    // The nine widths add up to 190, and the nine totals cells pair with the columns in order, so
    // a column added or moved here needs the same change in the totals list. The empty cells keep
    // the waybill and consignee places.
    addColumns(header, detail,
               {{QStringLiteral("编号"), QStringLiteral("[NumID]"), 15},
                {QStringLiteral("录入日期"), QStringLiteral("[InputDate]"), 21},
                {QStringLiteral("运单号"), QStringLiteral("[Waybill]"), 27, kLeft},
                {QStringLiteral("收货人"), QStringLiteral("[%1]").arg(kConsigneeName), 35, kLeft},
                {QStringLiteral("件数"), QStringLiteral("[GoodsCount]"), 12, kRight, 0},
                {QStringLiteral("重量"), QStringLiteral("[GoodsWeight]"), 16, kRight, 1},
                {QStringLiteral("到付运费"), QStringLiteral("[ArriveFreight]"), 21, kRight, 2},
                {QStringLiteral("预付运费"), QStringLiteral("[ForeordainFreight]"), 21, kRight, 2},
                {QStringLiteral("差额"), QStringLiteral("[AccountPayable]"), 22, kRight, 2}},
               0, 9, &totalsRow,
               {QStringLiteral("合计"), QStringLiteral("[TotalCount]票"), QString(), QString(),
                QStringLiteral("[TotalPieces]"), QStringLiteral("[TotalWeight]"),
                QStringLiteral("[TotalArriveFreight]"), QStringLiteral("[TotalForeordainFreight]"),
                QStringLiteral("[TotalBalance]")});
    r.columnHeader = header;
    r.detail = detail;

    ReportBand summary;
    summary.height = 30;
    // The totals row is not a band of its own: its cells become the top 7 units of the summary,
    // which is why the next text starts lower, at 11.
    summary.items = totalsRow.items;
    summary.add(
        ReportItem::textAt(QRectF(0, 11, width, 6),
                           QStringLiteral("差额 = 到付运费 - 预付运费。请核对无误后签章确认。"),
                           ReportFont{9}, kLeft));
    summary.add(ReportItem::textAt(QRectF(0, 21, 90, 6), QStringLiteral("代理确认（签章）："),
                                   ReportFont{10}, kLeft));
    summary.add(ReportItem::textAt(QRectF(width - 90, 18, 90, 6),
                                   QStringLiteral("制表人：") + heading.userName, ReportFont{10},
                                   kRight));
    // Ends at 24 + 6 = 30, the full height of the summary, so a further line needs a taller band.
    // The bracketed date and time stay as placeholders in the text here.
    summary.add(ReportItem::textAt(QRectF(width - 90, 24, 90, 6),
                                   QStringLiteral("打印时间：[DATE] [TIME]"), ReportFont{10},
                                   kRight));
    r.summary = summary;

    r.pageFooter = pageNumberFooter(width);
    return r;
}

} // namespace AgentStatement
