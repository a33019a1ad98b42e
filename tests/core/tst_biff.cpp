/*
 * Drives BiffWriter and TDS2Excel against buffers, temporary files and a device that runs full,
 * and compares what comes out with bytes spelled out by hand. Expected bytes pass through hex(),
 * output is cut into Record values by parse(), and makeDataSet() supplies the rows to export. The
 * writer tests place cells one at a time, while the exporter tests check whole sheets and the
 * state the dataset is left in. One test object serves the whole run, so the temporary folder and
 * the large dataset of rowLimit() are shared between cases.
 */
#include "BiffWriter.h"
#include "DS2Excel.h"
#include "DataSet.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

// The worksheet writer and the exporter of a dataset: the bytes of every record
// kind, the row-by-row cell addressing, GBK text, the mapping of field kinds to
// cells, the sheet's heading rows, the limits of the format and the failures a
// caller must hear about.

namespace
{

// Lets expected records be written in the same spaced form that toHex(' ') prints, so a dump from
// a failed comparison can be set side by side with the source.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// One record of the stream: a 16-bit type, a 16-bit length and the data, all numbers
// little-endian. row() and column() read the first four data bytes, so they have meaning only for
// cell records; the EOF record has no data at all to read from.
struct Record {
    quint16 type = 0;
    QByteArray data;
    int row() const { return qFromLittleEndian<quint16>(data.constData()); }
    int column() const { return qFromLittleEndian<quint16>(data.constData() + 2); }
    QByteArray bytes() const
    {
        // Puts the four-byte head back that parse() took off, so that a single record can be
        // compared with a hex string that includes type and length.
        QByteArray head(4, '\0');
        qToLittleEndian<quint16>(type, head.data());
        qToLittleEndian<quint16>(quint16(data.size()), head.data() + 2);
        return head + data;
    }
};

// Splits a file into its records; false when a length runs past the end.
bool parse(const QByteArray &file, QList<Record> *records)
{
    records->clear();
    qsizetype at = 0;
    while (at < file.size()) {
        // Fewer than four bytes left cannot hold a type and a length, so the stream ends in the
        // middle of a head.
        if (file.size() - at < 4)
            return false;
        Record r;
        r.type = qFromLittleEndian<quint16>(file.constData() + at);
        const int len = qFromLittleEndian<quint16>(file.constData() + at + 2);
        // Checked before mid(), which would quietly return a shorter piece and hide the truncated
        // record. Records read up to this point stay in the list although the result is false.
        if (file.size() - at - 4 < len)
            return false;
        r.data = file.mid(at + 4, len);
        records->append(r);
        at += 4 + len;
    }
    return true;
}

// Gives an empty array when the file cannot be opened, which a caller cannot tell from an empty
// file; the tests compare the result with content that is not empty, so both cases fail there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or truncates the file; a short write counts as failure. The file is closed when f goes
// out of scope, so the exporter finds it closed.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An in-memory dataset with the given fields and rows (a null QVariant leaves
// the cell null), positioned on its first row.
std::unique_ptr<DataSet> makeDataSet(const QList<DataField> &fields,
                                     const QList<QVariantList> &rows)
{
    // The dataset belongs to the caller. An exporter is handed only the raw pointer, so the
    // returned object has to stay alive as long as the exporter is used.
    auto ds = std::make_unique<DataSet>(QStringLiteral("export"));
    ds->createInMemory(fields);
    for (const QVariantList &row : rows) {
        ds->append();
        for (int i = 0; i < row.size(); ++i) {
            // Values are matched to fields by position, so a row may be shorter than the field
            // list, leaving the remaining cells null, but must not be longer.
            if (row.at(i).isValid())
                ds->setValue(fields.at(i).name, row.at(i));
        }
        ds->post();
    }
    ds->first();
    return ds;
}

// Accepts a fixed number of bytes, then fails like a full disk.
class FailingDevice : public QIODevice
{
public:
    // The argument is the number of bytes accepted in total over all writes, not per write.
    explicit FailingDevice(qint64 room) : m_room(room) {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        // The error text is set only once the room is used up. With 3 bytes of room, a write of 10
        // takes 3 and returns 3; the next write returns -1 with the text. A writer under test
        // therefore has to cope with a short count as well as with a plain error.
        if (m_room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = qMin(len, m_room);
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

// One field for each main kind of cell: the integer becomes an RK record, the text a LABEL and the
// decimal a NUMBER. Tests that use these fields give their row values in this order.
const QList<DataField> kThreeFields = {{QStringLiteral("NumID"), QMetaType::Int},
                                       {QStringLiteral("ConsigneeInfo"), QMetaType::QString},
                                       {QStringLiteral("GoodsWeight"), QMetaType::Double}};
// Pairs each field name with its column title. Changing a title changes the expected bytes in
// threeColumnSheet() and the sizes other tests count on.
const QList<ExportColumn> kThreeColumns = {
    {QStringLiteral("NumID"), QStringLiteral("编号")},
    {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息")},
    {QStringLiteral("GoodsWeight"), QStringLiteral("重量")}};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first to fill the table for the slot of the same name without that ending.
class TestBiff : public QObject
{
    Q_OBJECT

private slots:
    void records_data();
    void records();
    void addressing();
    void gbk_data();
    void gbk();
    void longLabelIsCutOnCharacterBoundary_data();
    void longLabelIsCutOnCharacterBoundary();
    void writerStopsPastLastRow();
    void writerReportsDeviceFailure();

    void emptyResult();
    void threeColumnSheet();
    void titleCell_data();
    void titleCell();
    void fieldKinds_data();
    void fieldKinds();
    void positionAndControlsRestored();
    void rowLimit_data();
    void rowLimit();
    void unwritablePath_data();
    void unwritablePath();
    void writeFailureMidway();
    void unknownFieldRefused();
    void exportReplacesExistingFile();
    void codePageFollowsBof();

private:
    // Shared by all tests of the run and removed with the test object. Each test uses file names
    // of its own; unknownFieldRefused() in particular relies on no other test having created its
    // file.
    QTemporaryDir m_dir;
    // Null until the first case of rowLimit(), then kept and extended from case to case, because
    // filling some 65,000 rows anew for each would be slow.
    std::unique_ptr<DataSet> m_big;
};

// --- the writer -------------------------------------------------------------

void TestBiff::records_data()
{
    // The two numbers place the cell under test: after n blanks in a sheet of c columns the next
    // cell is at row n / c, column n % c. Five blanks in three columns give row 1, column 2.
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("blanksBefore");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("BOF") << 1 << 0 << "bof" << QVariant()
                         << hex("09 08 08 00 00 00 10 00 00 00 00 00");
    QTest::newRow("EOF") << 1 << 0 << "eof" << QVariant() << hex("0A 00 00 00");
    // A8 03 is 0x03A8 read little-endian, which is 936.
    QTest::newRow("CODEPAGE 936") << 1 << 0 << "codepage" << QVariant() << hex("42 00 02 00 A8 03");
    QTest::newRow("BLANK row 0 column 0")
        << 1 << 0 << "blank" << QVariant() << hex("01 02 06 00 00 00 00 00 17 00");
    QTest::newRow("BLANK row 1 column 2")
        << 3 << 5 << "blank" << QVariant() << hex("01 02 06 00 01 00 02 00 17 00");
    // An RK record stores a whole number shifted left by two bits with bit 1 set as the integer
    // mark: 5 becomes 5 * 4 + 2 = 22, or 0x16.
    QTest::newRow("integer 5 in row 2, column 0")
        << 2 << 4 << "integer" << QVariant(5) << hex("7E 02 0A 00 02 00 00 00 00 00 16 00 00 00");
    QTest::newRow("number 12.5 in row 2, column 1")
        << 2 << 5 << "number" << QVariant(12.5)
        << hex("03 02 0E 00 02 00 01 00 00 00 00 00 00 00 00 00 29 40");
    QTest::newRow("title 编号 in row 1, column 0")
        << 2 << 2 << "label" << QVariant(QStringLiteral("编号"))
        << hex("04 02 0C 00 01 00 00 00 00 00 04 00 B1 E0 BA C5");
    QTest::newRow("integer -1") << 1 << 0 << "integer" << QVariant(-1)
                                << hex("7E 02 0A 00 00 00 00 00 00 00 FE FF FF FF");
    // The two bits taken by the mark leave 30 for a signed value, so the range runs from
    // -536870912 to 536870911. This row and the next stand on its two ends.
    QTest::newRow("largest RK integer") << 1 << 0 << "integer" << QVariant(536870911)
                                        << hex("7E 02 0A 00 00 00 00 00 00 00 FE FF FF 7F");
    QTest::newRow("smallest RK integer") << 1 << 0 << "integer" << QVariant(-536870912)
                                         << hex("7E 02 0A 00 00 00 00 00 00 00 02 00 00 80");
    // One past the maximum no longer fits in 30 bits; shifted it would spill into the sign. The
    // writer has to switch to an eight-byte double, here 2^29.
    QTest::newRow("integer above RK range is a NUMBER")
        << 1 << 0 << "integer" << QVariant(536870912)
        << hex("03 02 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 C0 41");
    QTest::newRow("integer below RK range is a NUMBER")
        << 1 << 0 << "integer" << QVariant(-536870913)
        << hex("03 02 0E 00 00 00 00 00 00 00 00 00 80 00 00 00 C0 C1");
    QTest::newRow("integer 2^40 is a NUMBER")
        << 1 << 0 << "integer" << QVariant(Q_INT64_C(1099511627776))
        << hex("03 02 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 70 42");
    QTest::newRow("empty LABEL") << 1 << 0 << "label" << QVariant(QString())
                                 << hex("04 02 08 00 00 00 00 00 00 00 00 00");
    // The text length at the end of the cell header is 3 for two characters: one byte for the
    // letter and two for the Chinese character. The record length is 8 + 3 = 11, or 0x0B.
    QTest::newRow("LABEL length counts bytes")
        << 1 << 0 << "label" << QVariant(QStringLiteral("A编"))
        << hex("04 02 0B 00 00 00 00 00 00 00 03 00 41 B1 E0");
    // Characters that GBK cannot hold become 3F, a question mark. The emoji takes two UTF-16 units
    // but yields a single mark.
    QTest::newRow("LABEL without GBK form")
        << 1 << 0 << "label" << QVariant(QStringLiteral("a😀b한"))
        << hex("04 02 0C 00 00 00 00 00 00 00 04 00 61 3F 62 3F");
}

// Moves the writer to the wanted address with blanks, writes one record of the given kind and
// compares only that record.
void TestBiff::records()
{
    QFETCH(int, columns);
    QFETCH(int, blanksBefore);
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    BiffWriter w(&buffer, columns);
    for (int i = 0; i < blanksBefore; ++i)
        QVERIFY(w.writeBlank());
    // Stays false for a kind that none of the branches knows, so a misspelt name in the table
    // fails instead of passing unnoticed.
    bool ok = false;
    if (kind == "bof")
        ok = w.writeBof();
    else if (kind == "eof")
        ok = w.writeEof();
    else if (kind == "codepage")
        ok = w.writeCodePage();
    else if (kind == "blank")
        ok = w.writeBlank();
    else if (kind == "integer")
        ok = w.writeInteger(value.toLongLong());
    else if (kind == "number")
        ok = w.writeNumber(value.toDouble());
    else if (kind == "label")
        ok = w.writeLabel(value.toString());
    QVERIFY(ok);
    // Without the flush the buffer might not yet hold everything the writer has accepted.
    QVERIFY(w.flush());
    // Each leading BLANK is 10 bytes, 4 of head and 6 of data, so this skips exactly the cells
    // that only served to move the address.
    QCOMPARE(buffer.data().mid(10 * blanksBefore).toHex(' '), expected.toHex(' '));
}

void TestBiff::addressing()
{
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    BiffWriter w(&buffer, 3);
    // Every kind of cell moves the address on alike.
    QVERIFY(w.writeBlank());
    QVERIFY(w.writeInteger(1));
    QVERIFY(w.writeNumber(2.5));
    QVERIFY(w.writeLabel(QStringLiteral("x")));
    // Too large for RK, so this integer goes out as a NUMBER. It must still move the address by
    // one cell, not by none or two.
    QVERIFY(w.writeInteger(Q_INT64_C(1) << 40));
    QVERIFY(w.writeBlank());
    QVERIFY(w.writeLabel(QStringLiteral("编号")));
    // row() and column() name the next free cell, not the last one written: seven cells in three
    // columns fill two rows and one cell of the third.
    QCOMPARE(w.row(), 2);
    QCOMPARE(w.column(), 1);
    QVERIFY(w.flush());

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    QCOMPARE(records.size(), 7);
    const QList<QPair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0},
                                             {1, 1}, {1, 2}, {2, 0}};
    for (int i = 0; i < records.size(); ++i)
        QCOMPARE(qMakePair(records.at(i).row(), records.at(i).column()), expected.at(i));
}

void TestBiff::gbk_data()
{
    // A maxBytes of -1 means no limit; otherwise it limits the encoded bytes, not the characters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ascii") << "NumID 12" << -1 << QByteArray("NumID 12");
    QTest::newRow("Chinese") << QStringLiteral("收货人信息") << -1
                             << hex("CA D5 BB F5 C8 CB D0 C5 CF A2");
    QTest::newRow("mixed") << QStringLiteral("张三/13800") << -1
                           << hex("D5 C5 C8 FD 2F 31 33 38 30 30");
    QTest::newRow("outside the BMP: one ? per character")
        << QStringLiteral("😀😀") << -1 << QByteArray("??");
    QTest::newRow("Hangul has no GBK form") << QStringLiteral("한국") << -1 << QByteArray("??");
    // Half of a surrogate pair is no character on its own. It must turn into one question mark
    // without swallowing the letter after it.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "x" << -1 << QByteArray("?x");
    // The text needs 4 bytes and 3 are allowed. Cutting at 3 would leave the first half of a
    // two-byte character, so the result stops at 2.
    QTest::newRow("cut keeps whole characters") << QStringLiteral("编号") << 3 << hex("B1 E0");
    QTest::newRow("cut exactly") << QStringLiteral("a编号") << 3 << hex("61 B1 E0");
}

void TestBiff::gbk()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(BiffWriter::toGbk(text, maxBytes).toHex(' '), expected.toHex(' '));
}

void TestBiff::longLabelIsCutOnCharacterBoundary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expectedLength");

