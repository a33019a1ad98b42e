/*
 * Pins the common routines by their exact results while no database connection is open. Each _data
 * function fills a table of named rows, and Qt Test runs the function of the same name without the
 * suffix once per row, where QFETCH reads the columns by name and type. The condition builders are
 * compared as complete SQL text, so a lost blank or parenthesis fails a row as surely as a wrong
 * operator. The database routines are called on the missing connection to show which of them fall
 * back quietly and which throw. The tests share no members, so one can be run alone or moved
 * without upsetting another.
 */
#include "DbError.h"
#include "Public.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The common routines that need no database: condition builders, number
// conversions, the agent-totals condition, version stamps, sort arrows and the
// fall-backs of the database routines when no connection is open.
class TestPublic : public QObject
{
    Q_OBJECT

private slots:
    void textCondition_data();
    void textCondition();
    void dateRangeCondition_data();
    void dateRangeCondition();
    void rangeCondition_data();
    void rangeCondition();

    void numbers_data();
    void numbers();
    void textToIntMessage();

    void consignTotalsCondition_data();
    void consignTotalsCondition();
    void floatText_data();
    void floatText();

    void fileVersionText_data();
    void fileVersionText();
    void fileVersionOfMissingFile();
    void fileVersionOfThisProgram();

    void sortArrows_data();
    void sortArrows();
    void sortDecision_data();
    void sortDecision();
    void sameColumnTwiceSortsDescending();

    void serverTimeWithoutConnection();
    void localTimeText();
    void hasRightRefusesUnknownName_data();
    void hasRightRefusesUnknownName();
    void hasRightWithoutConnectionThrows();
    void queryFirstColumnWithoutConnection();
};

void TestPublic::textCondition_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty, contains") << ""
                                     << "Consign" << false << "";
    QTest::newRow("empty, exact") << ""
                                  << "Consign" << true << "";
    // A lone = is a search command for fields left blank, handled before the exact flag is looked
    // at, so both modes give the same text. Both null and '' are tested because a blank field can
    // be stored either way.
    QTest::newRow("= is empty, contains")
        << "="
        << "Signatory" << false << " and(Signatory is null or Signatory = '')";
    QTest::newRow("= is empty, exact")
        << "="
        << "Signatory" << true << " and(Signatory is null or Signatory = '')";
    // The two tests are joined with or, so a stored empty string also matches: it is not null,
    // which is enough. Only null fails both.
    QTest::newRow("? has value") << "?"
                                 << "Signatory" << false
                                 << " and(Signatory is not null or Signatory <> '')";
    QTest::newRow("full-width ？ like ?") << QStringLiteral("？") << "Signatory" << true
                                          << " and(Signatory is not null or Signatory <> '')";
    // The results start with " and" because callers append them to a where clause that already
    // holds one condition, here and in the range builders below.
    QTest::newRow("exact") << QStringLiteral("北京航空") << "Consign" << true
                           << QStringLiteral(" and Consign = '北京航空'");
    QTest::newRow("contains") << QStringLiteral("航空") << "Consign" << false
                              << QStringLiteral(" and Consign like '%航空%' escape '!'");
    QTest::newRow("quote doubled, exact")
        << "O'Brien"
        << "ConsigneeInfo" << true << " and ConsigneeInfo = 'O''Brien'";
    QTest::newRow("quote doubled, contains")
        << "O'Brien"
        << "ConsigneeInfo" << false << " and ConsigneeInfo like '%O''Brien%' escape '!'";
    // The value has four quotes and each is doubled, so x' or '1'='1 becomes 'x'' or ''1''=''1'.
    // The database reads that as one literal and compares it with BillID.
    QTest::newRow("injection stays inside the literal")
        << "x' or '1'='1"
        << "BillID" << true << " and BillID = 'x'' or ''1''=''1'";
    QTest::newRow("blanks kept") << " 12 "
                                 << "BillID" << true << " and BillID = ' 12 '";
    // Typed % and _ go into the pattern unescaped and keep working as wildcards, so users can
    // search with them. The escape clause is there for the character ! alone, which the last row
    // shows doubled.
    QTest::newRow("pattern characters kept")
        << "50%_"
        << "Remark" << false << " and Remark like '%50%_%' escape '!'";
    // The commands = and ? count only when they are the whole value. With one more character, even
    // a blank, the text is searched for literally.
    QTest::newRow("== is a plain value") << "=="
                                         << "BillID" << true << " and BillID = '=='";
    QTest::newRow("? with blank is a plain value")
        << "? "
        << "BillID" << false << " and BillID like '%? %' escape '!'";
    // The escape character finds itself; a backslash is an ordinary character.
    QTest::newRow("escape character doubled")
        << "a!b\\c"
        << "BillID" << false << " and BillID like '%a!!b\\c%' escape '!'";
}

