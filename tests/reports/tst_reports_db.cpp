/*
 * Builds each report from rows the test itself inserts, lays it out and compares the texts and
 * positions of the page items with figures worked out by hand. init() gives each test a new login,
 * data module and dialog double; a test then adds consignments, opens the dataset the report reads
 * and either calls ReportRenderer::layout() directly or goes through a preview function. In the
 * second case capturedDocument() takes the document out of the preview window. The order matters:
 * the dataset must be open, and on the right row, before the report is built. Tests that read a
 * PDF's text back depend on the external tool pdftotext and check less without it.
 */
#include "DataSet.h"
#include "Database.h"
#include "Fixtures.h"
#include "DemoData.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "ReportPreview.h"
#include "ReportRenderer.h"
#include "ReportTemplates.h"
#include "Reprint.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// The printed reports built from the database: the dispatch list with its
// totals and worked lines, the pick-up list grouped by waybill in the rows'
// order, the delivery note of the current consignment with its branch's
// heading, the hand-over and sign-off sheets, page breaks, the preview
// through the dialog double, and PDF files that carry the Chinese captions.
class TestReportsDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void matchCarTotals_data();
    void matchCarTotals();
    void matchCarLines();
    void matchCarTwoPages();
    void emptyNumberListsGiveNoRows();
    void goodsListGroupsInDatabaseOrder();
    void pickUpNote_data();
    void pickUpNote();
    void pickUpNoteAfterReprint();
    void pickUpNoteNamesTheCashier();
    void pickUpNoteWithoutCurrentRow();
    void handOverSheet();
    void signOffList();
    void everyNameResolves_data();
    void everyNameResolves();
    void previewFindZoomSave();
    void directPrintWithoutPrinter();
    void printToPrinter();
    void pdfCarriesChineseCaptions();
    void renderReportsToPdfWritesEveryTemplate();

private:
    // Inserts one GoodsInfo row with the given columns and returns its NumID.
    int addGoods(const QVariantHash &values);
    // Returns the numbers in the order of insertion, which differs from the order of BillID that
    // the dispatch list prints.
    QList<int> addMatchCarFixture();

    // Created in init() and deleted in cleanup(), so no open dataset or current row passes from
    // one test to the next.
    TDmQuavik *m_dm = nullptr;
    // Records messages, previews and save dialogs, and supplies the queued answers.
    ScriptedDialogs *m_dialogs = nullptr;
};

