/*
 * Selects a branch's consignments, copies them or any other consignment list into a sorted
 * in-memory list, and lays that list out as a report. fields() is the common ground: fill()
 * creates the list from it and exportColumns() gives each of its entries a heading. fill() has to
 * run before report(), which names the list's fields in its bands and groups by agent and day, the
 * order fill() sorts in.
 */
#include "CombinedReport.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Public.h"
#include "ReportParts.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace CombinedReport
{

namespace
{

using namespace ReportParts;

const QString kPickUpCost = QStringLiteral("PickUpCost");

// The amounts of a line, kept as exact decimal text so that no binary
// fraction reaches a sum.
const char *const kAmounts[] = {"GoodsWeight",   "SPercentage",       "ServiceCharge",
                                "ArriveFreight", "ForeordainFreight", "TransferCost",
                                "PickUpCost"};

bool isAmount(const QString &field)
{
    for (const char *a : kAmounts)
        if (field.compare(QLatin1String(a), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

Money::Query statement(const QString &addr, const QString &from, const QString &to)
{
    QStringList columns;
    // Calculated fields are left out of the select; fill() works out its totals from the stored
    // ones.
    for (const DataField &f : Consignment::reportFields())
        if (!f.calculated)
            columns << f.name;
    columns << kPickUpCost;
    Money::Query q;
    q.sql = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(" from GoodsInfo where Addr = ?");
    // The branch goes into the parameters before DayBounds() is handed the same list, because its
    // placeholder comes first in the text.
    q.params << addr;
    for (const QString &c : DayBounds(QStringLiteral("InputDate"), from, to, q.params))
        q.sql += QStringLiteral(" and ") + c;
    // InputDate counts with its time of day here, whereas fill() sorts by the day alone and then
    // by number.
    q.sql += QStringLiteral(" order by Consign, InputDate, NumID");
    return q;
}

QList<DataField> fields()
{
    QList<DataField> out;
    for (DataField f : Consignment::reportFields()) {
        if (f.calculated)
            continue;
        // The amounts are declared as Double although fill() stores them as decimal text.
        if (isAmount(f.name))
            f.type = QMetaType::Double;
        out << f;
        // PickUpCost takes its place from TransferCost, so it is in the list only as long as
        // Consignment::reportFields() holds that field under exactly this name.
        if (f.name == QLatin1String("TransferCost"))
            out << DataField{kPickUpCost, QMetaType::Double, false, 0};
    }
    out << DataField{kInputDay, QMetaType::QString, false, 10}
        << DataField{kConsigneeName, QMetaType::QString, false, 100}
        << DataField{Consignment::kGetMoneyTotal, QMetaType::Double, false, 0}
        << DataField{Consignment::kGain, QMetaType::Double, false, 0};
    return out;
}

void fill(DataSet &list, const DataSet &source)
{
    const QList<DataField> fs = fields();
    list.createInMemory(fs);
    // A source read in parts may hold only its first rows so far. The rest is fetched, or the
    // report would cover just those; this needs the cast, as fetching changes the source.
    if (!source.isComplete())
        const_cast<DataSet &>(source).fetchAll();
    const int rows = source.isOpen() ? source.rowCount() : 0;
    const auto index = [&source](const QString &name) { return source.fieldIndex(name); };
    // A column the source lacks has index -1 and reads as a null value, so the sort and the sums
    // below need no check of their own.
    const auto at = [&source](int row, int field) {
        return field < 0 ? QVariant() : source.value(row, field);
    };
    const int consign = index(QStringLiteral("Consign"));
    const int input = index(QStringLiteral("InputDate"));
    const int numId = index(QStringLiteral("NumID"));

    // By agent, input day and number, without moving the source's rows.
    QVector<int> order(rows);
    // Row numbers are sorted instead of rows: an order of 2, 0, 1 appends the source's third row
    // first.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString ca = at(a, consign).toString(), cb = at(b, consign).toString();
        if (ca != cb)
            return ca < cb;
        // Only the day is compared: two consignments of one agent entered at 18:00 and 07:30 on
        // the same day are equal here, and NumID decides.
        const QString da = at(a, input).toString().left(10), db = at(b, input).toString().left(10);
        if (da != db)
            return da < db;
        // Numbers are compared as integers, since as text 10 would come before 9. Rows equal in
        // all three keys keep the source's order, as the sort is stable.
        return at(a, numId).toLongLong() < at(b, numId).toLongLong();
    });

    QVector<int> sourceField(fs.size());
    for (int f = 0; f < fs.size(); ++f)
        sourceField[f] = index(fs.at(f).name);
    const int sc = index(QStringLiteral("ServiceCharge"));
    const int af = index(QStringLiteral("ArriveFreight"));
    const int ff = index(QStringLiteral("ForeordainFreight"));
    const int tc = index(QStringLiteral("TransferCost"));
    const int pc = index(kPickUpCost);
    const int info = index(QStringLiteral("ConsigneeInfo"));

    list.disableControls();
    for (int row : order) {
        list.append();
        for (int f = 0; f < fs.size(); ++f) {
            const QVariant v = at(row, sourceField.at(f));
            // A null is skipped before the conversion to a decimal, so an amount that was never
            // entered stays empty instead of being written as a number.
            if (sourceField.at(f) < 0 || DataSet::isNullValue(v))
                continue;
            list.setValue(fs.at(f).name, isAmount(fs.at(f).name)
                                             ? QVariant(Decimal::fromVariant(v).toString())
                                             : v);
        }
        list.setValue(kInputDay, at(row, input).toString().left(10));
        list.setValue(kConsigneeName,
                      Consignment::consigneeName(at(row, info).toString()).trimmed());
        // These values are set after the copying loop, so they replace a GetMoneyTotal or Gain the
        // source may carry itself. The two calls differ in one amount: the total takes
        // ArriveFreight, the margin ForeordainFreight.
        list.setValue(
            Consignment::kGetMoneyTotal,
            Consignment::moneyTotal(at(row, sc), at(row, af), at(row, tc), at(row, pc)).toString());
        list.setValue(
            Consignment::kGain,
            Consignment::exactGain(at(row, sc), at(row, ff), at(row, tc), at(row, pc)).toString());
        list.post();
    }
    // Appending leaves the list on its last row, so it is moved back to the start for the caller.
    list.first();
    list.enableControls();
}

QList<ExportColumn> exportColumns()
{
    // The columns no consignment list shows under a heading of its own.
    static const QHash<QString, QString> own = {
        {QStringLiteral("ConsignPayFor"), QStringLiteral("付款方式")},
        {QStringLiteral("ConveyanceMode"), QStringLiteral("运输方式")},
        {kInputDay, QStringLiteral("录入日")},
        {kConsigneeName, QStringLiteral("收货人")},
    };
    QList<ExportColumn> out;
    for (const DataField &f : fields()) {
        // A heading in own wins over the general caption; PickUpCost, for one, has no entry there
        // and takes its caption from Consignment.
        const QString title = own.value(f.name, Consignment::caption(f.name));
        out << ExportColumn{f.name, title};
    }
    return out;
}

Report report(const DataSet &list, const Heading &heading, const QDateTime &printTime)
{
    Report r;
    r.name = kReport;
    r.title = QStringLiteral("综合报表");
    r.page = ReportPageSetup::a4Landscape();
    r.printTime = printTime;
    r.data = ReportData::fromDataSet(list);
    const double width = r.page.contentWidth();

    // On every page: the branch, the report and what it covers.
    ReportBand pageHeader;
    pageHeader.height = 20;
    pageHeader.add(ReportItem::textAt(QRectF(0, 0, width, 7), heading.branchTitle,
                                      font(12, true, true), kCenter));
    pageHeader.add(
        ReportItem::textAt(QRectF(0, 7, width, 8), r.title, font(15, true, true), kCenter));
    pageHeader.add(ReportItem::textAt(QRectF(0, 14, 150, 5), heading.source, font(9), kLeft));
    pageHeader.add(ReportItem::textAt(QRectF(width - 90, 14, 90, 5),
                                      QStringLiteral("制表人：") + heading.userName, font(9),
                                      kRight));
    r.pageHeader = pageHeader;

    struct Col {
        const char *caption;
        const char *field;
        double width;
        Qt::Alignment align;
        int decimals;
        bool summed;
    };
    // The summed columns must stay next to each other. sumsBand() covers the unsummed columns on
    // the left with the caption and those on the right with a box, so an unsummed one in between
    // would get no cell. The widths add up to 273 and have to fit the content width of the page;
    // decimals of -1 mark the text columns.
    const QList<Col> cols = {
        {"编号", "NumID", 13, kCenter, 0, false},
        {"运单号", "Waybill", 22, kLeft, -1, false},
        {"分单号", "BillID", 18, kLeft, -1, false},
        {"航班号", "ScheduledFlight", 14, kLeft, -1, false},
        {"去向", "Direction", 14, kLeft, -1, false},
        {"实际去向", "FactDirection", 15, kLeft, -1, false},
        {"收货人", "ConsigneeName", 24, kLeft, -1, false},
        {"件数", "GoodsCount", 10, kRight, 0, true},
        {"重量", "GoodsWeight", 13, kRight, 1, true},
        {"提送费", "ServiceCharge", 14, kRight, 1, true},
        {"到付费", "ArriveFreight", 15, kRight, 1, true},
        {"预付费", "ForeordainFreight", 14, kRight, 1, true},
        {"中转成本", "TransferCost", 14, kRight, 1, true},
        {"提货成本", "PickUpCost", 14, kRight, 1, true},
        {"收银合计", "GetMoneyTotal", 16, kRight, 1, true},
        {"毛利", "Gain", 15, kRight, 1, true},
        {"到达情况", "ArrivedState", 15, kCenter, -1, false},
        {"司机", "Motorman", 13, kLeft, -1, false},
    };
    QList<Column> columns;
    for (const Col &c : cols)
        columns << Column{QString::fromUtf8(c.caption),
                          QLatin1Char('[') + QLatin1String(c.field) + QLatin1Char(']'), c.width,
                          c.align, c.decimals};
    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 5.5;
    addColumns(header, detail, columns, 0, 8);
    r.columnHeader = header;
    r.detail = detail;

    // A line of sums under the summed columns, its caption over the others.
    const auto sumsBand = [&](const QString &caption, bool bold, quint32 fill) {
        ReportBand b;
        b.height = 6;
        double x = 0;
        double captionWidth = 0;
        for (const Col &c : cols) {
            if (!c.summed) {
                // x and captionWidth grow together only until the first summed column. The seven
                // columns before GoodsCount bring both to 120; GoodsCount then moves x to 130, so
                // the later unsummed columns no longer widen the caption.
                if (x == captionWidth)
                    captionWidth += c.width;
                x += c.width;
                continue;
            }
            b.add(ReportItem::textAt(QRectF(x, 0, c.width, b.height),
                                     QStringLiteral("[SUM(%1)]").arg(QLatin1String(c.field)),
                                     font(8, bold), c.align))
                .framed()
                .withDecimals(c.decimals)
                .filled(fill);
            x += c.width;
        }
        b.add(ReportItem::textAt(QRectF(0, 0, captionWidth, b.height), caption, font(8, bold),
                                 kRight))
            .framed()
            .filled(fill);
        // The columns right of the sums stay framed.
        double tail = 0;
        // Counting back from the right stops at Gain: 13 for Motorman and 15 for ArrivedState make
        // a tail of 28. With x at 273 by now, the box starts at 245, where the sums end.
        for (qsizetype i = cols.size() - 1; i >= 0 && !cols.at(i).summed; --i)
            tail += cols.at(i).width;
        if (tail > 0)
            b.add(ReportItem::box(QRectF(x - tail, 0, tail, b.height))).filled(fill);
        return b;
    };

    ReportGroup agent;
    agent.field = QStringLiteral("Consign");
    agent.header.height = 6;
    agent.header.add(ReportItem::textAt(QRectF(0, 0, width, 6), QStringLiteral("代理：[Consign]"),
                                        font(9, true), kLeft));
    agent.footer = sumsBand(QStringLiteral("[Consign] 合计：[COUNT] 票"), true, 0xF0F0F0);
    ReportGroup day;
    day.field = kInputDay;
    day.header.height = 5.5;
    // The day names its agent too, as a page may begin within an agent's days.
    day.header.add(ReportItem::textAt(QRectF(2, 0, width - 2, 5.5),
                                      QStringLiteral("录入日期：[InputDay]（[Consign]）"),
                                      font(8.5), kLeft));
    day.footer = sumsBand(QStringLiteral("[InputDay] 小计：[COUNT] 票"), false, 0xFFFFFF);
    // The agent is the outer group and the day the inner one, matching the sort in fill().
    // Swapped, one day would be split wherever the agent changes.
    r.groups = {agent, day};

    // sumsBand() builds its cells for a height of 6, so raising the band to 7 means raising every
    // item too, or the frames would end short of the band's edge.
    ReportBand summary = sumsBand(QStringLiteral("总计：[COUNT] 票"), true, 0xE0E0E0);
    summary.height = 7;
    for (ReportItem &item : summary.items)
        item.rect.setHeight(7);
    r.summary = summary;

    ReportBand footer;
    footer.height = 8;
    footer.add(ReportItem::textAt(QRectF(0, 1, 90, 6), QStringLiteral("打印时间：[DATE] [TIME]"),
                                  font(9)));
    // The page number is centred over the full width, which keeps it in the middle of the page
    // whatever the print time takes up on the left.
    footer.add(ReportItem::textAt(
        QRectF(0, 1, width, 6), QStringLiteral("第[PAGE#]页 共[TOTALPAGES#]页"), font(9), kCenter));
    r.pageFooter = footer;
    return r;
}

} // namespace CombinedReport