void TestPublic::textCondition()
{
    QFETCH(QString, value);
    QFETCH(QString, column);
    QFETCH(bool, exact);
    QFETCH(QString, expected);
    QCOMPARE(TextCondition(value, column, exact), expected);
}

void TestPublic::dateRangeCondition_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    // The column is cut to its first ten characters, the yyyy-MM-dd part. Without the cut,
    // '2024-03-31 23:59:59' would sort after '2024-03-31' as text and the last day would drop out
    // of the range.
    QTest::newRow("both") << "2024-03-01"
                          << "2024-03-31"
                          << " and substring(InputDate,1,10) >= '2024-03-01'"
                             " and substring(InputDate,1,10) <= '2024-03-31'";
    // One filled bound means equality with that day, whichever side it is on, and not an
    // open-ended range. The next row pins the same for the upper bound.
    QTest::newRow("from only: that day") << "2024-03-01"
                                         << ""
                                         << " and substring(InputDate,1,10) = '2024-03-01'";
    QTest::newRow("to only: that day, not up to")
        << ""
        << "2024-03-31"
        << " and substring(InputDate,1,10) = '2024-03-31'";
    QTest::newRow("none") << ""
                          << ""
                          << "";
    // The quote in 2024' is doubled and then the literal is closed, which gives the three quotes
    // at the end of the expected text.
    QTest::newRow("quote doubled") << "2024'"
                                   << ""
                                   << " and substring(InputDate,1,10) = '2024'''";
}

void TestPublic::dateRangeCondition()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QCOMPARE(DateRangeCondition(from, to, QStringLiteral("InputDate")), expected);
}

void TestPublic::rangeCondition_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    // Numeric bounds are written as quoted literals too, so the text typed by the user goes
    // through the same quoting as other values, and the database converts it to the type of the
    // column.
    QTest::newRow("both") << "10"
                          << "20.5"
                          << " and GoodsWeight >= '10' and GoodsWeight <= '20.5'";
    QTest::newRow("from only") << "10"
                               << ""
                               << " and GoodsWeight = '10'";
    QTest::newRow("to only: equality") << ""
                                       << "20.5"
                                       << " and GoodsWeight = '20.5'";
    QTest::newRow("none") << ""
                          << ""
                          << "";
    QTest::newRow("quote doubled") << "1'0"
                                   << ""
                                   << " and GoodsWeight = '1''0'";
}

void TestPublic::rangeCondition()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QCOMPARE(RangeCondition(from, to, QStringLiteral("GoodsWeight")), expected);
}

void TestPublic::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("asFloat");
    QTest::addColumn<int>("asInt");
    // Separates the two ways an integer conversion can fail. Text that is no number gives 0
    // without an exception, while a number that is no int throws. In rows with true here, asInt is
    // not looked at.
    QTest::addColumn<bool>("intRefused");

    QTest::newRow("integer") << "12" << true << 12.0 << 12 << false;
    QTest::newRow("blanks around") << " 12 " << true << 12.0 << 12 << false;
    QTest::newRow("tab and blanks") << "\t-7  " << true << -7.0 << -7 << false;
    QTest::newRow("plus sign") << "+3" << true << 3.0 << 3 << false;
    QTest::newRow("zero") << "0" << true << 0.0 << 0 << false;
    // The largest 32-bit int must still be accepted. A double holds 2147483647 exactly, so the
    // float column can be compared as well.
    QTest::newRow("int max") << "2147483647" << true << 2147483647.0 << 2147483647 << false;
    QTest::newRow("fraction") << "1.5" << true << 1.5 << 0 << true;
    QTest::newRow("exponent") << "1e3" << true << 1000.0 << 0 << true;
    QTest::newRow("negative exponent") << "2.5E-1" << true << 0.25 << 0 << true;
    QTest::newRow("leading point") << ".5" << true << 0.5 << 0 << true;
    // The integer test goes by the written form, not the value: "5." equals 5 and "1e3" equals
    // 1000, yet both are refused as integers because they hold more than a sign and digits.
    QTest::newRow("trailing point") << "5." << true << 5.0 << 0 << true;
    QTest::newRow("beyond int") << "99999999999" << true << 99999999999.0 << 0 << true;
    QTest::newRow("letters") << "abc" << false << 0.0 << 0 << false;
    QTest::newRow("empty") << "" << false << 0.0 << 0 << false;
    QTest::newRow("blanks only") << "   " << false << 0.0 << 0 << false;
    QTest::newRow("trailing letters") << "12abc" << false << 0.0 << 0 << false;
    QTest::newRow("thousands separator") << "1,000" << false << 0.0 << 0 << false;
    QTest::newRow("blank inside") << "1 2" << false << 0.0 << 0 << false;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0 << 0 << false;
    QTest::newRow("point alone") << "." << false << 0.0 << 0 << false;
    QTest::newRow("sign alone") << "-" << false << 0.0 << 0 << false;
    QTest::newRow("hex") << "0x1A" << false << 0.0 << 0 << false;
    // 1e400 is beyond the largest double, about 1.8e308. It counts as no number and converts to 0,
    // so no infinity reaches a calculation.
    QTest::newRow("overflow") << "1e400" << false << 0.0 << 0 << false;
    QTest::newRow("inf") << "inf" << false << 0.0 << 0 << false;
    QTest::newRow("nan") << "nan" << false << 0.0 << 0 << false;
    // These characters are digits in Unicode, so a check built on QChar::isDigit would let them
    // through. Only 0 to 9 count here.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false << 0.0 << 0 << false;
}