namespace
{

const QString kUser = QStringLiteral("张三");
// The branch of the logged-in user, and of each row addGoods() writes without an Addr of its own.
const QString kAddr = QStringLiteral("总部");
// A fixed time keeps printed dates comparable as exact text. Its one-digit parts also show the
// zero padding: 9:08:07 must print as "09:08:07".
const QDateTime kPrintTime(QDate(2024, 5, 1), QTime(9, 8, 7));

// Only the test's own column names reach the statement text.
QString insertSql(const QStringList &columns)
{
    // One mark for each column, so that the values are bound and not written into the text.
    // Columns Addr and BillID give "insert into GoodsInfo (Addr,BillID) values (?,?)".
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into GoodsInfo (%1) values (%2)")
        .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// Returns an empty string when the tool is absent, fails to start or runs longer than a minute.
// Callers ask havePdfToText() first, so that a missing tool does not look like a missing caption.
QString pdfText(const QString &path)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (exe.isEmpty())
        return {};
    QProcess p;
    // The last "-" sends the text to standard output, and the encoding is fixed to match the
    // fromUtf8() below.
    p.start(exe, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text of the item under the cell showing \a caption: a table's value.
QString textBelow(const ReportPage &page, const QString &caption)
{
    // Cells are matched by geometry: the value starts at the caption's left edge and where the
    // caption ends. The 0.01 absorbs rounding in the computed positions.
    const PageItem *c = page.find(caption);
    // A marker text and not an empty string, so that a failed comparison tells a missing caption
    // from a missing value.
    if (!c)
        return QStringLiteral("<no caption>");
    for (const PageItem &item : page.items) {
        if (std::abs(item.rect.left() - c->rect.left()) < 0.01 &&
            std::abs(item.rect.top() - c->rect.bottom()) < 0.01 && !item.text.isEmpty())
            return item.text;
    }
    return {};
}

// True when an empty framed box follows the cell showing \a caption on its right.
bool emptyBoxBeside(const ReportPage &page, const QString &caption)
{
    const PageItem *c = page.find(caption);
    if (!c)
        return false;
    // The neighbour must start at the caption's right edge and on the same top, be without text
    // and have all four sides framed. A filled box or one with a side missing does not count.
    for (const PageItem &item : page.items) {
        if (std::abs(item.rect.left() - c->rect.right()) < 0.01 &&
            std::abs(item.rect.top() - c->rect.top()) < 0.01 && item.text.isEmpty() &&
            item.frame == FrameAll)
            return true;
    }
    return false;
}

// Detail lines of a page: the texts of each line left to right.
QList<QStringList> detailLines(const ReportPage &page)
{
    QList<QStringList> lines;
    // No item on the page starts at -1, so the first text opens a line and lines.last() below has
    // something to return.
    double top = -1;
    for (const PageItem &item : page.itemsOf(BandKind::Detail)) {
        // Barcodes are left out, so a line has one entry fewer than its report has columns when
        // one of them is a barcode. Indexes into a line have to allow for that.
        if (item.kind == ReportItem::Barcode)
            continue;
        // A change of the top edge starts a new line. This relies on the items of one line
        // following each other, left to right, in the page's list.
        if (std::abs(item.rect.top() - top) > 0.01) {
            lines.append(QStringList());
            top = item.rect.top();
        }
        lines.last() << item.text;
    }
    return lines;
}

// Runs show() and returns a copy of the document its preview was given. If no preview comes up,
// the result has no pages, and pages.first() on it is not allowed.
ReportDocument capturedDocument(ScriptedDialogs &dialogs, const std::function<void()> &show)
{
    ReportDocument doc;
    dialogs.setOnPreview([&doc](QWidget *w) {
        // A QVERIFY that fails in here leaves just the lambda: the failure is recorded, doc stays
        // empty and the calling test goes on.
        auto *preview = qobject_cast<ReportPreview *>(w);
        QVERIFY(preview);
        // The hook gets the window before it is shown, so no test waits for a user to close it.
        QVERIFY(!preview->isVisible());
        doc = preview->document();
    });
    show();
    // The hook refers to the local doc, so it has to be removed before this function returns; a
    // later preview would write to a variable that is gone.
    dialogs.setOnPreview({});
    return doc;
}

// Three rows made in memory, without the database. The caller deletes the set; the parent takes
// care of it when a failed check leaves the test early.
DataSet *handOverList(QObject *parent)
{
    auto *ds = new DataSet(QStringLiteral("handover"), parent);
    ds->createInMemory({{QStringLiteral("faxno"), QMetaType::QString, false, 20},
                        {QStringLiteral("gotype"), QMetaType::QString, false, 20},
                        {QStringLiteral("giveman"), QMetaType::QString, false, 20},
                        {QStringLiteral("givetime"), QMetaType::QDateTime, false, 0}});
    const QStringList requests = {QStringLiteral("加急"), QStringLiteral("普通"),
                                  QStringLiteral("急")};
    for (int i = 0; i < 3; ++i) {
        ds->append();
        ds->setValue(QStringLiteral("faxno"), QString::number(1001 + i));
        ds->setValue(QStringLiteral("gotype"), requests.at(i));
        ds->setValue(QStringLiteral("giveman"), kUser);
        // The rows are a minute apart: 09:08:07, 09:09:07 and 09:10:07.
        ds->setValue(QStringLiteral("givetime"), kPrintTime.addSecs(60 * i));
        ds->post();
    }
    return ds;
}

// Two rows in memory, owned like those of handOverList().
DataSet *signOffList(QObject *parent)
{
    auto *ds = new DataSet(QStringLiteral("single"), parent);
    ds->createInMemory({{QStringLiteral("faxno"), QMetaType::QString, false, 20},
                        {QStringLiteral("number"), QMetaType::Int, false, 0}});
    for (int i = 0; i < 2; ++i) {
        ds->append();
        ds->setValue(QStringLiteral("faxno"), QString::number(2001 + i));
        // Gives 2 and then 1, against the running numbers 1 and 2 that the report prints, so that
        // swapped columns would be noticed.
        ds->setValue(QStringLiteral("number"), 2 - i);
        ds->post();
    }
    return ds;
}

} // namespace

void TestReportsDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // LoginInfo is a global pointer, which is why cleanup() has to delete it and set it back to
    // null for the next test.
    LoginInfo = new TLoginInfo;
    LoginInfo->UserName = kUser;
    LoginInfo->Addr = kAddr;
    LoginInfo->LoggedIn = true;
    m_dm = new TDmQuavik;
    m_dialogs = new ScriptedDialogs;
}

void TestReportsDb::cleanup()
{
    delete m_dialogs;
    m_dialogs = nullptr;
    delete m_dm;
    m_dm = nullptr;
    delete LoginInfo;
    LoginInfo = nullptr;
    // The database is dropped last, when the data module with its datasets is gone.
    TestSupport::dropDatabase(Database::kMain);
}

// A row without an Addr gets that of the logged-in user. Columns not named are left to the table's
// defaults, which is how the tests get empty fees.
int TestReportsDb::addGoods(const QVariantHash &values)
{
    QVariantHash v = values;
    if (!v.contains(QStringLiteral("Addr")))
        v.insert(QStringLiteral("Addr"), kAddr);
    // A hash has no fixed order, so the keys are taken once and the values collected along the
    // same list. Each value then meets the mark of its own column.
    const QStringList columns = v.keys();
    QVariantList params;
    for (const QString &c : columns)
        params << v.value(c);
    Fixtures::pastRules(Database::main(), insertSql(columns), params);
    // The highest NumID is the new row's as long as numbers grow and nothing else inserts; both
    // are needed for the numbers the tests compare.
    return Sql::scalar(Database::main(), QStringLiteral("select max(NumID) from GoodsInfo"))
        .toInt();
}

// Three consignments of one driver: the worked figures of the consignment
// record (30 + 200 − 12.5, prepaid 50), the desk's (5.5 + 5 − 0) and one
// without any fee.
QList<int> TestReportsDb::addMatchCarFixture()
{
    const QString driver = QStringLiteral("赵六");
    const QString when = QStringLiteral("2024-05-01 10:00:00");
    // Inserted first but with BillID B2, so it prints second. PickUpCost 10 is in none of the
    // expected totals: the fees add up to 30 + 5.5 = 35.5.
    const int a = addGoods({{QStringLiteral("BillID"), QStringLiteral("B2")},
                            {QStringLiteral("Consign"), QStringLiteral("顺达")},
                            {QStringLiteral("ConsigneeInfo"), QStringLiteral("王五/13800000000")},
                            {QStringLiteral("GoodsCount"), 3},
                            {QStringLiteral("GoodsWeight"), 12.5},
                            {QStringLiteral("ServiceCharge"), 30},
                            {QStringLiteral("ArriveFreight"), 200},
                            {QStringLiteral("TransferCost"), 12.5},
                            {QStringLiteral("ForeordainFreight"), 50},
                            {QStringLiteral("PickUpCost"), 10},
                            {QStringLiteral("FactDirection"), QStringLiteral("天河")},
                            {QStringLiteral("Motorman"), driver},
                            {QStringLiteral("DeliverDate"), when}});
    // BillID B1 makes this the first printed line although its number is the second.
    const int b = addGoods({{QStringLiteral("BillID"), QStringLiteral("B1")},
                            {QStringLiteral("Consign"), QStringLiteral("快达")},
                            {QStringLiteral("ConsigneeInfo"), QStringLiteral("李四/13900000000")},
                            {QStringLiteral("GoodsCount"), 2},
                            {QStringLiteral("GoodsWeight"), 3.0},
                            {QStringLiteral("ServiceCharge"), 5.5},
                            {QStringLiteral("ArriveFreight"), 5},
                            {QStringLiteral("TransferCost"), 0},
                            {QStringLiteral("ForeordainFreight"), 0},
                            {QStringLiteral("FactDirection"), QStringLiteral("越秀")},
                            {QStringLiteral("Motorman"), driver},
                            {QStringLiteral("DeliverDate"), when}});
    // Weight, fees and direction are left out, to show that empty values neither break the sums
    // nor print as blanks.
    const int c = addGoods({{QStringLiteral("BillID"), QStringLiteral("B3")},
                            {QStringLiteral("Consign"), QStringLiteral("顺达")},
                            {QStringLiteral("ConsigneeInfo"), QStringLiteral("陈七")},
                            {QStringLiteral("GoodsCount"), 1},
                            {QStringLiteral("Motorman"), driver},
                            {QStringLiteral("DeliverDate"), when}});
    return {a, b, c};
}

// The sums over the three consignments: pieces 3 + 2 + 1 = 6, weight 12.5 + 3 = 15.5, fees 30 +
// 5.5 = 35.5, freight 200 + 5 = 205, prepaid 50 and cost 12.5.
void TestReportsDb::matchCarTotals_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");