    // The record length is a 16-bit field, at most 65535, and the cell header takes 8 of that,
    // which leaves 65527 bytes for text.
    QTest::newRow("ascii just fitting") << QString(65527, QLatin1Char('a')) << 65527;
    QTest::newRow("ascii too long") << QString(70000, QLatin1Char('a')) << 65527;
    // Two bytes per character cannot fill the odd number 65527, so the cut falls at 65526 bytes,
    // or 32763 whole characters.
    QTest::newRow("Chinese too long") << QString(40000, QChar(0x7F16)) << 65526;
}

// Checks both lengths of a label that was cut, the record's and the text's, and that the stream
// stays readable behind it. A length that disagreed with the bytes written would throw parse() off
// for the records that follow.
void TestBiff::longLabelIsCutOnCharacterBoundary()
{
    QFETCH(QString, text);
    QFETCH(int, expectedLength);

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    BiffWriter w(&buffer, 2);
    QVERIFY(w.writeLabel(text));
    QVERIFY(w.writeInteger(7));
    // No flush() follows, so writeEof() itself has to bring all three records into the buffer.
    QVERIFY(w.writeEof());

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).type, BiffWriter::kLabel);
    QCOMPARE(records.at(0).data.size(), 8 + expectedLength);
    // The text length sits at offset 6, after row, column and format index of two bytes each.
    QCOMPARE(int(qFromLittleEndian<quint16>(records.at(0).data.constData() + 6)), expectedLength);
    QCOMPARE(records.at(1).type, BiffWriter::kRk);
    // However much text was dropped, the label counts as one cell, so the integer lands in column
    // 1.
    QCOMPARE(records.at(1).column(), 1);
    QCOMPARE(records.at(2).type, BiffWriter::kEof);
}