void TestPublic::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, asFloat);
    QFETCH(int, asInt);
    QFETCH(bool, intRefused);

    QCOMPARE(IsNumber(text), isNumber);
    // QCOMPARE allows doubles a small relative difference. Against an expected 0.0 that tolerance
    // shrinks to nothing, so rejected texts must give exactly zero.
    QCOMPARE(TextToFloat(text), asFloat);
    if (intRefused) {
        QVERIFY_THROWS_EXCEPTION(ConversionError, TextToInt(text));
    } else {
        QCOMPARE(TextToInt(text), asInt);
    }
}

// Looks at the text of the exception, which the throw check in numbers() does not see. The message
// has to quote the rejected value and say that an integer was wanted, since that is what tells the
// user which entry to correct.
void TestPublic::textToIntMessage()
{
    try {
        TextToInt(QStringLiteral("1.5"));
        // QFAIL records the failure and returns, so a missing exception cannot slip past as a
        // pass.
        QFAIL("1.5 was accepted as an integer");
    } catch (const ConversionError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("'1.5'")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("整数")), qPrintable(e.message()));
        // fromStdString decodes UTF-8, so what() must carry the message in that encoding. In
        // another one the Chinese part would come back changed.
        QCOMPARE(QString::fromStdString(e.what()), e.message());
    }
}