    QTest::newRow("总件数") << QStringLiteral("总件数") << QStringLiteral("6");
    QTest::newRow("总重量") << QStringLiteral("总重量") << QStringLiteral("15.5");
    QTest::newRow("总提送费") << QStringLiteral("总提送费") << QStringLiteral("35.5");
    QTest::newRow("总到付运费") << QStringLiteral("总到付运费") << QStringLiteral("205.0");
    QTest::newRow("总预付费") << QStringLiteral("总预付费") << QStringLiteral("50.0");
    QTest::newRow("总成本") << QStringLiteral("总成本") << QStringLiteral("12.5");
    QTest::newRow("总票数") << QStringLiteral("总票数") << QStringLiteral("3");
    // Fees and prepaid: 35.5 + 50 = 85.5. The freight to be collected is not part of it.
    QTest::newRow("实际营业收入") << QStringLiteral("实际营业收入 = 提送货费 + 预付费 =")
                                  << QStringLiteral("85.5");
    // The 85.5 of the row above less the transfer cost: 85.5 - 12.5 = 73.
    QTest::newRow("营业毛利") << QStringLiteral("营业毛利 = 提送货费 + 预付费 - 中转成本 =")
                              << QStringLiteral("73.0");
    // Here the freight counts and the prepaid amount does not: 35.5 + 205 - 12.5 = 228. The next
    // row must show the same figure, which is also the sum of the lines: 10.5 + 217.5 + 0.
    QTest::newRow("收银上交") << QStringLiteral("收银上交 = 提送货费+ 到付运费 -中转成本 =")
                              << QStringLiteral("228.0");
    QTest::newRow("总收银合计") << QStringLiteral("总收银合计") << QStringLiteral("228.0");
    // Comes from the kPrintTime handed to the report and not from the clock.
    QTest::newRow("打印日期") << QStringLiteral("打印日期") << QStringLiteral("2024-05-01");
}

void TestReportsDb::matchCarTotals()
{
    QFETCH(QString, caption);
    QFETCH(QString, value);
    // init() runs for each data row, so the consignments have to be inserted again each time.
    const QList<int> ids = addMatchCarFixture();
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql(ids));
    const ReportDocument doc =
        ReportRenderer::layout(ReportTemplates::matchCarList(*m_dm->SmpDsMatchCar, kPrintTime));
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    // The caption has to be unique on the page; with two of them textBeside() might read the value
    // of the wrong cell.
    QCOMPARE(page.count(caption), 1);
    QCOMPARE(page.textBeside(caption), value);
    QVERIFY(page.contains(QStringLiteral("总计")));
}

void TestReportsDb::matchCarLines()
{
    QList<int> ids = addMatchCarFixture();
    // A number typed twice is listed once.
    ids << ids.first();
    // Shows that the single preview counted below comes from this call.
    QVERIFY(m_dialogs->previews().isEmpty());
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql(ids));
    // The function takes no dataset: the list has to be open in the data module before it is
    // called.
    const ReportDocument doc = capturedDocument(*m_dialogs, [] { previewMatchCarList(); });
    QCOMPARE(m_dialogs->previews().size(), 1);
    QCOMPARE(doc.name, QStringLiteral("frRepMatchCar"));
    const ReportPage &page = doc.pages.first();
    QVERIFY(page.contains(QStringLiteral("配车报表")));
    QVERIFY(page.contains(QStringLiteral("司机：赵六")));
    QCOMPARE(page.itemsOf(BandKind::ColumnHeader).size(), 14);
    QStringList captions;
    for (const PageItem &item : page.itemsOf(BandKind::ColumnHeader))
        captions << item.text;
    QCOMPARE(
        captions,
        (QStringList{QStringLiteral("编号"), QStringLiteral("条码"), QStringLiteral("司机"), QStringLiteral("收货人信息"),
                     QStringLiteral("实际去向"), QStringLiteral("分单号"), QStringLiteral("件数"),
                     QStringLiteral("重量"), QStringLiteral("提送货费"), QStringLiteral("到付运费"),
                     QStringLiteral("预付费"), QStringLiteral("中转成本"),
                     QStringLiteral("收银合计"), QStringLiteral("送货日期")}));
    // Ordered by BillID; "收银合计" = ServiceCharge + ArriveFreight − TransferCost.
    const QList<QStringList> lines = detailLines(page);
    // Three lines although four numbers were asked for.
    QCOMPARE(lines.size(), 3);
    const QString when = QStringLiteral("2024-05-01 10:00:00");
    // Thirteen texts for fourteen columns, as the barcode is skipped. The sub-bill cell joins
    // BillID and Consign to "B1快达", and the last amount is 5.5 + 5 - 0 = 10.5.
    QCOMPARE(lines.at(0),
             (QStringList{QString::number(ids.at(1)), QStringLiteral("赵六"),
                          QStringLiteral("李四/13900000000"), QStringLiteral("越秀"),
                          QStringLiteral("B1快达"), QStringLiteral("2"), QStringLiteral("3.0"),
                          QStringLiteral("5.5"), QStringLiteral("5.0"), QStringLiteral("0.0"),
                          QStringLiteral("0.0"), QStringLiteral("10.5"), when}));
    // The last amount is 30 + 200 - 12.5 = 217.5; the prepaid 50 has a column of its own and is
    // not added.
    QCOMPARE(lines.at(1),
             (QStringList{QString::number(ids.at(0)), QStringLiteral("赵六"),
                          QStringLiteral("王五/13800000000"), QStringLiteral("天河"),
                          QStringLiteral("B2顺达"), QStringLiteral("3"), QStringLiteral("12.5"),
                          QStringLiteral("30.0"), QStringLiteral("200.0"), QStringLiteral("50.0"),
                          QStringLiteral("12.5"), QStringLiteral("217.5"), when}));
    // Empty fees count as 0.
    QCOMPARE(lines.at(2).mid(5, 7),
             (QStringList{QStringLiteral("1"), QStringLiteral("0.0"), QStringLiteral("0.0"),
                          QStringLiteral("0.0"), QStringLiteral("0.0"), QStringLiteral("0.0"),
                          QStringLiteral("0.0")}));
    // Footer text has the page number filled in already, so it can be compared as printed.
    QCOMPARE(page.itemsOf(BandKind::PageFooter).first().text, QStringLiteral("第1页"));
}

