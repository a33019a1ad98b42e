/*
 * Counts consignments and sums their amounts per input day and group, then shapes the result for
 * the screen and for print. load() runs the query built by statement() and merges raw group values
 * into day rows; tabulate() spreads those over a grid of periods and ranked groups; fill()
 * flattens the grid into a dataset, and report() reuses fill() for its lines. Amounts leave the
 * database as whole numbers of small units and become Decimal at once, so no sum passes through
 * binary fractions here. Collected money and gain are not queried but derived from the sums
 * whenever they are asked for. The functions keep no state between calls; each works on what the
 * step before returned.
 */
#include "DataStat.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "MoneyDesk.h"
#include "Public.h"
#include "ReportParts.h"
#include "Sql.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>

#include <algorithm>

namespace DataStat
{

namespace
{

using namespace ReportParts;

// Used to parse what the user typed, to write the bounds of the query and to read the day back
// from its result, so it must agree with the first ten characters of InputDate.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// The column of each dimension: the only names that reach the statement.
QString columnOf(Dimension d)
{
    switch (d) {
    case Dimension::Agent:
        return QStringLiteral("Consign");
    case Dimension::Direction:
        return QStringLiteral("Direction");
    case Dimension::FactDirection:
        return QStringLiteral("FactDirection");
    case Dimension::Driver:
        return QStringLiteral("Motorman");
    case Dimension::Cashier:
        return QStringLiteral("GetMoneyMan");
    case Dimension::DeliverMode:
        return QStringLiteral("DeliverMode");
    // None leaves the switch and yields an empty name, which statement() takes as "no group
    // column".
    case Dimension::None:
        break;
    }
    return {};
}

// An amount column summed in units of 0.0001: whole numbers, which SQLite
// adds exactly where it would add the stored doubles in binary. The sum is
// cast again since PostgreSQL sums bigints as numeric, which its driver
// hands over as a double.
QString scaledSum(const char *column)
{
    // Null counts as 0. Rounding comes before the cast because a product held just below a whole
    // number could otherwise lose a unit. With units of 0.0001, 12.5 is summed as 125000.
    return QStringLiteral("cast(sum(cast(round(coalesce(%1,0)*%2) as bigint)) as bigint)")
        .arg(QLatin1String(column))
        .arg(Decimal::kUnit);
}

// Undoes scaledSum(). For 125000, fromVariant() reads the plain number 125000, whose scaled form
// is 125000 times kUnit; dividing by kUnit leaves 125000 units, which fromScaled() turns into
// 12.5.
Decimal scaled(const QVariant &v)
{
    // A whole number of units; read as a number, not as digits, should a
    // driver hand it over as a double written with an exponent.
    return Decimal::fromScaled(Decimal::fromVariant(v).scaled() / Decimal::kUnit);
}

// Different raw values may give the same name here, so callers have to add figures up by the
// returned name and not assume one row for each.
QString groupName(Dimension d, const QVariant &raw)
{
    if (d == Dimension::None)
        return kAll;
    QString name = raw.toString().trimmed();
    // Trimmed again because the part taken out of the cashier text may carry blanks of its own,
    // and a blank name must end up as kNone.
    if (d == Dimension::Cashier)
        name = MoneyDesk::cashierOf(name).trimmed();
    return name.isEmpty() ? kNone : name;
}

// Passes an amount on as decimal text, so the consignment rules receive its exact digits and not a
// double.
QString variant(const Decimal &d)
{
    return d.toString();
}

} // namespace

QList<Period> periods()
{
    return {Period::Day, Period::Week, Period::Month};
}

QList<Dimension> dimensions()
{
    return {Dimension::None,   Dimension::Agent,   Dimension::Direction,  Dimension::FactDirection,
            Dimension::Driver, Dimension::Cashier, Dimension::DeliverMode};
}

// This order sets the order of the number columns in fill() and report(), where field names,
// captions and totals are all built by walking this list.
QList<Figure> figures()
{
    return {Figure::Count,         Figure::Pieces,        Figure::Weight,
            Figure::ServiceCharge, Figure::ArriveFreight, Figure::TransferCost,
            Figure::GetMoneyTotal, Figure::Gain};
}

QString periodCaption(Period period)
{
    switch (period) {
    case Period::Week:
        return QStringLiteral("按周");
    case Period::Month:
        return QStringLiteral("按月");
    case Period::Day:
        break;
    }
    return QStringLiteral("按日");
}

QString dimensionCaption(Dimension dimension)
{
    switch (dimension) {
    case Dimension::Agent:
        return QStringLiteral("代理");
    case Dimension::Direction:
        return QStringLiteral("去向");
    case Dimension::FactDirection:
        return QStringLiteral("实际去向");
    case Dimension::Driver:
        return QStringLiteral("司机");
    case Dimension::Cashier:
        return QStringLiteral("收银员");
    case Dimension::DeliverMode:
        return QStringLiteral("送货方式");
    case Dimension::None:
        break;
    }
    // Without grouping the report still prints a group column, and this is its heading.
    // dimensionChoice() treats None apart so that it does not put its prefix before this word.
    return QStringLiteral("分组");
}

QString dimensionChoice(Dimension dimension)
{
    return dimension == Dimension::None ? QStringLiteral("不分组")
                                        : QStringLiteral("按") + dimensionCaption(dimension);
}

QString figureCaption(Figure figure)
{
    switch (figure) {
    case Figure::Count:
        return QStringLiteral("票数");
    case Figure::Pieces:
        return QStringLiteral("件数");
    case Figure::Weight:
        return QStringLiteral("重量");
    case Figure::ServiceCharge:
        return QStringLiteral("提送费");
    case Figure::ArriveFreight:
        return QStringLiteral("到付运费");
    case Figure::TransferCost:
        return QStringLiteral("中转成本");
    case Figure::GetMoneyTotal:
        return QStringLiteral("收银合计");
    case Figure::Gain:
        return QStringLiteral("毛利");
    }
    return {};
}

// The name serves three purposes that must stay in step: the dataset field in fill(), the
// bracketed placeholder in the report's detail line, and, with "Total" before it, the report
// variable of the totals row. load() reads by position, so these names need not match the aliases
// in the statement.
QString figureField(Figure figure)
{
    switch (figure) {
    case Figure::Count:
        return QStringLiteral("Tickets");
    case Figure::Pieces:
        return QStringLiteral("GoodsCount");
    case Figure::Weight:
        return QStringLiteral("GoodsWeight");
    case Figure::ServiceCharge:
        return QStringLiteral("ServiceCharge");
    case Figure::ArriveFreight:
        return QStringLiteral("ArriveFreight");
    case Figure::TransferCost:
        return QStringLiteral("TransferCost");
    case Figure::GetMoneyTotal:
        return Consignment::kGetMoneyTotal;
    case Figure::Gain:
        return Consignment::kGain;
    }
    return {};
}

Decimal Figures::getMoneyTotal() const
{
    // The rule adds and subtracts only, so applied to the sums it gives the
    // sum of what each consignment collects.
    return Consignment::moneyTotal(variant(serviceCharge), variant(arriveFreight),
                                   variant(transferCost), variant(pickUpCost));
}

// Takes foreordainFreight where getMoneyTotal() takes arriveFreight. That sum and pickUpCost have
// no figure of their own; they are carried along for these derived amounts.
Decimal Figures::gain() const
{
    return Consignment::exactGain(variant(serviceCharge), variant(foreordainFreight),
                                  variant(transferCost), variant(pickUpCost));
}

// Gives counts and amounts alike as Decimal, so ranking and totals can treat any figure the same
// way.
Decimal Figures::value(Figure figure) const
{
    switch (figure) {
    case Figure::Count:
        return Decimal::fromInt(count);
    case Figure::Pieces:
        return Decimal::fromInt(pieces);
    case Figure::Weight:
        return weight;
    case Figure::ServiceCharge:
        return serviceCharge;
    case Figure::ArriveFreight:
        return arriveFreight;
    case Figure::TransferCost:
        return transferCost;
    case Figure::GetMoneyTotal:
        return getMoneyTotal();
    case Figure::Gain:
        return gain();
    }
    return {};
}

// Adds the stored sums only, since the derived amounts follow from them. A field left out here
// would vanish from merged rows, period totals and group totals alike.
Figures &Figures::operator+=(const Figures &o)
{
    count += o.count;
    pieces += o.pieces;
    weight += o.weight;
    serviceCharge += o.serviceCharge;
    arriveFreight += o.arriveFreight;
    foreordainFreight += o.foreordainFreight;
    transferCost += o.transferCost;
    pickUpCost += o.pickUpCost;
    return *this;
}

// Returns the message to show, or an empty string when the range can be used. The last limit
// allows a difference of 3 * 366 = 1098 days: from 2023-01-01, an end of 2026-01-03 is accepted
// and 2026-01-04 is refused.
QString rangeError(const QString &from, const QString &to)
{
    const QDate f = QDate::fromString(from.trimmed(), kDayFormat);
    const QDate t = QDate::fromString(to.trimmed(), kDayFormat);
    // Tested before validity because a blank text fails to parse too and would get the message
    // about a wrong format.
    if (from.trimmed().isEmpty() || to.trimmed().isEmpty())
        return QStringLiteral("请填写开始日期和结束日期！");
    if (!f.isValid())
        return QStringLiteral("开始日期不对，请按“年-月-日”填写，例如 2026-01-31！");
    if (!t.isValid())
        return QStringLiteral("结束日期不对，请按“年-月-日”填写，例如 2026-01-31！");
    if (f > t)
        return QStringLiteral("开始日期不能晚于结束日期！");
    // A day per line of the table and the chart: a few years at most.
    if (f.daysTo(t) > 3 * 366)
        return QStringLiteral("统计期间不能超过三年，请缩短日期范围！");
    return {};
}

// Returns one row per day and raw group value, ten columns wide. load() reads them by position, so
// a change to the select list has to be made there as well.
Money::Query statement(const QString &addr, const QDate &from, const QDate &to, Dimension dimension)
{
    const QString day = QStringLiteral("substring(InputDate,1,10)");
    const QString column = columnOf(dimension);
    // A constant stands in for the group when there is none, which keeps the later columns at the
    // same positions.
    const QString group = column.isEmpty() ? QStringLiteral("''") : column;
    Money::Query q;
    q.sql = QStringLiteral("select %1 as InputDay, %2 as GroupValue, count(*) as Tickets, "
                           "sum(coalesce(GoodsCount,0)) as Pieces, ")
                .arg(day, group) +
            QStringList{scaledSum("GoodsWeight"),   scaledSum("ServiceCharge"),
                        scaledSum("ArriveFreight"), scaledSum("ForeordainFreight"),
                        scaledSum("TransferCost"),  scaledSum("PickUpCost")}
                .join(QStringLiteral(", ")) +
            QStringLiteral(" from GoodsInfo where Addr = ?");
    // Bound first because its placeholder is the first in the statement; the day bounds follow in
    // the same list.
    q.params << addr;
    // The same day expression as the index on the branch and input day.
    for (const QString &c : DayBounds(QStringLiteral("InputDate"), from.toString(kDayFormat),
                                      to.toString(kDayFormat), q.params))
        q.sql += QStringLiteral(" and ") + c;
    q.sql += QStringLiteral(" group by %1").arg(day);
    if (!column.isEmpty())
        q.sql += QStringLiteral(", ") + column;
    return q;
}

// Returns one row per day and group name, ordered by day and then by name, because the map is
// walked in key order. An invalid connection means the main one.
QList<DayRow> load(const QString &addr, const QDate &from, const QDate &to, Dimension dimension,
                   QSqlDatabase db)
{
    if (!db.isValid())
        db = Database::main();
    const Money::Query s = statement(addr, from, to, dimension);
    // The statistics read a whole period: they may run longer than an ordinary statement.
    LongStatement longer(db);
    QSqlQuery q = Sql::exec(db, s.sql, s.params);
    // Raw values that name one group (a cashier with several ways of taking
    // money, null and empty) are put together here.
    QMap<QPair<QDate, QString>, Figures> merged;
    while (q.next()) {
        const QDate day = QDate::fromString(q.value(0).toString(), kDayFormat);
        // A row whose day cannot be read belongs to no period, so it is left out of the figures
        // altogether.
        if (!day.isValid())
            continue;
        Figures f;
        f.count = q.value(2).toInt();
        f.pieces = q.value(3).toLongLong();
        f.weight = scaled(q.value(4));
        f.serviceCharge = scaled(q.value(5));
        f.arriveFreight = scaled(q.value(6));
        f.foreordainFreight = scaled(q.value(7));
        f.transferCost = scaled(q.value(8));
        f.pickUpCost = scaled(q.value(9));
        // The entry starts out empty on first use and is added to afterwards. For agents, a null
        // row with 2 tickets and an empty one with 3 on the same day become a single kNone entry
        // with 5.
        merged[{day, groupName(dimension, q.value(1))}] += f;
    }
    QList<DayRow> rows;
    rows.reserve(merged.size());
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        rows.append({it.key().first, it.key().second, it.value()});
    return rows;
}

// Cuts the range into slots that follow each other without gap or overlap, which the search in
// tabulate() relies on. Only the first and last can be partial weeks or months. By week,
// 2026-01-01 (a Thursday) to 2026-01-14 gives 01-01 to 01-04, 01-05 to 01-11 and 01-12 to 01-14.
QList<Slot> periodSlots(const QDate &from, const QDate &to, Period period)
{
    QList<Slot> out;
    if (!from.isValid() || !to.isValid() || from > to)
        return out;
    QDate start = from;
    while (start <= to) {
        QDate end;
        Slot s;
        switch (period) {
        case Period::Day:
            end = start;
            s.label = start.toString(kDayFormat);
            s.shortLabel = start.toString(QStringLiteral("MM-dd"));
            break;
        case Period::Week:
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so this is the Sunday of the
            // same week, or the day itself on a Sunday.
            end = start.addDays(7 - start.dayOfWeek());
            break;
        case Period::Month:
            end = QDate(start.year(), start.month(), start.daysInMonth());
            s.label = start.toString(QStringLiteral("yyyy-MM"));
            s.shortLabel = s.label;
            break;
        }
        end = qMin(end, to);
        // The week's label is written only now because it names the last day, which may just have
        // been cut to the end of the range. A week that crosses New Year shows both years, as in
        // 2025-12-29～2026-01-04.
        if (period == Period::Week) {
            s.label =
                start.toString(kDayFormat) + QStringLiteral("～") +
                end.toString(start.year() == end.year() ? QStringLiteral("MM-dd") : kDayFormat);
            s.shortLabel = start.toString(QStringLiteral("MM-dd"));
        }
        s.start = start;
        s.end = end;
        out.append(s);
        start = end.addDays(1);
    }
    return out;
}

// An index outside the grid gives empty figures, not an error; groupTotal() behaves the same way.
Figures Table::periodTotal(int p) const
{
    Figures t;
    for (const Figures &f : cells.value(p))
        t += f;
    return t;
}

Figures Table::groupTotal(int g) const
{
    Figures t;
    for (const QVector<Figures> &row : cells)
        t += row.value(g);
    return t;
}

Figures Table::total() const
{
    Figures t;
    for (int p = 0; p < cells.size(); ++p)
        t += periodTotal(p);
    return t;
}

// Builds a grid with a row for each period, even an empty one, and a column for each group, best
// first by rankBy. A top of 0 or less keeps all the groups.
Table tabulate(const QList<DayRow> &rows, const QDate &from, const QDate &to, Period period,
               Figure rankBy, int top)
{
    Table t;
    t.periods = periodSlots(from, to, period);

    // Rank the groups by their total over the range.
    QHash<QString, Figures> totals;
    for (const DayRow &r : rows)
        if (r.day >= from && r.day <= to)
            totals[r.group] += r.figures;
    QStringList names = totals.keys();
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const Decimal va = totals.value(a).value(rankBy);
        const Decimal vb = totals.value(b).value(rankBy);
        // Equal totals fall back to the name. The names come from a hash in no fixed order, so
        // without this tied groups could change places between runs.
        return va != vb ? va > vb : a < b;
    });
    const bool cut = top > 0 && names.size() > top;
    QHash<QString, int> column;
    // Groups past the limit share one column. With top 3 and five groups, the first three get
    // columns 0 to 2 and the other two both get column 3, which is labelled kOthers below.
    for (int i = 0; i < names.size(); ++i)
        column.insert(names.at(i), cut && i >= top ? top : i);
    t.groups = cut ? names.mid(0, top) : names;
    if (cut)
        t.groups << kOthers;

    t.cells = QVector<QVector<Figures>>(t.periods.size(), QVector<Figures>(t.groups.size()));
    for (const DayRow &r : rows) {
        // The same day test as in the ranking above. It has to stay the same: a group that was not
        // ranked has no entry in the column map, and its figures would land in column 0.
        if (r.day < from || r.day > to)
            continue;
        // The periods are in order and few: a binary search finds the day's.
        const auto it = std::lower_bound(t.periods.cbegin(), t.periods.cend(), r.day,
                                         [](const Slot &s, const QDate &d) { return s.end < d; });
        if (it == t.periods.cend())
            continue;
        // The slot found is the first that does not end before the day. With weeks ending 01-04
        // and 01-11, the day 01-05 passes over the first and is added to the second.
        t.cells[int(it - t.periods.cbegin())][column.value(r.group)] += r.figures;
    }
    return t;
}

