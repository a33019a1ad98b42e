/*
 * Checks report layout from plain data to finished pages, without showing anything. Two builders,
 * listReport() and groupedReport(), put together a Report from rows, bands and items;
 * layoutReport() turns a Report into a ReportDocument, and the tests read back the texts,
 * rectangles and pictures of its pages, often through textsOf() and the page's own lookups. Value
 * formatting, the copying of rows out of a DataSet and textBeside() are tested by themselves.
 * Lengths are in millimetres, so expected page counts can be worked out by hand from band heights
 * and margins. The tests share constants and builders but no state, so their order does not
 * matter.
 */
#include "DataSet.h"
#include "ReportModel.h"

#include <QTest>

// The banded layout without a screen: placeholders, groups in row order,
// exact sums, page breaks with repeated headers and page numbers, stretching
// rows, one row per page.
class TestReportModel : public QObject
{
    Q_OBJECT

private slots:
    void formatValue_data();
    void formatValue();
    void placeholders_data();
    void placeholders();
    void unknownNamesAreReported();
    void groupsFollowRowOrder();
    void groupSumsAreExact();
    void pageBreaksRepeatHeaders_data();
    void pageBreaksRepeatHeaders();
    void groupHeaderStaysWithItsFirstRow();
    void stretchingRowGrowsAsOne();
    void onePicturePerPage();
    void summaryOfNoRows();
    void dataFromDataSet();
    void textBesideFindsTheValue();
};

namespace
{

// Month, day, hour, minute and second all have one digit, so an expected text such as 2024-05-01
// 09:08:07 also proves the zero padding.
const QDateTime kPrintTime(QDate(2024, 5, 1), QTime(9, 8, 7));

// A list of rows with a column header, a detail line and a page-number footer.
Report listReport(int rows, double detailHeight, double pageHeight)
{
    Report r;
    r.name = QStringLiteral("list");
    // Width and height, then four margins of 10. On a page 148 high, 148 - 20 = 128 is left for
    // the bands, page footer included.
    r.page = ReportPageSetup{210, pageHeight, 10, 10, 10, 10};
    r.printTime = kPrintTime;
    r.data = ReportData({QStringLiteral("NumID"), QStringLiteral("Weight")});
    // NumID counts up from 1, so the printed numbers show whether a row was lost, doubled or
    // moved. The constant weight makes the total rows * 1.5.
    for (int i = 1; i <= rows; ++i)
        r.data.appendRow({i, 1.5});
    ReportBand title;
    title.height = 12;
    title.add(ReportItem::textAt(QRectF(0, 0, 190, 10), QStringLiteral("清单")));
    r.reportTitle = title;
    ReportBand header;
    header.height = 8;
    header.add(ReportItem::textAt(QRectF(0, 0, 40, 8), QStringLiteral("编号"))).framed();
    header.add(ReportItem::textAt(QRectF(40, 0, 40, 8), QStringLiteral("重量"))).framed();
    r.columnHeader = header;
    ReportBand detail;
    detail.height = detailHeight;
    detail.add(ReportItem::textAt(QRectF(0, 0, 40, detailHeight), QStringLiteral("[NumID]")));
    detail.add(ReportItem::textAt(QRectF(40, 0, 40, detailHeight), QStringLiteral("[Weight]")))
        .withDecimals(1);
    r.detail = detail;
    ReportBand summary;
    summary.height = 10;
    summary.add(ReportItem::textAt(QRectF(0, 0, 30, 8), QStringLiteral("总重量")));
    // KG stands outside the brackets, and the one decimal place applies to the sum inside them: 14
    // rows give 14 * 1.5 = 21, printed as 21.0KG.
    summary.add(ReportItem::textAt(QRectF(30, 0, 40, 8), QStringLiteral("[SUM(Weight)]KG")))
        .withDecimals(1);
    r.summary = summary;
    ReportBand footer;
    footer.height = 8;
    footer.add(ReportItem::textAt(QRectF(0, 1, 190, 6), QStringLiteral("第[PAGE#]页"), {},
                                  Qt::AlignCenter));
    // This count has to be right on the first page too, although it depends on rows that are laid
    // out later.
    footer.add(ReportItem::textAt(QRectF(150, 1, 40, 6), QStringLiteral("共[TOTALPAGES#]页")));
    r.pageFooter = footer;
    return r;
}

// Rows of a grouped list: waybill, pieces, weight.
Report groupedReport(const QList<QVariantList> &rows)
{
    Report r;
    r.page = ReportPageSetup::a4Portrait();
    r.data = ReportData(
        {QStringLiteral("waybill"), QStringLiteral("GoodsCount"), QStringLiteral("GoodsWeight")});
    for (const QVariantList &row : rows)
        r.data.appendRow(row);
    ReportGroup g;
    g.field = QStringLiteral("waybill");
    g.header.height = 6;
    g.header.add(ReportItem::textAt(QRectF(0, 0, 60, 6), QStringLiteral("[waybill]")));
    g.footer.height = 6;
    // With zero places 2 + 3 pieces print as 5件. The weight next to it has no fixed places, so it
    // prints as 3.5KG or 10KG, whatever the sum needs.
    g.footer.add(ReportItem::textAt(QRectF(0, 0, 40, 6), QStringLiteral("[SUM(GoodsCount)]件")))
        .withDecimals(0);
    g.footer.add(ReportItem::textAt(QRectF(40, 0, 40, 6), QStringLiteral("[SUM(GoodsWeight)]KG")));
    g.footer.add(ReportItem::textAt(QRectF(80, 0, 40, 6), QStringLiteral("[COUNT]票")));
    r.groups << g;
    // The detail line shows the pieces alone, so a waybill among the page texts can only come from
    // a group header.
    ReportBand detail;
    detail.height = 6;
    detail.add(ReportItem::textAt(QRectF(0, 0, 40, 6), QStringLiteral("[GoodsCount]")));
    r.detail = detail;
    return r;
}

QStringList textsOf(const ReportDocument &doc, BandKind kind)
{
    QStringList result;
    for (const ReportPage &page : doc.pages) {
        // Items without text, such as pictures, are left out. The result keeps page order first
        // and the order of items within the page second.
        for (const PageItem &item : page.itemsOf(kind)) {
            if (!item.text.isEmpty())
                result << item.text;
        }
    }
    return result;
}

} // namespace