void TestReportsDb::matchCarTwoPages()
{
    QList<int> ids;
    // The number is padded to three digits because the list is sorted by BillID as text: unpadded,
    // B10 would come before B2 and the expected order below would not hold.
    for (int i = 1; i <= 45; ++i) {
        ids << addGoods(
            {{QStringLiteral("BillID"), QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'))},
             {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人%1").arg(i)},
             {QStringLiteral("GoodsCount"), 1},
             {QStringLiteral("ServiceCharge"), 10},
             {QStringLiteral("Motorman"), QStringLiteral("赵六")}});
    }
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql(ids));
    const ReportDocument doc =
        ReportRenderer::layout(ReportTemplates::matchCarList(*m_dm->SmpDsMatchCar, kPrintTime));
    // The number of rows is chosen to need a second page; a change of row height or paper size may
    // call for another number here.
    QCOMPARE(doc.pageCount(), 2);
    QStringList numbers;
    for (const ReportPage &page : doc.pages) {
        // The column titles at the top of both pages, the page number at the bottom.
        for (const QString &caption : {QStringLiteral("编号"), QStringLiteral("收货人信息"),
                                       QStringLiteral("收银合计"), QStringLiteral("送货日期")})
            QCOMPARE(page.count(caption), 1);
        QCOMPARE(page.itemsOf(BandKind::PageFooter).first().text,
                 QStringLiteral("第%1页").arg(page.number));
        // The first text of a line is the consignment's number, collected across both pages.
        for (const QStringList &line : detailLines(page))
            numbers << line.first();
        // The last row of a page must end above the footer and not run into it.
        QVERIFY(page.itemsOf(BandKind::PageFooter).first().rect.top() >=
                page.itemsOf(BandKind::Detail).last().rect.bottom());
    }
    QVERIFY(doc.pages.at(1).contains(QStringLiteral("第2页")));
    QStringList expected;
    for (int id : ids)
        expected << QString::number(id);
    // Compared as a whole list: a row lost, repeated or moved at the page break would show.
    QCOMPARE(numbers, expected);
    // The totals belong after the last row, so the first page has none and the second has those of
    // all 45 rows: 45 × 10 = 450.
    QVERIFY(doc.pages.at(0).itemsOf(BandKind::Summary).isEmpty());
    QCOMPARE(doc.pages.at(1).textBeside(QStringLiteral("总票数")), QStringLiteral("45"));
    QCOMPARE(doc.pages.at(1).textBeside(QStringLiteral("总提送费")), QStringLiteral("450.0"));
    // The report title is not repeated on the second page, unlike the column titles.
    QVERIFY(!doc.pages.at(1).contains(QStringLiteral("配车报表")));
}

void TestReportsDb::emptyNumberListsGiveNoRows()
{
    // With rows in the table, a statement that simply lost its condition would return three of
    // them and fail the checks below.
    addMatchCarFixture();
    // An empty list must still give a statement that runs, although SQL has no empty "in ()" in
    // general.
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql({}));
    QVERIFY(m_dm->SmpDsMatchCar->isEmpty());
    m_dm->smpgoodslist->open(ReportTemplates::goodsListSql({}));
    QVERIFY(m_dm->smpgoodslist->isEmpty());
    // An empty dispatch list is not shown; the summary of an empty pick-up list is.
    previewMatchCarList();
    QVERIFY(m_dialogs->previews().isEmpty());
    // With no rows there is still one page, which carries the summary with "0件".
    const ReportDocument doc = capturedDocument(*m_dialogs, [] { previewGoodsList(); });
    QCOMPARE(doc.pages.first().textBeside(QStringLiteral("总件数")), QStringLiteral("0件"));
}

void TestReportsDb::goodsListGroupsInDatabaseOrder()
{
    const QString w1 = QStringLiteral("784-11111111");
    const QString w2 = QStringLiteral("784-22222222");
    auto row = [this](const QString &waybill, const QString &bill, int count, double weight) {
        return addGoods({{QStringLiteral("Waybill"), waybill},
                         {QStringLiteral("BillID"), bill},
                         {QStringLiteral("Consign"), QStringLiteral("顺达")},
                         {QStringLiteral("ScheduledFlight"), QStringLiteral("CZ3101")},
                         {QStringLiteral("GoodsCount"), count},
                         {QStringLiteral("GoodsWeight"), weight},
                         {QStringLiteral("ArrivedState"), QStringLiteral("未到")}});
    };
    QList<int> ids;
    // The waybills run w1, w1, w2, w1. The last row is not next to its namesakes, so it has to
    // open a third group and not join the first.
    ids << row(w1, QStringLiteral("H1"), 2, 1.5) << row(w1, QStringLiteral("H2"), 3, 2.0)
        << row(w2, QStringLiteral("H3"), 4, 10.0) << row(w1, QStringLiteral("H4"), 1, 0.5);
    // Entered twice in the number list, printed once.
    ids << ids.at(2);
    // Only the four distinct numbers may count: with H3 taken twice the total would be 14 pieces
    // and not 10.
    m_dm->smpgoodslist->open(ReportTemplates::goodsListSql(ids));
    const ReportDocument doc = capturedDocument(*m_dialogs, [] { previewGoodsList(); });
    QCOMPARE(doc.name, QStringLiteral("frRepgoodslist"));
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();

    QStringList headers;
    for (const PageItem &item : page.itemsOf(BandKind::GroupHeader))
        headers << item.text;
    // w1 heads two groups, as a group ends where the waybill changes from one row to the next.
    QCOMPARE(headers, (QStringList{QStringLiteral("正单号"), w1, QStringLiteral("正单号"), w2,
                                   QStringLiteral("正单号"), w1}));
    QStringList footers;
    for (const PageItem &item : page.itemsOf(BandKind::GroupFooter)) {
        // Footer cells without text are passed over, so just captions and subtotals are compared.
        if (!item.text.isEmpty())
            footers << item.text;
    }
    const QString sub = QStringLiteral("小计:");
    const QString pieces = QStringLiteral("件数");
    const QString weight = QStringLiteral("重量");
    // Subtotals start again with each group: 2 + 3 = 5 pieces and 1.5 + 2 = 3.5 kg, then 4 and 10,
    // then 1 and 0.5.
    QCOMPARE(footers,
             (QStringList{sub, pieces, QStringLiteral("5件"), weight, QStringLiteral("3.5KG"), sub,
                          pieces, QStringLiteral("4件"), weight, QStringLiteral("10.0KG"), sub,
                          pieces, QStringLiteral("1件"), weight, QStringLiteral("0.5KG")}));
    const QList<QStringList> lines = detailLines(page);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0),
             (QStringList{QStringLiteral("顺达"), QStringLiteral("CZ3101"), QStringLiteral("H1"),
                          QStringLiteral("2"), QStringLiteral("1.5")}));
    // The grand total runs over all groups: 5 + 4 + 1 = 10 pieces and 3.5 + 10 + 0.5 = 14 kg.
    QCOMPARE(page.textBeside(QStringLiteral("总件数")), QStringLiteral("10件"));
    QCOMPARE(page.textBeside(QStringLiteral("总重量")), QStringLiteral("14.0KG"));
    QVERIFY(page.contains(QStringLiteral("机场提货清单")));
    QCOMPARE(page.textBeside(QStringLiteral("打印人：")), kUser);
    // The list is stamped with the current time, so just the form of the text can be checked.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(page.textBeside(QStringLiteral("打印时间:")))
                .hasMatch());
    for (const QString &caption : {QStringLiteral("发货代理"), QStringLiteral("航班号"),
                                   QStringLiteral("分单号"), pieces, weight, QStringLiteral("条码")})
        QVERIFY2(page.itemsOf(BandKind::ColumnHeader).size() == 6 && page.contains(caption),
                 qPrintable(caption));
}

