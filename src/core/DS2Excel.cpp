#include "DS2Excel.h"

#include "BiffWriter.h"
#include "DataSet.h"
#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QTime>
#include <QVarLengthArray>

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <limits>

// Where the cells of a sheet go: the BIFF stream or an .xlsx workbook. The
// walk over the dataset decides each cell once, for both formats alike.
class CellSink
{
public:
    virtual ~CellSink() = default;
    virtual bool writeBlank() = 0;
    virtual bool writeInteger(qint64 value) = 0;
    virtual bool writeNumber(double value) = 0;
    virtual bool writeLabel(QStringView text) = 0;
    virtual bool hasError() const = 0;
};

namespace
{

enum class CellKind { Integer, Float, Text };

CellKind kindOf(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        return CellKind::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return CellKind::Float;
    default:
        // Text, dates, booleans, 64-bit integers and the rest are shown as text.
        return CellKind::Text;
    }
}

QString displayText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

class BiffSink : public CellSink
{
public:
    explicit BiffSink(BiffWriter &w) : m_w(w) {}
    bool writeBlank() override { return m_w.writeBlank(); }
    bool writeInteger(qint64 value) override { return m_w.writeInteger(value); }
    bool writeNumber(double value) override { return m_w.writeNumber(value); }
    bool writeLabel(QStringView text) override { return m_w.writeLabel(text); }
    bool hasError() const override { return m_w.hasError(); }

private:
    BiffWriter &m_w;
};

// Cells of an .xlsx sheet in constant-memory mode: each row is written out
// as soon as the next one starts, so a sheet of any length needs the same
// memory. Cells keep the General number format, as the .xls cells (XF 0) do.
class XlsxSink : public CellSink
{
public:
    XlsxSink(lxw_worksheet *sheet, int columns) : m_sheet(sheet), m_columns(columns) {}
    bool writeBlank() override { return advance(LXW_NO_ERROR); }
    bool writeInteger(qint64 value) override { return writeNumber(double(value)); }
    bool writeNumber(double value) override
    {
        return advance(worksheet_write_number(m_sheet, m_row, m_col, value, nullptr));
    }
    bool writeLabel(QStringView text) override
    {
        if (text.isEmpty())
            return advance(LXW_NO_ERROR);
        // A cell holds at most 32,767 characters; longer text is cut on a
        // character boundary, as the .xls cuts its longest labels.
        QStringView t = text;
        if (t.size() > TDS2Excel::kMaxXlsxText) {
            qsizetype n = TDS2Excel::kMaxXlsxText;
            if (t.at(n - 1).isHighSurrogate())
                --n;
            t = t.left(n);
        }
        m_utf8 = t.toUtf8();
        return advance(worksheet_write_string(m_sheet, m_row, m_col, m_utf8.constData(), nullptr));
    }
    bool hasError() const override { return m_error != LXW_NO_ERROR; }
    QString errorString() const { return QString::fromUtf8(lxw_strerror(m_error)); }

private:
    bool advance(lxw_error e)
    {
        if (e != LXW_NO_ERROR && m_error == LXW_NO_ERROR)
            m_error = e;
        if (++m_col == lxw_col_t(m_columns)) {
            m_col = 0;
            ++m_row;
        }
        return e == LXW_NO_ERROR;
    }

    lxw_worksheet *m_sheet;
    int m_columns;
    lxw_row_t m_row = 0;
    lxw_col_t m_col = 0;
    lxw_error m_error = LXW_NO_ERROR;
    QByteArray m_utf8;
};

// A value of an integer field. Loosely typed backends can hand such a field a
// fraction or a text; those keep their value as a number or text cell rather
// than being rounded or turned into 0.
bool writeWhole(CellSink &w, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return w.writeInteger(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return w.writeNumber(double(u));
        return w.writeInteger(qint64(u));
    }
    default:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return w.writeLabel(displayText(v));
    if (d >= double(BiffWriter::kRkMin) && d <= double(BiffWriter::kRkMax) && std::trunc(d) == d)
        return w.writeInteger(qint64(d));
    return w.writeNumber(d);
}