// The row number in a cell record has 16 bits, so a sheet ends at row 65535. The writer must
// refuse the next cell and stay refused.
void TestBiff::writerStopsPastLastRow()
{
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    BiffWriter w(&buffer, 1);
    // With a single column each blank takes a whole row, so this fills the sheet to its last row.
    for (int i = 0; i < BiffWriter::kMaxRows; ++i)
        QVERIFY(w.writeBlank());
    // Has to come before the refused write: once the writer is in error, flush() fails, and the
    // rows accepted so far could not be counted on to be in the buffer.
    QVERIFY(w.flush());
    // Row 65536 would be written as row 0 over the first cell.
    QVERIFY(!w.writeInteger(1));
    QVERIFY(w.hasError());
    QVERIFY(!w.errorString().isEmpty());
    // No end record either, so a sheet that lost cells cannot pass for a complete one.
    QVERIFY(!w.writeEof());
    QVERIFY(!w.flush());

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    // The count shows that the refused integer left nothing behind in the output.
    QCOMPARE(records.size(), BiffWriter::kMaxRows);
    QCOMPARE(records.last().type, BiffWriter::kBlank);
    QCOMPARE(records.last().row(), 65535);
}

// Covers a device that fails along the way and one that was not open to begin with.
void TestBiff::writerReportsDeviceFailure()
{
    FailingDevice device(100);
    QVERIFY(device.open(QIODevice::WriteOnly));
    BiffWriter w(&device, 4);
    QVERIFY(w.writeBof());
    // BOF and the integers add up to 12 + 20 * 14 = 292 bytes against room for 100. The results
    // are not checked here, since which call first sees the failure depends on when bytes reach
    // the device; by writeEof() it must be known.
    for (int i = 0; i < 20; ++i)
        w.writeInteger(i);
    QVERIFY(!w.writeEof());
    QVERIFY(w.errorString().contains(QStringLiteral("No space left on device")));
    // A stopped writer stays stopped.
    QVERIFY(!w.writeBlank());
    QVERIFY(!w.flush());

    // The path is only named, the file is not opened, so the first record must already fail.
    QFile closed(m_dir.filePath(QStringLiteral("never-opened")));
    BiffWriter unopened(&closed, 1);
    QVERIFY(!unopened.writeBof());
    QVERIFY(unopened.hasError());
}