// The same note is expected from both sources of the branch texts.
void TestReportsDb::pickUpNote_data()
{
    QTest::addColumn<bool>("openArrivedInfo");

    // The data module's dataset of the branch texts, here holding another
    // branch's row first; or closed, so the texts come from the database.
    QTest::newRow("from the data module") << true;
    QTest::newRow("dataset closed") << false;
}

void TestReportsDb::pickUpNote()
{
    QFETCH(bool, openArrivedInfo);
    const QString other = QStringLiteral("分部");
    // The other branch goes in first: code that takes the first row and ignores Addr would print
    // the wrong heading.
    for (const QString &addr : {other, kAddr}) {
        Sql::exec(
            Database::main(),
            QStringLiteral("insert into ArrivedInfo (Addr, TitleText, TouchInfo) values (?, ?, ?)"),
            {addr, addr + QStringLiteral("货运站提货单"), QStringLiteral("提货电话：") + addr});
    }
    if (openArrivedInfo)
        m_dm->SmpDsArrivedInfo->open(QStringLiteral("select * from ArrivedInfo order by ID"));

    // A row that must not be printed: the dataset stands on it after opening, and last() moves on
    // to the one under test.
    addGoods({{QStringLiteral("Waybill"), QStringLiteral("first")}});
    const int id = addGoods({{QStringLiteral("Direction"), QStringLiteral("天河")},
                             {QStringLiteral("Consign"), QStringLiteral("顺达")},
                             {QStringLiteral("ScheduledFlight"), QStringLiteral("CZ3101")},
                             {QStringLiteral("ArrivedDate"), QStringLiteral("2024-04-30 08:00:00")},
                             {QStringLiteral("FactDirection"), QStringLiteral("越秀")},
                             {QStringLiteral("Waybill"), QStringLiteral("784-12345678")},
                             {QStringLiteral("BillID"), QStringLiteral("H88")},
                             {QStringLiteral("ConsigneeInfo"), QStringLiteral("王五/13800000000")},
                             {QStringLiteral("GoodsCount"), 3},
                             {QStringLiteral("GoodsWeight"), 12.5},
                             {QStringLiteral("ServiceCharge"), 30},
                             {QStringLiteral("ArriveFreight"), 200},
                             {QStringLiteral("TransferCost"), 12.5},
                             {QStringLiteral("PrintCount"), 2},
                             {QStringLiteral("PrintMan"), QStringLiteral("李四")},
                             {QStringLiteral("LabelState"), QStringLiteral("随货签收单")},
                             {QStringLiteral("DeliverRequest"), QStringLiteral("加急")}});
    m_dm->SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    m_dm->SmpDsGoodsInfo->last();

    const ReportDocument doc = capturedDocument(*m_dialogs, [] { previewPickUpNote(); });
    QCOMPARE(m_dialogs->previews().size(), 1);
    QCOMPARE(doc.name, QStringLiteral("frRepPickUp"));
    // This note is meant for the default printer, the mode directPrintWithoutPrinter() tries out.
    QCOMPARE(doc.printMode, ReportPrintMode::DefaultPrinter);
    QCOMPARE(doc.pageCount(), 1);
    QVERIFY(doc.unresolved.isEmpty());
    const ReportPage &page = doc.pages.first();

    // The heading of the consignment's own branch.
    QVERIFY(page.contains(QStringLiteral("总部货运站提货单")));
    QVERIFY(!page.contains(QStringLiteral("分部货运站提货单")));
    QVERIFY(page.contains(QStringLiteral("提货电话：总部")));
    // The figure next to the title is PrintCount.
    QCOMPARE(page.textBeside(QStringLiteral("提货单")), QStringLiteral("2"));
    QCOMPARE(page.textBeside(QStringLiteral("编  号")), QString::number(id));

    // Captions and values must match character for character, including which captions end in a
    // colon.
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("去向:"), QStringLiteral("天河")},
        {QStringLiteral("发货代理:"), QStringLiteral("顺达")},
        {QStringLiteral("航班车次:"), QStringLiteral("CZ3101")},
        {QStringLiteral("到达日期:"), QStringLiteral("2024-04-30 08:00:00")},
        {QStringLiteral("实际去向:"), QStringLiteral("越秀")},
        {QStringLiteral("运单号:"), QStringLiteral("784-12345678")},
        {QStringLiteral("分单号:"), QStringLiteral("H88")},
        {QStringLiteral("信息"), QStringLiteral("王五/13800000000")},
        {QStringLiteral("打单人"), QStringLiteral("李四")},
    };
    for (const auto &[caption, value] : fields)
        QCOMPARE(page.textBeside(caption), value);
    QVERIFY(page.contains(QStringLiteral("收货人")));

    // "合计" is the fee plus the freight, without the transfer cost.
    QCOMPARE(textBelow(page, QStringLiteral("件数")), QStringLiteral("3"));
    QCOMPARE(textBelow(page, QStringLiteral("重量(KG)")), QStringLiteral("12.5"));
    QCOMPARE(textBelow(page, QStringLiteral("提货费")), QStringLiteral("30.0"));
    QCOMPARE(textBelow(page, QStringLiteral("到付运费")), QStringLiteral("200.0"));
    // 30 + 200 = 230. With the transfer cost of 12.5 taken off, as the dispatch list does, it
    // would be 217.5.
    QCOMPARE(textBelow(page, QStringLiteral("合计")), QStringLiteral("230.0"));

    // Boxes to be filled in by hand. The cashier's two are empty because this consignment has no
    // GetMoneyMan or GetMoneyDate; pickUpNoteNamesTheCashier() has the other case.
    for (const QString &box :
         {QStringLiteral("收银时间"), QStringLiteral("收银员"), QStringLiteral("签收时间"),
          QStringLiteral("签收人"), QStringLiteral("签收人证件"), QStringLiteral("外包装完好")})
        QVERIFY2(emptyBoxBeside(page, box), qPrintable(box));
    QVERIFY(page.contains(QStringLiteral("随货签收单")));
    QVERIFY(page.contains(QStringLiteral("加急")));
    QVERIFY(page.contains(QStringLiteral("*")));
    QVERIFY(
        page.contains(QStringLiteral(" 温馨提示:为了您的货物安全，粗线框中的内容请您详细填写！")));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(page.textBeside(QStringLiteral("打印日期")))
                .hasMatch());

    // The three copies along the right edge, top to bottom.
    const QStringList copies = {QStringLiteral("白联:财务收银联"),
                                QStringLiteral("红联：收据凭证联"),
                                QStringLiteral("黄联：仓库提货联")};
    // Starts above the page so that the first copy passes the comparison too.
    double lastTop = -1;
    for (const QString &copy : copies) {
        const PageItem *item = page.find(copy);
        QVERIFY2(item, qPrintable(copy));
        QVERIFY(item->vertical);
        // Each copy's label has to lie in the rightmost 15% of the page.
        QVERIFY(item->rect.left() > page.width * 0.85);
        QVERIFY(item->rect.top() > lastTop);
        lastTop = item->rect.top();
    }
    // Nothing else may reach into the strip of the copy labels; the 0.01 allows for rounding where
    // a cell ends exactly at its edge.
    for (const PageItem &item : page.items) {
        if (!copies.contains(item.text))
            QVERIFY2(item.rect.right() <= page.find(copies.first())->rect.left() + 0.01,
                     qPrintable(item.text));
    }
}

