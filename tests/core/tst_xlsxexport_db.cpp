/*
 * Writes data sets to .xlsx files through the exporter and has a Python process read them back, so
 * the exporter is not checked by its own code. One test compares a demo result with its workbook
 * cell by cell, another goes one row past what an .xls can hold, and a third checks how a file
 * name decides the format. Each test gets a fresh main database, which is dropped afterwards.
 */
#include "DS2Excel.h"
#include "DataSet.h"
#include "Database.h"
#include "DemoData.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// An independent reader: openpyxl, from Debian's python3-openpyxl. Prints
// every cell of the first sheet as JSON, with its type.
const char *const kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
rows = []
for r in ws.iter_rows(values_only=True):
    rows.append([None if v is None else ([v] if isinstance(v, str) else v) for v in r])
print(json.dumps({"max_row": ws.max_row, "rows": rows}))
)";

QString python()
{
    // The system interpreter, which has Debian's packages.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Reads the first sheet into out. Text arrives as a one-element array, a number bare and an empty
// cell as null, so the text "5" and the number 5 stay distinguishable in JSON. On failure out is
// left untouched and why gets the interpreter's error output.
bool readBack(const QString &path, QJsonObject *out, QString *why)
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // Ten minutes, since the large workbook has more than 65,000 rows to load.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    *out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return true;
}

bool openpyxlAvailable()
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    // The exit status is checked as well, because the exit code means nothing after a crash.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The .xlsx export: the same cells as the .xls, read back by another
// program, and no limit of 65,534 rows.
class TestXlsxExportDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void demoResultReadBackCellByCell();
    void beyondTheXlsLimit();
    void formatByExtension_data();
    void formatByExtension();
};

void TestXlsxExportDb::initTestCase()
{
    // A failure in initTestCase keeps the test functions from running, so a missing reader shows
    // up as one clear failure and not as a skipped check.
    if (!openpyxlAvailable())
        QFAIL("python3-openpyxl is needed (bash scripts/install-deps.sh --test)");
}

void TestXlsxExportDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
}

void TestXlsxExportDb::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

void TestXlsxExportDb::demoResultReadBackCellByCell()
{
    const QSqlDatabase db = Database::main();
    DemoData::insertReferenceData(db, QStringLiteral("北京"), QStringLiteral("示例配送公司"));
    DemoData::Spread spread;
    // Fixed dates, 2026-11-25 to 2026-12-15, and a fixed seed keep the data from depending on the
    // day the test runs.
    spread.to = QDate(2026, 12, 15);
    spread.from = spread.to.addDays(-20);
    spread.seed = 33;
    spread.latest = QDateTime(spread.to, QTime(18, 0));
    QCOMPARE(DemoData::insertConsignments(db, QStringLiteral("北京"), 300, spread), 300);

    DataSet ds;
    ds.open(QStringLiteral("select NumID, Consign, Waybill, BillID, Direction, GoodsCount, "
                           "GoodsWeight, ServiceCharge, ArriveFreight, ConsigneeInfo, Remark, "
                           "InputDate, ArrivedState from GoodsInfo order by NumID"));
    const QList<ExportColumn> columns = {
        {"NumID", "编号"},       {"Consign", "发货代理"},     {"Waybill", "主单号"},
        {"BillID", "子单号"},    {"Direction", "预计去向"},   {"GoodsCount", "件数"},
        {"GoodsWeight", "重量"}, {"ServiceCharge", "提送费"}, {"ArriveFreight", "到付运费"},
        {"ConsigneeInfo", "收货人信息"}, {"Remark", "备注"}, {"InputDate", "录入时间"},
        {"ArrivedState", "到货状态"}};
    // Moves off the first row so that the check after the export can tell whether the current row
    // was put back.
    ds.moveTo(7);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("结果.xlsx"));
    TDS2Excel exporter(&ds, columns);
    QVERIFY2(exporter.ExportToFile(path, QStringLiteral("查询结果"), true),
             qPrintable(exporter.errorString()));
    QCOMPARE(ds.currentRow(), 7);
    // Nothing but the workbook is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QJsonObject got;
    QString why;
    QVERIFY2(readBack(path, &got, &why), qPrintable(why));
    const QJsonArray rows = got.value(QStringLiteral("rows")).toArray();
    // 300 consignments below a title row and a row of column headings.
    QCOMPARE(got.value(QStringLiteral("max_row")).toInt(), 302);
    QCOMPARE(rows.size(), 302);

    // A cell that is not text gives a marker, so the comparison fails with a readable value.
    auto text = [](const QJsonValue &v) {
        return v.isArray() ? v.toArray().at(0).toString() : QStringLiteral("<not text>");
    };
    const int n = int(columns.size());
    const QJsonArray first = rows.at(0).toArray();
    // The title stands in one column only. The others must be empty, whether the reader returns
    // them as null or cuts the row short.
    for (int c = 0; c < n; ++c) {
        if (c == TDS2Excel::kTitleColumn)
            QCOMPARE(text(first.at(c)), QStringLiteral("查询结果"));
        else
            QVERIFY(c >= first.size() || first.at(c).isNull());
    }
    const QJsonArray titles = rows.at(1).toArray();
    for (int c = 0; c < n; ++c)
        QCOMPARE(text(titles.at(c)), columns.at(c).title);

    int numbers = 0, texts = 0, blanks = 0;
    for (int r = 0; r < ds.rowCount(); ++r) {
        // Data row 0 is sheet row 2, behind the title and the headings.
        const QJsonArray cells = rows.at(r + 2).toArray();
        for (int c = 0; c < n; ++c) {
            const int fi = ds.fieldIndex(columns.at(c).fieldName);
            const QVariant v = ds.value(r, fi);
            // A row may come back shorter than the column list; a cell beyond its end counts as
            // empty.
            const QJsonValue cell = c < cells.size() ? cells.at(c) : QJsonValue();
            const QString where = QStringLiteral("row %1 column %2").arg(r).arg(columns.at(c).fieldName);
            const int type = ds.field(fi).type;
            // 64-bit integers are not in this list, so a column of that type is expected back as
            // text.
            const bool number = type == QMetaType::Int || type == QMetaType::Double ||
                                type == QMetaType::Float || type == QMetaType::Short ||
                                type == QMetaType::UInt || type == QMetaType::UShort;
            // An empty text must give an empty cell, but a number is blank only when null: a count
            // of 0 has to appear as 0.
            if (DataSet::isNullValue(v) || (!number && v.toString().isEmpty())) {
                QVERIFY2(cell.isNull(), qPrintable(where));
                ++blanks;
            } else if (number && cell.isDouble()) {
                QCOMPARE(cell.toDouble(), v.toDouble());
                ++numbers;
            } else {
                // Also reached by a number column whose cell did not come back as a number; it
                // must then carry the value's exact text.
                QVERIFY2(cell.isArray(), qPrintable(where));
                QCOMPARE(text(cell), v.toString());
                ++texts;
            }
        }
    }
    // The demo has numbers, Chinese texts and empty cells: all three were compared.
    QVERIFY(numbers > 0);
    QVERIFY(texts > 0);
    QVERIFY(blanks > 0);
}