// --- the exporter -----------------------------------------------------------

void TestBiff::emptyResult()
{
    // A result without records still gives a full heading: row 0, then the column titles in row 1,
    // then EOF.
    auto ds = makeDataSet({{QStringLiteral("NumID"), QMetaType::Int},
                           {QStringLiteral("Consign"), QMetaType::QString},
                           {QStringLiteral("GoodsWeight"), QMetaType::Double},
                           {QStringLiteral("Direction"), QMetaType::QString}},
                          {});
    TDS2Excel exporter(ds.get(), {{QStringLiteral("NumID"), QStringLiteral("编号")},
                                  {QStringLiteral("Consign"), QStringLiteral("代理名称")},
                                  {QStringLiteral("GoodsWeight"), QStringLiteral("重量")},
                                  {QStringLiteral("Direction"), QStringLiteral("去向")}});
    const QString path = m_dir.filePath(QStringLiteral("empty.xls"));
    QVERIFY2(exporter.ExportToFile(path, QString(), true), qPrintable(exporter.errorString()));
    QVERIFY(exporter.errorString().isEmpty());

    // Row 0 has one cell per column, and the sheet title belongs in column 3. With no title given,
    // that cell is a LABEL of length 0, while the others are BLANK.
    const QByteArray expected = hex("09 08 08 00 00 00 10 00 00 00 00 00"
                                    "42 00 02 00 A8 03"
                                    "01 02 06 00 00 00 00 00 17 00"
                                    "01 02 06 00 00 00 01 00 17 00"
                                    "01 02 06 00 00 00 02 00 17 00"
                                    "04 02 08 00 00 00 03 00 00 00 00 00"
                                    "04 02 0C 00 01 00 00 00 00 00 04 00 B1 E0 BA C5"
                                    "04 02 10 00 01 00 01 00 00 00 08 00 B4 FA C0 ED C3 FB B3 C6"
                                    "04 02 0C 00 01 00 02 00 00 00 04 00 D6 D8 C1 BF"
                                    "04 02 0C 00 01 00 03 00 00 00 04 00 C8 A5 CF F2"
                                    "0A 00 00 00");
    QCOMPARE(readAll(path).toHex(' '), expected.toHex(' '));
}

