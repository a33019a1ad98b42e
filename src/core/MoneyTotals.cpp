/*
 * Totals confirmed consignments per group and lays the result out as a list or a printed sheet.
 * load() runs the statement of confirmed() and hands the rows to totals(), which adds them up in
 * exact decimals under a group name; fill() and report() then take the resulting lines. The table
 * kAmounts ties each amount's field name to its member of Line, and the summing, the list and the
 * print all loop over it, so its names and order must agree with the columns laid out in report().
 */
#include "MoneyTotals.h"

#include "Consignment.h"

#include "Public.h"
#include "ReportParts.h"
#include "Sql.h"

#include "Database.h"
#include "Lifecycle.h"
#include "MoneyDesk.h"

#include <QDate>
#include <QMap>

namespace MoneyTotals
{

namespace
{

using namespace ReportParts;

const QString kNone = QStringLiteral("（无）");

// The money columns of a line, in the order of the list and the print.
struct Amount {
    const char *field;
    Decimal Line::*member;
};
// An amount added to Line but not here would be neither summed nor listed nor printed. The names
// also serve as field names of the list and, with "Total" in front, as the print's variables.
const Amount kAmounts[] = {
    {"ArriveFreight", &Line::arriveFreight}, {"ServiceCharge", &Line::serviceCharge},
    {"TransferCost", &Line::transferCost},   {"PickUpCost", &Line::pickUpCost},
    {"GetMoneyTotal", &Line::getMoneyTotal}, {"Gain", &Line::gain},
};

// Blank or unreadable text gives an invalid date; callers have to look at the text itself to tell
// an open end from a typing error.
QDate dayOf(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

// Leaves the group name alone: totals() sets it itself, and grandTotal() relies on it staying
// empty.
void addLine(Line &to, const Line &row)
{
    to.count += row.count;
    for (const Amount &a : kAmounts)
        to.*a.member += row.*a.member;
}

} // namespace

QString groupCaption(GroupBy by)
{
    switch (by) {
    case GroupBy::Cashier:
        return QStringLiteral("收银员");
    case GroupBy::PayType:
        return QStringLiteral("付款方式");
    case GroupBy::Confirmer:
        break;
    }
    return QStringLiteral("确收员");
}

QString groupChoice(GroupBy by)
{
    return QStringLiteral("按") + groupCaption(by);
}

// Checks each end by itself before comparing them, so the order message appears only when both
// dates are readable. For example, "2026-02-30" is refused as a start date, a blank end is
// accepted, and the same day at both ends passes as a range of one day.
QString rangeError(const QString &from, const QString &to)
{
    const QDate f = dayOf(from);
    const QDate t = dayOf(to);
    if (!from.trimmed().isEmpty() && !f.isValid())
        return QStringLiteral("开始日期不对，请按“年-月-日”填写，例如 2026-01-31！");
    if (!to.trimmed().isEmpty() && !t.isValid())
        return QStringLiteral("结束日期不对，请按“年-月-日”填写，例如 2026-01-31！");
    if (f.isValid() && t.isValid() && f > t)
        return QStringLiteral("开始日期不能晚于结束日期！");
    return {};
}

// Only trims and joins the texts without checking them as dates, so rangeError() has to be asked
// beforehand. With "2026-01-01" and a blank end the result is "2026-01-01 起".
QString periodText(const QString &from, const QString &to)
{
    const QString f = from.trimmed();
    const QString t = to.trimmed();
    if (f.isEmpty() && t.isEmpty())
        return QStringLiteral("全部");
    if (t.isEmpty())
        return f + QStringLiteral(" 起");
    if (f.isEmpty())
        return QStringLiteral("至 ") + t;
    return f + QStringLiteral(" 至 ") + t;
}

Money::Query confirmed(const QString &addr, const QString &from, const QString &to)
{
    Money::Query q;
    // totals() finds these columns by name, so one dropped here would read as empty there without
    // an error. ForeordainFreight is needed for the gain only.
    q.sql = QStringLiteral("select NumID, ConfirmMan, GetMoneyMan, paytype, ArriveFreight, "
                           "ForeordainFreight, ServiceCharge, TransferCost, PickUpCost "
                           "from GoodsInfoSubView where Addr = ? and ") +
            Lifecycle::sql(Lifecycle::State::Confirmed);
    // The branch must go in first, because its placeholder stands before those of the day
    // conditions.
    q.params << addr;
    // The day part of the confirmation time: a range ends with its last day's last second.
    for (const QString &c : DayBounds(QStringLiteral("ConfirmDate"), from, to, q.params))
        q.sql += QStringLiteral(" and ") + c;
    q.sql += QStringLiteral(" order by NumID");
    return q;
}

QList<Line> totals(const DataSet &rows, GroupBy by)
{
    // Column positions are looked up once, before the loop. A negative position marks a column the
    // dataset lacks, and the lambdas below then give empty text or an invalid value instead of
    // reading the row.
    const auto index = [&rows](const char *field) { return rows.fieldIndex(QLatin1String(field)); };
    const int confirmMan = index("ConfirmMan");
    const int getMoneyMan = index("GetMoneyMan");
    const int payType = index("paytype");
    const int arrive = index("ArriveFreight");
    const int foreordain = index("ForeordainFreight");
    const int service = index("ServiceCharge");
    const int transfer = index("TransferCost");
    const int pickUp = index("PickUpCost");
    const auto text = [&rows](int row, int field) {
        return field < 0 ? QString() : rows.value(row, field).toString().trimmed();
    };
    const auto value = [&rows](int row, int field) {
        return field < 0 ? QVariant() : rows.value(row, field);
    };
    const auto amount = [&value](int row, int field) {
        return Decimal::fromVariant(value(row, field));
    };

    // The map keeps its keys sorted, which gives the groups their order by name, whatever order
    // the rows arrive in.
    QMap<QString, Line> groups;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QString name;
        switch (by) {
        case GroupBy::Confirmer:
            name = text(r, confirmMan);
            break;
        case GroupBy::Cashier:
            // Trimmed again after the cut, so that blanks left around a name do not split one
            // cashier into two groups.
            name = MoneyDesk::cashierOf(text(r, getMoneyMan)).trimmed();
            break;
        case GroupBy::PayType:
            name = Money::payTypeOfRow(text(r, getMoneyMan), text(r, payType));
            break;
        }
        // Rows without a name share one group rather than being dropped, so the grand total still
        // covers every row.
        if (name.isEmpty())
            name = kNone;
        Line row;
        row.count = 1;
        row.arriveFreight = amount(r, arrive);
        row.serviceCharge = amount(r, service);
        row.transferCost = amount(r, transfer);
        row.pickUpCost = amount(r, pickUp);
        // What the counter collected, by the one rule the money windows share.
        row.getMoneyTotal =
            Consignment::collected(value(r, service), value(r, arrive), value(r, transfer));
        // Worked out per row because Line does not keep the prepaid freight, so the gain cannot be
        // derived again from a finished line. With a service charge of 20, prepaid freight of 100,
        // transfer cost of 30 and pick-up cost of 10 it is 80; higher costs make it negative.
        row.gain = row.serviceCharge + amount(r, foreordain) - row.transferCost - row.pickUpCost;
        // The first row of a group creates an empty line here; later rows add to the same one
        // through the reference.
        Line &g = groups[name];
        g.group = name;
        addLine(g, row);
    }
    return groups.values();
}

// Adds the finished groups, not the rows. Each row is in exactly one group, so the result is the
// same for every grouping; no lines give a count of 0.
Line grandTotal(const QList<Line> &lines)
{
    Line total;
    for (const Line &l : lines)
        addLine(total, l);
    return total;
}

QList<Line> load(const QString &addr, const QString &from, const QString &to, GroupBy by,
                 QSqlDatabase db)
{
    if (!db.isValid())
        db = Database::main();
    const Money::Query q = confirmed(addr, from, to);
    DataSet rows;
    // Must come before open(), so that the rows are read over the same connection that the longer
    // statement below is set up for.
    rows.setConnectionName(db.connectionName());
    // The totals cover a whole period.
    LongStatement longer(db);
    // The guard above is a named variable and therefore still alive while this statement runs; a
    // temporary would be gone before it.
    rows.open(q.sql, q.params);
    return totals(rows, by);
}

void fill(DataSet &list, const QList<Line> &lines)
{
    QList<DataField> fields = {{kGroup, QMetaType::QString, false, 100},
                               {kCount, QMetaType::Int, false, 0}};
    for (const Amount &a : kAmounts)
        fields << DataField{QLatin1String(a.field), QMetaType::Double, false, 0};
    list.createInMemory(fields);
    // Stays in force until all lines are posted and the cursor is back on the first one.
    list.disableControls();
    for (const Line &l : lines) {
        list.append();
        list.setValue(kGroup, l.group);
        list.setValue(kCount, l.count);
        // Passed as text, since a conversion to double here would lose the exact decimal value
        // that totals() took care to keep.
        for (const Amount &a : kAmounts)
            list.setValue(QLatin1String(a.field), (l.*a.member).toString());
        list.post();
    }
    list.first();
    list.enableControls();
}

Report report(const QList<Line> &lines, GroupBy by, const QString &from, const QString &to,
              const QString &branchTitle, const QString &userName, const QDateTime &printTime)
{
    Report r;
    r.name = QStringLiteral("frRepConfigTotal");
    r.title = QStringLiteral("帐务分析表");
    r.page = ReportPageSetup::a4Portrait();
    r.printTime = printTime;
    // The names must match the bracketed fields in the columns below, and the values of each row
    // are appended in this same order.
    QStringList fields = {kGroup, kCount};
    for (const Amount &a : kAmounts)
        fields << QLatin1String(a.field);
    r.data = ReportData(fields);
    for (const Line &l : lines) {
        QVariantList values = {l.group, l.count};
        for (const Amount &a : kAmounts)
            values << (l.*a.member).toString();
        r.data.appendRow(values);
    }
    const double width = r.page.contentWidth();

    ReportBand title;
    title.height = 30;
    title.add(ReportItem::textAt(QRectF(0, 0, width, 7), branchTitle, ReportFont{12, true, true},
                                 Qt::AlignCenter));
    title.add(ReportItem::textAt(QRectF(0, 8, width, 10), r.title, ReportFont{18, true, true},
                                 Qt::AlignCenter));
    title.add(ReportItem::textAt(QRectF(0, 21, 110, 6),
                                 QStringLiteral("确收日期：") + periodText(from, to),
                                 ReportFont{10}, kLeft));
    title.add(ReportItem::textAt(QRectF(width - 70, 21, 70, 6),
                                 groupChoice(by) + QStringLiteral("汇总"), ReportFont{10}, kRight));
    r.reportTitle = title;

    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 6;
    ReportBand summary;
    summary.height = 22;
    // Eight columns: group, count, then the amounts in the order of kAmounts. The totals' texts
    // are matched by position, so swapping two amounts here alone would print totals under the
    // wrong heading. The widths add up to 190.
    QList<Column> columns = {
        {groupCaption(by), QStringLiteral("[GroupName]"), 34, kLeft},
        {QStringLiteral("票数"), QStringLiteral("[Tickets]"), 14, kRight, 0},
        {QStringLiteral("到付运费"), QStringLiteral("[ArriveFreight]"), 24, kRight, 2},
        {QStringLiteral("提送费"), QStringLiteral("[ServiceCharge]"), 23, kRight, 2},
        {QStringLiteral("中转成本"), QStringLiteral("[TransferCost]"), 23, kRight, 2},
        {QStringLiteral("提货成本"), QStringLiteral("[PickUpCost]"), 23, kRight, 2},
        {QStringLiteral("收银合计"), QStringLiteral("[GetMoneyTotal]"), 25, kRight, 2},
        {QStringLiteral("毛利"), QStringLiteral("[Gain]"), 24, kRight, 2},
    };
    // The grand total as variables, so the print shows it with the lines' places.
    const Line total = grandTotal(lines);
    r.variables.insert(QStringLiteral("TotalTickets"), total.count);
    QStringList totalTexts = {QStringLiteral("合计"), QStringLiteral("[TotalTickets]")};
    for (const Amount &a : kAmounts) {
        // For Gain this makes the variable "TotalGain" and the text "[TotalGain]" that refers to
        // it.
        const QString name = QStringLiteral("Total") + QLatin1String(a.field);
        r.variables.insert(name, (total.*a.member).toString());
        totalTexts << QLatin1Char('[') + name + QLatin1Char(']');
    }
    ReportBand totalsRow;
    totalsRow.height = 7;
    addColumns(header, detail, columns, 0, 9, &totalsRow, totalTexts);
    r.columnHeader = header;
    r.detail = detail;
    // The totals row was built as a band of its own; its items move to the top of the summary. It
    // is 7 high, so the texts placed at 11 stay clear of it.
    for (ReportItem item : totalsRow.items)
        summary.items << item;
    summary.add(ReportItem::textAt(QRectF(0, 11, 90, 6), QStringLiteral("制表人：") + userName,
                                   ReportFont{10}, kLeft));
    summary.add(ReportItem::textAt(QRectF(width - 80, 11, 80, 6),
                                   QStringLiteral("打印时间：[DATE] [TIME]"), ReportFont{10},
                                   kRight));
    r.summary = summary;

    r.pageFooter = pageNumberFooter(width);
    return r;
}

} // namespace MoneyTotals
