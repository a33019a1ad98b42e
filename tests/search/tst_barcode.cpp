/*
 * Builds four kinds of report from data sets held in memory, draws each one's page as an image,
 * and checks that zbarimg reads back exactly the numbers that went in. Each row of the data
 * function carries a function that builds the report, the numbers expected and a resolution. The
 * test slot runs that function, lays the report out, draws it and compares the two lists as sorted
 * text. One slot checks the encoder alone, without drawing.
 */
#include "Barcode.h"
#include "DataSet.h"
#include "ReportRenderer.h"
#include "ReportTemplates.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace
{

// Fixed, so that the reports don't depend on the clock.
const QDateTime kPrintTime(QDate(2024, 5, 1), QTime(10, 0));

// The numbers zbarimg reads from \a image, in no particular order; empty
// when it reads none.
QStringList decoded(const QImage &image, const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failure comes back as a list entry, so the comparison fails and shows the reason instead
    // of looking like a page without barcodes.
    if (!image.save(path))
        return {QStringLiteral("<not saved>")};
    QProcess p;
    // --raw leaves out the symbology prefix, so each output line is the bare number.
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                        QStringLiteral("-Scode128.enable"), path});
    if (!p.waitForFinished(30000))
        return {QStringLiteral("<zbarimg hangs>")};
    QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The decoder's order means nothing, so both sides are sorted as text, as in sortedNumbers.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each row's values are matched to the fields by position. The data set belongs to the parent, so
// it lives only as long as that object.
DataSet *listOf(QObject *parent, const QList<DataField> &fields, const QList<QVariantList> &rows)
{
    auto *ds = new DataSet(QString(), parent);
    ds->createInMemory(fields);
    for (const QVariantList &row : rows) {
        ds->append();
        for (int i = 0; i < fields.size(); ++i)
            ds->setValue(fields.at(i).name, row.value(i));
        ds->post();
    }
    ds->first();
    return ds;
}

// Sorts as text, not by value: 1, 42, 905, 12345 becomes 1, 12345, 42, 905.
QStringList sortedNumbers(const QList<int> &numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QString::number(n);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Lets the data table keep the builder in a QVariant; it has to stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(std::function<Report(QObject *)>)

// The consignment numbers on the paper as Code 128: encoded by zint, drawn
// by the renderer, and read back from the drawn page by an ordinary
// decoder at the resolutions a printer and a scanned copy have.
class TestBarcode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void symbol();
    void printedSheetsScanBack_data();
    void printedSheetsScanBack();

private:
    QTemporaryDir m_dir;
};

void TestBarcode::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A failure here keeps the other slots from running, so a machine without the decoder gives a
    // failed test, not a skipped one.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QFAIL("zbarimg (zbar-tools) is needed to read the barcodes back");
}

void TestBarcode::symbol()
{
    // Start, two double-digit symbols, check and stop: 11 modules each, the stop 13.
    const QVector<bool> m = Barcode::code128(QStringLiteral("1234"));
    // 57 modules. One symbol per digit would need 79, so this also checks that digits are paired.
    QCOMPARE(m.size(), 11 * 4 + 13);
    QVERIFY(m.first()); // a symbol begins with a bar
    QVERIFY(m.last());  // and ends with the stop's bar
    QVERIFY(Barcode::code128(QString()).isEmpty());
    // Text Code 128 cannot carry gives no symbol, not a wrong one.
    QVERIFY(Barcode::code128(QStringLiteral("张三")).isEmpty());
}

