// Exports a full sheet of the query window's 42 columns (65,534 records, the
// most a sheet holds) to an Excel file and compares it with writing the same
// number of bytes to a file with one write() per record.
//
//   bench_export [repeats=5]
//
// Figures: median time of each, the ratio export / plain writes, and the file
// size. The export's time includes walking the dataset and encoding its text.

#include "BenchSupport.h"
#include "DS2Excel.h"
#include "DataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

// The kind decides two things in fill(): the field type in the dataset and the formula for the
// random value. Text and Date both become QString fields, so a date travels as text.
enum Kind { Int, Dec, Text, Date };

// One entry feeds both the dataset's field and the exported column. The name must be the same in
// both, since it is what ties a column to its field, while the title serves the export alone.
struct Column {
    const char *name;
    const char *title;
    Kind kind;
};

// The consignment grid's columns in their order, with the kind of value each holds.
const Column kColumns[] = {
    {"NumID", "编号", Int},
    {"Consign", "代理名称", Text},
    {"Transit", "运输公司", Text},
    {"ConsigneeInfo", "收货人信息", Text},
    {"ScheduledFlight", "航班号", Text},
    {"Waybill", "运单号", Text},
    {"BillID", "分单号", Text},
    {"FactDirection", "实际去向", Text},
    {"Direction", "去向", Text},
    {"GoodsCount", "件数", Int},
    {"ArrivedCount", "实到件数", Int},
    {"ComeInCount", "进仓件数", Int},
    {"GoodsWeight", "重量", Dec},
    {"PPercentage", "提货费率", Dec},
    {"PickUpCost", "提货成本", Dec},
    {"SPercentage", "费率", Dec},
    {"ServiceCharge", "提送费", Dec},
    {"ArriveFreight", "到付费", Dec},
    {"ForeordainFreight", "预付费", Dec},
    {"TPercentage", "中转费率", Dec},
    {"TransferCost", "中转成本", Dec},
    {"GetMoneyTotal", "收银合计", Dec},
    {"Gain", "毛利", Dec},
    {"InputDate", "录入日期", Date},
    {"LabelState", "签收单情况", Text},
    {"DeliverRequest", "送货要求", Text},
    {"ArrivedState", "到达情况", Text},
    {"ArrivedDate", "到达日期", Date},
    {"InformState", "通知情况", Text},
    {"DeliverDate", "送货日期", Date},
    {"Motorman", "司机", Text},
    {"MatchCarDate", "配车时间", Date},
    {"Signatory", "签收人", Text},
    {"SignForDate", "签收日期", Date},
    {"GetMoneyMan", "收银员", Text},
    {"GetMoneyDate", "收银时间", Date},
    {"PrintMan", "打单人", Text},
    {"PrintCount", "打单次数", Int},
    {"ConfirmMan", "确收员", Text},
    {"ConfirmDate", "确收时间", Date},
    {"SettleAccountsMan", "结账人", Text},
    {"SettleAccountsDate", "结账时间", Date},
};
// Sets both the number of records filled and the number of plain writes, so the two timings cover
// equally many records.
constexpr int kRows = 65534;

