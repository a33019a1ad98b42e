// Exports a result of 200,000 records to .xlsx through the export
// (TDS2Excel: walking the dataset, deciding each cell as for the .xls) and
// compares it with writing the same cells with libxlsxwriter alone from
// values at hand, in alternating rounds of the same run. Then the memory the
// export takes besides the dataset, for results of growing length: it should
// stay flat (libxlsxwriter's constant-memory mode).
//
//   bench_xlsx [rows=200000] [repeats=5] [largest=1000000]
//
// Figures: median time of each, the ratio, the file size, and per length
// the peak resident memory of the export above what was resident before it.

#include "BenchSupport.h"
#include "DS2Excel.h"
#include "DataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

enum Kind { Int, Dec, Text };

struct Column {
    const char *name;
    const char *title;
    Kind kind;
};

// The usual columns of a search result: numbers, amounts and Chinese texts.
const Column kColumns[] = {
    {"NumID", "编号", Int},           {"Consign", "代理名称", Text},
    {"Waybill", "运单号", Text},      {"BillID", "分单号", Text},
    {"Direction", "去向", Text},      {"GoodsCount", "件数", Int},
    {"GoodsWeight", "重量", Dec},     {"ServiceCharge", "提送费", Dec},
    {"ArriveFreight", "到付费", Dec}, {"ConsigneeInfo", "收货人信息", Text},
    {"InputDate", "录入日期", Text},  {"ArrivedState", "到达情况", Text},
};
constexpr int kColumnCount = int(std::size(kColumns));

const char *const kTexts[] = {"北京华宇物流", "张三/13800138000/朝阳区建国路88号", "CA1234",
                              "已到", "未通知", "李四", "781-23456789", "上海",
                              "2024-05-17 10:31:00"};
constexpr int kTextCount = int(std::size(kTexts));

// The value of a cell, from its place: the same for the dataset and the
// plain writer. -1: a null.
double numberAt(int r, int c)
{
    return kColumns[c].kind == Int ? double(c == 0 ? r + 1 : (r * 7 + c) % 50)
                                   : double((r * 13 + c * 31) % 100000) / 10.0;
}
int textAt(int r, int c)
{
    const int x = (r * 5 + c * 3) % (kTextCount + 1);
    return x == kTextCount ? -1 : x;
}

void fill(DataSet &ds, int rows)
{
    QList<DataField> fields;
    for (const Column &c : kColumns)
        fields.append({QString::fromLatin1(c.name),
                       c.kind == Int   ? QMetaType::Int
                       : c.kind == Dec ? QMetaType::Double
                                       : QMetaType::QString});
    ds.createInMemory(fields);
    QStringList texts;
    for (const char *t : kTexts)
        texts.append(QString::fromUtf8(t));
    ds.disableControls();
    for (int r = 0; r < rows; ++r) {
        ds.append();
        for (int c = 0; c < kColumnCount; ++c) {
            const QString name = QString::fromLatin1(kColumns[c].name);
            if (kColumns[c].kind == Text) {
                const int t = textAt(r, c);
                if (t >= 0)
                    ds.setValue(name, texts.at(t));
            } else {
                ds.setValue(name, kColumns[c].kind == Int ? QVariant(int(numberAt(r, c)))
                                                          : QVariant(numberAt(r, c)));
            }
        }
        ds.post();
    }
    ds.enableControls();
    ds.first();
}

// The same cells written with libxlsxwriter alone, in the same mode.
bool plainWrite(const QString &path, int rows)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, TDS2Excel::kTitleColumn, "查询结果", nullptr);
    for (int c = 0; c < kColumnCount; ++c)
        worksheet_write_string(sheet, 1, lxw_col_t(c), kColumns[c].title, nullptr);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumnCount; ++c) {
            if (kColumns[c].kind == Text) {
                const int t = textAt(r, c);
                if (t >= 0)
                    worksheet_write_string(sheet, lxw_row_t(r + 2), lxw_col_t(c), kTexts[t], nullptr);
            } else {
                worksheet_write_number(sheet, lxw_row_t(r + 2), lxw_col_t(c), numberAt(r, c), nullptr);
            }
        }
    return workbook_close(book) == LXW_NO_ERROR;
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Forgets the peak so far: the next VmHWM is the peak from now on.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QList<ExportColumn> exportColumns()
{
    QList<ExportColumn> columns;
    for (const Column &c : kColumns)
        columns.append({QString::fromLatin1(c.name), QString::fromUtf8(c.title)});
    return columns;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(1000, atoi(argv[1])) : 200000;
    const int repeats = argc > 2 ? qMax(1, atoi(argv[2])) : 5;
    const int largest = argc > 3 ? qMax(rows, atoi(argv[3])) : 1000000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString xlsx = dir.filePath(QStringLiteral("export.xlsx"));
    const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));

    QElapsedTimer t;
    {
        DataSet ds(QStringLiteral("bench"));
        fill(ds, rows);
        const QList<ExportColumn> columns = exportColumns();
        std::vector<double> exportMs, plainMs;
        for (int i = 0; i < repeats; ++i) {
            // Alternate which goes first, so a busy moment falls on both alike.
            for (int k = 0; k < 2; ++k) {
                if ((k + i) % 2 == 0) {
                    TDS2Excel exporter(&ds, columns);
                    t.start();
                    if (!exporter.ExportToFile(xlsx, QStringLiteral("查询结果"), true)) {
                        std::fprintf(stderr, "export failed: %s\n", qPrintable(exporter.errorString()));
                        return 1;
                    }
                    exportMs.push_back(t.nsecsElapsed() / 1e6);
                } else {
                    t.start();
                    if (!plainWrite(plain, rows)) {
                        std::fprintf(stderr, "libxlsxwriter failed\n");
                        return 1;
                    }
                    plainMs.push_back(t.nsecsElapsed() / 1e6);
                }
            }
        }
        const double e = median(exportMs), p = median(plainMs);
        std::printf("%d rows x %d columns: export %.1f ms, libxlsxwriter alone %.1f ms, ratio %.2f\n",
                    rows, kColumnCount, e, p, e / p);
        std::printf("files: export %lld bytes, libxlsxwriter alone %lld bytes\n",
                    static_cast<long long>(QFileInfo(xlsx).size()),
                    static_cast<long long>(QFileInfo(plain).size()));
    }

    // Memory: the export's peak above what the dataset already holds.
    std::printf("%10s  %12s  %14s  %10s\n", "rows", "resident MB", "export peak MB", "export s");
    for (int n : {rows / 4, rows / 2, rows, largest}) {
        DataSet ds(QStringLiteral("bench"));
        fill(ds, n);
        const long before = statusKb("VmRSS:");
        resetPeak();
        TDS2Excel exporter(&ds, exportColumns());
        t.start();
        if (!exporter.ExportToFile(xlsx, QStringLiteral("查询结果"), true)) {
            std::fprintf(stderr, "export of %d rows failed: %s\n", n, qPrintable(exporter.errorString()));
            return 1;
        }
        const double s = t.elapsed() / 1000.0;
        const long peak = statusKb("VmHWM:");
        std::printf("%10d  %12.1f  %14.1f  %10.1f\n", n, before / 1024.0, (peak - before) / 1024.0, s);
    }
    return 0;
}