bool writeValue(CellSink &w, const QVariant &v, CellKind kind)
{
    if (v.isNull())
        return w.writeBlank();
    switch (kind) {
    case CellKind::Integer:
        return writeWhole(w, v);
    case CellKind::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? w.writeNumber(d) : w.writeLabel(displayText(v));
    }
    case CellKind::Text:
        break;
    }
    return w.writeLabel(displayText(v));
}

// Freezes the dataset's controls for the walk and puts everything back
// however the walk ends: the row it was on, then the controls.
class WalkGuard
{
public:
    explicit WalkGuard(DataSet &ds) : m_ds(ds)
    {
        m_ds.disableControls();
        m_row = m_ds.currentRow();
    }
    ~WalkGuard()
    {
        // Only a browsing dataset moves without posting, which could throw here.
        if (m_ds.state() == DataSet::Browse && m_row >= 0 && m_row < m_ds.rowCount())
            m_ds.moveTo(m_row);
        m_ds.enableControls();
    }
    WalkGuard(const WalkGuard &) = delete;
    WalkGuard &operator=(const WalkGuard &) = delete;

private:
    DataSet &m_ds;
    int m_row = -1;
};

} // namespace

TDS2Excel::TDS2Excel(DataSet *dataSet, QList<ExportColumn> columns)
    : m_dataSet(dataSet), m_columns(std::move(columns))
{
}

int TDS2Excel::maxDataRows(bool withTitleRow)
{
    return BiffWriter::kMaxRows - (withTitleRow ? 2 : 1);
}