// Builds the fields from kColumns, then appends and posts one record at a time. It takes a while,
// so main() times it apart from the export.
void fill(DataSet &ds)
{
    QList<DataField> fields;
    for (const Column &c : kColumns) {
        const QMetaType::Type t = c.kind == Int   ? QMetaType::Int
                                  : c.kind == Dec ? QMetaType::Double
                                                  : QMetaType::QString;
        fields.append(DataField{QString::fromLatin1(c.name), t, false, 0});
    }
    ds.createInMemory(fields);

    const QStringList texts = {
        QStringLiteral("北京华宇物流"), QStringLiteral("张三/13800138000/朝阳区建国路88号"),
        QStringLiteral("CA1234"),       QStringLiteral("已到"),
        QStringLiteral("未通知"),       QStringLiteral("送货"),
        QStringLiteral("李四"),         QStringLiteral("781-23456789"),
        QStringLiteral("上海"),         QString()};
    // The fixed seed gives the same sequence on each run, so figures from different runs rest on
    // the same data.
    std::mt19937 rng(42);
    for (int r = 0; r < kRows; ++r) {
        ds.append();
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            const QString name = QString::fromLatin1(kColumns[c].name);
            // Drawn before the null test, so a skipped cell still uses up one number and the later
            // cells do not shift.
            const unsigned x = rng();
            if (c > 0 && x % 10 == 0)
                continue; // about one value in ten stays null
            switch (kColumns[c].kind) {
            case Int:
                // The first column is exempt from the null test and counts 1 to 65534, so each
                // record has its own number.
                ds.setValue(name, c == 0 ? r + 1 : int(x % 50));
                break;
            case Dec:
                // Gives 0.0 to 9999.9 with one decimal: x = 123456 leaves 23456 and becomes
                // 2345.6.
                ds.setValue(name, double(x % 100000) / 10.0);
                break;
            case Text:
                ds.setValue(name, texts.at(int(x % texts.size())));
                break;
            case Date:
                // Days stop at 28 so that the date exists in every month. For x = 61 the text is
                // 2024-02-06 10:01:00.
                ds.setValue(name, QStringLiteral("2024-%1-%2 10:%3:00")
                                      .arg(1 + x % 12, 2, 10, QLatin1Char('0'))
                                      .arg(1 + x % 28, 2, 10, QLatin1Char('0'))
                                      .arg(x % 60, 2, 10, QLatin1Char('0')));
                break;
            }
        }
        ds.post();
    }
    // Appending leaves the dataset at its end, so go back to the first record.
    ds.first();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is no number; the minimum of 1 keeps at least one sample for
    // the medians.
    const int repeats = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    // Removes itself and both output files when main() returns, on the error paths too.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    QElapsedTimer t;
    t.start();
    DataSet ds(QStringLiteral("bench"));
    fill(ds);
    std::printf("dataset: %d rows x %d columns built in %lld ms\n", ds.rowCount(), ds.fieldCount(),
                static_cast<long long>(t.elapsed()));

    QList<ExportColumn> columns;
    for (const Column &c : kColumns)
        columns.append({QString::fromLatin1(c.name), QString::fromUtf8(c.title)});

    const QString xls = dir.filePath(QStringLiteral("export.xls"));
    const QString raw = dir.filePath(QStringLiteral("plain.bin"));
    std::vector<double> exportMs, plainMs;
    qint64 bytes = 0;
    for (int i = 0; i < repeats; ++i) {
        TDS2Excel exporter(&ds, columns);
        // Restarted after the exporter is built, so only ExportToFile() is measured.
        t.restart();
        if (!exporter.ExportToFile(xls, QString(), true)) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(exporter.errorString()));
            return 1;
        }
        exportMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Read after the time is taken, so the lookup does not count towards the export.
        bytes = QFileInfo(xls).size();

        // The same bytes, one write() system call per record.
        const qint64 perRecord = bytes / kRows;
        // Holds one record's share plus the remainder of the division. A file of 6,553,407 bytes
        // gives 100 per record and 7 over, so the chunk is 107 bytes.
        const QByteArray chunk(perRecord + bytes % kRows, 'x');
        // The plain figure includes removing the previous round's file, opening and closing.
        t.restart();
        QFile::remove(raw);
        QFile f(raw);
        // Unbuffered, because QFile would otherwise gather small writes and make fewer system
        // calls than there are records.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(raw));
            return 1;
        }
        qint64 written = 0;
        for (int r = 0; r < kRows; ++r) {
            // The first write carries the remainder, so the sum matches the exported size exactly.
            const qint64 n = r == 0 ? chunk.size() : perRecord;
            written += f.write(chunk.constData(), n);
        }
        f.close();
        plainMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // A short or failed write (-1) makes the sum differ, and a ratio against fewer bytes would
        // mean nothing.
        if (written != bytes) {
            std::fprintf(stderr, "plain writes wrote %lld of %lld bytes\n",
                         static_cast<long long>(written), static_cast<long long>(bytes));
            return 1;
        }
    }

    const double e = median(exportMs);
    const double p = median(plainMs);
    std::printf("file: %lld bytes\n", static_cast<long long>(bytes));
    // The ratio divides the two medians: 300 ms against 200 ms prints 1.50.
    std::printf("export: %.1f ms   plain writes: %.1f ms   ratio: %.2f\n", e, p, e / p);
    return 0;
}