void TestPublic::consignTotalsCondition_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("consign");
    QTest::addColumn<QString>("expected");

    // The result runs from the first keyword and up to the keyword order, followed by the agent
    // condition. The blank before order is kept and the added part brings its own, hence the two
    // blanks before "and Consign". The address test lies before the first and, so it is left out.
    QTest::newRow("sort clause cut off")
        << QStringLiteral("select * from GoodsInfoSubView where Addr = '北京' and ArrivedState = "
                          "'已到' order by Consign,InputDate")
        << QStringLiteral("国航货运")
        << QStringLiteral("and ArrivedState = '已到'  and Consign = '国航货运'");
    QTest::newRow("several conditions kept")
        << QStringLiteral("select * from GoodsInfoSubView where Addr = '北京' and InputDate >= "
                          "'2024-03-01' and Consign like '%航%' order by Consign,InputDate")
        << QStringLiteral("国航货运")
        << QStringLiteral("and InputDate >= '2024-03-01' and Consign like '%航%'  and Consign = "
                          "'国航货运'");
    // With no and in the statement there is nothing to carry over, and the result is the agent
    // condition alone. Its leading blank remains, so it can still be appended to a where clause.
    QTest::newRow("no and: the agent's rows of the address")
        << QStringLiteral("select * from GoodsInfoSubView where Addr = '北京' order by Consign")
        << QStringLiteral("国航货运") << QStringLiteral(" and Consign = '国航货运'");
    QTest::newRow("no and, no order") << "select * from GoodsInfo"
                                      << "A"
                                      << " and Consign = 'A'";
    QTest::newRow("empty statement") << ""
                                     << "A"
                                     << " and Consign = 'A'";
    QTest::newRow("no order: condition runs to the end")
        << "select * from GoodsInfo where Addr = 'a' and GoodsCount > 2"
        << "A"
        << "and GoodsCount > 2 and Consign = 'A'";
    QTest::newRow("agent quote doubled")
        << "select * from GoodsInfo where Addr = 'a' and GoodsCount > 2 order by NumID"
        << "O'Neil"
        << "and GoodsCount > 2  and Consign = 'O''Neil'";
    // Border contains the letters order. A plain text search would cut the statement in the middle
    // of the literal and leave its quote open.
    QTest::newRow("order inside a searched value")
        << "select * from GoodsInfoSubView where Addr = 'a' and ConsigneeInfo like '%Border%' "
           "order by NumID"
        << "A"
        << "and ConsigneeInfo like '%Border%'  and Consign = 'A'";
    // The address holds "and" twice, inside Dandong and as a word of its own. Neither may start
    // the condition, so quoted text has to be skipped while looking for keywords.
    QTest::newRow("and inside the address literal")
        << "select * from GoodsInfoSubView where Addr = 'Dandong and Co' and GoodsCount > 2 "
           "order by NumID"
        << "A"
        << "and GoodsCount > 2  and Consign = 'A'";
    // The two quotes in it''s must leave the scan inside the literal. If the literal were taken to
    // end there, the and before the closing quote would be read as the keyword.
    QTest::newRow("doubled quote stays inside the literal")
        << "select * from GoodsInfo where Addr = 'it''s and' and Consign = 'x' order by NumID"
        << "A"
        << "and Consign = 'x'  and Consign = 'A'";
    // OrderID starts with the letters order, so keywords must match as whole words. Otherwise the
    // condition would end right after its first and.
    QTest::newRow("names containing the words")
        << "select * from GoodsInfo where Addr = 'a' and OrderID > 3 order by OrderID"
        << "A"
        << "and OrderID > 3  and Consign = 'A'";
    QTest::newRow("upper-case keywords")
        << "SELECT * FROM GoodsInfo WHERE Addr = 'a' AND GoodsCount > 2 ORDER BY NumID"
        << "A"
        << "AND GoodsCount > 2  and Consign = 'A'";
    // TextCondition writes and( without a blank for the search value =, so an opening parenthesis
    // must also be accepted as the end of the keyword.
    QTest::newRow("and( of the empty test")
        << "select * from GoodsInfoSubView where Addr = 'a' and(Signatory is null or Signatory = "
           "'') order by NumID"
        << "A"
        << "and(Signatory is null or Signatory = '')  and Consign = 'A'";
}

void TestPublic::consignTotalsCondition()
{
    QFETCH(QString, sql);
    QFETCH(QString, consign);
    QFETCH(QString, expected);
    // The leading :: is needed because this test method has the same name as the free function and
    // hides it inside the class. Without it the call would not compile.
    QCOMPARE(::consignTotalsCondition(sql, consign), expected);
}

void TestPublic::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 12.0 << "12";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("one decimal") << 207.5 << "207.5";
    // In binary the sum is 0.30000000000000004, so the text must be rounded to fewer digits than a
    // double holds.
    QTest::newRow("float noise hidden") << 0.1 + 0.2 << "0.3";
    // Seven digits are one more than the six that QString::number keeps by default, which would
    // give 1.23457e+06 here.
    QTest::newRow("large whole") << 1234567.0 << "1234567";
    QTest::newRow("negative") << -12.5 << "-12.5";
}

void TestPublic::floatText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatText(value), expected);
}