// Replaces the contents of the list with one line per period and group that has consignments,
// periods in order and groups by rank within each.
void fill(DataSet &list, const Table &table)
{
    QList<DataField> fields = {{kPeriodField, QMetaType::QString, false, 40},
                               {kGroupField, QMetaType::QString, false, 100}};
    for (Figure f : figures()) {
        const bool whole = f == Figure::Count || f == Figure::Pieces;
        fields << DataField{figureField(f), whole ? QMetaType::Int : QMetaType::Double, false, 0};
    }
    list.createInMemory(fields);
    // Keeps bound controls from following each appended line; enableControls() at the end tells
    // them once to read everything again.
    list.disableControls();
    const auto add = [&list](const QString &period, const QString &group, const Figures &v) {
        list.append();
        list.setValue(kPeriodField, period);
        list.setValue(kGroupField, group);
        for (Figure f : figures()) {
            // The two counts go in as numbers, while amounts go in as decimal text to keep their
            // exact digits.
            if (f == Figure::Count)
                list.setValue(figureField(f), v.count);
            else if (f == Figure::Pieces)
                list.setValue(figureField(f), v.pieces);
            else
                list.setValue(figureField(f), v.value(f).toString());
        }
        list.post();
    };
    for (int p = 0; p < table.periods.size(); ++p) {
        bool any = false;
        for (int g = 0; g < table.groups.size(); ++g) {
            const Figures &v = table.cells.at(p).at(g);
            // Decided by the number of consignments and not by amounts, since consignments that
            // add up to zero still deserve a line.
            if (v.count == 0)
                continue;
            add(table.periods.at(p).label, table.groups.at(g), v);
            any = true;
        }
        // A period without consignments keeps its line, so gaps show.
        if (!any)
            add(table.periods.at(p).label, QString(), Figures{});
    }
    // Moves to the top while the controls are still held back, so they find the first line current
    // when released.
    list.first();
    list.enableControls();
}

