/*
 * Feeds manifests to ManifestFile and checks the sheet or the refusal that comes back.
 * parseDelimited is tested on its own for quoting and line ends; fromBytes is tested with text
 * whose encoding and separator it must find out itself; read is tested with files on disk,
 * including two workbooks from the test data directory. A good result carries headings, rows and
 * the line each row began on, while a refused one carries an error text and no rows. The last test
 * writes rows with toCsv and reads them back.
 */
#include "ManifestFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using ManifestFile::Kind;

namespace
{

QString dataFile(const char *name)
{
    // The macro has to expand to a string literal, since it is joined with "/" at compile time.
    return QStringLiteral(QUAVIK_TEST_DATA_DIR "/") + QString::fromUtf8(name);
}

QByteArray gbk(const QString &s)
{
    // GBK is not among Qt's built-in encodings; the encoder is found by name only where the Qt
    // build provides it, for example through ICU.
    QStringEncoder e("GBK");
    return e.encode(s);
}

} // namespace

// Reading agents' manifests: text files in either encoding and either
// separator, workbooks, and the files that are refused.
class TestManifestFile : public QObject
{
    Q_OBJECT

private slots:
    void parseDelimited_data();
    void parseDelimited();
    void textFiles_data();
    void textFiles();
    void refused_data();
    void refused();
    void tooLargeIsRefusedUnread();
    void workbookWithInlineStringsAndNumbers();
    void workbookWithSharedStrings();
    void csvRoundTrip();
};

void TestManifestFile::parseDelimited_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QList<QStringList>>("records");

    QTest::newRow("plain") << "a,b\n1,2\n" << ","
                           << QList<QStringList>{{"a", "b"}, {"1", "2"}};
    // The last record must be delivered although no line break ends it, and the CR must not stick
    // to the "b".
    QTest::newRow("crlf, no final break") << "a,b\r\n1,2" << ","
                                          << QList<QStringList>{{"a", "b"}, {"1", "2"}};
    QTest::newRow("quoted comma and line break")
        << "a,\"x, y\nz\",c\n" << ","
        << QList<QStringList>{{"a", "x, y\nz", "c"}};
    // Inside quotes two quote characters stand for one; the third in the run closes the field.
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",b\n" << ","
                                   << QList<QStringList>{{"say \"hi\"", "b"}};
    // Two separators make three fields. The final break ends the record and does not start an
    // empty one.
    QTest::newRow("empty fields kept") << ",,\n" << ","
                                       << QList<QStringList>{{"", "", ""}};
    QTest::newRow("tab keeps commas") << "a,1\tb\n" << "\t"
                                      << QList<QStringList>{{"a,1", "b"}};
    // The input ends right after the closing quote, so the empty field has to be added at the end
    // of the text or the record would have only one.
    QTest::newRow("quoted empty last field") << "a,\"\"" << ","
                                             << QList<QStringList>{{"a", ""}};
    // The same two characters are content inside quotes and a record end outside them.
    QTest::newRow("quoted crlf kept") << "\"1\r\n2\",x\r\n" << ","
                                      << QList<QStringList>{{"1\r\n2", "x"}};
}

void TestManifestFile::parseDelimited()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QList<QStringList>, records);
    // The separator column is a QString of one character, while the parser takes the character
    // itself.
    QCOMPARE(ManifestFile::parseDelimited(text, separator.at(0)), records);
}