void TestPublic::fileVersionText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    const QByteArray m = versionStampMarker();
    const QByteArray noise = QByteArray("\x7f"
                                        "ELF\x02\x01\x01",
                                        7) +
                             QByteArray(300, '\0') + "some text 1.2.3.4 of no stamp" +
                             QByteArray(50, '\xff');
    QTest::newRow("stamp 2.0.13.7")
        << noise + m + "2.0.13.7" + QByteArray(1, '\0') + noise << "2.0.13.7";
    // No zero byte follows here, so the version may also be ended by the end of the file.
    QTest::newRow("stamp at the end") << noise + m + "1.0.0.1"
                                      << "1.0.0.1";
    QTest::newRow("largest parts")
        << m + "65535.0.65535.9" + QByteArray(1, '\0') << "65535.0.65535.9";
    QTest::newRow("no stamp") << noise << "0000";
    QTest::newRow("empty file") << QByteArray() << "0000";
    // A marker with no version behind it does not end the search. The reader has to go on to the
    // next one, which carries 3.1.4.1.
    QTest::newRow("marker without version then a stamp")
        << noise + m + "x" + noise + m + "3.1.4.1" + QByteArray(1, '\0') << "3.1.4.1";
    QTest::newRow("three parts") << m + "1.2.3" + QByteArray(1, '\0') << "0000";
    // Each part must fit in 16 bits, so 65535 is accepted above and 70000 makes the whole stamp
    // count as absent.
    QTest::newRow("part beyond 16 bits") << m + "70000.0.0.1" + QByteArray(1, '\0') << "0000";
    QTest::newRow("truncated stamp") << noise + m + "2.0."
                                     << "0000";
    QTest::newRow("marker cut short") << noise + m.left(m.size() - 1) + "2.0.13.7"
                                      << "0000";
}

void TestPublic::fileVersionText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prog"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
    // Closing writes out the buffered bytes. FileVersionText opens the file by its path, and
    // without this step it could find it empty or incomplete.
    f.close();
    QCOMPARE(FileVersionText(path), expected);
}

void TestPublic::fileVersionOfMissingFile()
{
    QTemporaryDir dir;
    QCOMPARE(FileVersionText(dir.filePath(QStringLiteral("absent.exe"))), QStringLiteral("0000"));
    QCOMPARE(FileVersionText(dir.path()), QStringLiteral("0000")); // a folder
    QCOMPARE(FileVersionText(QString()), QStringLiteral("0000"));
}

void TestPublic::fileVersionOfThisProgram()
{
    const QString version = programVersion();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(),
        qPrintable(version));
    QVERIFY2(version != QLatin1String("0.0.0.0"), "the build passed no version");
    // Reads the running test program from disk. This proves that the stamp ends up in a linked
    // executable in the form the reader looks for, and that both functions agree on the version.
    QCOMPARE(FileVersionText(QCoreApplication::applicationFilePath()), version);
}

void TestPublic::sortArrows_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hasArrow");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<QString>("ascending");
    QTest::addColumn<QString>("descending");

    QTest::newRow("plain") << QStringLiteral("编号") << false << QStringLiteral("编号")
                           << QStringLiteral("▲编号") << QStringLiteral("▼编号");
    // An arrow already in front is replaced, not added to: ▲编号 sorted ascending stays ▲编号.
    // Repeated clicks therefore do not pile up arrows.
    QTest::newRow("up") << QStringLiteral("▲编号") << true << QStringLiteral("编号")
                        << QStringLiteral("▲编号") << QStringLiteral("▼编号");
    QTest::newRow("down") << QStringLiteral("▼发货代理") << true << QStringLiteral("发货代理")
                          << QStringLiteral("▲发货代理") << QStringLiteral("▼发货代理");
    // One leading arrow is removed and the next one counts as part of the title. ▲▼x is stripped
    // to ▼x, so descending gives ▼▼x.
    QTest::newRow("only the first arrow") << QStringLiteral("▲▼x") << true << QStringLiteral("▼x")
                                          << QStringLiteral("▲▼x") << QStringLiteral("▼▼x");
    QTest::newRow("arrow inside is text") << QStringLiteral("a▲") << false << QStringLiteral("a▲")
                                          << QStringLiteral("▲a▲") << QStringLiteral("▼a▲");
    QTest::newRow("empty") << QString() << false << QString() << QStringLiteral("▲")
                           << QStringLiteral("▼");
}

void TestPublic::sortArrows()
{
    QFETCH(QString, caption);
    QFETCH(bool, hasArrow);
    QFETCH(QString, stripped);
    QFETCH(QString, ascending);
    QFETCH(QString, descending);
    QCOMPARE(hasSortArrow(caption), hasArrow);
    QCOMPARE(stripSortArrow(caption), stripped);
    QCOMPARE(withSortArrow(caption, true), ascending);
    QCOMPARE(withSortArrow(caption, false), descending);
}

void TestPublic::sortDecision_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("spec");

    QTest::newRow("first click") << "NumID"
                                 << "" << int(Qt::AscendingOrder) << "NumID ASC";
    // The decision is made from the clicked field and the last one alone. While the last field
    // stays the same, a third click sorts descending again and does not turn back to ascending.
    QTest::newRow("same field") << "NumID"
                                << "NumID" << int(Qt::DescendingOrder) << "NumID DESC";
    QTest::newRow("other field") << "Consign"
                                 << "NumID" << int(Qt::AscendingOrder) << "Consign ASC";
    QTest::newRow("names compare exactly") << "numid"
                                           << "NumID" << int(Qt::AscendingOrder) << "numid ASC";
}

