/*
 * Turns a workbook or a delimited text file into one sheet of headings and rows, and writes rows
 * out as CSV. read() loads the file and fromBytes() chooses by the leading bytes between
 * readWorkbook(), which unpacks the first sheet of a zip archive, and readText(), which works out
 * encoding and separator. Both gather records with a parallel list of line numbers and end in
 * tabulate(), which makes the sheet. Failures come back as a message in the result, built by
 * refused().
 */
#include "ManifestFile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace ManifestFile
{

namespace
{

const QString kNotSpreadsheet =
    QStringLiteral("所选文件不是电子表格（.xlsx）或逗号、制表符分隔的文本文件（.csv），不能导入。");

// A workbook part larger than this unpacked is not an agent's manifest but
// an archive built to fill the memory.
constexpr zip_uint64_t kMaxPartBytes = 512ULL * 1024 * 1024;

ReadResult refused(const QString &message)
{
    ReadResult r;
    r.error = message;
    return r;
}

bool isBlankRow(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

// Takes the first row that is not empty as the headings and the rest as
// rows, all padded to one width so a column means the same in every row.
ReadResult tabulate(Sheet sheet, const QList<QStringList> &records, const QList<int> &lines)
{
    // The lists records and lines run in parallel, so lines must be at least as long as records.
    // With 3 headings and a data row of 5 cells the width is 5: the headings are padded with two
    // empty ones and no cell is cut off.
    int first = 0;
    while (first < records.size() && isBlankRow(records.at(first)))
        ++first;
    if (first == records.size())
        return refused(QStringLiteral("文件是空的，没有可导入的内容。"));
    int width = 0;
    for (int i = first; i < records.size(); ++i)
        if (!isBlankRow(records.at(i)))
            width = qMax(width, int(records.at(i).size()));
    auto padded = [width](QStringList row) {
        while (row.size() < width)
            row.append(QString());
        return row;
    };
    sheet.headings = padded(records.at(first));
    for (QString &h : sheet.headings)
        h = h.trimmed();
    for (int i = first + 1; i < records.size(); ++i) {
        if (isBlankRow(records.at(i)))
            continue;
        // Row and number are appended together, so one index means the same row in both lists
        // although blank rows are left out.
        sheet.rows.append(padded(records.at(i)));
        sheet.lines.append(lines.at(i));
    }
    if (sheet.rows.isEmpty())
        return refused(QStringLiteral("文件中只有标题行，没有可导入的数据行。"));
    ReadResult r;
    r.sheet = std::move(sheet);
    return r;
}

// --- text files -----------------------------------------------------------------------------

// A text file holds no control characters but tab, line breaks and the old
// end-of-file mark; anything else means a binary file (a picture, a
// program, an old .xls).
bool looksLikeText(const QByteArray &data)
{
    for (const char ch : data) {
        // Where char is signed, the bytes of Chinese text from 0x80 up are negative and would pass
        // for control characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1A)
            return false;
    }
    return true;
}

// The separator of the heading row: tabs where the heading row has more of
// them than commas (outside quotes), commas otherwise.
QChar detectSeparator(const QString &text)
{
    int commas = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            // Lines without a separator, such as blank ones or a title, are passed over; the first
            // line that has one decides. Two tabs and one comma choose the tab, a tie chooses the
            // comma.
            if (commas + tabs > 0)
                break;
        } else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tabs;
    }
    return tabs > commas ? QLatin1Char('\t') : QLatin1Char(',');
}

ReadResult readText(const QByteArray &bytes)
{
    if (!looksLikeText(bytes))
        return refused(kNotSpreadsheet);
    QByteArray data = bytes;
    Sheet sheet;
    sheet.kind = Kind::Csv;
    QString text;
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    // Left in place, the mark would become part of the first heading, which would then match no
    // expected name.
    if (bom)
        data.remove(0, 3);
    // UTF-8 is tried first because it is the stricter test: GBK accepts many UTF-8 byte sequences
    // and would turn them into wrong characters without an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(data);
    if (!utf8.hasError()) {
        sheet.encoding = QStringLiteral("UTF-8");
    } else {
        // Not UTF-8: the other encoding agents' spreadsheet programs save
        // Chinese text in. A byte sequence GBK has no character for is not
        // a text file of either.
        QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
        if (!gbk.isValid())
            return refused(QStringLiteral("系统缺少 GBK 编码支持，无法读取此文件。"));
        text = gbk.decode(data);
        if (gbk.hasError() || text.contains(QChar::ReplacementCharacter))
            return refused(kNotSpreadsheet);
        sheet.encoding = QStringLiteral("GBK");
    }
    sheet.separator = detectSeparator(text);

    // Line numbers of the records, counted as the file's lines.
    QList<QStringList> records = parseDelimited(text, sheet.separator);
    QList<int> lines;
    {
        int line = 1;
        bool quoted = false;
        bool atStart = true;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (atStart) {
                lines.append(line);
                atStart = false;
            }
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') &&
                                           (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n')))) {
                ++line;
                if (!quoted)
                    atStart = true;
            }
        }
        // tabulate() looks up a line for each record it keeps, so a shorter list is topped up with
        // the last line reached.
        while (lines.size() < records.size())
            lines.append(line);
    }
    return tabulate(std::move(sheet), records, lines);
}