void TestBiff::threeColumnSheet()
{
    // The second record holds only its number, to show that a null text gives a BLANK cell just as
    // a null decimal does. Its integer 6 is stored as 6 * 4 + 2 = 26, or 0x1A.
    auto ds =
        makeDataSet(kThreeFields, {{5, QStringLiteral("张三"), 12.5}, {6, QVariant(), QVariant()}});
    TDS2Excel exporter(ds.get(), kThreeColumns);
    const QString path = m_dir.filePath(QStringLiteral("three.xls"));
    QVERIFY2(exporter.ExportToFile(path, QString(), true), qPrintable(exporter.errorString()));

    // No title cell in a sheet of three columns; a null decimal is an empty
    // cell with XF 23, not the number 0.
    const QByteArray expected =
        hex("09 08 08 00 00 00 10 00 00 00 00 00"
            "42 00 02 00 A8 03"
            "01 02 06 00 00 00 00 00 17 00"
            "01 02 06 00 00 00 01 00 17 00"
            "01 02 06 00 00 00 02 00 17 00"
            "04 02 0C 00 01 00 00 00 00 00 04 00 B1 E0 BA C5"
            "04 02 12 00 01 00 01 00 00 00 0A 00 CA D5 BB F5 C8 CB D0 C5 CF A2"
            "04 02 0C 00 01 00 02 00 00 00 04 00 D6 D8 C1 BF"
            "7E 02 0A 00 02 00 00 00 00 00 16 00 00 00"
            "04 02 0C 00 02 00 01 00 00 00 04 00 D5 C5 C8 FD"
            "03 02 0E 00 02 00 02 00 00 00 00 00 00 00 00 00 29 40"
            "7E 02 0A 00 03 00 00 00 00 00 1A 00 00 00"
            "01 02 06 00 03 00 01 00 17 00"
            "01 02 06 00 03 00 02 00 17 00"
            "0A 00 00 00");
    QCOMPARE(readAll(path).toHex(' '), expected.toHex(' '));
}

void TestBiff::titleCell_data()
{
    // Row 0 is written in both cases, so data starts at row 2 below column titles and at row 1
    // without them.
    QTest::addColumn<bool>("withTitleRow");
    QTest::addColumn<int>("firstDataRow");

    QTest::newRow("with column titles") << true << 2;
    QTest::newRow("without column titles") << false << 1;
}

// Uses five columns, so that there are blanks on both sides of the title in column 3, and checks
// that leaving out the column titles moves the data up by one row.
void TestBiff::titleCell()
{
    QFETCH(bool, withTitleRow);
    QFETCH(int, firstDataRow);

    QList<DataField> fields;
    QList<ExportColumn> columns;
    QVariantList row;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("F%1").arg(i);
        fields.append({name, QMetaType::Int});
        columns.append({name, name});
        row.append(i + 1);
    }
    auto ds = makeDataSet(fields, {row});
    TDS2Excel exporter(ds.get(), columns);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY2(exporter.exportToDevice(&buffer, QStringLiteral("月报"), withTitleRow),
             qPrintable(exporter.errorString()));

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    // BOF and CODEPAGE, five cells of row 0, five column titles if asked for, five values and EOF:
    // 18 records with titles, 13 without.
    QCOMPARE(records.size(), 2 + 5 + (withTitleRow ? 5 : 0) + 5 + 1);
    // Records 2 to 6 are row 0, because two records come before the first cell.
    for (int i = 0; i < 5; ++i) {
        const Record &r = records.at(2 + i);
        if (i == 3)
            QCOMPARE(r.bytes().toHex(' '),
                     hex("04 02 0C 00 00 00 03 00 00 00 04 00 D4 C2 B1 A8").toHex(' '));
        else
            QCOMPARE(r.type, BiffWriter::kBlank);
    }
    // Counted from the end, so it holds with and without titles: EOF is the last record and the
    // five values stand right before it. With 18 records this is index 12.
    const Record &firstData = records.at(records.size() - 6);
    QCOMPARE(firstData.type, BiffWriter::kRk);
    QCOMPARE(firstData.row(), firstDataRow);
    QCOMPARE(firstData.column(), 0);
}

