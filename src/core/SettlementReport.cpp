/*
 * Works out what consignment rows bring in and lays those rows out as a printable settlement
 * statement. The list side is small: one row's total comes from Consignment::collected(), and the
 * totals add up the rows that a caller's filter accepts. The statement is built in two stages: the
 * rows are first copied into a report table of the statement's own columns, with the heading texts
 * as variables, and then bands of items refer to those columns and variables by bracketed name. A
 * name must therefore be spelled alike in both stages. Nothing is kept between calls.
 */
#include "SettlementReport.h"

#include "MoneyFormat.h"
#include "ReportParts.h"

#include "Consignment.h"
#include "DataSet.h"

#include <QStringList>

namespace SettlementReport
{

namespace
{

using namespace ReportParts;
// Amounts are kept with one place.
constexpr int kPlaces = MoneyFormat::kPlaces;

// A column absent from the data set gives a default Decimal, the same value the sums start from,
// so a list loaded without that column can still be totalled.
Decimal amount(const DataSet &rows, int row, const char *field)
{
    const int f = rows.fieldIndex(QLatin1String(field));
    return f < 0 ? Decimal() : Decimal::fromVariant(rows.value(row, f));
}

// Trimming here means that values differing only in outer spaces count as one in the headings, and
// a value of spaces alone counts as empty. An absent column also gives an empty text.
QString textOf(const DataSet &rows, int row, const char *field)
{
    const int f = rows.fieldIndex(QLatin1String(field));
    return f < 0 ? QString() : rows.value(row, f).toString().trimmed();
}

// The different values of a column in the order met, joined for a heading.
QString distinct(const DataSet &rows, const std::function<QString(int row)> &value)
{
    // Empty values are skipped and repeats dropped, so rows with A, B, A and an empty value give
    // "A、B". When every value is empty the result is an empty string.
    QStringList seen;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString v = value(row);
        if (!v.isEmpty() && !seen.contains(v))
            seen << v;
    }
    return seen.join(QStringLiteral("、"));
}

} // namespace

// An absent column is passed on as an invalid QVariant, which leaves the reading of missing
// amounts to Consignment::collected().
Decimal getMoneyTotal(const DataSet &rows, int row)
{
    const auto v = [&](const char *field) {
        const int f = rows.fieldIndex(QLatin1String(field));
        return f < 0 ? QVariant() : rows.value(row, f);
    };
    return Consignment::collected(v("ServiceCharge"), v("ArriveFreight"), v("TransferCost"));
}

// Uses the same three fields in the same argument order as getMoneyTotal(); change both together,
// or the stored text and the computed sums will disagree.
void fillGetMoneyTotal(DataRow &row)
{
    const auto v = [&row](const char *field) { return row.value(QLatin1String(field)); };
    row.set(Consignment::kGetMoneyTotal,
            Consignment::collected(v("ServiceCharge"), v("ArriveFreight"), v("TransferCost"))
                .toString());
}

Totals totals(const DataSet &rows, const std::function<bool(int row)> &take)
{
    Totals t;
    for (int row = 0; row < rows.rowCount(); ++row) {
        // An empty std::function tests false, so without a filter no row is skipped and the
        // default argument is never called.
        if (take && !take(row))
            continue;
        ++t.count;
        t.arriveFreight += amount(rows, row, "ArriveFreight");
        t.serviceCharge += amount(rows, row, "ServiceCharge");
        t.transferCost += amount(rows, row, "TransferCost");
        // Each row's own total is added, not a total formed from the three sums above, so this
        // figure is the sum of what the rows show singly.
        t.getMoneyTotal += getMoneyTotal(rows, row);
    }
    return t;
}