void TestXlsxExportDb::beyondTheXlsLimit()
{
    DataSet ds;
    ds.createInMemory({{QStringLiteral("n"), QMetaType::Int}, {QStringLiteral("t")}});
    // One more than an .xls holds: with the limit of 65,534 this makes 65,535 rows, numbered 0 to
    // 65534.
    const int rows = TDS2Excel::maxDataRows(true) + 1;
    ds.disableControls();
    for (int i = 0; i < rows; ++i) {
        ds.append();
        ds.setValue(QStringLiteral("n"), i);
        ds.setValue(QStringLiteral("t"), QStringLiteral("第%1行").arg(i));
        ds.post();
    }
    ds.enableControls();
    QTemporaryDir dir;
    TDS2Excel exporter(&ds, {{"n", "序号"}, {"t", "内容"}});
    QVERIFY(exporter.exceedsXls(true));
    // The .xls must be refused outright, not cut off at the limit, and no partial file may remain.
    QVERIFY(!exporter.ExportToFile(dir.filePath(QStringLiteral("a.xls")), QString(), true));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.xls"))));
    // The capital extension checks on the way that ExportToFile ignores case when it picks the
    // format.
    const QString path = dir.filePath(QStringLiteral("a.XLSX"));
    QVERIFY2(exporter.ExportToFile(path, QString(), true), qPrintable(exporter.errorString()));
    QJsonObject got;
    QString why;
    QVERIFY2(readBack(path, &got, &why), qPrintable(why));
    const QJsonArray all = got.value(QStringLiteral("rows")).toArray();
    // The title is empty here, yet its row is still counted, so the last record is at index rows +
    // 1.
    QCOMPARE(all.size(), rows + 2);
    const QJsonArray last = all.at(rows + 1).toArray();
    QCOMPARE(last.at(0).toDouble(), double(rows - 1));
    QCOMPARE(last.at(1).toArray().at(0).toString(), QStringLiteral("第%1行").arg(rows - 1));

    // One row fewer fits the .xls.
    ds.last();
    // Brings the set down to exactly the limit. The same exporter must now answer differently, so
    // it has to look at the data set's present size.
    ds.remove();
    QVERIFY(!exporter.exceedsXls(true));
}

void TestXlsxExportDb::formatByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xls") << "a.xls" << false;
    QTest::newRow("XLS") << "a.XLS" << false;
    QTest::newRow("xlsx") << "a.xlsx" << true;
    QTest::newRow("Xlsx") << "/tmp/b.Xlsx" << true;
    // Only the end of the name may decide; ".xlsx" inside a folder name must not.
    QTest::newRow("xlsx in folder name only") << "/tmp/x.xlsx/a.xls" << false;
}

void TestXlsxExportDb::formatByExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, xlsx);
    // Compared as a yes or no, so the table needs no column type for the format enum.
    QCOMPARE(TDS2Excel::formatOf(name) == TDS2Excel::Format::Xlsx, xlsx);
}

QTEST_GUILESS_MAIN(TestXlsxExportDb)
#include "tst_xlsxexport_db.moc"