// Lays out the title with an optional chart, the table with its totals, and the signature line. An
// empty chartPng leaves the chart out along with its space.
Report report(const Table &table, const Heading &heading, const QByteArray &chartPng,
              const QDateTime &printTime)
{
    Report r;
    r.name = QStringLiteral("frRepDataStat");
    r.title = QStringLiteral("数据分析表");
    r.page = ReportPageSetup::a4Portrait();
    r.printTime = printTime;

    QStringList fields = {kPeriodField, kGroupField};
    for (Figure f : figures())
        fields << figureField(f);
    r.data = ReportData(fields);
    {
        // A temporary dataset is filled just as the on-screen list is, so both show the same
        // lines. Its values are copied in the order of the fields given to ReportData, and it is
        // gone after this block.
        DataSet lines;
        fill(lines, table);
        for (int row = 0; row < lines.rowCount(); ++row) {
            QVariantList values;
            for (int c = 0; c < fields.size(); ++c)
                values << lines.value(row, lines.fieldIndex(fields.at(c)));
            r.data.appendRow(values);
        }
    }
    const double width = r.page.contentWidth();

    ReportBand title;
    const double chartHeight = chartPng.isEmpty() ? 0 : 100;
    // Comes to 30 without a chart and 30 + 100 + 4 = 134 with one; the picture spans 29 to 129.
    title.height = 30 + (chartPng.isEmpty() ? 0 : chartHeight + 4);
    title.add(ReportItem::textAt(QRectF(0, 0, width, 7), heading.branchTitle,
                                 ReportFont{12, true, true}, Qt::AlignCenter));
    title.add(ReportItem::textAt(QRectF(0, 8, width, 10), r.title, ReportFont{18, true, true},
                                 Qt::AlignCenter));
    title.add(ReportItem::textAt(QRectF(0, 21, 110, 6),
                                 QStringLiteral("录入日期：") + heading.from.toString(kDayFormat) +
                                     QStringLiteral(" 至 ") + heading.to.toString(kDayFormat),
                                 ReportFont{10}, kLeft));
    title.add(ReportItem::textAt(QRectF(width - 80, 21, 80, 6),
                                 periodCaption(heading.period) + QStringLiteral("，") +
                                     dimensionChoice(heading.dimension),
                                 ReportFont{10}, kRight));
    if (!chartPng.isEmpty()) {
        ReportItem chart;
        chart.kind = ReportItem::Picture;
        chart.rect = QRectF(0, 29, width, chartHeight);
        chart.picture = chartPng;
        title.add(chart);
    }
    r.reportTitle = title;

    QList<Column> columns = {
        {QStringLiteral("期间"), QStringLiteral("[Period]"), 30, kLeft},
        {dimensionCaption(heading.dimension), QStringLiteral("[GroupName]"), 30, kLeft},
    };
    // The 60 is the width of the two text columns above, 30 each, and has to change with them. The
    // eight figures share the rest: a content width of 180 would give each (180 - 60) / 8 = 15.
    const double numberWidth = (width - 60) / figures().size();
    // Summed over the whole grid, the kOthers column included, so limiting the number of groups
    // does not change the totals.
    const Figures total = table.total();
    // Two entries for the two text columns; the loop then adds one for each figure, so texts and
    // columns stay aligned.
    QStringList totalTexts = {QStringLiteral("合计"), QString()};
    for (Figure f : figures()) {
        const bool whole = f == Figure::Count || f == Figure::Pieces;
        columns << Column{figureCaption(f), QLatin1Char('[') + figureField(f) + QLatin1Char(']'),
                          numberWidth, kRight, whole ? 0 : 1};
        // The value goes into a report variable and the totals row holds only its bracketed name:
        // the ticket total is stored as TotalTickets and printed through [TotalTickets].
        const QString name = QStringLiteral("Total") + figureField(f);
        r.variables.insert(name, total.value(f).toString());
        totalTexts << QLatin1Char('[') + name + QLatin1Char(']');
    }
    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 6;
    ReportBand totalsRow;
    totalsRow.height = 7;
    // One call lays out header, detail and totals from the same columns, so the three line up.
    addColumns(header, detail, columns, 0, 8.5, &totalsRow, totalTexts);
    r.columnHeader = header;
    r.detail = detail;

    ReportBand summary;
    summary.height = 20;
    // The totals row is not a band of the report itself; its items move into the summary. The
    // texts added next start at 11, below the 7 that the totals take up.
    summary.items = totalsRow.items;
    summary.add(ReportItem::textAt(QRectF(0, 11, 90, 6),
                                   QStringLiteral("制表人：") + heading.userName, ReportFont{10},
                                   kLeft));
    summary.add(ReportItem::textAt(QRectF(width - 80, 11, 80, 6),
                                   QStringLiteral("打印时间：[DATE] [TIME]"), ReportFont{10},
                                   kRight));
    r.summary = summary;
    r.pageFooter = pageNumberFooter(width);
    return r;
}

} // namespace DataStat