void TestReportModel::formatValue_data()
{
    // Qt Test calls this function first and then runs formatValue() once for each row. In the
    // decimals column -1 asks for no fixed number of places.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("double, one place") << QVariant(30.0) << 1 << QStringLiteral("30.0");
    QTest::newRow("decimal text, one place")
        << QVariant(QStringLiteral("12.5")) << 1 << QStringLiteral("12.5");
    // 12.25 is exact in binary, so this is a true tie: rounding to even would give 12.2, rounding
    // away from zero gives 12.3.
    QTest::newRow("half rounds away from zero") << QVariant(12.25) << 1 << QStringLiteral("12.3");
    QTest::newRow("negative half") << QVariant(-12.25) << 1 << QStringLiteral("-12.3");
    // -0.04 becomes zero at one place, and the sign has to go with the lost digits, or the report
    // would show -0.0.
    QTest::newRow("tiny negative shows no sign") << QVariant(-0.04) << 1 << QStringLiteral("0.0");
    // The decimals argument decides what a null is: an amount of zero when places are asked for,
    // nothing at all when they are not.
    QTest::newRow("null amount is 0") << QVariant() << 1 << QStringLiteral("0.0");
    QTest::newRow("null text is empty") << QVariant() << -1 << QString();
    // As a double this sum is 0.30000000000000004, digits that must not reach the paper.
    QTest::newRow("binary noise dropped") << QVariant(0.1 + 0.2) << -1 << QStringLiteral("0.3");
    QTest::newRow("whole count") << QVariant(7) << 0 << QStringLiteral("7");
    // Asking for places does not force a value into a number. Text that cannot be read as one
    // passes unchanged, whereas 12.5 given as text is formatted like an amount.
    QTest::newRow("text stays text")
        << QVariant(QStringLiteral("加急")) << 1 << QStringLiteral("加急");
    QTest::newRow("date-time") << QVariant(kPrintTime) << -1
                               << QStringLiteral("2024-05-01 09:08:07");
}