// --- workbooks ------------------------------------------------------------------------------

struct ZipCloser {
    // Closes the archive without writing anything back, which suits one opened read-only.
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Returns the unpacked part \a name of the archive; a null array when it is
// not there, cannot be read or is larger than any manifest.
QByteArray part(zip_t *zip, const QString &name, bool *tooLarge)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return QByteArray();
    // The stated size is tested before the buffer is allocated. The flag is set but not cleared
    // here, so a caller starts it at false and can share it among several calls.
    if (st.size > kMaxPartBytes) {
        *tooLarge = true;
        return QByteArray();
    }
    zip_file_t *f = zip_fopen(zip, n.constData(), 0);
    if (!f)
        return QByteArray();
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    // The buffer starts uninitialized, so a short read must not be handed on as content.
    if (got < 0 || zip_uint64_t(got) != st.size)
        return QByteArray();
    // Callers take a null array for a part that is not there; an empty part has to stay
    // distinguishable from that.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// The text of an <si> or <is> element: its <t> runs, without the
// phonetic guides (<rPh>) that some programs add to East Asian text.
QString richText(QXmlStreamReader &x)
{
    // The reader must stand on the opening tag of the element; on return it stands on the closing
    // one, so the caller's loop goes on behind the text. Several runs, as in a cell with mixed
    // fonts, are joined without a gap.
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0)
                text += x.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        // Cells refer to these texts by position, so an element without text must still add its
        // empty entry, or the later indexes would shift.
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si"))
            out.append(richText(x));
    }
    return out;
}