// Maps the type of the field, rather than that of the value, to a kind of cell. The expected cells
// are all at row 2, column 0, below the heading row and the column title.
void TestBiff::fieldKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    const int Int = QMetaType::Int;
    const int Double = QMetaType::Double;
    const int Text = QMetaType::QString;
    QTest::newRow("integer") << Int << QVariant(5)
                             << hex("7E 02 0A 00 02 00 00 00 00 00 16 00 00 00");
    QTest::newRow("small integer") << int(QMetaType::Short) << QVariant::fromValue(short(7))
                                   << hex("7E 02 0A 00 02 00 00 00 00 00 1E 00 00 00");
    QTest::newRow("integer at the RK maximum")
        << Int << QVariant(536870911) << hex("7E 02 0A 00 02 00 00 00 00 00 FE FF FF 7F");
    // The value is passed as a 64-bit integer in a field declared Int, and the choice between RK
    // and NUMBER still goes by its size.
    QTest::newRow("integer above the RK range")
        << Int << QVariant(Q_INT64_C(536870912))
        << hex("03 02 0E 00 02 00 00 00 00 00 00 00 00 00 00 00 C0 41");
    QTest::newRow("integer below the RK range")
        << Int << QVariant(Q_INT64_C(-536870913))
        << hex("03 02 0E 00 02 00 00 00 00 00 00 00 80 00 00 00 C0 C1");
    // Beyond the range of a signed 32-bit integer as well; narrowed to one it would come out
    // negative. As a double it keeps its value.
    QTest::newRow("unsigned above the RK range")
        << int(QMetaType::UInt) << QVariant(3000000000u)
        << hex("03 02 0E 00 02 00 00 00 00 00 00 00 00 C0 0B 5A E6 41");
    // makeDataSet() skips an invalid QVariant, so the cell stays null. It is exported as BLANK,
    // which keeps a missing number apart from 0.
    QTest::newRow("null integer") << Int << QVariant() << hex("01 02 06 00 02 00 00 00 17 00");
    QTest::newRow("null decimal") << Double << QVariant() << hex("01 02 06 00 02 00 00 00 17 00");
    QTest::newRow("decimal") << Double << QVariant(12.5)
                             << hex("03 02 0E 00 02 00 00 00 00 00 00 00 00 00 00 00 29 40");
    // The field is a decimal, so a value that arrives as text is converted and written as a
    // number.
    QTest::newRow("decimal held as text")
        << Double << QVariant(QStringLiteral("12.5"))
        << hex("03 02 0E 00 02 00 00 00 00 00 00 00 00 00 00 00 29 40");
    QTest::newRow("float") << int(QMetaType::Float) << QVariant(0.5f)
                           << hex("03 02 0E 00 02 00 00 00 00 00 00 00 00 00 00 00 E0 3F");
    // Even a small value such as 5 becomes text when the field is a 64-bit integer: a LABEL with
    // the single byte 35, the digit itself.
    QTest::newRow("large integer is text") << int(QMetaType::LongLong) << QVariant(Q_INT64_C(5))
                                           << hex("04 02 09 00 02 00 00 00 00 00 01 00 35");
    QTest::newRow("boolean is text") << int(QMetaType::Bool) << QVariant(true)
                                     << hex("04 02 0C 00 02 00 00 00 00 00 04 00 74 72 75 65");
    QTest::newRow("Chinese text") << Text << QVariant(QStringLiteral("张三"))
                                  << hex("04 02 0C 00 02 00 00 00 00 00 04 00 D5 C5 C8 FD");
    QTest::newRow("empty text") << Text << QVariant(QStringLiteral(""))
                                << hex("04 02 08 00 02 00 00 00 00 00 00 00");
    QTest::newRow("text without GBK form") << Text << QVariant(QStringLiteral("a😀b"))
                                           << hex("04 02 0B 00 02 00 00 00 00 00 03 00 61 3F 62");
    // Written as text, not as a date number: 19 characters, year first and each part padded with
    // zeros. The record length is 8 + 19 = 27, or 0x1B.
    QTest::newRow("date and time")
        << int(QMetaType::QDateTime) << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)))
        << hex("04 02 1B 00 02 00 00 00 00 00 13 00"
               "32 30 32 34 2D 30 33 2D 30 35 20 30 38 3A 30 39 3A 31 30");
}

void TestBiff::fieldKinds()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);

    // A dataset of one field and one record, so the value under test is the only data cell of the
    // sheet.
    auto ds = makeDataSet({{QStringLiteral("F"), QMetaType::Type(type)}}, {{value}});
    TDS2Excel exporter(ds.get(), {{QStringLiteral("F"), QStringLiteral("F")}});
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY2(exporter.exportToDevice(&buffer, QString(), true), qPrintable(exporter.errorString()));

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    // BOF, CODEPAGE, the empty title cell, the column title, the value, EOF.
    QCOMPARE(records.size(), 6);
    // Index 4 is the value, after BOF, CODEPAGE, the heading cell and the column title.
    QCOMPARE(records.at(4).bytes().toHex(' '), expected.toHex(' '));
}

// An export walks through all records of a dataset that a window may be showing. Afterwards the
// current row must be the old one, and no scroll signal may have reached the listeners.
void TestBiff::positionAndControlsRestored()
{
    QList<QVariantList> rows;
    for (int i = 0; i < 5; ++i)
        rows.append({i + 1, QStringLiteral("收货人%1").arg(i), 1.5 * i});
    auto ds = makeDataSet(kThreeFields, rows);
    QVERIFY(ds->moveTo(3));
    // Created after moveTo(), so that only signals caused by the export are counted.
    QSignalSpy scrolled(ds.get(), &DataSet::afterScroll);

    TDS2Excel exporter(ds.get(), kThreeColumns);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(exporter.exportToDevice(&buffer, QString(), true));

    QCOMPARE(ds->currentRow(), 3);
    QVERIFY(!ds->controlsDisabled());
    QCOMPARE(scrolled.count(), 0);

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    // BOF and CODEPAGE, three cells of row 0, three column titles, five records of three cells and
    // EOF make 24.
    QCOMPARE(records.size(), 2 + 3 + 3 + 5 * 3 + 1);
    // All records from the first, whatever row was current.
    QCOMPARE(records.at(8).row(), 2);
    // Index 8 is the first data cell. It holds the number 1, stored as 1 * 4 + 2 = 6, although the
    // dataset stood on its fourth record.
    QCOMPARE(records.at(8).bytes().toHex(' '),
             hex("7E 02 0A 00 02 00 00 00 00 00 06 00 00 00").toHex(' '));
}