void TestManifestFile::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<int>>("lines");

    const QString text = QStringLiteral("主单号,收货人信息,件数\n"
                                        "\n"
                                        "999-1,\"张三, 西城\n13800000000\",2\n"
                                        ",,\n"
                                        "999-2,李四,1\n");
    const QList<QStringList> rows = {{"999-1", QStringLiteral("张三, 西城\n13800000000"), "2"},
                                     {"999-2", QStringLiteral("李四"), "1"}};
    const QStringList headings = {QStringLiteral("主单号"), QStringLiteral("收货人信息"),
                                  QStringLiteral("件数")};
    QTest::newRow("utf-8 comma") << text.toUtf8() << "UTF-8"
                                 << "," << headings << rows << QList<int>{3, 6};
    // The mark must be removed before parsing, or it would become part of the first heading and
    // the comparison would fail.
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << "UTF-8"
                                    << "," << headings << rows << QList<int>{3, 6};
    QTest::newRow("gbk comma") << gbk(text) << "GBK"
                               << "," << headings << rows << QList<int>{3, 6};
    // The comma in the quoted cell stays, so the separator cannot be chosen just because a comma
    // occurs somewhere.
    const QString tabbed = QStringLiteral("主单号\t收货人信息\t件数\n"
                                          "\n"
                                          "999-1\t\"张三, 西城\n13800000000\"\t2\n"
                                          "\t\t\n"
                                          "999-2\t李四\t1\n");
    QTest::newRow("utf-8 tab") << tabbed.toUtf8() << "UTF-8"
                               << "\t" << headings << rows << QList<int>{3, 6};
    QTest::newRow("gbk tab") << gbk(tabbed) << "GBK"
                             << "\t" << headings << rows << QList<int>{3, 6};
    // The row "1" has one field for three headings and is filled up with empty ones, so code that
    // goes by heading index finds a cell in every row.
    QTest::newRow("short rows padded, headings trimmed")
        << QByteArray(" a ,b,c\n1\n") << "UTF-8"
        << "," << QStringList{"a", "b", "c"} << QList<QStringList>{{"1", "", ""}}
        << QList<int>{2};
}

void TestManifestFile::textFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, separator);
    QFETCH(QStringList, headings);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, lines);

    const ManifestFile::ReadResult r = ManifestFile::fromBytes(bytes);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.sheet.kind, Kind::Csv);
    QCOMPARE(r.sheet.encoding, encoding);
    QCOMPARE(QString(r.sheet.separator), separator);
    QCOMPARE(r.sheet.headings, headings);
    QCOMPARE(r.sheet.rows, rows);
    // The line on which each record starts in the file, which is not its index in rows.
    QCOMPARE(r.sheet.lines, lines);
    QCOMPARE(r.sheet.description(),
             QStringLiteral("文本文件，%1 编码，%2分隔")
                 .arg(encoding, separator == "\t" ? QStringLiteral("制表符") : QStringLiteral("逗号")));
}

void TestManifestFile::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QString notSheet = QStringLiteral(
        "所选文件不是电子表格（.xlsx）或逗号、制表符分隔的文本文件（.csv），不能导入。");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("文件是空的，没有可导入的内容。");
    // The middle line has a separator but only blanks around it, so it must not pass for a heading
    // row; otherwise the headings-only text would appear instead.
    QTest::newRow("blank lines only") << QByteArray("\r\n , \n\n")
                                      << QStringLiteral("文件是空的，没有可导入的内容。");
    QTest::newRow("headings only") << QByteArray("主单号,件数\n")
                                   << QStringLiteral("文件中只有标题行，没有可导入的数据行。");
    // The length is given because the bytes contain NULs; without it the array would end at the
    // first one.
    QTest::newRow("png picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << notSheet;
    // 0x81 cannot start a UTF-8 character. In GBK it is a lead byte, but the blank after it is no
    // valid second byte, so both encodings fail.
    QTest::newRow("neither utf-8 nor gbk") << QByteArray("a,b\n\x81\x20\x81,1\n") << notSheet;
    // Begins like a zip archive, so the signature alone must not be enough to count as a workbook.
    QTest::newRow("zip that is no workbook") << QByteArray("PK\x03\x04garbage") << notSheet;
    // Recognised separately, so the user gets advice on saving the file anew and not the general
    // refusal.
    QTest::newRow("old xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")
                             << QStringLiteral("不能导入旧版 Excel 文件（.xls），请在 Excel 中另存为 "
                                               ".xlsx 或 .csv 后再导入。");
}