void TestReportModel::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(formatReportValue(value, decimals), expected);
}

void TestReportModel::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("field") << QStringLiteral("[Consign]") << QStringLiteral("顺达");
    QTest::newRow("field without regard to case")
        << QStringLiteral("[consign]") << QStringLiteral("顺达");
    QTest::newRow("variable man") << QStringLiteral("打印人：[man]")
                                  << QStringLiteral("打印人：张三");
    QTest::newRow("variable s") << QStringLiteral("[s]")
                                << QStringLiteral("张三/2024-05-01 10:00:00");
    // The name exists twice, as a variable holding 9 and as a field holding 2. The value of the
    // row has to win.
    QTest::newRow("field wins over variable")
        << QStringLiteral("[PrintCount]") << QStringLiteral("2");
    QTest::newRow("date and time")
        << QStringLiteral("[DATE] [TIME]") << QStringLiteral("2024-05-01 09:08:07");
    QTest::newRow("line number") << QStringLiteral("[LINE#]") << QStringLiteral("1");
    QTest::newRow("text around") << QStringLiteral("第[PAGE#]页") << QStringLiteral("第1页");
    // Without a closing bracket there is no placeholder, so the text is printed as it stands and
    // must not be reported as unresolved either.
    QTest::newRow("unclosed bracket kept") << QStringLiteral("a[b") << QStringLiteral("a[b");
}

void TestReportModel::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // One row and one detail item give a page with a single text, so whatever it says comes from
    // the placeholder under test.
    Report r;
    r.printTime = kPrintTime;
    r.variables.insert(QStringLiteral("man"), QStringLiteral("张三"));
    r.variables.insert(QStringLiteral("s"), QStringLiteral("张三/2024-05-01 10:00:00"));
    r.variables.insert(QStringLiteral("PrintCount"), 9);
    r.data = ReportData({QStringLiteral("Consign"), QStringLiteral("PrintCount")});
    r.data.appendRow({QStringLiteral("顺达"), 2});
    ReportBand detail;
    detail.height = 10;
    detail.add(ReportItem::textAt(QRectF(0, 0, 100, 10), text));
    r.detail = detail;
    const ReportDocument doc = layoutReport(r);
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(doc.pages.first().texts(), QStringList{expected});
    QVERIFY(doc.unresolved.isEmpty());
}

void TestReportModel::unknownNamesAreReported()
{
    Report r;
    r.data = ReportData({QStringLiteral("NumID")});
    r.data.appendRow({1});
    ReportBand detail;
    detail.height = 10;
    // [NumId] finds NumID without regard to case and gives 1. The other two give empty text, so
    // just the slashes between them remain: 1//.
    detail.add(ReportItem::textAt(QRectF(0, 0, 100, 10),
                                  QStringLiteral("[NumId]/[Nonesuch]/[SUM(Missing)]")));
    r.detail = detail;
    const ReportDocument doc = layoutReport(r);
    QCOMPARE(doc.pages.first().texts(), QStringList{QStringLiteral("1//")});
    // Names are reported as written between the brackets, a sum together with its function, in the
    // order in which they appear.
    QCOMPARE(doc.unresolved,
             (QStringList{QStringLiteral("Nonesuch"), QStringLiteral("SUM(Missing)")}));
}