void TestBiff::rowLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("withTitleRow");
    QTest::addColumn<bool>("accepted");

    // Rows only grow from one case to the next: the cases share one dataset.
    QTest::newRow("65534 records with column titles") << 65534 << true << true;
    QTest::newRow("65535 records with column titles") << 65535 << true << false;
    QTest::newRow("65535 records without column titles") << 65535 << false << true;
    QTest::newRow("65536 records without column titles") << 65536 << false << false;
}

void TestBiff::rowLimit()
{
    QFETCH(int, rows);
    QFETCH(bool, withTitleRow);
    QFETCH(bool, accepted);

    // Filled on first use and then only topped up; a case with fewer rows than the one before
    // would fail the count check below.
    if (!m_big) {
        m_big = std::make_unique<DataSet>(QStringLiteral("big"));
        m_big->createInMemory({{QStringLiteral("NumID"), QMetaType::Int}});
    }
    while (m_big->rowCount() < rows) {
        m_big->append();
        // rowCount() already includes the row being appended, so the numbers run from 1 and the
        // last record holds the row count, which the check of the last cell relies on.
        m_big->setValue(QStringLiteral("NumID"), m_big->rowCount());
        m_big->post();
    }
    QCOMPARE(m_big->rowCount(), rows);

    const QString path = m_dir.filePath(QStringLiteral("limit.xls"));
    // Stands for an export made earlier, to show what a refused one does to it.
    const QByteArray old("earlier export");
    QVERIFY(writeFile(path, old));

    TDS2Excel exporter(m_big.get(), {{QStringLiteral("NumID"), QStringLiteral("编号")}});
    const bool ok = exporter.ExportToFile(path, QString(), withTitleRow);
    QCOMPARE(ok, accepted);
    const QByteArray file = readAll(path);
    if (!accepted) {
        // The message names the highest number of records allowed, which depends on whether column
        // titles take a row.
        QCOMPARE(exporter.errorString(),
                 QStringLiteral("导出的记录超过 %1 行，Excel 文件容纳不下，请缩小查询范围。")
                     .arg(withTitleRow ? 65534 : 65535));
        // A refused export must leave the old file byte for byte as it was, so the limit has to be
        // noticed before the target is replaced.
        QCOMPARE(file, old);
        return;
    }
    const int headers = withTitleRow ? 2 : 1;
    // BOF 12, CODEPAGE 6, one BLANK in row 0 of 10, the title label 4 + 8 + 4 = 16 if present, 14
    // for each RK cell and EOF 4. With 65534 records and titles that is 917524 bytes.
    QCOMPARE(file.size(), 12 + 6 + 10 + (withTitleRow ? 16 : 0) + 14 * rows + 4);
    QList<Record> records;
    QVERIFY(parse(file, &records));
    // The last record is EOF, so the last cell is the one before it.
    const Record &last = records.at(records.size() - 2);
    QCOMPARE(last.type, BiffWriter::kRk);
    QCOMPARE(last.row(), headers + rows - 1);
    // Both accepted cases fill the sheet to its end: 2 + 65534 - 1 and 1 + 65535 - 1 are both
    // 65535.
    QCOMPARE(last.row(), 65535);
    // The RK value starts at offset 6, after row, column and format index.
    QCOMPARE(qFromLittleEndian<quint32>(last.data.constData() + 6), (quint32(rows) << 2) | 2u);
}

void TestBiff::unwritablePath_data()
{
    QTest::addColumn<QString>("path");

    // The obstacles are made here because the table function runs before its cases. The last row
    // names a folder that exists, which cannot be opened as a file.
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("plain-file")), "x"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("a-folder")));
    QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("no/such/folder/out.xls"));
    QTest::newRow("parent is a file") << m_dir.filePath(QStringLiteral("plain-file/out.xls"));
    QTest::newRow("name of a folder") << m_dir.filePath(QStringLiteral("a-folder"));
}

// Each path must be refused with a message that shows it to the user, and the dataset must come
// out as it went in.
void TestBiff::unwritablePath()
{
    QFETCH(QString, path);

    auto ds = makeDataSet(kThreeFields, {{5, QStringLiteral("张三"), 12.5}});
    TDS2Excel exporter(ds.get(), kThreeColumns);
    QVERIFY(!exporter.ExportToFile(path, QString(), true));
    // The message shows the path with the separators of the platform, so the expected text is
    // converted too.
    QVERIFY(exporter.errorString().contains(QDir::toNativeSeparators(path)));
    // Asks for a file rather than for mere existence, since in one case the path is a folder and
    // is meant to be there.
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(ds->currentRow(), 0);
    QVERIFY(!ds->controlsDisabled());
}