Report statement(const DataSet &rows, const QString &branchTitle, const QDateTime &printTime)
{
    Report r;
    r.name = kStatement;
    r.title = QStringLiteral("结账单");
    r.page = ReportPageSetup::a4Portrait();
    r.printTime = printTime;

    // The statement's own columns, worked out here so that the layout only places them.
    const QString consigneeName = QStringLiteral("ConsigneeName");
    const QString inputDay = QStringLiteral("InputDay");
    const QString total = Consignment::kGetMoneyTotal;
    // The order of these names is the order in which appendRow() below supplies its values; a
    // column added or moved here must be added or moved there too.
    r.data =
        ReportData({QStringLiteral("NumID"), inputDay, QStringLiteral("Waybill"), consigneeName,
                    QStringLiteral("ArriveFreight"), QStringLiteral("ServiceCharge"),
                    QStringLiteral("TransferCost"), total});
    for (int row = 0; row < rows.rowCount(); ++row) {
        r.data.appendRow({rows.value(row, rows.fieldIndex(QStringLiteral("NumID"))),
                          textOf(rows, row, "InputDate").left(10), textOf(rows, row, "Waybill"),
                          Consignment::consigneeName(textOf(rows, row, "ConsigneeInfo")).trimmed(),
                          amount(rows, row, "ArriveFreight").toString(),
                          amount(rows, row, "ServiceCharge").toString(),
                          amount(rows, row, "TransferCost").toString(),
                          getMoneyTotal(rows, row).toString()});
    }
    r.variables.insert(QStringLiteral("branchTitle"), branchTitle);
    // Rows of one settlement normally share a single number, so one value is printed; if the rows
    // carried several, all of them would appear, joined. The variables below work the same way.
    r.variables.insert(QStringLiteral("number"), distinct(rows, [&](int row) {
                           return textOf(rows, row, "SettleAccountsID");
                       }));
    r.variables.insert(
        QStringLiteral("consignees"), distinct(rows, [&](int row) {
            return Consignment::consigneeName(textOf(rows, row, "ConsigneeInfo")).trimmed();
        }));
    r.variables.insert(QStringLiteral("agents"),
                       distinct(rows, [&](int row) { return textOf(rows, row, "Consign"); }));
    r.variables.insert(QStringLiteral("accountant"), distinct(rows, [&](int row) {
                           return textOf(rows, row, "SettleAccountsMan");
                       }));
    r.variables.insert(QStringLiteral("settledAt"), distinct(rows, [&](int row) {
                           return textOf(rows, row, "SettleAccountsDate");
                       }));

    const double width = r.page.contentWidth();
    ReportBand title;
    title.height = 40;
    title.add(ReportItem::textAt(QRectF(0, 0, width, 9), QStringLiteral("[branchTitle]"),
                                 font(15, true, true), kCenter));
    title.add(ReportItem::textAt(QRectF(0, 9, width, 10), QStringLiteral("结账单"),
                                 font(18, true, true), kCenter));
    struct Field {
        double x, y, captionWidth, valueWidth;
        const char *caption;
        const char *value;
    };
    // Positions are fixed: both halves end at 190 (100 + 20 + 70, and 0 + 20 + 170), as do the
    // table columns below. The last line ends at 33 + 6 = 39, inside the title band's height of
    // 40.
    const Field fields[] = {
        {0, 21, 20, 75, "结账编号：", "[number]"},
        {100, 21, 20, 70, "结 账 人：", "[accountant]"},
        {0, 27, 20, 75, "收 货 人：", "[consignees]"},
        {100, 27, 20, 70, "结账时间：", "[settledAt]"},
        {0, 33, 20, 170, "发货代理：", "[agents]"},
    };
    for (const Field &f : fields) {
        title.add(ReportItem::textAt(QRectF(f.x, f.y, f.captionWidth, 6),
                                     QString::fromUtf8(f.caption), font(10)));
        title.add(ReportItem::textAt(QRectF(f.x + f.captionWidth, f.y, f.valueWidth, 6),
                                     QString::fromUtf8(f.value), font(10, true)));
    }
    r.reportTitle = title;

    struct Column {
        const char *caption;
        QString value;
        double width;
        Qt::Alignment align;
        int decimals;
    };
    // Order and decimals both matter. The four text columns must come first, because the grand
    // total's caption covers them, and a column whose decimals equal kPlaces gets a sum in the
    // summary band.
    const QList<Column> columns = {
        {"编号", QStringLiteral("[NumID]"), 14, kCenter, 0},
        {"录入日期", QStringLiteral("[InputDay]"), 20, kCenter, -1},
        {"运单号", QStringLiteral("[Waybill]"), 26, kLeft, -1},
        {"收货人", QStringLiteral("[ConsigneeName]"), 53, kLeft, -1},
        {"到付运费", QStringLiteral("[ArriveFreight]"), 19, kRight, kPlaces},
        {"提送费", QStringLiteral("[ServiceCharge]"), 19, kRight, kPlaces},
        {"中转成本", QStringLiteral("[TransferCost]"), 19, kRight, kPlaces},
        {"收银合计", QStringLiteral("[GetMoneyTotal]"), 20, kRight, kPlaces},
    };
    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 6;
    ReportBand summary;
    summary.height = 8;
    // One running x places the heading, detail and summary cells of a column, so the three bands
    // stay aligned when a width changes.
    double x = 0;
    for (const Column &c : columns) {
        header
            .add(ReportItem::textAt(QRectF(x, 0, c.width, header.height),
                                    QString::fromUtf8(c.caption), font(9, true), kCenter))
            .framed()
            .filled(kHeaderFill);
        detail
            .add(
                ReportItem::textAt(QRectF(x, 0, c.width, detail.height), c.value, font(9), c.align))
            .framed()
            .withDecimals(c.decimals)
            .stretching();
        if (c.decimals == kPlaces) {
            // Strips the brackets to name the column inside the sum: "[ArriveFreight]" becomes
            // "ArriveFreight" and then "[SUM(ArriveFreight)]". A value without exactly one bracket
            // at each end would lose part of its name.
            summary
                .add(ReportItem::textAt(QRectF(x, 0, c.width, summary.height),
                                        QStringLiteral("[SUM(%1)]").arg(c.value.mid(1).chopped(1)),
                                        font(9, true), c.align))
                .framed()
                .withDecimals(kPlaces);
        }
        x += c.width;
    }
    // The caption of the grand total takes the place of the four text columns.
    double textWidth = 0;
    // 14 + 20 + 26 + 53 = 113, which is where the first summed column starts, so the caption cell
    // meets it without gap or overlap.
    for (int i = 0; i < 4; ++i)
        textWidth += columns.at(i).width;
    summary
        .add(ReportItem::textAt(QRectF(0, 0, textWidth, summary.height),
                                QStringLiteral("合计：[COUNT] 票"), font(9, true), kCenter))
        .framed();
    r.columnHeader = header;
    r.detail = detail;
    r.summary = summary;

    ReportBand footer;
    footer.height = 8;
    footer.add(ReportItem::textAt(QRectF(0, 1, 80, 6), QStringLiteral("打印时间：[DATE] [TIME]"),
                                  font(9)));
    // This cell spans the full width and so shares its left part with the print time; centring the
    // text is what keeps the two apart.
    footer.add(ReportItem::textAt(
        QRectF(0, 1, width, 6), QStringLiteral("第[PAGE#]页 共[TOTALPAGES#]页"), font(9), kCenter));
    r.pageFooter = footer;
    return r;
}

} // namespace SettlementReport