// The first sheet's part, from the workbook and its relations.
QString firstSheetPart(zip_t *zip, bool *tooLarge)
{
    const QByteArray workbook = part(zip, QStringLiteral("xl/workbook.xml"), tooLarge);
    if (workbook.isNull())
        return QString();
    QString relId;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd() && relId.isEmpty()) {
            if (x.readNext() == QXmlStreamReader::StartElement &&
                x.name() == QLatin1String("sheet")) {
                // name() leaves out the namespace prefix, so this finds the relationship id
                // (usually written r:id) under whatever prefix the workbook uses; sheetId is a
                // different name and does not match.
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
            }
        }
    }
    const QByteArray rels = part(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), tooLarge);
    QXmlStreamReader x(rels);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement &&
            x.name() == QLatin1String("Relationship") &&
            x.attributes().value(QLatin1String("Id")) == relId) {
            QString target = x.attributes().value(QLatin1String("Target")).toString();
            // A target with a leading slash counts from the archive's root, where entry names have
            // no slash; others are relative to xl/, so "worksheets/sheet1.xml" becomes
            // "xl/worksheets/sheet1.xml".
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    // Without a matching relationship the customary name is tried; if that part is missing too,
    // readWorkbook() refuses the file.
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// Column index of a cell reference such as "AB12"; -1 when it has no letters.
int columnOf(QStringView ref)
{
    // Reads the letters as a number in base 26 with A as 1: for "AB12", A gives 1, B gives 1 * 26
    // + 2 = 28, and the index from zero is 27. More than three letters also give -1, which keeps
    // the product small.
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            col = col * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters ? col - 1 : -1;
}

// A number as the sheet stores it, in the shortest form that keeps its
// value: "12.5" rather than "12.500000000000002", a long number without an
// exponent. Dates are numbers too (days since 1899-12-30) and stay so.
QString numberText(const QString &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v;
    // Fifteen digits drop the noise of binary fractions. 1234567890123456 comes out here as
    // 1.23456789012346e+15 and is therefore written again in full from the double.
    QString s = QString::number(d, 'g', 15);
    if (s.contains(QLatin1Char('e')))
        s = QString::number(d, 'f', 0);
    return s;
}

ReadResult readWorkbook(const QByteArray &data)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: the archive reads from data directly, so data must
    // outlive zip.
    zip_source_t *src = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        return refused(kNotSpreadsheet);
    }
    ZipPtr zip(zip_open_from_source(src, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!zip) {
        // An opened archive owns its source, but after a failed open the source still belongs to
        // this function.
        zip_source_free(src);
        return refused(kNotSpreadsheet);
    }
    bool tooLarge = false;
    const QString sheetPart = firstSheetPart(zip.get(), &tooLarge);
    const QByteArray sheetXml = sheetPart.isEmpty() ? QByteArray() : part(zip.get(), sheetPart, &tooLarge);
    // Tested before the null check, since an oversized part comes back null as well and would get
    // the wrong message.
    if (tooLarge)
        return refused(QStringLiteral("文件解压后超过 512 MB，不能导入。"));
    if (sheetXml.isNull())
        return refused(kNotSpreadsheet);
    const QStringList shared = sharedStrings(part(zip.get(), QStringLiteral("xl/sharedStrings.xml"), &tooLarge));
    if (tooLarge)
        return refused(QStringLiteral("文件解压后超过 512 MB，不能导入。"));

    QList<QStringList> records;
    QList<int> lines;
    QXmlStreamReader x(sheetXml);
    int rowNumber = 0;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            // A row may omit its number and then follows the one before: after row 5 comes 6. Rows
            // absent from the sheet add no record, so the numbers can jump.
            rowNumber = r > 0 ? r : rowNumber + 1;
            records.append(QStringList());
            lines.append(rowNumber);
            continue;
        }
        if (x.name() != QLatin1String("c") || records.isEmpty())
            continue;
        const QString type = x.attributes().value(QLatin1String("t")).toString();
        int col = columnOf(x.attributes().value(QLatin1String("r")));
        QStringList &row = records.last();
        // A cell without a usable reference goes behind the last one stored in its row.
        if (col < 0)
            col = int(row.size());
        // A sheet has at most 16384 columns; the limit also bounds the padding below, as "ZZZ"
        // would ask for more than 18000 cells.
        if (col >= 16384)
            continue;
        QString value;
        bool hasValue = false;
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::EndElement && x.name() == QLatin1String("c"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("v")) {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == QLatin1String("is")) {
                value = richText(x);
                hasValue = true;
            } else if (x.name() == QLatin1String("f")) {
                // The formula's own text is skipped; the result stored beside it in the value
                // element is what gets imported.
                x.skipCurrentElement();
            }
        }
        if (!hasValue)
            continue;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.toInt(&ok);
            // The value of a shared text is its index in the list; one out of range leaves the
            // cell empty.
            value = ok && i >= 0 && i < shared.size() ? shared.at(i) : QString();
        } else if (type == QLatin1String("b")) {
            value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            value = numberText(value);
        }
        // Empty cells may be missing from the sheet, so the gap is filled first: D3 as the first
        // cell of its row grows it to 4 entries and lands at index 3.
        while (row.size() <= col)
            row.append(QString());
        row[col] = value;
    }
    // The loop also ends on malformed XML; without this check a damaged sheet would pass as a
    // shorter manifest.
    if (x.hasError())
        return refused(QStringLiteral("工作簿已损坏，无法读取：%1").arg(x.errorString()));
    Sheet sheet;
    sheet.kind = Kind::Xlsx;
    return tabulate(std::move(sheet), records, lines);
}

} // namespace