void TestReportModel::groupsFollowRowOrder()
{
    // A waybill that comes back after another starts a group of its own.
    const ReportDocument doc = layoutReport(groupedReport({{QStringLiteral("784-1"), 2, 1.5},
                                                           {QStringLiteral("784-1"), 3, 2.0},
                                                           {QStringLiteral("784-2"), 4, 10.0},
                                                           {QStringLiteral("784-1"), 1, 0.5}}));
    QCOMPARE(
        textsOf(doc, BandKind::GroupHeader),
        (QStringList{QStringLiteral("784-1"), QStringLiteral("784-2"), QStringLiteral("784-1")}));
    // Three texts per footer. The first run has 2 + 3 = 5 pieces, 1.5 + 2.0 = 3.5 KG and 2 rows;
    // the third run starts from zero again, although its waybill was seen before.
    QCOMPARE(textsOf(doc, BandKind::GroupFooter),
             (QStringList{QStringLiteral("5件"), QStringLiteral("3.5KG"), QStringLiteral("2票"),
                          QStringLiteral("4件"), QStringLiteral("10KG"), QStringLiteral("1票"),
                          QStringLiteral("1件"), QStringLiteral("0.5KG"), QStringLiteral("1票")}));
    // Every row printed once, between its group's header and footer.
    QCOMPARE(doc.pages.first().texts(),
             (QStringList{QStringLiteral("784-1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("5件"), QStringLiteral("3.5KG"), QStringLiteral("2票"),
                          QStringLiteral("784-2"), QStringLiteral("4"), QStringLiteral("4件"),
                          QStringLiteral("10KG"), QStringLiteral("1票"), QStringLiteral("784-1"),
                          QStringLiteral("1"), QStringLiteral("1件"), QStringLiteral("0.5KG"),
                          QStringLiteral("1票")}));
}

void TestReportModel::groupSumsAreExact()
{
    // Added as doubles these give 0.30000000000000004 and 0.7999999999999999.
    const ReportDocument doc = layoutReport(groupedReport({{QStringLiteral("A"), 1, 0.1},
                                                           {QStringLiteral("A"), 1, 0.2},
                                                           {QStringLiteral("B"), 1, 0.7},
                                                           {QStringLiteral("B"), 1, 0.1}}));
    // contains() compares whole entries, so a text with extra digits such as 0.30000000000000004KG
    // would not match.
    const QStringList footers = textsOf(doc, BandKind::GroupFooter);
    QVERIFY(footers.contains(QStringLiteral("0.3KG")));
    QVERIFY(footers.contains(QStringLiteral("0.8KG")));
}

void TestReportModel::pageBreaksRepeatHeaders_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");

    // A5-high paper: 148 − 20 margins − 8 footer = 120 mm; the first page
    // holds title 12 + header 8 + 16 rows of 6; later pages header + 18 rows.
    QTest::newRow("fits on one page") << 14 << 1;
    // With 14 rows the summary ends at 20 + 84 + 10 = 114 of 120. With 16 the rows alone reach
    // 116, so the summary's 10 no longer fit and it moves to a second page without any rows.
    QTest::newRow("summary pushed over") << 16 << 2;
    QTest::newRow("two pages") << 30 << 2;
    // Three pages take 16 + 18 + 18 = 52 rows; the last 8 and the summary need a fourth.
    QTest::newRow("four pages") << 60 << 4;
}

void TestReportModel::pageBreaksRepeatHeaders()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    const ReportDocument doc = layoutReport(listReport(rows, 6, 148));
    QCOMPARE(doc.pageCount(), pages);

    QStringList numbers;
    for (const ReportPage &page : doc.pages) {
        // Column header at the top of every page, the title only on the first.
        QCOMPARE(page.count(QStringLiteral("编号")), 1);
        QCOMPARE(page.count(QStringLiteral("清单")), page.number == 1 ? 1 : 0);
        QCOMPARE(page.itemsOf(BandKind::PageFooter).first().text,
                 QStringLiteral("第%1页").arg(page.number));
        QVERIFY(page.contains(QStringLiteral("共%1页").arg(pages)));
        // Nothing runs into the footer.
        const double footerTop = 148 - 10 - 8;
        // QRectF::bottom() is top plus height, so a band that ends exactly at the limit of 130
        // passes. The 1e-6 allows for rounding in added heights.
        for (const PageItem &item : page.items) {
            if (item.band != BandKind::PageFooter)
                QVERIFY2(item.rect.bottom() <= footerTop + 1e-6, qPrintable(item.text));
        }
        const QList<PageItem> details = page.itemsOf(BandKind::Detail);
        // Each row prints two detail items, number before weight, so the even positions hold the
        // numbers.
        for (int i = 0; i < details.size(); i += 2)
            numbers << details.at(i).text;
    }
    // Every row once, in order, across the pages.
    QStringList expected;
    for (int i = 1; i <= rows; ++i)
        expected << QString::number(i);
    QCOMPARE(numbers, expected);
    // The total must cover the rows of all pages, not just those of the last one: 60 rows give
    // 90.0KG.
    QCOMPARE(doc.pages.last().textBeside(QStringLiteral("总重量")),
             formatReportValue(QString::number(rows * 1.5), 1) + QStringLiteral("KG"));
    // The label and the total. More items would mean that the summary was printed twice on this
    // page.
    QCOMPARE(doc.pages.last().itemsOf(BandKind::Summary).size(), 2);
}