void TestManifestFile::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const ManifestFile::ReadResult r = ManifestFile::fromBytes(bytes);
    QVERIFY(!r.ok());
    QCOMPARE(r.error, error);
    QVERIFY(r.sheet.rows.isEmpty());
}

void TestManifestFile::tooLargeIsRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Sparse: takes no room on the disk, yet has the size that is refused.
    QVERIFY(f.resize(ManifestFile::kMaxBytes));
    f.close();
    ManifestFile::ReadResult r = ManifestFile::read(path);
    QCOMPARE(r.error, QStringLiteral("文件超过 100 MB，不能导入。请分成几个文件。"));
    // Opening with WriteOnly empties the file first, and the resize then extends it to just under
    // the limit.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(ManifestFile::kMaxBytes - 1));
    f.close();
    r = ManifestFile::read(path);
    // One byte less is read, and found to be no text.
    QVERIFY(r.error.startsWith(QStringLiteral("所选文件不是电子表格")));
}

void TestManifestFile::workbookWithInlineStringsAndNumbers()
{
    const ManifestFile::ReadResult r = ManifestFile::read(dataFile("manifest.xlsx"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.sheet.kind, Kind::Xlsx);
    QCOMPARE(r.sheet.description(), QStringLiteral("Excel 工作簿 (.xlsx)"));
    QCOMPARE(r.sheet.headings,
             (QStringList{"主单号", "子单号", "预计去向", "件数", "重量", "收货人信息", "日期"}));
    // Numbers arrive as text in their short form, such as 12.5 and 0.1. The date cell gives its
    // bare serial number, 46374, so turning it into a date is left to the caller.
    QCOMPARE(r.sheet.rows,
             (QList<QStringList>{
                 {"999-1000", "A1", "市区", "3", "12.5", "张三, 李四\n13800000000", "46374"},
                 {"999-1001", "A2", "郊区", "1", "0.1", "王五", ""}}));
    // Sheet rows counted from 1 with the headings on row 1; the second record is on row 4, so row
    // 3 yields none.
    QCOMPARE(r.sheet.lines, (QList<int>{2, 4}));
}

void TestManifestFile::workbookWithSharedStrings()
{
    const ManifestFile::ReadResult r = ManifestFile::read(dataFile("shared.xlsx"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Columns with an empty heading are kept, so cell positions still match the sheet, and blanks
    // inside a heading stay as typed.
    QCOMPARE(r.sheet.headings, (QStringList{"", "主 单 号", "预计去向", "件数", "收货人信息", ""}));
    // Cells are not trimmed, unlike the headings of text files. A boolean comes as TRUE and an
    // error value as its text, #N/A, so neither makes the reading fail.
    QCOMPARE(r.sheet.rows, (QList<QStringList>{{"", " 999-2000 ", "市区", "2", "李雷", "2"},
                                               {"", "13800138000", "", "TRUE", "#N/A", ""}}));
    QCOMPARE(r.sheet.lines, (QList<int>{3, 5}));
}

void TestManifestFile::csvRoundTrip()
{
    // The cells hold what needs quoting: a separator, quotes and a line break. The last row starts
    // with an empty cell but must survive, since a row is blank only if all its cells are.
    const QList<QStringList> rows = {{"主单号", "备注"},
                                     {"1,2", "say \"hi\"\nthere"},
                                     {"", "x"}};
    const QByteArray csv = ManifestFile::toCsv(rows);
    // The byte order mark lets spreadsheet programs such as Excel recognise the text as UTF-8.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const ManifestFile::ReadResult r = ManifestFile::fromBytes(csv);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // toCsv treats all rows alike; it is the reader that takes the first as headings, so the rest
    // is compared from index 1.
    QCOMPARE(r.sheet.headings, rows.at(0));
    QCOMPARE(r.sheet.rows, rows.mid(1));
}

QTEST_GUILESS_MAIN(TestManifestFile)
#include "tst_manifestfile.moc"