void TestBarcode::printedSheetsScanBack_data()
{
    using Build = std::function<Report(QObject *)>;
    QTest::addColumn<Build>("build");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<double>("dpi");

    // Seven digits, so they can't all be paired.
    const QList<int> one = {7262135};
    const Build note = [](QObject *parent) {
        DataSet *goods = listOf(parent,
                                {{QStringLiteral("NumID"), QMetaType::Int},
                                 {QStringLiteral("ConsigneeInfo"), QMetaType::QString},
                                 {QStringLiteral("PrintCount"), QMetaType::Int}},
                                {{7262135, QStringLiteral("张三/138"), 1}});
        return ReportTemplates::pickUpNote(*goods, {QStringLiteral("配送中心"), {}}, kPrintTime);
    };
    QTest::newRow("delivery note 300 dpi") << note << one << 300.0;
    QTest::newRow("delivery note 200 dpi") << note << one << 200.0;

    // One to ten digits, odd and even lengths, up to the largest 32-bit int.
    const QList<int> many = {1, 42, 905, 12345, 2147483647};
    // The list is captured by value because the builder runs in the test slot, after this function
    // has returned.
    const Build dispatch = [many](QObject *parent) {
        QList<QVariantList> rows;
        for (int n : many)
            rows << QVariantList{n, QStringLiteral("赵六"), QStringLiteral("收货人"), 1};
        DataSet *list = listOf(parent,
                               {{QStringLiteral("NumID"), QMetaType::Int},
                                {QStringLiteral("Motorman"), QMetaType::QString},
                                {QStringLiteral("ConsigneeInfo"), QMetaType::QString},
                                {QStringLiteral("GoodsCount"), QMetaType::Int}},
                               rows);
        return ReportTemplates::matchCarList(*list, kPrintTime);
    };
    QTest::newRow("dispatch list 300 dpi") << dispatch << many << 300.0;

    const Build pickUp = [many](QObject *parent) {
        QList<QVariantList> rows;
        for (int n : many)
            rows << QVariantList{n, QStringLiteral("999-1234"), QStringLiteral("顺达"), 2};
        DataSet *list = listOf(parent,
                               {{QStringLiteral("numid"), QMetaType::Int},
                                {QStringLiteral("waybill"), QMetaType::QString},
                                {QStringLiteral("consign"), QMetaType::QString},
                                {QStringLiteral("GoodsCount"), QMetaType::Int}},
                               rows);
        return ReportTemplates::goodsList(*list, QStringLiteral("测试员"), kPrintTime);
    };
    QTest::newRow("pick-up list 300 dpi") << pickUp << many << 300.0;

    // Here the number is text in faxno, not an integer column as in the other reports.
    const Build handOver = [many](QObject *parent) {
        QList<QVariantList> rows;
        for (int n : many)
            rows << QVariantList{QString::number(n), QStringLiteral("送货上门"),
                                 QStringLiteral("测试员"), kPrintTime};
        DataSet *list = listOf(parent,
                               {{QStringLiteral("faxno"), QMetaType::QString},
                                {QStringLiteral("gotype"), QMetaType::QString},
                                {QStringLiteral("giveman"), QMetaType::QString},
                                {QStringLiteral("givetime"), QMetaType::QDateTime}},
                               rows);
        return ReportTemplates::handOverSheet(*list, kPrintTime);
    };
    QTest::newRow("hand-over sheet 300 dpi") << handOver << many << 300.0;
    QTest::newRow("hand-over sheet 200 dpi") << handOver << many << 200.0;
}

void TestBarcode::printedSheetsScanBack()
{
    QFETCH(std::function<Report(QObject *)>, build);
    QFETCH(QList<int>, numbers);
    QFETCH(double, dpi);
    // Owns the data sets the builder makes, and outlives the layout and the drawing.
    QObject owner;
    const ReportDocument doc = ReportRenderer::layout(build(&owner));
    // Only the first page is drawn, so numbers on a second one would be missed.
    QCOMPARE(doc.pageCount(), 1);
    const QImage page = ReportRenderer::pageImage(doc.pages.first(), dpi);
    // The row's name gives each image its own file, such as delivery_note_300_dpi.png.
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QCOMPARE(decoded(page, m_dir.path(), name), sortedNumbers(numbers));
}

QTEST_MAIN(TestBarcode)
#include "tst_barcode.moc"