bool TDS2Excel::ExportToFile(const QString &fileName, const QString &title, bool withTitleRow)
{
    if (formatOf(fileName) == Format::Xlsx)
        return exportXlsx(fileName, title, withTitleRow);
    // Everything that can be known before writing is checked first, so that a
    // refused export leaves an existing file of that name alone.
    if (!prepare(withTitleRow))
        return false;

    // The sheet goes to a temporary file that replaces the old one only when
    // complete: a failed export never leaves a cut-off sheet under the name.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法创建文件“%1”：%2")
                        .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    if (!writeSheet(&file, title, withTitleRow)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail(QStringLiteral("无法写入文件“%1”：%2")
                        .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return true;
}

bool TDS2Excel::exportToDevice(QIODevice *device, const QString &title, bool withTitleRow)
{
    return prepare(withTitleRow) && writeSheet(device, title, withTitleRow);
}

bool TDS2Excel::prepare(bool withTitleRow, Format format)
{
    m_error.clear();
    m_fields.clear();
    if (!m_dataSet || !m_dataSet->isOpen())
        return fail(QStringLiteral("数据集没有打开，没有可导出的记录。"));
    for (const ExportColumn &c : std::as_const(m_columns)) {
        const int f = m_dataSet->fieldIndex(c.fieldName);
        if (f < 0)
            return fail(QStringLiteral("要导出的字段“%1”不在数据集中。").arg(c.fieldName));
        m_fields.append(f);
    }
    // Row numbers are 16-bit: refuse rather than cut, so that nobody takes a
    // shortened sheet for the whole result.
    const int limit = maxDataRows(withTitleRow, format);
    try {
        m_dataSet->fetchAll();
    } catch (const DbError &e) {
        return fail(e.message());
    }
    if (m_dataSet->rowCount() > limit && format == Format::Xlsx)
        return fail(QStringLiteral("导出的记录超过 %1 行，一个工作表容纳不下，请缩小查询范围。")
                        .arg(limit));
    if (m_dataSet->rowCount() > limit)
        return fail(QStringLiteral("导出的记录超过 %1 行，Excel 文件容纳不下，请缩小查询范围。")
                        .arg(limit));
    return true;
}

bool TDS2Excel::writeSheet(QIODevice *device, const QString &title, bool withTitleRow)
{
    BiffWriter w(device, int(m_columns.size()));
    w.writeBof();
    // The labels are GBK bytes; a reader that does not assume code page 936
    // (LibreOffice on Linux) shows them garbled unless the sheet names it.
    w.writeCodePage();
    BiffSink sink(w);
    if (!writeCells(sink, title, withTitleRow))
        return w.hasError() ? fail(w.errorString()) : false;
    if (!w.writeEof())
        return fail(w.errorString());
    if (auto *file = qobject_cast<QFileDevice *>(device); file && !file->flush())
        return fail(QStringLiteral("写入文件失败：%1").arg(file->errorString()));
    return true;
}

bool TDS2Excel::writeCells(CellSink &w, const QString &title, bool withTitleRow)
{
    const int n = int(m_columns.size());
    for (int i = 0; i < n; ++i) {
        if (i == kTitleColumn)
            w.writeLabel(title);
        else
            w.writeBlank();
    }
    if (withTitleRow) {
        for (const ExportColumn &c : std::as_const(m_columns))
            w.writeLabel(c.title);
    }
    if (w.hasError())
        return false;

    DataSet &ds = *m_dataSet;
    QVarLengthArray<CellKind, 64> kinds;
    for (int f : std::as_const(m_fields))
        kinds.append(kindOf(ds.field(f).type));

    try {
        WalkGuard guard(ds);
        ds.first();
        while (!ds.eof() && !w.hasError()) {
            const int row = ds.currentRow();
            for (int i = 0; i < n; ++i) {
                // The usual cells straight from where the dataset holds them;
                // the rest as values, as they always were.
                const DataSet::CellView c = ds.cellView(row, m_fields.at(i));
                const CellKind kind = kinds.at(i);
                if (c.kind == DataSet::CellView::Null)
                    w.writeBlank();
                else if (c.kind == DataSet::CellView::Text && kind == CellKind::Text)
                    w.writeLabel(c.text());
                else if (c.kind == DataSet::CellView::Integer && kind == CellKind::Integer)
                    w.writeInteger(c.integer);
                else if (c.kind == DataSet::CellView::Double && kind == CellKind::Float)
                    w.writeNumber(c.number);
                else
                    writeValue(w, ds.value(row, m_fields.at(i)), kind);
            }
            ds.next();
        }
    } catch (const DbError &e) {
        return fail(e.message());
    }
    return !w.hasError();
}

TDS2Excel::Format TDS2Excel::formatOf(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? Format::Xlsx
                                                                          : Format::Xls;
}

int TDS2Excel::maxDataRows(bool withTitleRow, Format format)
{
    if (format == Format::Xls)
        return maxDataRows(withTitleRow);
    return kMaxXlsxRows - (withTitleRow ? 2 : 1);
}

bool TDS2Excel::exceedsXls(bool withTitleRow)
{
    if (!m_dataSet || !m_dataSet->isOpen())
        return false;
    m_dataSet->fetchAll();
    return m_dataSet->rowCount() > maxDataRows(withTitleRow);
}

bool TDS2Excel::exportXlsx(const QString &fileName, const QString &title, bool withTitleRow)
{
    if (!prepare(withTitleRow, Format::Xlsx))
        return false;
    // The workbook is written under a name of its own in the same folder and
    // takes the file's name only when complete, as the .xls does.
    const QFileInfo info(fileName);
    QTemporaryFile part(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!part.open())
        return fail(QStringLiteral("无法创建文件“%1”：%2")
                        .arg(QDir::toNativeSeparators(fileName), part.errorString()));
    const QString partName = part.fileName();
    part.close();

    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QDir::tempPath().toLocal8Bit();
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    const QByteArray path = QFile::encodeName(partName);
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return fail(QStringLiteral("无法创建文件“%1”。").arg(QDir::toNativeSeparators(fileName)));
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    XlsxSink sink(sheet, int(m_columns.size()));
    const bool cells = sheet && writeCells(sink, title, withTitleRow);
    if (!cells && sink.hasError() && m_error.isEmpty())
        fail(QStringLiteral("写入文件失败：%1").arg(sink.errorString()));
    const lxw_error closed = workbook_close(book);
    if (!cells)
        return false;
    if (closed != LXW_NO_ERROR)
        return fail(QStringLiteral("写入文件失败：%1").arg(QString::fromUtf8(lxw_strerror(closed))));
    if (std::rename(path.constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(QStringLiteral("无法写入文件“%1”。").arg(QDir::toNativeSeparators(fileName)));
    part.setAutoRemove(false);
    return true;
}

bool TDS2Excel::fail(const QString &message)
{
    m_error = message;
    return false;
}