QString Sheet::description() const
{
    if (kind == Kind::Xlsx)
        return QStringLiteral("Excel 工作簿 (.xlsx)");
    return QStringLiteral("文本文件，%1 编码，%2分隔")
        .arg(encoding, separator == QLatin1Char('\t') ? QStringLiteral("制表符")
                                                      : QStringLiteral("逗号"));
}

QList<QStringList> parseDelimited(const QString &text, QChar separator)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false; // something of the record seen since its last break
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one character of the text, and a single
                // one ends the quoted part.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted part only while the field is empty; later in a field it is plain
        // text, so 5" keeps its mark.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            record.append(field);
            field.clear();
            // A separator promises another field, so a text ending in "a," still gives two fields,
            // the second empty.
            fieldStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // An empty line becomes a record of one empty field, which tabulate() later drops as
            // blank.
            record.append(field);
            field.clear();
            records.append(record);
            record.clear();
            fieldStarted = false;
        } else if (c == QChar(0x1A) && i == n - 1) {
            break;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Adds a last record that has no line break behind it; after a final break nothing is pending
    // and no extra empty record arises.
    if (fieldStarted || !field.isEmpty()) {
        record.append(field);
        records.append(record);
    }
    return records;
}

QByteArray toCsv(const QList<QStringList> &rows)
{
    // The leading mark lets spreadsheet programs recognise UTF-8; readText() removes it again.
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &c : row) {
            if (c.contains(QLatin1Char(',')) || c.contains(QLatin1Char('"')) ||
                c.contains(QLatin1Char('\n')) || c.contains(QLatin1Char('\r'))) {
                QString q = c;
                // Quotes inside the cell are doubled before the outer pair is added: a"b becomes
                // "a""b".
                q.replace(QLatin1String("\""), QLatin1String("\"\""));
                cells.append(QLatin1Char('"') + q + QLatin1Char('"'));
            } else {
                cells.append(c);
            }
        }
        out += cells.join(QLatin1Char(',')).toUtf8();
        out += "\r\n";
    }
    return out;
}

ReadResult fromBytes(const QByteArray &data)
{
    if (data.size() >= kMaxBytes)
        return refused(QStringLiteral("文件超过 100 MB，不能导入。请分成几个文件。"));
    if (data.isEmpty())
        return refused(QStringLiteral("文件是空的，没有可导入的内容。"));
    if (data.startsWith("PK\x03\x04"))
        return readWorkbook(data);
    // The old binary format gets its own advice here; readText() would refuse such a file with the
    // general message.
    if (data.startsWith("\xD0\xCF\x11\xE0"))
        return refused(QStringLiteral("不能导入旧版 Excel 文件（.xls），请在 Excel 中另存为 .xlsx 或 .csv 后再导入。"));
    return readText(data);
}

ReadResult read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("无法打开文件：%1").arg(f.errorString()));
    // Tested before loading, so an oversized file is not read into memory; fromBytes() repeats the
    // test for bytes handed to it directly.
    if (f.size() >= kMaxBytes)
        return refused(QStringLiteral("文件超过 100 MB，不能导入。请分成几个文件。"));
    return fromBytes(f.readAll());
}

} // namespace ManifestFile