// The device fails while records are being written, not at the start or the end, so the exporter
// has to restore the dataset on its error path too.
void TestBiff::writeFailureMidway()
{
    QList<QVariantList> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append({i, QStringLiteral("收货人信息"), 0.5 * i});
    auto ds = makeDataSet(kThreeFields, rows);
    // A row other than the first, so that restoring the position can be told from simply going
    // back to the start.
    QVERIFY(ds->moveTo(7));

    // A record takes 14 + 22 + 18 = 54 bytes, over a million for all 20000, so the room runs out
    // after roughly 5,500 records.
    FailingDevice device(300000);
    QVERIFY(device.open(QIODevice::WriteOnly));
    TDS2Excel exporter(ds.get(), kThreeColumns);
    QVERIFY(!exporter.exportToDevice(&device, QString(), true));
    QVERIFY(exporter.errorString().contains(QStringLiteral("No space left on device")));
    QCOMPARE(ds->currentRow(), 7);
    QVERIFY(!ds->controlsDisabled());
}

void TestBiff::unknownFieldRefused()
{
    auto ds = makeDataSet(kThreeFields, {{5, QStringLiteral("张三"), 12.5}});
    // The first column is valid and the second is not, so checking only the first would let the
    // export begin. The message must name the missing field.
    TDS2Excel exporter(ds.get(), {{QStringLiteral("NumID"), QStringLiteral("编号")},
                                  {QStringLiteral("NoSuchField"), QStringLiteral("?")}});
    const QString path = m_dir.filePath(QStringLiteral("unknown.xls"));
    QVERIFY(!exporter.ExportToFile(path, QString(), true));
    QVERIFY(exporter.errorString().contains(QStringLiteral("NoSuchField")));
    // The columns have to be checked before the target is created; otherwise a useless file would
    // be left behind.
    QVERIFY(!QFile::exists(path));

    // A dataset that was not opened has no fields to export. This must end in an error message as
    // well, again without a file.
    DataSet closed;
    TDS2Excel nothing(&closed, kThreeColumns);
    QVERIFY(!nothing.ExportToFile(path, QString(), true));
    QVERIFY(!nothing.errorString().isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestBiff::exportReplacesExistingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("twice.xls"));
    // Far longer than any sheet written here. If the exporter wrote over the start without
    // truncating, the tail of z bytes would remain.
    QVERIFY(writeFile(path, QByteArray(5000, 'z')));

    auto first =
        makeDataSet(kThreeFields, {{1, QStringLiteral("甲"), 1.0}, {2, QStringLiteral("乙"), 2.0}});
    // This sheet has 198 bytes and the next one 152, so the second export also replaces a longer
    // file by a shorter one.
    QVERIFY(TDS2Excel(first.get(), kThreeColumns).ExportToFile(path, QString(), true));
    auto second = makeDataSet(kThreeFields, {{3, QStringLiteral("丙"), 3.0}});
    TDS2Excel exporter(second.get(), kThreeColumns);
    QVERIFY(exporter.ExportToFile(path, QString(), true));

    // The same export into memory gives the bytes to compare with. It also shows that an exporter
    // can be used again and that both ways out produce the same sheet.
    QBuffer expected;
    QVERIFY(expected.open(QIODevice::WriteOnly));
    QVERIFY(exporter.exportToDevice(&expected, QString(), true));
    QCOMPARE(readAll(path), expected.data());
}

// LibreOffice reads the GBK labels as Western text unless the sheet names its
// code page: one CODEPAGE record of 936, right after BOF, and only one.
void TestBiff::codePageFollowsBof()
{
    auto ds = makeDataSet(kThreeFields, {{5, QStringLiteral("张三"), 12.5}});
    TDS2Excel exporter(ds.get(), kThreeColumns);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY2(exporter.exportToDevice(&buffer, QString(), true), qPrintable(exporter.errorString()));

    QList<Record> records;
    QVERIFY(parse(buffer.data(), &records));
    // Guards the fixed indexes 0 to 2 used below.
    QVERIFY(records.size() > 2);
    QCOMPARE(records.at(0).type, BiffWriter::kBof);
    QCOMPARE(records.at(1).type, quint16(0x0042));
    QCOMPARE(records.at(1).data.size(), 2);
    QCOMPARE(qFromLittleEndian<quint16>(records.at(1).data.constData()), quint16(936));
    // Counted over the whole stream, since a second record further on would escape the check of
    // index 1.
    int codePages = 0;
    for (const Record &r : std::as_const(records))
        codePages += r.type == BiffWriter::kCodePage ? 1 : 0;
    QCOMPARE(codePages, 1);
    // The cells that follow are unchanged: the first is row 0, column 0.
    QCOMPARE(records.at(2).type, BiffWriter::kBlank);
    QCOMPARE(records.at(2).row(), 0);
    QCOMPARE(records.at(2).column(), 0);
}

// Runs without a GUI application, so the test needs no display; signals and QObject work all the
// same.
QTEST_GUILESS_MAIN(TestBiff)
#include "tst_biff.moc"