void TestReportsDb::pickUpNoteAfterReprint()
{
    // The note shown after a reprint carries the count the reprint wrote.
    addGoods(
        {{QStringLiteral("PrintCount"), 1}, {QStringLiteral("PrintMan"), QStringLiteral("李四")}});
    m_dm->SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    // Starts from PrintCount 1, and the note must then show 2. The test does not reopen the
    // dataset in between.
    const Reprint::Result result = Reprint::reprintCurrent(*m_dm->SmpDsGoodsInfo, kUser);
    QCOMPARE(result.outcome, Reprint::Result::Printed);
    const ReportDocument doc = capturedDocument(*m_dialogs, [] { previewPickUpNote(); });
    QCOMPARE(doc.pages.first().textBeside(QStringLiteral("提货单")), QStringLiteral("2"));
}

void TestReportsDb::pickUpNoteNamesTheCashier()
{
    // Collected at the counter before the note is printed: who took the money and when.
    addGoods({{QStringLiteral("PrintCount"), 1},
              {QStringLiteral("GetMoneyMan"), QStringLiteral("王收银->现金")},
              {QStringLiteral("GetMoneyDate"), QStringLiteral("2024-05-01 09:30:00")}});
    m_dm->SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    const ReportDocument doc = capturedDocument(*m_dialogs, [] { previewPickUpNote(); });
    // The name is printed with the "->" part as stored, not cut at the arrow.
    QCOMPARE(doc.pages.first().textBeside(QStringLiteral("收银员")), QStringLiteral("王收银->现金"));
    QCOMPARE(doc.pages.first().textBeside(QStringLiteral("收银时间")),
             QStringLiteral("2024-05-01 09:30:00"));
}

void TestReportsDb::pickUpNoteWithoutCurrentRow()
{
    // Two cases without a row: first the dataset is not open at all, then it is open on an empty
    // table. Both have to end quietly, with neither a preview nor a message.
    previewPickUpNote();
    m_dm->SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo"));
    previewPickUpNote();
    QVERIFY(m_dialogs->previews().isEmpty());
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestReportsDb::handOverSheet()
{
    DataSet *list = handOverList(this);
    const ReportDocument doc =
        capturedDocument(*m_dialogs, [list] { previewHandOverSheet(*list); });
    // The document is a copy with its texts already filled in, so the list is no longer needed for
    // the checks.
    delete list;
    QCOMPARE(doc.name, QStringLiteral("frReportconfig"));
    QCOMPARE(doc.printMode, ReportPrintMode::DefaultPrinter);
    const ReportPage &page = doc.pages.first();
    QVERIFY(page.contains(QStringLiteral("配送单单据交接表")));
    // No time is passed to the sheet, so the test can just ask for some text there.
    QVERIFY(!page.textBeside(QStringLiteral("打印时间:")).isEmpty());
    QStringList captions;
    for (const PageItem &item : page.itemsOf(BandKind::ColumnHeader))
        captions << item.text;
    QCOMPARE(captions, (QStringList{QStringLiteral("序号"), QStringLiteral("传真编号"),
                                    QStringLiteral("条码"), QStringLiteral("送货要求"), QStringLiteral("单据交接人"),
                                    QStringLiteral("交接时间")}));
    const QList<QStringList> lines = detailLines(page);
    QCOMPARE(lines.size(), 3);
    // Five texts for six columns, without the barcode. The first is a running number that the
    // report counts itself; the list has no such field.
    QCOMPARE(lines.at(0),
             (QStringList{QStringLiteral("1"), QStringLiteral("1001"), QStringLiteral("加急"),
                          kUser, QStringLiteral("2024-05-01 09:08:07")}));
    QCOMPARE(lines.at(2).first(), QStringLiteral("3"));
    // Index 4 is the time, two minutes after the first row's.
    QCOMPARE(lines.at(2).at(4), QStringLiteral("2024-05-01 09:10:07"));
    // The signature line belongs to the summary, so it follows the rows and is not repeated with
    // the page heading.
    QVERIFY(page.find(QStringLiteral("接单人签名："))->band == BandKind::Summary);
}

void TestReportsDb::signOffList()
{
    // The leading :: is needed: inside the class the plain name means this test method, which
    // hides the function that builds the list.
    DataSet *list = ::signOffList(this);
    const ReportDocument doc = capturedDocument(*m_dialogs, [list] {
        previewSignOffList(*list, kUser, QStringLiteral("2024-05-01 10:00:00"));
    });
    delete list;
    QCOMPARE(doc.name, QStringLiteral("frReportsingle"));
    const ReportPage &page = doc.pages.first();
    QVERIFY(page.contains(QStringLiteral("签收单确收报表")));
    const QList<QStringList> lines = detailLines(page);
    // Each line is the running number, the document number and the number of copies; the last runs
    // against the first, 2 and then 1.
    QCOMPARE(lines, (QList<QStringList>{
                        {QStringLiteral("1"), QStringLiteral("2001"), QStringLiteral("2")},
                        {QStringLiteral("2"), QStringLiteral("2002"), QStringLiteral("1")}}));
    // User and time are joined by a slash in one cell.
    QCOMPARE(page.textBeside(QStringLiteral("确收人/时间:")),
             QStringLiteral("张三/2024-05-01 10:00:00"));
    QVERIFY(page.contains(QStringLiteral("交接人签名：")));
    for (const QString &caption :
         {QStringLiteral("序号"), QStringLiteral("单据编号"), QStringLiteral("签收单份数")})
        QCOMPARE(page.count(caption), 1);
}

// One row for each template name; the name is both the label and the key into the table of
// builders.
void TestReportsDb::everyNameResolves_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name :
         {ReportTemplates::kPickUp, ReportTemplates::kMatchCar, ReportTemplates::kGoodsList,
          ReportTemplates::kHandOver, ReportTemplates::kSignOff, ReportTemplates::kImage})
        QTest::newRow(qPrintable(name)) << name;
}