void TestReportModel::groupHeaderStaysWithItsFirstRow()
{
    // 128 mm usable: after group A's header and 19 rows there is room for
    // group B's header but not for its first row.
    QList<QVariantList> rows;
    for (int i = 0; i < 19; ++i)
        rows << QVariantList{QStringLiteral("A"), 1, 1.0};
    rows << QVariantList{QStringLiteral("B"), 2, 1.0};
    Report r = groupedReport(rows);
    r.page = ReportPageSetup{210, 148, 10, 10, 10, 10};
    // The group footer is emptied, so the heights come from group headers and rows alone.
    r.groups[0].footer.height = 0;
    r.groups[0].footer.items.clear();
    r.groups[0].header.height = 6;
    // Header A (6) + 19 rows (114) = 120; header B would end at 126 of 128, its row at 132.
    const ReportDocument doc = layoutReport(r);
    // Header B would still fit on page 1 but moves on with its row. Page 2 then holds B and 2 and
    // nothing else, so header A is not repeated there.
    QCOMPARE(doc.pageCount(), 2);
    QVERIFY(!doc.pages.at(0).contains(QStringLiteral("B")));
    QCOMPARE(doc.pages.at(1).texts(), (QStringList{QStringLiteral("B"), QStringLiteral("2")}));
}

void TestReportModel::stretchingRowGrowsAsOne()
{
    Report r;
    r.page = ReportPageSetup::a4Portrait();
    r.data = ReportData({QStringLiteral("NumID"), QStringLiteral("ConsigneeInfo")});
    // This text is far too long for one line of a 40 mm cell and has to wrap; the name in the
    // second row is short and must not stretch anything.
    r.data.appendRow(
        {1, QStringLiteral("王五/13800000000/广州市天河区体育西路一百二十三号华天大厦十八楼")});
    r.data.appendRow({2, QStringLiteral("李四")});
    ReportBand detail;
    detail.height = 6;
    detail.add(ReportItem::textAt(QRectF(0, 0, 15, 6), QStringLiteral("[NumID]")))
        .framed()
        .stretching();
    detail.add(ReportItem::textAt(QRectF(15, 0, 40, 6), QStringLiteral("[ConsigneeInfo]")))
        .framed()
        .stretching();
    r.detail = detail;
    // The page is copied, because the document returned here is a temporary that ends with this
    // statement.
    const ReportPage page = layoutReport(r).pages.first();
    const QList<PageItem> cells = page.itemsOf(BandKind::Detail);
    // Two rows of two cells: 0 and 1 belong to the first row, 2 and 3 to the second.
    QCOMPARE(cells.size(), 4);
    QVERIFY(cells.at(0).rect.height() > 6);
    // The short number cell takes the height of the wrapped one, so their frames line up. The next
    // row then starts where this one ends, not 6 below its top.
    QCOMPARE(cells.at(0).rect.height(), cells.at(1).rect.height());
    QCOMPARE(cells.at(2).rect.top(), cells.at(0).rect.bottom());
    QCOMPARE(cells.at(2).rect.height(), 6.0);
}

