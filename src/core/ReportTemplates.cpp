/*
 * Lays out the printed papers of a freight business as Report values and writes the SQL that
 * selects the rows for two of them. The note and list builders set the page, copy rows from a
 * DataSet into r.data, add any computed columns, and fill bands with cells whose texts name those
 * columns in square brackets. The texts stay placeholders here, so a column, its placeholder and
 * the field list that copies it have to change together. sampleReports runs the path from query to
 * finished report with rows taken from the database.
 */
#include "ReportTemplates.h"

#include "Lifecycle.h"

#include "DataSet.h"
#include "DbError.h"
#include "Decimal.h"
#include "Dialect.h"
#include "ReportParts.h"
#include "Sql.h"

#include <QSqlQuery>

#include <cmath>

namespace ReportTemplates
{

namespace
{

using namespace ReportParts;

// Used for the branch's contact text, which has to start at the top of its tall box; kLeft would
// centre it vertically.
constexpr Qt::Alignment kTopLeft = Qt::AlignLeft | Qt::AlignTop;

QString ref(const QString &name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// The computed money columns do their sums in this type rather than in double, and turn the result
// back into text with toString.
Decimal dec(const ReportData &data, int row, const char *field)
{
    return Decimal::fromVariant(data.value(row, QLatin1String(field)));
}

// Passes -1 as the decimals, so a number is taken as it reads and not brought to fixed places.
QString text(const ReportData &data, int row, const char *field)
{
    return formatReportValue(data.value(row, QLatin1String(field)), -1);
}

// The caption takes the top 11 of the band's 22. The print time is set from the right edge on the
// line at 14: with a width of 186 its caption starts at 104 and its value runs from 122 to 186.
// The left part of that line stays free for the caller.
ReportBand sheetTitle(const QString &caption, double width, bool withPrintTime)
{
    ReportBand title;
    title.height = 22;
    title.add(ReportItem::textAt(QRectF(0, 0, width, 11), caption, font(18, true, true), kCenter));
    if (withPrintTime) {
        title.add(ReportItem::textAt(QRectF(width - 82, 14, 18, 6), QStringLiteral("打印时间:"),
                                     font(10)));
        title.add(ReportItem::textAt(QRectF(width - 64, 14, 64, 6), QStringLiteral("[DATE] [TIME]"),
                                     font(10)));
    }
    return title;
}

// A barcode of the consignment number \a value in the detail cell of the
// column starting at \a x, \a width wide: the column's empty cell, when it
// has one, becomes the barcode with the cell's frame.
void addBarcodeCell(ReportBand &detail, double x, double width, const QString &value)
{
    // The barcode takes the band's height as it is now, so detail.height must be set before the
    // call.
    ReportItem code = ReportItem::barcodeOf(QRectF(x, 0, width, detail.height), value);
    for (ReportItem &item : detail.items) {
        // The column's own cell is a text item without text whose left edge lies within 0.01 of x;
        // the tolerance absorbs the error that adding up widths in floating point can leave. In
        // matchCarList the second column starts at 14 with an empty text, so that cell is
        // replaced. When no such cell exists, the loop runs out and the barcode is appended as
        // barcodeOf made it.
        if (item.kind == ReportItem::Text && item.text.isEmpty() &&
            std::abs(item.rect.left() - x) < 0.01) {
            // The frame and the stretching are read from the cell before it is overwritten;
            // without this the barcode would lose the column's border and would not follow the
            // cells beside it.
            code.frame = item.frame;
            code.frameWidth = item.frameWidth;
            code.stretch = item.stretch;
            item = code;
            return;
        }
    }
    detail.add(code);
}

// Gives 3,7 for the numbers 3 and 7, ready for an SQL in list. The values are ints, so they need
// no quoting. An empty list gives an empty text, which the callers have to catch before it reaches
// the statement.
QString numberList(const QList<int> &numbers)
{
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

} // namespace

// --- delivery note -----------------------------------------------------------------

BranchTexts branchTexts(const DataSet *arrivedInfo, const QString &addr, const QSqlDatabase &db)
{
    // Looks first in the rows already loaded and asks the database only when none of them has this
    // address. A null, closed or empty dataset goes straight to the query.
    if (arrivedInfo && arrivedInfo->isOpen() && !arrivedInfo->isEmpty()) {
        const int fAddr = arrivedInfo->fieldIndex(QStringLiteral("Addr"));
        const int fTitle = arrivedInfo->fieldIndex(QStringLiteral("TitleText"));
        const int fTouch = arrivedInfo->fieldIndex(QStringLiteral("TouchInfo"));
        for (int row = 0; row < arrivedInfo->rowCount(); ++row) {
            // The first row with exactly this address wins, and its texts are returned as they
            // are. Even if they are empty, the query is not tried then.
            if (arrivedInfo->value(row, fAddr).toString() == addr)
                return {arrivedInfo->value(row, fTitle).toString(),
                        arrivedInfo->value(row, fTouch).toString()};
        }
    }
    // The dataset holds the logged-in branch only; a note of another branch's
    // consignment must not carry this branch's heading.
    if (!db.isOpen())
        return {};
    try {
        // The address is bound to the placeholder instead of being written into the statement, so
        // a quote in it cannot break the SQL. When several rows share the address, the one with
        // the lowest ID is used.
        QSqlQuery q = Sql::exec(
            db,
            QStringLiteral(
                "select TitleText, TouchInfo from ArrivedInfo where Addr = ? order by ID"),
            {addr});
        if (q.next())
            return {q.value(0).toString(), q.value(1).toString()};
    } catch (const DbError &) {
        // The note prints without its heading rather than not at all.
    }
    // Reached after a query without a match as well as after a failed one, so the caller cannot
    // tell the two apart: both give empty texts.
    return {};
}

// The whole note is one detail band with fixed coordinates, so moving one part means checking the
// parts below it. The heading reaches down to 16.5, the header fields to 30 and the table from 31
// to 90; the hint, the printing details and the barcode follow and end at 117.5 of the band's 119.
Report pickUpNote(const DataSet &goods, const BranchTexts &texts, const QDateTime &printTime)
{
    // The columns copied from the dataset. A cell or a computed column that names another field
    // needs it added here first.
    static const QStringList fields = {
        QStringLiteral("NumID"),           QStringLiteral("Addr"),
        QStringLiteral("Direction"),       QStringLiteral("Consign"),
        QStringLiteral("ScheduledFlight"), QStringLiteral("ArrivedDate"),
        QStringLiteral("FactDirection"),   QStringLiteral("Waybill"),
        QStringLiteral("BillID"),          QStringLiteral("ConsigneeInfo"),
        QStringLiteral("GoodsCount"),      QStringLiteral("GoodsWeight"),
        QStringLiteral("ServiceCharge"),   QStringLiteral("ArriveFreight"),
        QStringLiteral("PrintCount"),      QStringLiteral("PrintMan"),
        QStringLiteral("LabelState"),      QStringLiteral("DeliverRequest"),
        QStringLiteral("GetMoneyMan"),     QStringLiteral("GetMoneyDate")};

    Report r;
    r.name = kPickUp;
    r.title = QStringLiteral("提货单");
    // The three-part continuous form.
    r.page = ReportPageSetup{241, 140, 8, 6, 8, 6};
    // Set here and in handOverSheet; the other builders leave the mode at the default of Report.
    r.printMode = ReportPrintMode::DefaultPrinter;
    r.printTime = printTime;
    // The last argument limits the copy to the dataset's current row, as currentRowOnly does in
    // imageReport, so one consignment gives one note.
    r.data = ReportData::fromDataSet(goods, fields, true);
    // The branch's texts come from outside the dataset, so they are added as columns that give the
    // same value whatever the row. The cells can then use [TitleText] and [TouchInfo] like copied
    // fields.
    r.data.addColumn(QStringLiteral("TitleText"), [&texts](int) { return texts.titleText; });
    r.data.addColumn(QStringLiteral("TouchInfo"), [&texts](int) { return texts.touchInfo; });
    const ReportData &d = r.data;
    // As a column the sum can be named in a cell like a copied field. With a ServiceCharge of 20
    // and an ArriveFreight of 135.5 it is 155.5. It reads the copied columns through d, so it has
    // to come after fromDataSet.
    r.data.addColumn(kPickUpTotal, [&d](int row) {
        return (dec(d, row, "ServiceCharge") + dec(d, row, "ArriveFreight")).toString();
    });

    ReportBand b;
    b.height = 119;

    // Heading: emblem, the branch's heading, the note's name with its print count, the number.
    b.add(ReportItem::namedPicture(QRectF(0, 0, 22, 15), QStringLiteral("logo")));
    b.add(ReportItem::textAt(QRectF(24, 0, 128, 12), QStringLiteral("[TitleText]"),
                             font(16, true, true), kCenter));
    b.add(ReportItem::textAt(QRectF(154, 0, 28, 10), QStringLiteral("提货单"), font(16, true, true),
                             kCenter));
    // add returns a reference to the stored item, so the calls chained to it act on the item in
    // the band. The print count is shown without decimal places.
    b.add(ReportItem::textAt(QRectF(184, 1, 16, 8), QStringLiteral("[PrintCount]"), font(12, true),
                             kCenter))
        .framed()
        .withDecimals(0);
    b.add(ReportItem::textAt(QRectF(154, 10.5, 18, 6), QStringLiteral("编  号"), font(10)));
    b.add(ReportItem::textAt(QRectF(172, 10.5, 35, 6), QStringLiteral("[NumID]"), font(12, true)));

    // Header fields, caption and value side by side.
    struct Field {
        double x, y, captionWidth, valueWidth;
        // The Chinese captions are UTF-8 bytes and need fromUtf8 below; the field names are plain
        // ASCII, for which QLatin1String is enough.
        const char *caption;
        const char *field;
    };
    const Field header[] = {
        {0, 17.5, 10, 40, "去向:", "Direction"},
        {52, 17.5, 17, 56, "发货代理:", "Consign"},
        {127, 17.5, 17, 63, "航班车次:", "ScheduledFlight"},
        {0, 24, 17, 38, "到达日期:", "ArrivedDate"},
        {57, 24, 17, 40, "实际去向:", "FactDirection"},
        {116, 24, 13, 34, "运单号:", "Waybill"},
        {164, 24, 13, 30, "分单号:", "BillID"},
    };
    // A value starts where its caption ends: the caption of Direction begins at 0 and is 10 wide,
    // so the value spans 10 to 50. The values must not wrap because the rows are only 6.5 apart,
    // which leaves no room for a second line.
    for (const Field &f : header) {
        b.add(ReportItem::textAt(QRectF(f.x, f.y, f.captionWidth, 6), QString::fromUtf8(f.caption),
                                 font(9)));
        b.add(ReportItem::textAt(QRectF(f.x + f.captionWidth, f.y, f.valueWidth, 6),
                                 ref(QLatin1String(f.field)), font(9, true)))
            .wordWrap = false;
    }

    // The branch's contact text at the left.
    b.add(ReportItem::textAt(QRectF(0, 31, 38, 72), QStringLiteral("[TouchInfo]"), font(9),
                             kTopLeft))
        .framed();

    // The framed table.
    const double tx = 40;
    // The table spans 40 to 207, and its parts take their widths from tw so that their right edges
    // stay aligned when it changes. The number field in the heading also ends at 207, but by fixed
    // figures.
    const double tw = 167;
    // The caption is two unframed lines of 7 each, with one box of 14 drawn round both so that no
    // rule runs between them.
    b.add(ReportItem::textAt(QRectF(tx, 31, 18, 7), QStringLiteral("收货人"), font(10, true),
                             kCenter));
    b.add(
        ReportItem::textAt(QRectF(tx, 38, 18, 7), QStringLiteral("信息"), font(10, true), kCenter));
    b.add(ReportItem::box(QRectF(tx, 31, 18, 14)));
    b.add(ReportItem::textAt(QRectF(tx + 18, 31, tw - 18, 14), QStringLiteral("[ConsigneeInfo]"),
                             font(10), kLeft))
        .framed();
    // Five equal columns of 33.4 each. titles and values are matched by position, so another
    // column means changing both lists, this divisor and the bound of the loop.
    const double cw = tw / 5;
    const QStringList titles = {QStringLiteral("件数"), QStringLiteral("重量(KG)"),
                                QStringLiteral("提货费"), QStringLiteral("到付运费"),
                                QStringLiteral("合计")};
    const QStringList values = {QStringLiteral("[GoodsCount]"), QStringLiteral("[GoodsWeight]"),
                                QStringLiteral("[ServiceCharge]"),
                                QStringLiteral("[ArriveFreight]"), ref(kPickUpTotal)};
    // Captions take 45 to 51 and values 51 to 59, where the hand-over rows begin. The first column
    // counts pieces and has no decimal place; the weight and the amounts have one.
    for (int i = 0; i < 5; ++i) {
        b.add(ReportItem::textAt(QRectF(tx + i * cw, 45, cw, 6), titles.at(i), font(9, true),
                                 kCenter))
            .framed()
            .filled(kHeaderFill);
        b.add(ReportItem::textAt(QRectF(tx + i * cw, 51, cw, 8), values.at(i), font(11, true),
                                 kCenter))
            .framed()
            .withDecimals(i == 0 ? 0 : 1);
    }
    // Boxes filled in by hand at hand-over, inside a thick frame.
    const double lw = 22;
    // A row is caption, box, caption, box. What the two captions leave of the table is halved:
    // (167 - 44) / 2 = 61.5, so 22 + 61.5 + 22 + 61.5 fills the 167 again.
    const double vw = (tw - 2 * lw) / 2;
    const QList<QStringList> byHand = {
        {QStringLiteral("签收人"), QStringLiteral("签收时间")},
        {QStringLiteral("签收人证件"), QStringLiteral("外包装完好")},
        {QStringLiteral("收银员"), QStringLiteral("收银时间")},
    };
    // The cashier's row is filled in by the program when the money was taken
    // at the counter before the note is printed; empty otherwise.
    const QList<QStringList> printed = {
        {}, {}, {QStringLiteral("[GetMoneyMan]"), QStringLiteral("[GetMoneyDate]")}};
    // byHand and printed are read with the same index, so printed needs an entry, if only an empty
    // one, for each row of byHand. The rows start at 59, 67 and 75.
    for (int i = 0; i < byHand.size(); ++i) {
        const double y = 59 + i * 8;
        b.add(ReportItem::textAt(QRectF(tx, y, lw, 8), byHand.at(i).at(0), font(9, true), kCenter))
            .framed();
        b.add(ReportItem::box(QRectF(tx + lw, y, vw, 8)));
        b.add(ReportItem::textAt(QRectF(tx + lw + vw, y, lw, 8), byHand.at(i).at(1), font(9, true),
                                 kCenter))
            .framed();
        b.add(ReportItem::box(QRectF(tx + 2 * lw + vw, y, vw, 8)));
        // These texts are laid over the two boxes just added and so carry no frame of their own.
        if (!printed.at(i).isEmpty()) {
            b.add(ReportItem::textAt(QRectF(tx + lw, y, vw, 8), printed.at(i).at(0), font(9),
                                     kCenter));
            b.add(ReportItem::textAt(QRectF(tx + 2 * lw + vw, y, vw, 8), printed.at(i).at(1),
                                     font(9), kCenter));
        }
    }
    // Encloses the three rows above: 3 times 8 is 24, from 59 to 83. A further row needs a larger
    // height here and moves everything from 83 downwards.
    b.add(ReportItem::box(QRectF(tx, 59, tw, 24), ReportItem::kThick));
    b.add(ReportItem::textAt(QRectF(tx, 83, lw, 7), QStringLiteral("签收单"), font(9, true),
                             kCenter))
        .framed();
    b.add(ReportItem::textAt(QRectF(tx + lw, 83, vw, 7), QStringLiteral("[LabelState]"), font(9),
                             kCenter))
        .framed();
    b.add(ReportItem::textAt(QRectF(tx + lw + vw, 83, lw, 7), QStringLiteral("送货要求"),
                             font(9, true), kCenter))
        .framed();
    b.add(ReportItem::textAt(QRectF(tx + 2 * lw + vw, 83, vw, 7),
                             QStringLiteral("[DeliverRequest]"), font(9), kCenter))
        .framed();

    // Below the table: the hint, who printed it and when.
    b.add(ReportItem::textAt(QRectF(tx, 92, 4, 6), QStringLiteral("*"), font(11, true), kCenter));
    b.add(ReportItem::textAt(
        QRectF(tx + 4, 92, tw - 4, 6),
        QStringLiteral(" 温馨提示:为了您的货物安全，粗线框中的内容请您详细填写！"), font(9)));
    b.add(ReportItem::textAt(QRectF(tx, 98.5, 14, 6), QStringLiteral("打单人"), font(9)));
    b.add(ReportItem::textAt(QRectF(tx + 14, 98.5, 40, 6), QStringLiteral("[PrintMan]"),
                             font(9, true)));
    b.add(ReportItem::textAt(QRectF(tx + 80, 98.5, 16, 6), QStringLiteral("打印日期"), font(9)));
    b.add(ReportItem::textAt(QRectF(tx + 96, 98.5, tw - 96, 6), QStringLiteral("[DATE] [TIME]"),
                             font(9)));

    // The number as a barcode, for scanning the note when it comes back.
    b.add(ReportItem::barcodeOf(QRectF(tx, 105.5, 40, 12), QStringLiteral("[NumID]")));
    b.add(ReportItem::textAt(QRectF(tx + 42, 109, 40, 6), QStringLiteral("[NumID]"), font(9)));

    // Which copy is which, along the right edge.
    const struct {
        const char *text;
        quint32 colour;
    } copies[] = {{"白联:财务收银联", 0x000000},
                  {"红联：收据凭证联", 0xC00000},
                  {"黄联：仓库提货联", 0xA07800}};
    for (int i = 0; i < 3; ++i) {
        // The strips start at 0, 42 and 84, clear of the table's right edge at 207. item refers to
        // the item in the band, so the turning and the colour set afterwards take effect there.
        ReportItem &item =
            b.add(ReportItem::textAt(QRectF(214, i * 42, 10, 36), QString::fromUtf8(copies[i].text),
                                     font(9, true), kCenter));
        item.verticalText();
        item.color = copies[i].colour;
    }

    r.detail = b;
    return r;
}

// --- dispatch list ----------------------------------------------------------------------

Report matchCarList(const DataSet &matchCar, const QDateTime &printTime)
{
    // Prints one detail row per consignment and the sums in a summary band. The computed columns
    // hold results per row under a name, so the summary can total them with SUM just like copied
    // fields.
    Report r;
    r.name = kMatchCar;
    r.title = QStringLiteral("配车报表");
    r.page = ReportPageSetup::a4Landscape();
    r.printTime = printTime;
    // No field list is given here, so the statement behind the dataset decides what is available.
    // matchCarListSql selects the fields that the cells and the computed columns below name.
    r.data = ReportData::fromDataSet(matchCar);
    const ReportData &d = r.data;
    // The two texts are joined without a separator: BillID 12 and Consign AB print as 12AB.
    r.data.addColumn(kBillAndConsign,
                     [&d](int row) { return text(d, row, "BillID") + text(d, row, "Consign"); });
    // Counts the freight due on arrival, whereas the next two columns count the prepaid freight
    // instead. With ServiceCharge 50, ArriveFreight 200, ForeordainFreight 80 and TransferCost 60,
    // this gives 190, kIncome 130 and kMargin 70.
    r.data.addColumn(kRowMoneyTotal, [&d](int row) {
        return (dec(d, row, "ServiceCharge") + dec(d, row, "ArriveFreight") -
                dec(d, row, "TransferCost"))
            .toString();
    });
    r.data.addColumn(kIncome, [&d](int row) {
        return (dec(d, row, "ServiceCharge") + dec(d, row, "ForeordainFreight")).toString();
    });
    r.data.addColumn(kMargin, [&d](int row) {
        return (dec(d, row, "ServiceCharge") + dec(d, row, "ForeordainFreight") -
                dec(d, row, "TransferCost"))
            .toString();
    });
    const double width = r.page.contentWidth();

    ReportBand title;
    title.height = 18;
    title.add(ReportItem::textAt(QRectF(0, 0, width, 10), QStringLiteral("配车报表"),
                                 font(18, true, true), kCenter));
    title.add(
        ReportItem::textAt(QRectF(0, 11, 120, 6), QStringLiteral("司机：[Motorman]"), font(10)));
    r.reportTitle = title;

    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 6;
    // The widths add up to 277, which is also where the box in the summary ends. The barcode
    // column has an empty text, so addColumns still makes a framed cell there for addBarcodeCell
    // to replace.
    addColumns(header, detail,
               {{QStringLiteral("编号"), QStringLiteral("[NumID]"), 14},
                {QStringLiteral("条码"), QString(), 30},
                {QStringLiteral("司机"), QStringLiteral("[Motorman]"), 16},
                {QStringLiteral("收货人信息"), QStringLiteral("[ConsigneeInfo]"), 42, kLeft},
                {QStringLiteral("实际去向"), QStringLiteral("[FactDirection]"), 16},
                {QStringLiteral("分单号"), ref(kBillAndConsign), 28, kLeft},
                {QStringLiteral("件数"), QStringLiteral("[GoodsCount]"), 11, kRight, 0},
                {QStringLiteral("重量"), QStringLiteral("[GoodsWeight]"), 14, kRight, 1},
                {QStringLiteral("提送货费"), QStringLiteral("[ServiceCharge]"), 15, kRight, 1},
                {QStringLiteral("到付运费"), QStringLiteral("[ArriveFreight]"), 15, kRight, 1},
                {QStringLiteral("预付费"), QStringLiteral("[ForeordainFreight]"), 14, kRight, 1},
                {QStringLiteral("中转成本"), QStringLiteral("[TransferCost]"), 15, kRight, 1},
                {QStringLiteral("收银合计"), ref(kRowMoneyTotal), 17, kRight, 1},
                {QStringLiteral("送货日期"), QStringLiteral("[DeliverDate]"), 30}},
               0, 8.5);
    // 14 is the width of the first column and 30 that of the second, so these figures have to
    // follow any change to the two. With a wrong start the empty cell would stay and the barcode
    // would be added as an extra item over the row.
    addBarcodeCell(detail, 14, 30, QStringLiteral("[NumID]"));
    r.columnHeader = header;
    r.detail = detail;

    ReportBand summary;
    summary.height = 44;
    summary.add(ReportItem::textAt(QRectF(0, 2, 20, 7), QStringLiteral("总计"), font(12, true)));
    struct Total {
        const char *caption;
        QString value;
        int decimals;
    };
    const Total totals[] = {
        {"总件数", QStringLiteral("[SUM(GoodsCount)]"), 0},
        {"总重量", QStringLiteral("[SUM(GoodsWeight)]"), 1},
        {"总提送费", QStringLiteral("[SUM(ServiceCharge)]"), 1},
        {"总到付运费", QStringLiteral("[SUM(ArriveFreight)]"), 1},
        {"总预付费", QStringLiteral("[SUM(ForeordainFreight)]"), 1},
        {"总成本", QStringLiteral("[SUM(TransferCost)]"), 1},
        {"总票数", QStringLiteral("[COUNT]"), 0},
    };
    // Fills two columns from left to right: i % 2 picks the column and the integer division i / 2
    // the line. The sixth entry (i = 5) lands at x 70, y 24, and the seventh stands alone at x 0,
    // y 31, ending at 38 within the band's 44. The bound 7 is the length of totals.
    for (int i = 0; i < 7; ++i) {
        const double x = (i % 2) * 70;
        const double y = 10 + (i / 2) * 7;
        summary.add(ReportItem::textAt(QRectF(x, y, 24, 7), QString::fromUtf8(totals[i].caption),
                                       font(10, true)));
        summary.add(ReportItem::textAt(QRectF(x + 24, y, 40, 7), totals[i].value, font(10)))
            .withDecimals(totals[i].decimals);
    }
    const struct {
        const char *caption;
        const QString &field;
    } worked[] = {
        {"实际营业收入 = 提送货费 + 预付费 =", kIncome},
        {"营业毛利 = 提送货费 + 预付费 - 中转成本 =", kMargin},
        {"收银上交 = 提送货费+ 到付运费 -中转成本 =", kRowMoneyTotal},
    };
    // The box runs from 2 to 25 and holds the three lines at 3, 10 and 17, the last of which ends
    // at 24.
    summary.add(ReportItem::box(QRectF(150, 2, 127, 23)));
    for (int i = 0; i < 3; ++i) {
        const double y = 3 + i * 7;
        summary.add(ReportItem::textAt(QRectF(153, y, 88, 7), QString::fromUtf8(worked[i].caption),
                                       font(10)));
        // Totals the results per row. The three formulas only add and subtract, so this equals the
        // same formula applied to the column totals at the left, which is what the caption lets
        // the reader check.
        summary
            .add(ReportItem::textAt(QRectF(241, y, 33, 7),
                                    QStringLiteral("[SUM(%1)]").arg(worked[i].field),
                                    font(10, true), kRight))
            .withDecimals(1);
    }
    summary.add(
        ReportItem::textAt(QRectF(153, 27, 40, 7), QStringLiteral("总收银合计"), font(10, true)));
    // Shows the figure of the third worked line again; both sum the same column, so a change to
    // kRowMoneyTotal reaches both.
    summary
        .add(ReportItem::textAt(QRectF(241, 27, 33, 7),
                                QStringLiteral("[SUM(%1)]").arg(kRowMoneyTotal), font(10, true),
                                kRight))
        .withDecimals(1);
    summary.add(ReportItem::textAt(QRectF(153, 34, 20, 7), QStringLiteral("打印日期"), font(10)));
    summary.add(ReportItem::textAt(QRectF(173, 34, 50, 7), QStringLiteral("[DATE]"), font(10)));
    r.summary = summary;
    r.pageFooter = pageNumberFooter(width, false);
    return r;
}

// --- airport pick-up list ---------------------------------------------------------------

Report goodsList(const DataSet &goodsList, const QString &man, const QDateTime &printTime)
{
    // Groups the rows by waybill, with the waybill number above each group and a subtotal below
    // it, and closes with the totals of the list.
    Report r;
    r.name = kGoodsList;
    r.title = QStringLiteral("机场提货清单");
    r.page = ReportPageSetup::a4Portrait(12);
    r.printTime = printTime;
    // A variable belongs to the report and not to a row. The [man] cell in the title refers to it
    // by this key.
    r.variables.insert(QStringLiteral("man"), man);
    r.data = ReportData::fromDataSet(goodsList,
                                     {QStringLiteral("numid"), QStringLiteral("waybill"),
                                      QStringLiteral("consign"),
                                      QStringLiteral("ScheduledFlight"), QStringLiteral("BillID"),
                                      QStringLiteral("GoodsCount"), QStringLiteral("GoodsWeight")});
    const double width = r.page.contentWidth();

    ReportBand title = sheetTitle(QStringLiteral("机场提货清单"), width, true);
    // These two cells share the line with the print time that sheetTitle sets from the right, and
    // end at 76.
    title.add(ReportItem::textAt(QRectF(0, 14, 16, 6), QStringLiteral("打印人："), font(10)));
    title.add(ReportItem::textAt(QRectF(16, 14, 60, 6), QStringLiteral("[man]"), font(10)));
    r.reportTitle = title;

    struct Col {
        const char *caption;
        const char *field;
        double x, w;
        Qt::Alignment align;
        int decimals;
    };
    // Each x is the previous x plus its width, written out by hand (40 + 32 = 72), so a changed
    // width shifts the figures of all later columns. The last column ends at 186. The barcode's
    // place is repeated in the addBarcodeCell call below.
    const Col cols[] = {
        {"发货代理", "consign", 0, 40, kLeft, -1},
        {"航班号", "ScheduledFlight", 40, 32, kCenter, -1},
        {"分单号", "BillID", 72, 34, kCenter, -1},
        {"件数", "GoodsCount", 106, 20, kCenter, 0},
        {"重量", "GoodsWeight", 126, 30, kCenter, 1},
        {"条码", "", 156, 30, kCenter, -1},
    };
    ReportBand header;
    header.height = 8;
    ReportBand detail;
    detail.height = 8;
    for (const Col &c : cols) {
        header
            .add(ReportItem::textAt(QRectF(c.x, 1, c.w, 6), QString::fromUtf8(c.caption),
                                    font(10, true), kCenter))
            .framed(FrameTop | FrameBottom);
        // Only a column with a field name gets a text cell here; for the others ref would produce
        // a bare pair of brackets.
        if (*c.field)
            detail
                .add(ReportItem::textAt(QRectF(c.x, 0, c.w, detail.height),
                                        ref(QLatin1String(c.field)), font(10), c.align))
                .withDecimals(c.decimals);
    }
    addBarcodeCell(detail, 156, 30, QStringLiteral("[numid]"));
    r.columnHeader = header;
    r.detail = detail;

    ReportGroup group;
    // Names the copied column whose value tells the groups apart, so waybill has to stay in the
    // field list above.
    group.field = QStringLiteral("waybill");
    group.header.height = 8;
    group.header.add(
        ReportItem::textAt(QRectF(0, 1.5, 16, 6), QStringLiteral("正单号"), font(10, true)));
    group.header.add(
        ReportItem::textAt(QRectF(16, 1.5, 100, 6), QStringLiteral("[waybill]"), font(10, true)));
    group.footer.height = 9;
    group.footer.add(ReportItem::line(QPointF(0, 0.5), QPointF(width, 0.5)));
    group.footer.add(
        ReportItem::textAt(QRectF(0, 1.5, 20, 6), QStringLiteral("小计:"), font(10, true)));
    group.footer.add(ReportItem::textAt(QRectF(60, 1.5, 12, 6), QStringLiteral("件数"), font(10)));
    // The same expression stands in the summary, captioned as a subtotal here and as the total
    // there, so it is the band that sets which rows it covers. The unit is plain text behind the
    // placeholder.
    group.footer
        .add(ReportItem::textAt(QRectF(72, 1.5, 40, 6), QStringLiteral("[SUM(GoodsCount)]件"),
                                font(10, true)))
        .withDecimals(0);
    group.footer.add(ReportItem::textAt(QRectF(116, 1.5, 12, 6), QStringLiteral("重量"), font(10)));
    group.footer
        .add(ReportItem::textAt(QRectF(128, 1.5, 58, 6), QStringLiteral("[SUM(GoodsWeight)]KG"),
                                font(10, true)))
        .withDecimals(1);
    r.groups << group;

    ReportBand summary;
    summary.height = 12;
    summary.add(ReportItem::line(QPointF(0, 1), QPointF(width, 1), ReportItem::kThick));
    summary.add(ReportItem::textAt(QRectF(60, 3, 14, 7), QStringLiteral("总件数"), font(10, true)));
    summary
        .add(ReportItem::textAt(QRectF(74, 3, 38, 7), QStringLiteral("[SUM(GoodsCount)]件"),
                                font(10, true)))
        .withDecimals(0);
    summary.add(
        ReportItem::textAt(QRectF(116, 3, 14, 7), QStringLiteral("总重量"), font(10, true)));
    summary
        .add(ReportItem::textAt(QRectF(130, 3, 56, 7), QStringLiteral("[SUM(GoodsWeight)]KG"),
                                font(10, true)))
        .withDecimals(1);
    r.summary = summary;
    r.pageFooter = pageNumberFooter(width, false);
    return r;
}

// --- hand-over and sign-off sheets -------------------------------------------------------

Report handOverSheet(const DataSet &list, const QDateTime &printTime)
{
    // The rows must offer faxno, gotype, giveman and givetime; sampleReports puts such a dataset
    // together in memory.
    Report r;
    r.name = kHandOver;
    r.title = QStringLiteral("配送单单据交接表");
    r.page = ReportPageSetup::a4Portrait(12);
    r.printMode = ReportPrintMode::DefaultPrinter;
    r.printTime = printTime;
    r.data = ReportData::fromDataSet(list, {QStringLiteral("faxno"), QStringLiteral("gotype"),
                                            QStringLiteral("giveman"), QStringLiteral("givetime")});
    const double width = r.page.contentWidth();
    r.reportTitle = sheetTitle(QStringLiteral("配送单单据交接表"), width, true);

    ReportBand header;
    header.height = 8;
    ReportBand detail;
    detail.height = 9;
    // The first five widths add up to 132 and the last column takes the rest, so the table fills
    // the page width; at a width of 186 the time gets 54. [LINE#] is not among the copied fields
    // and needs no column in the dataset.
    addColumns(header, detail,
               {{QStringLiteral("序号"), QStringLiteral("[LINE#]"), 14},
                {QStringLiteral("传真编号"), QStringLiteral("[faxno]"), 26},
                {QStringLiteral("条码"), QString(), 34},
                {QStringLiteral("送货要求"), QStringLiteral("[gotype]"), 26},
                {QStringLiteral("单据交接人"), QStringLiteral("[giveman]"), 32},
                {QStringLiteral("交接时间"), QStringLiteral("[givetime]"), width - 132}},
               0, 10);
    // The third column starts at 14 + 26 = 40 and is 34 wide; both figures must match the list
    // above for its empty cell to be found.
    addBarcodeCell(detail, 40, 34, QStringLiteral("[faxno]"));
    r.columnHeader = header;
    r.detail = detail;

    ReportBand summary;
    summary.height = 24;
    summary.add(ReportItem::textAt(QRectF(width - 86, 10, 26, 7), QStringLiteral("接单人签名："),
                                   font(10, true)));
    // The line for the signature starts where the caption's cell ends, at width - 60, and runs to
    // the right edge.
    summary.add(ReportItem::line(QPointF(width - 60, 16.5), QPointF(width, 16.5)));
    r.summary = summary;
    r.pageFooter = pageNumberFooter(width, false);
    return r;
}

// singletime arrives as finished text and is neither parsed nor formatted here. printTime is
// stored in the report, but sheetTitle is told to leave out the line that would show it.
Report signOffList(const DataSet &list, const QString &singleman, const QString &singletime,
                   const QDateTime &printTime)
{
    Report r;
    r.name = kSignOff;
    r.title = QStringLiteral("签收单确收报表");
    r.page = ReportPageSetup::a4Portrait(12);
    r.printTime = printTime;
    // Name and time are joined with a slash, in the order the summary's caption gives, and reach
    // the [s] cell there as one variable.
    r.variables.insert(QStringLiteral("s"), singleman + QLatin1Char('/') + singletime);
    r.data = ReportData::fromDataSet(list, {QStringLiteral("faxno"), QStringLiteral("number")});
    const double width = r.page.contentWidth();
    r.reportTitle = sheetTitle(QStringLiteral("签收单确收报表"), width, false);

    // Centres the table: its widths add up to 140, so at a page width of 186 it starts at 23. The
    // 140 has to follow any change to those widths. The first line of the summary starts at x0 too
    // and also spans 140.
    const double x0 = (width - 140) / 2;
    ReportBand header;
    header.height = 8;
    ReportBand detail;
    detail.height = 7;
    addColumns(header, detail,
               {{QStringLiteral("序号"), QStringLiteral("[LINE#]"), 20},
                {QStringLiteral("单据编号"), QStringLiteral("[faxno]"), 70},
                {QStringLiteral("签收单份数"), QStringLiteral("[number]"), 50, kCenter, 0}},
               x0, 10);
    r.columnHeader = header;
    r.detail = detail;

    ReportBand summary;
    summary.height = 26;
    summary.add(
        ReportItem::textAt(QRectF(x0, 4, 26, 7), QStringLiteral("确收人/时间:"), font(10, true)));
    summary.add(ReportItem::textAt(QRectF(x0 + 26, 4, 114, 7), QStringLiteral("[s]"), font(10)));
    summary.add(ReportItem::textAt(QRectF(width - 86, 15, 26, 7), QStringLiteral("交接人签名："),
                                   font(10, true)));
    summary.add(ReportItem::line(QPointF(width - 60, 21.5), QPointF(width, 21.5)));
    r.summary = summary;
    r.pageFooter = pageNumberFooter(width, false);
    return r;
}

// --- image report -------------------------------------------------------------------------

namespace
{

// Shared by both imageReport overloads, which differ in where the rows come from. The data must
// have an Img column; it is taken by value and moved into the report.
Report imageReportOf(ReportData data)
{
    Report r;
    r.name = kImage;
    r.title = QStringLiteral("签收单图像");
    r.page = ReportPageSetup::a4Portrait();
    r.data = std::move(data);
    ReportBand detail;
    // A band as high as the printable area, with a page break after it, gives each image a page of
    // its own.
    detail.height = r.page.contentHeight();
    detail.pageBreakAfter = true;
    // The picture is tied to its column by the bare name, not by a placeholder in brackets as in
    // the text cells.
    detail.add(ReportItem::pictureOf(QRectF(0, 0, r.page.contentWidth(), detail.height),
                                     QStringLiteral("Img")));
    r.detail = detail;
    return r;
}

} // namespace

// currentRowOnly chooses between the image of the dataset's current row and those of all its rows.
Report imageReport(const DataSet &images, bool currentRowOnly)
{
    return imageReportOf(ReportData::fromDataSet(images, {QStringLiteral("Img")}, currentRowOnly));
}

// Builds the table by hand, so its one column has to carry the name that imageReportOf refers to.
// Each entry becomes a row, even an empty one; an empty list gives a report without rows.
Report imageReport(const QList<QByteArray> &images)
{
    ReportData data({QStringLiteral("Img")});
    for (const QByteArray &image : images)
        data.appendRow({image});
    return imageReportOf(std::move(data));
}

// --- statements -----------------------------------------------------------------------------

QString matchCarListSql(const QList<int> &numbers)
{
    // An empty in list is not valid standard SQL, so without numbers a condition that is false for
    // every row takes its place. The statement still runs and returns its columns with no rows.
    // For 3 and 7 the condition reads NumID in (3,7).
    const QString where = numbers.isEmpty()
                              ? QStringLiteral("1 = 0")
                              : QStringLiteral("NumID in (%1)").arg(numberList(numbers));
    return QStringLiteral(
               "select NumID, Consign, BillID, ConsigneeInfo, GoodsCount, GoodsWeight, "
               "ServiceCharge, ArriveFreight, ForeordainFreight, InputDate, DeliverDate, "
               "FactDirection, TransferCost, Motorman, MatchCarDate from GoodsInfo where ") +
           where + QStringLiteral(" order by BillID, DeliverDate");
}

// Selects the seven fields that goodsList copies, so a field added there has to be added here too.
// An empty list is handled as in matchCarListSql.
QString goodsListSql(const QList<int> &numbers)
{
    const QString where = numbers.isEmpty()
                              ? QStringLiteral("1 = 0")
                              : QStringLiteral("numid in (%1)").arg(numberList(numbers));
    return QStringLiteral("select numid,waybill,consign,scheduledflight,billid,goodscount,"
                          "goodsweight from goodsinfo where ") +
           where;
}

// --- samples for the documentation ------------------------------------------------------------

namespace
{

// The dataset gets its connection by name, and the name has to be set before open runs the
// statement; otherwise the query would not be directed to the connection of db.
void openOn(DataSet &ds, const QSqlDatabase &db, const QString &sql,
            const QVariantList &params = {})
{
    ds.setConnectionName(db.connectionName());
    ds.open(sql, params);
}

// Reads the first column of each row and keeps the order of the rows. toInt turns a null, or a
// text that is no number, into 0.
QList<int> numbersOf(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QList<int> numbers;
    QSqlQuery q = Sql::exec(db, sql, params);
    while (q.next())
        numbers << q.value(0).toInt();
    return numbers;
}

} // namespace

// Returns five reports in a fixed order: pick-up note, dispatch list, airport list, hand-over
// sheet and sign-off list. The database is only read; the rows of the last two are put together in
// memory datasets. A table without suitable rows still gives five reports, some of them without
// data.
QList<Report> sampleReports(const QSqlDatabase &db, const QString &userName,
                            const QDateTime &printTime)
{
    const Dialect &dialect = Dialect::of(db);
    QList<Report> reports;

    DataSet goods;
    // The row limit goes through the dialect because its syntax differs between database systems,
    // some using LIMIT and others TOP.
    openOn(goods, db,
           dialect.limitRows(QStringLiteral("select * from GoodsInfo where ") +
                                 Lifecycle::sql(Lifecycle::State::HandedOut) +
                                 QStringLiteral(" order by NumID"),
                             1));
    // When no consignment is in the state asked for, the one with the lowest number is used
    // whatever its state. If the table is empty, goods stays empty and the note is built all the
    // same.
    if (goods.isEmpty())
        openOn(goods, db,
               dialect.limitRows(QStringLiteral("select * from GoodsInfo order by NumID"), 1));
    // No dataset is passed, so the heading is looked up in the database by the consignment's
    // address.
    reports << pickUpNote(goods, branchTexts(nullptr, goods.text(QStringLiteral("Addr")), db),
                          printTime);

    // The driver with the most consignments, his first forty: enough for two pages.
    const QVariant driver = Sql::scalar(
        db, dialect.limitRows(QStringLiteral("select Motorman from GoodsInfo where ") +
                                  Lifecycle::sql(Lifecycle::State::Matched) +
                                  QStringLiteral(" group by Motorman order by count(*) desc, "
                                                 "Motorman"),
                              1));
    // The state counts only in choosing the driver; the numbers come from all his consignments.
    // NumID decides which forty are taken, while matchCarListSql sorts the printed rows by BillID
    // and DeliverDate.
    const QList<int> driven = numbersOf(
        db,
        dialect.limitRows(
            QStringLiteral("select NumID from GoodsInfo where Motorman = ? order by NumID"), 40),
        {driver.toString()});
    DataSet matchCar;
    openOn(matchCar, db, matchCarListSql(driven));
    reports << matchCarList(matchCar, printTime);

    // Sorting by Waybill before the limit is applied picks consignments of the same waybill
    // together, so the groups of goodsList can have more than one row.
    const QList<int> waiting = numbersOf(
        db,
        dialect.limitRows(
            QStringLiteral(
                "select NumID from GoodsInfo where ArrivedState = ? order by Waybill, NumID"),
            24),
        {QStringLiteral("未到")});
    DataSet list;
    openOn(list, db, goodsListSql(waiting));
    reports << goodsList(list, userName, printTime);

    // The twelve highest numbers in this state, highest first; both sheets below are filled from
    // them.
    const QList<int> recent = numbersOf(
        db, dialect.limitRows(QStringLiteral("select NumID from GoodsInfo where ") +
                                  Lifecycle::sql(Lifecycle::State::HandedOut) +
                                  QStringLiteral(" order by NumID desc"),
                              12));
    DataSet handOver;
    handOver.createInMemory({{QStringLiteral("faxno"), QMetaType::QString, false, 20},
                             {QStringLiteral("gotype"), QMetaType::QString, false, 20},
                             {QStringLiteral("giveman"), QMetaType::QString, false, 20},
                             {QStringLiteral("givetime"), QMetaType::QDateTime, false, 0}});
    DataSet signOff;
    signOff.createInMemory({{QStringLiteral("faxno"), QMetaType::QString, false, 20},
                            {QStringLiteral("number"), QMetaType::Int, false, 0}});
    // One pass fills both datasets. append starts a row, the setValue calls fill it and post
    // completes it, so they have to stay in this order.
    for (int i = 0; i < recent.size(); ++i) {
        const QVariant request =
            Sql::scalar(db, QStringLiteral("select DeliverRequest from GoodsInfo where NumID = ?"),
                        {recent.at(i)});
        handOver.append();
        handOver.setValue(QStringLiteral("faxno"), QString::number(recent.at(i)));
        handOver.setValue(QStringLiteral("gotype"), request);
        handOver.setValue(QStringLiteral("giveman"), userName);
        // Spaces the rows a minute apart, ending just before the print time: with twelve rows the
        // first is 12 minutes earlier and the last 1 minute. The times depend on printTime and not
        // on the clock, so the same input gives the same sheet.
        handOver.setValue(QStringLiteral("givetime"), printTime.addSecs(-60 * (recent.size() - i)));
        handOver.post();
        // The sign-off list takes only the first eight rows, or fewer if recent is shorter.
        if (i < 8) {
            signOff.append();
            signOff.setValue(QStringLiteral("faxno"), QString::number(recent.at(i)));
            // Alternates between 1 for even and 2 for odd i, so the column shows differing counts.
            signOff.setValue(QStringLiteral("number"), 1 + i % 2);
            signOff.post();
        }
    }
    reports << handOverSheet(handOver, printTime);
    reports << signOffList(signOff, userName,
                           printTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), printTime);
    return reports;
}

} // namespace ReportTemplates