void TestReportsDb::everyNameResolves()
{
    QFETCH(QString, name);
    const QList<int> ids = addMatchCarFixture();
    // Local datasets take the place of the data module's: the builders work on whatever set they
    // are handed.
    DataSet goods;
    goods.open(QStringLiteral("select * from GoodsInfo order by NumID"));
    DataSet matchCar;
    matchCar.open(ReportTemplates::matchCarListSql(ids));
    DataSet list;
    list.open(ReportTemplates::goodsListSql(ids));
    DataSet images;
    images.createInMemory({{QStringLiteral("Img"), QMetaType::QByteArray, false, 0}});
    images.append();
    // Bytes that are no picture: the image report must still lay out a page and stay on the paper.
    images.setValue(QStringLiteral("Img"), QByteArray("not an image"));
    images.post();
    // No parent here, so the unique_ptr is the single owner of the list.
    std::unique_ptr<DataSet> handOver(handOverList(nullptr));
    std::unique_ptr<DataSet> signOff(::signOffList(nullptr));

    // The builders hold references to the sets above and run only when called, so just the report
    // of this data row is built. A new template name needs an entry here: calling the empty
    // function of an unknown key throws.
    const QHash<QString, std::function<Report()>> build = {
        {ReportTemplates::kPickUp, [&] { return ReportTemplates::pickUpNote(goods, {}); }},
        {ReportTemplates::kMatchCar, [&] { return ReportTemplates::matchCarList(matchCar); }},
        {ReportTemplates::kGoodsList, [&] { return ReportTemplates::goodsList(list, kUser); }},
        {ReportTemplates::kHandOver, [&] { return ReportTemplates::handOverSheet(*handOver); }},
        {ReportTemplates::kSignOff,
         [&] { return ReportTemplates::signOffList(*signOff, kUser, {}); }},
        {ReportTemplates::kImage, [&] { return ReportTemplates::imageReport(images); }},
    };
    const Report report = build.value(name)();
    QCOMPARE(report.name, name);
    const ReportDocument doc = ReportRenderer::layout(report);
    QVERIFY(doc.pageCount() >= 1);
    // On failure the names left in the list are printed, which points to the field to look for.
    QVERIFY2(doc.unresolved.isEmpty(), qPrintable(doc.unresolved.join(QLatin1Char(','))));
    // Nothing is placed outside the paper.
    for (const ReportPage &page : doc.pages) {
        for (const PageItem &item : page.items) {
            // normalized() puts the edges in order for an item with a negative width or height;
            // otherwise the four comparisons could pass or fail wrongly. The 1e-6 is for rounding
            // at the far edges.
            const QRectF r = item.rect.normalized();
            QVERIFY2(r.left() >= 0 && r.right() <= page.width + 1e-6 && r.top() >= 0 &&
                         r.bottom() <= page.height + 1e-6,
                     qPrintable(item.text));
        }
    }
}