void TestPublic::sortDecision()
{
    QFETCH(QString, field);
    QFETCH(QString, last);
    QFETCH(int, order);
    QFETCH(QString, spec);
    QCOMPARE(int(sortOrderFor(field, last)), order);
    QCOMPARE(sortSpecFor(field, last), spec);
}

void TestPublic::sameColumnTwiceSortsDescending()
{
    // The grid keeps the last field; the second click on the same title sorts
    // descending and shows the down arrow.
    QString last;
    QString caption = QStringLiteral("重量");
    caption = withSortArrow(stripSortArrow(caption), sortOrderFor(QStringLiteral("GoodsWeight"),
                                                                  last) == Qt::AscendingOrder);
    QCOMPARE(caption, QStringLiteral("▲重量"));
    // The last field is stored after the arrow has been worked out. Stored before, the first click
    // would already count as a repeat and sort descending.
    last = QStringLiteral("GoodsWeight");
    caption = withSortArrow(stripSortArrow(caption), sortOrderFor(QStringLiteral("GoodsWeight"),
                                                                  last) == Qt::AscendingOrder);
    QCOMPARE(caption, QStringLiteral("▼重量"));
    QCOMPARE(sortSpecFor(QStringLiteral("GoodsWeight"), last), QStringLiteral("GoodsWeight DESC"));
}

void TestPublic::serverTimeWithoutConnection()
{
    // A second of slack on both sides covers the clock moving on between the three readings.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString t = ServerTimeText();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(t.size(), 19);
    const QDateTime parsed = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(parsed.isValid(), qPrintable(t));
    // The text carries whole seconds, so the milliseconds are taken off the lower bound. With
    // before at 12:00:04.700 the bound becomes 12:00:04.000, and a text of 12:00:04 still passes.
    QVERIFY(parsed >= before.addMSecs(-before.time().msec()) && parsed <= after);
}

// Two checks are needed: the pattern demands two digits in each place, and the QTime conversion
// rejects values such as 25:00:00 that fit the pattern.
void TestPublic::localTimeText()
{
    const QString t = LocalTimeText();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(t).hasMatch(),
             qPrintable(t));
    QVERIFY(QTime::fromString(t, QStringLiteral("HH:mm:ss")).isValid());
}

void TestPublic::hasRightRefusesUnknownName_data()
{
    QTest::addColumn<QString>("column");
    // A right name is used as a column name in the statement, where it cannot be passed as a
    // parameter or quoted like a value. It is therefore compared with the known names first,
    // without trimming, so "TimeHint " is refused as well.
    QTest::newRow("empty") << "";
    QTest::newRow("a column that is no right") << "NumID";
    QTest::newRow("condition") << "1=1 or 1";
    QTest::newRow("statement") << "TimeHint= 1; drop table UserPower; --";
    QTest::newRow("right with blank") << "TimeHint ";
}

void TestPublic::hasRightRefusesUnknownName()
{
    QFETCH(QString, column);
    // No connection is open: a refusal must come from the name check, with a
    // message naming the right, not from a failed statement.
    try {
        HasRight(1, column);
        QFAIL("an unknown right name was accepted");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("权限")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(column), qPrintable(e.message()));
    }
}

// Unlike the server time and the first-column reader, the rights test does not fall back.
// Returning false would look the same as a right that was not granted.
void TestPublic::hasRightWithoutConnectionThrows()
{
    // A known right on a closed connection is a database failure for the error box.
    QVERIFY_THROWS_EXCEPTION(DbError, HasRight(1, QStringLiteral("TimeHint")));
}

// Failure is reported by the return value, not by an exception. The list starts with one entry to
// show that it is neither cleared nor added to.
void TestPublic::queryFirstColumnWithoutConnection()
{
    QStringList items{QStringLiteral("已有")};
    QCOMPARE(QueryFirstColumn(QStringLiteral("select Company from ConsignInfo"), items), false);
    QCOMPARE(items, QStringList{QStringLiteral("已有")});
}

// Supplies main() with a QCoreApplication and no GUI, which applicationFilePath above relies on.
// The moc output is included because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPublic)
#include "tst_public.moc"