void TestReportModel::onePicturePerPage()
{
    Report r;
    r.data = ReportData({QStringLiteral("Img")});
    // These bytes are no real images; the layout is expected to hand them on unchanged.
    for (const char *bytes : {"first", "second", "third"})
        r.data.appendRow({QByteArray(bytes)});
    ReportBand detail;
    detail.height = 277;
    // The last row asks for a break as well, so the expected three pages also show that no empty
    // fourth page follows.
    detail.pageBreakAfter = true;
    detail.add(ReportItem::pictureOf(QRectF(0, 0, 190, 277), QStringLiteral("Img")));
    r.detail = detail;
    const ReportDocument doc = layoutReport(r);
    QCOMPARE(doc.pageCount(), 3);
    QCOMPARE(doc.pages.at(0).items.size(), 1);
    QCOMPARE(doc.pages.at(1).items.first().picture, QByteArray("second"));
    QCOMPARE(doc.pages.at(2).items.first().picture, QByteArray("third"));
}

void TestReportModel::summaryOfNoRows()
{
    // Even without rows the title, column header and summary make one page. A sum over nothing is
    // 0 at the item's one place, not an empty text.
    const ReportDocument doc = layoutReport(listReport(0, 6, 297));
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(doc.pages.first().textBeside(QStringLiteral("总重量")), QStringLiteral("0.0KG"));
    QVERIFY(doc.pages.first().itemsOf(BandKind::Detail).isEmpty());
}

void TestReportModel::dataFromDataSet()
{
    DataSet ds;
    ds.createInMemory({{QStringLiteral("faxno"), QMetaType::QString, false, 20},
                       {QStringLiteral("number"), QMetaType::Int, false, 0}});
    for (int i = 1; i <= 3; ++i) {
        ds.append();
        ds.setValue(QStringLiteral("faxno"), QString::number(100 + i));
        ds.setValue(QStringLiteral("number"), i);
        ds.post();
    }
    // Positions count from 0, so the cursor stands on the second row. Copying all rows must take
    // no notice of it; copying the current row must give number 2.
    ds.moveTo(1);
    // FAXNO is found although the dataset spells it faxno, and a field the dataset does not have
    // reads as null instead of failing.
    const ReportData all =
        ReportData::fromDataSet(ds, {QStringLiteral("FAXNO"), QStringLiteral("missing")});
    QCOMPARE(all.rowCount(), 3);
    QCOMPARE(all.value(2, QStringLiteral("faxno")).toString(), QStringLiteral("103"));
    QVERIFY(all.value(0, QStringLiteral("missing")).isNull());
    // An empty field list sets no limit: number can be read here without having been asked for.
    const ReportData current = ReportData::fromDataSet(ds, {}, true);
    QCOMPARE(current.rowCount(), 1);
    QCOMPARE(current.value(0, QStringLiteral("number")).toInt(), 2);
    DataSet closed;
    QCOMPARE(ReportData::fromDataSet(closed, {QStringLiteral("x")}).rowCount(), 0);
}

void TestReportModel::textBesideFindsTheValue()
{
    // The page is filled by hand, so the lookup is tested without the layout. Since far is added
    // before 12, and next line before its label, a lookup that simply took the following item of
    // the list would fail.
    ReportPage page;
    auto add = [&page](double x, double y, double w, const QString &text) {
        PageItem item;
        item.rect = QRectF(x, y, w, 6);
        item.text = text;
        page.items << item;
    };
    add(0, 10, 20, QStringLiteral("总件数"));
    add(60, 10, 20, QStringLiteral("far"));
    add(22, 10, 20, QStringLiteral("12"));
    add(22, 17, 20, QStringLiteral("next line"));
    add(0, 17, 20, QStringLiteral("总重量"));
    // Both candidates lie to the right of the label on its line; the one at 22 is nearer than the
    // one at 60.
    QCOMPARE(page.textBeside(QStringLiteral("总件数")), QStringLiteral("12"));
    // The second line starts at 17, below the first one's 10 to 16, so items of the two lines do
    // not mix.
    QCOMPARE(page.textBeside(QStringLiteral("总重量")), QStringLiteral("next line"));
    QCOMPARE(page.textBeside(QStringLiteral("absent")), QString());
}

// This main sets up a QCoreApplication without a GUI. The .moc include after it is needed because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestReportModel)
#include "tst_reportmodel.moc"