void TestReportsDb::previewFindZoomSave()
{
    QList<int> ids;
    for (int i = 1; i <= 45; ++i)
        ids << addGoods(
            {{QStringLiteral("BillID"), QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'))}});
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql(ids));
    ReportPreview preview(
        ReportRenderer::layout(ReportTemplates::matchCarList(*m_dm->SmpDsMatchCar)));
    QCOMPARE(preview.document().pageCount(), 2);
    QCOMPARE(preview.windowTitle(), QStringLiteral("打印预览 - 配车报表"));

    // This text is on the second page alone, so the search also has to move the current page
    // there.
    QVERIFY(preview.find(QStringLiteral("第2页")));
    QCOMPARE(preview.foundPage(), 2);
    QCOMPARE(preview.currentPage(), 2);
    // The same text again goes on after the match; another text starts over.
    QVERIFY(preview.find(QStringLiteral("B04")));
    QCOMPARE(preview.foundPage(), 2);
    const QRectF first = preview.foundRect();
    // Case does not matter: "b04" counts as the same text, so the search goes on to the next match
    // further down the page.
    QVERIFY(preview.find(QStringLiteral("b04")));
    QCOMPARE(preview.foundPage(), 2);
    QVERIFY(preview.foundRect().top() > first.top());
    // Now the text differs, and the search begins at the first page again, where B001 matches.
    QVERIFY(preview.find(QStringLiteral("B0")));
    QCOMPARE(preview.foundPage(), 1);
    // Successful searches say nothing; the message below is the first.
    QVERIFY(m_dialogs->messages().isEmpty());
    QVERIFY(!preview.find(QStringLiteral("不存在的内容")));
    QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("找不到“不存在的内容”！"));
    // A failed search forgets the earlier match: page 0 means nothing is found, as pages count
    // from 1.
    QCOMPARE(preview.foundPage(), 0);

    // Zoom is held between 0.25 and 4; values outside are moved to the nearer limit and not
    // refused.
    preview.setZoom(10);
    QCOMPARE(preview.zoom(), 4.0);
    preview.setZoom(0.01);
    QCOMPARE(preview.zoom(), 0.25);
    // One step multiplies by 1.25: 0.25 × 1.25 = 0.3125.
    preview.actZoomIn->trigger();
    QCOMPARE(preview.zoom(), 0.3125);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dispatch.pdf"));
    // The path has to be queued before saveAsPdf() opens the save dialog, and each of the three
    // calls gets its own.
    m_dialogs->queueSavePath(path);
    QVERIFY(preview.saveAsPdf());
    QCOMPARE(m_dialogs->saves().last().defaultSuffix, QStringLiteral("pdf"));
    QVERIFY(QFileInfo(path).size() > 0);
    // Without the tool just this part is passed over; a QSKIP would drop the checks that follow.
    if (havePdfToText()) {
        const QString text = pdfText(path);
        QVERIFY(text.contains(QStringLiteral("第1页")));
        QVERIFY(text.contains(QStringLiteral("第2页")));
    }
    m_dialogs->queueSavePath(QString());
    QVERIFY(!preview.saveAsPdf());
    // A place that cannot be written is told, not passed over.
    m_dialogs->queueSavePath(dir.filePath(QStringLiteral("missing/dir/x.pdf")));
    // Has to be announced before the call that causes it. QTest also fails the test if the warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QVERIFY(!preview.saveAsPdf());
    QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
}

void TestReportsDb::directPrintWithoutPrinter()
{
    // With a default printer present, print() would put a real sheet on paper.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer; the test would print on it");
    ReportDocument doc;
    doc.title = QStringLiteral("提货单");
    doc.printMode = ReportPrintMode::DefaultPrinter;
    // One blank page, so that the missing printer is what stops the printing and not an empty
    // document.
    doc.pages << ReportPage{};
    ReportPreview preview(doc);
    QVERIFY(!preview.print());
    // The whole list of messages is compared, so a second message would fail too.
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("找不到默认打印机，不能打印！")});
}

void TestReportsDb::printToPrinter()
{
    QList<int> ids = addMatchCarFixture();
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql(ids));
    ReportPreview preview(
        ReportRenderer::layout(ReportTemplates::matchCarList(*m_dm->SmpDsMatchCar)));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // With PDF output QPrinter writes a file, so the printing path runs on a machine without any
    // printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(path);
    // printTo() is given the printer and so skips the choice that print() makes; it also sets the
    // paper, as the orientation below shows.
    QVERIFY(preview.printTo(printer));
    QVERIFY(m_dialogs->messages().isEmpty());
    // Landscape paper as the page says.
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QVERIFY(QFileInfo(path).size() > 0);
    if (havePdfToText())
        QVERIFY(pdfText(path).contains(QStringLiteral("配车报表")));
}

void TestReportsDb::pdfCarriesChineseCaptions()
{
    const QList<int> ids = addMatchCarFixture();
    m_dm->SmpDsMatchCar->open(ReportTemplates::matchCarListSql(ids));
    const ReportDocument doc =
        ReportRenderer::layout(ReportTemplates::matchCarList(*m_dm->SmpDsMatchCar, kPrintTime));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frRepMatchCar.pdf"));
    QString error;
    QVERIFY2(ReportRenderer::writePdf(doc, path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first five bytes identify a PDF file and can be checked without any tool.
    QVERIFY(file.read(5) == "%PDF-");
    if (!havePdfToText())
        QSKIP("pdftotext is not installed; only the PDF header was checked");
    const QString text = pdfText(path);
    // Title, column caption, a long formula, a total and a row's value: the text must be stored as
    // characters that can be read back, not just drawn as shapes. 228.0 is 35.5 + 205 - 12.5.
    for (const QString &caption :
         {QStringLiteral("配车报表"), QStringLiteral("收货人信息"), QStringLiteral("总收银合计"),
          QStringLiteral("营业毛利 = 提送货费 + 预付费 - 中转成本 ="), QStringLiteral("228.0"),
          QStringLiteral("王五/13800000000"), QStringLiteral("第1页")})
        QVERIFY2(text.contains(caption), qPrintable(caption + QStringLiteral(" in ") + text));
}

// The one test that fills the database from DemoData and lets a single call write all the reports.
void TestReportsDb::renderReportsToPdfWritesEveryTemplate()
{
    DemoData::insertReferenceData(Database::main(), kAddr, QStringLiteral("演示货运"));
    DemoData::Spread spread;
    spread.to = QDate::currentDate();
    // The consignments are spread over the 60 days up to today. The seed is fixed but the dates
    // move with the calendar, so the checks below use captions and no figures.
    spread.from = spread.to.addDays(-60);
    spread.seed = 7;
    DemoData::insertConsignments(Database::main(), kAddr, 400, spread);

    QTemporaryDir dir;
    // Just the folder is passed; the file names come from the templates, as the list below
    // expects.
    QVERIFY(renderReportsToPdf(dir.path()));
    const QList<QPair<QString, QString>> files = {
        {QStringLiteral("frRepPickUp"), QStringLiteral("黄联：仓库提货联")},
        {QStringLiteral("frRepMatchCar"), QStringLiteral("配车报表")},
        {QStringLiteral("frRepgoodslist"), QStringLiteral("机场提货清单")},
        {QStringLiteral("frReportconfig"), QStringLiteral("配送单单据交接表")},
        {QStringLiteral("frReportsingle"), QStringLiteral("签收单确收报表")},
        {QStringLiteral("frRepImg"), QString()},
    };
    for (const auto &[name, caption] : files) {
        const QString path = dir.filePath(name + QStringLiteral(".pdf"));
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        if (!caption.isEmpty() && havePdfToText()) {
            QString text = pdfText(path);
            // The pick-up note's caption is set vertically, and pdftotext may break such text over
            // several lines; joined again it can be found as one string.
            text.remove(QLatin1Char('\n'));
            QVERIFY2(text.contains(caption), qPrintable(name));
        }
    }
}

QTEST_MAIN(TestReportsDb)
#include "tst_reports_db.moc"
