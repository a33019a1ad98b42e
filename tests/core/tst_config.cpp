/*
 * Writes small ini files into a temporary directory, reads them back through the configuration
 * readers and compares the resulting settings, connection strings and attribute bytes. Qt Test
 * calls init() before each data row, so a row starts with an empty directory and never meets a
 * file left by another. A slot ending in _data fills the table for the slot of the same name
 * without that ending. In the tables with an ini column, a null value means the file under test is
 * not written, which is how the missing-file defaults are reached. The parser's own rules are
 * tested straight from bytes, without the disk.
 */
#include "Config.h"
#include "DisplaySettings.h"
#include "IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// The configuration files of the program folder: the ini reader's Windows
// rules, the padded password, both connection strings, the ODBC attribute list
// and the defaults of every setting.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void extractPassword_data();
    void extractPassword();

    void mainConnection_data();
    void mainConnection();
    void imageConnection_data();
    void imageConnection();

    void odbcAttributes_data();
    void odbcAttributes();

    void clientSettings_data();
    void clientSettings();
    void displaySettings_data();
    void displaySettings();

    void backend_data();
    void backend();
    void serverListAndBounds_data();
    void serverListAndBounds();

    void fileNameWithoutCase_data();
    void fileNameWithoutCase();

    void iniValues_data();
    void iniValues();
    void iniIntegers_data();
    void iniIntegers();
    void gbkFile();
    void malformedFileDoesNotCrash();

private:
    void write(const QString &name, const QByteArray &text);
    // Replaced by init() before each row; destroying the old QTemporaryDir also deletes its
    // directory and the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace
{
// Bytes of a literal including its embedded NULs (without the terminating one).
template <std::size_t N> QByteArray bytes(const char (&s)[N])
{
    // The length has to be passed: QByteArray(s) alone would stop at the first NUL, so
    // "DSN=Img\0DESCRIPTION=..." would shrink to its first 7 bytes.
    return QByteArray(s, qsizetype(N - 1));
}

// Text of the padded password value: 14 characters of padding, then the password.
const QString kPad = QStringLiteral("x9$k2!mQ7zr0Lp");
} // namespace

void TestConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // When a check fails in init(), Qt Test does not run the test function for that row, so the
    // tests can rely on m_dir being usable.
    QVERIFY(m_dir->isValid());
}

// Creates or replaces a file in the row's directory. A failed open marks the row as failed but
// returns only from this helper, so the calling test still runs on.
void TestConfig::write(const QString &name, const QByteArray &text)
{
    // The destructor closes and flushes the file when the function ends, so the reader called next
    // finds the whole text.
    QFile f(m_dir->filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

void TestConfig::extractPassword_data()
{
    QTest::addColumn<QString>("padded");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("len");
    QTest::addColumn<QString>("expected");

    // Start counts from 1: the 14 padding characters take positions 1 to 14, so 15 is the first s
    // of secret12, and Len 8 stops before "tail".
    QTest::newRow("defaults 15/8") << "x9$k2!mQ7zr0Lpsecret12tail" << 15 << 8 << "secret12";
    QTest::newRow("value shorter than Start") << "short" << 15 << 8 << "";
    // This row and the next sit on both sides of the end: "secret" has 6 characters, so Start 7
    // gives nothing and Start 6 still gives the final t.
    QTest::newRow("Start just past the end") << "secret" << 7 << 8 << "";
    QTest::newRow("Start on the last character") << "secret" << 6 << 8 << "t";
    QTest::newRow("Start 1, Len = length: whole value") << "secret" << 1 << 6 << "secret";
    // Raising Start to 1 does not shorten Len: Start 0 with Len 3 gives "sec", not "se", and the
    // row with Start -5 gives the same.
    QTest::newRow("Start 0 counts as 1") << "secret" << 0 << 3 << "sec";
    QTest::newRow("negative Start counts as 1") << "secret" << -5 << 3 << "sec";
    QTest::newRow("Len 0") << "secret" << 2 << 0 << "";
    // QString::mid() takes a negative length as "up to the end", so a -1 passed through unchecked
    // would return "ecret" instead of nothing.
    QTest::newRow("negative Len") << "secret" << 2 << -1 << "";
    // Len is cut to what is left: from position 4 of "secret" there are only 3 characters,
    // although 8 are asked for.
    QTest::newRow("short rest") << "secret" << 4 << 8 << "ret";
    QTest::newRow("empty value") << "" << 1 << 8 << "";
    // Four characters of padding put the password at position 5. Counted in UTF-8 bytes, where
    // each of these characters takes three, position 5 would fall inside the second one.
    QTest::newRow("characters, not bytes")
        << QStringLiteral("填充填充密码") << 5 << 2 << QStringLiteral("密码");
}

void TestConfig::extractPassword()
{
    QFETCH(QString, padded);
    QFETCH(int, start);
    QFETCH(int, len);
    QFETCH(QString, expected);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments and hides the free function.
    QCOMPARE(::extractPassword(padded, start, len), expected);
}

// Each row gives the text of Quavik.ini, the exact connection string and whether the settings
// count as complete. The string is compared as a whole, so the order of its parts and the fixed
// ones such as the network library are tested too.
void TestConfig::mainConnection_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("complete");

    // The parts stay in the string even when their values are empty; this is what a missing file
    // yields.
    const QString empty = QStringLiteral(
        "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=;Initial Catalog=;"
        "Data Source=;Network Library=dbmssocn");

    QTest::newRow("plain values")
        << "[LocalSvr]\r\nHostName=db01\r\nDataBase=Arrive\r\nUser_Name=sa\r\nPassword=" + kPad +
               "secret12tail\r\n[Len]\r\nStart=15\r\nLen=8\r\n"
        << "Provider=SQLOLEDB.1;Password=secret12;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // Same expected string as the row above, now reached through the fallback values for Start and
    // Len.
    QTest::newRow("no [Len] section: Start 15, Len 8")
        << "[LocalSvr]\nHostName=db01\nDataBase=Arrive\nUser_Name=sa\nPassword=" + kPad +
               "secret12tail\n"
        << "Provider=SQLOLEDB.1;Password=secret12;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // For the main connection blanks go even from inside quotes. The password is cut out first and
    // trimmed afterwards: position 15 starts "  pw  ", 6 characters within Len 8, which becomes
    // "pw".
    QTest::newRow("blanks around values do not reach the string")
        << "[LocalSvr]\nHostName =  db01  \nDataBase=\t Arrive \nUser_Name=\" sa \"\n"
           "Password=\"" +
               kPad + "  pw  \"\n[Len]\nStart=15\nLen=8\n"
        << "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // The 2 blanks and the 12 letters a to l fill positions 1 to 14, so 15 is the S of SECRETxx.
    // Trimming the value before cutting would move the start to the C and give "CRETxx".
    QTest::newRow("positions count in the quoted value as read")
        << "[LocalSvr]\nHostName=h\nDataBase=d\nUser_Name=u\n"
           "Password=\"  abcdefghijklSECRETxx\"\n"
        << "Provider=SQLOLEDB.1;Password=SECRETxx;Persist Security Info=True;User ID=u;"
           "Initial Catalog=d;Data Source=h;Network Library=dbmssocn"
        << true;
    // The password plays no part in completeness: "short" has 5 characters, Start is 15, and the
    // settings still count as complete.
    QTest::newRow("password value shorter than Start: empty, still complete")
        << "[LocalSvr]\nHostName=db01\nDataBase=Arrive\nUser_Name=sa\nPassword=short\n"
        << "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // Only the first = separates key from value, and a ; within the value starts no comment, so
    // the 7 characters of pa;ss=w arrive unchanged.
    QTest::newRow("Start 1, Len = length: the whole value")
        << "[LocalSvr]\nHostName=db01\nDataBase=Arrive\nUser_Name=sa\nPassword=pa;ss=w\n"
           "[Len]\nStart=1\nLen=7\n"
        << "Provider=SQLOLEDB.1;Password=pa;ss=w;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // Start 3 and Len 4 take c to f out of abcdefgh, which shows that the keys of [LEN] were
    // really found and not replaced by 15 and 8.
    QTest::newRow("sections and keys without regard to case")
        << "[localsvr]\nHOSTNAME=db01\ndatabase=Arrive\nuser_name=sa\npassword=abcdefgh\n"
           "[LEN]\nstart=3\nLEN=4\n"
        << "Provider=SQLOLEDB.1;Password=cdef;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // A Len of 0 that is present is used as it stands; it does not bring back the default of 8.
    QTest::newRow("Len 0: empty password")
        << "[LocalSvr]\nHostName=db01\nDataBase=Arrive\nUser_Name=sa\nPassword=abcdefgh\n"
           "[Len]\nStart=1\nLen=0\n"
        << "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=db01;Network Library=dbmssocn"
        << true;
    // The host is trimmed before completeness is decided, so three quoted blanks count as no host.
    // The image connection decides the other way for the same kind of value.
    QTest::newRow("blank host is no host")
        << "[LocalSvr]\nHostName=\"   \"\nDataBase=Arrive\nUser_Name=sa\n"
        << "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
           "Initial Catalog=Arrive;Data Source=;Network Library=dbmssocn"
        << false;
    QTest::newRow("missing user") << "[LocalSvr]\nHostName=db01\nDataBase=Arrive\n"
                                  << "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;"
                                     "User ID=;Initial Catalog=Arrive;Data Source=db01;"
                                     "Network Library=dbmssocn"
                                  << false;
    // QString() is null, not merely empty, and that is what tells the test to write no file.
    QTest::newRow("missing file") << QString() << empty << false;
}

void TestConfig::mainConnection()
{
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QFETCH(bool, complete);
    // Tests for null and not for empty, so that a row could still ask for a file without content.
    if (!ini.isNull())
        write(QStringLiteral("Quavik.ini"), ini.toUtf8());
    // The reader gets only the directory and looks for Quavik.ini in it itself.
    const ConnectionSettings s = readMainConnection(m_dir->path());
    QCOMPARE(mainConnectionString(s), expected);
    QCOMPARE(s.complete(), complete);
}

void TestConfig::imageConnection_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("complete");

    // The image string names the DataBase value twice, as data source and as catalog; the host
    // given in the ini does not appear in it.
    QTest::newRow("plain values")
        << "[LocalSvr]\nHostName=imghost\nDataBase=Images\nUser_Name=img\nPassword=" + kPad +
               "secret12\n[Len]\nStart=15\nLen=8\n"
        << "Provider=MSDASQL.1;Password=secret12;Persist Security Info=True;User ID=img;"
           "Data Source=Images;Initial Catalog=Images"
        << true;
    // Unlike the main connection, this one keeps blanks inside quotes. With no [Len] section,
    // Start 15 and Len 8 apply, and the 4 characters of " pw " are taken as they are.
    QTest::newRow("quoted blanks reach the string")
        << "[LocalSvr]\nHostName=\" imghost \"\nDataBase=\" Images \"\nUser_Name=\" img user \"\n"
           "Password=\"" +
               kPad + " pw \"\n"
        << "Provider=MSDASQL.1;Password= pw ;Persist Security Info=True;User ID= img user ;"
           "Data Source= Images ;Initial Catalog= Images "
        << true;
    // No password is given either, and the settings are still complete: an empty password shows in
    // the string but not in the flag.
    QTest::newRow("host does not enter the string")
        << "[LocalSvr]\nHostName=somewhere.else\nDataBase=Arrive\nUser_Name=img\n"
        << "Provider=MSDASQL.1;Password=;Persist Security Info=True;User ID=img;"
           "Data Source=Arrive;Initial Catalog=Arrive"
        << true;
    // One quoted blank is left untrimmed here and so is not empty, which makes the host count as
    // given.
    QTest::newRow("a quoted blank host counts as given")
        << "[LocalSvr]\nHostName=\" \"\nDataBase=Arrive\nUser_Name=img\n"
        << "Provider=MSDASQL.1;Password=;Persist Security Info=True;User ID=img;"
           "Data Source=Arrive;Initial Catalog=Arrive"
        << true;
    // The digits make the position visible: the third character of 0123456789 is 2, and four
    // characters from there are 2345.
    QTest::newRow("own Start and Len")
        << "[LocalSvr]\nHostName=h\nDataBase=d\nUser_Name=u\nPassword=0123456789\n"
           "[Len]\nStart=3\nLen=4\n"
        << "Provider=MSDASQL.1;Password=2345;Persist Security Info=True;User ID=u;"
           "Data Source=d;Initial Catalog=d"
        << true;
    // Quavik.ini is written for this row as well, so the empty values also prove that the reader
    // does not fall back to the main connection's file.
    QTest::newRow("missing file: no image connection")
        << QString()
        << "Provider=MSDASQL.1;Password=;Persist Security Info=True;User ID=;Data Source=;"
           "Initial Catalog="
        << false;
}

void TestConfig::imageConnection()
{
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QFETCH(bool, complete);
    if (!ini.isNull())
        write(QStringLiteral("LocalSvr.ini"), ini.toUtf8());
    // A Quavik.ini beside it must not be read for the image connection.
    write(QStringLiteral("Quavik.ini"),
          "[LocalSvr]\nHostName=main\nDataBase=Main\nUser_Name=sa\nPassword=abc\n");
    const ConnectionSettings s = readImageConnection(m_dir->path());
    QCOMPARE(imageConnectionString(s), expected);
    QCOMPARE(s.complete(), complete);
}

// The expected value is a list of KEY=value entries, each ended by a NUL, with one more NUL
// closing the list. The order of the entries is part of the comparison.
void TestConfig::odbcAttributes_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("expected");

    // The default server is taken from the struct, so a change of that default needs no change
    // here; the other defaults are written out and are pinned by these rows.
    const OdbcSettings defaults;
    // Starting with a QByteArray makes each + an append to it, and '\0' then adds a real NUL byte.
    // Two bare literals could not be joined with +.
    QTest::newRow("missing file: defaults")
        << QByteArray()
        << QByteArray("DSN=Arrive") + '\0' + "DESCRIPTION=Arrive_Database" + '\0' +
               "SERVER=" + defaults.server.toUtf8() + '\0' + "NETWORK=dbmssocn" + '\0' +
               "DATABASE=Arrive" + '\0' + '\0';
    // Where text follows a \0 here it begins with a letter. A digit from 0 to 7 in that place
    // would be read as part of the octal escape and change the bytes.
    QTest::newRow("all five values")
        << QByteArray("[DSN]\nName=Img\n[Description]\nName=Images of Quavik\n[Server]\n"
                      "Name=10.0.0.7\n[NetWork]\nName=dbnmpntw\n[Database]\nName=ImgDb\n")
        << bytes("DSN=Img\0DESCRIPTION=Images of Quavik\0SERVER=10.0.0.7\0NETWORK=dbnmpntw\0"
                 "DATABASE=ImgDb\0\0");
    // Defaults apply value by value: DSN and server come from the file, while description, network
    // and database keep theirs.
    QTest::newRow("sections without regard to case, one missing")
        << QByteArray("[dsn]\nNAME=Img\n[server]\nname=srv\n")
        << bytes("DSN=Img\0DESCRIPTION=Arrive_Database\0SERVER=srv\0NETWORK=dbmssocn\0"
                 "DATABASE=Arrive\0\0");
    QTest::newRow("blanks trimmed")
        << QByteArray("[DSN]\nName =  Img  \n")
        << bytes("DSN=Img\0DESCRIPTION=Arrive_Database\0SERVER=") + defaults.server.toUtf8() +
               bytes("\0NETWORK=dbmssocn\0DATABASE=Arrive\0\0");
}

void TestConfig::odbcAttributes()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, expected);
    if (!ini.isNull())
        write(QStringLiteral("ODBC.ini"), ini);
    // Qualified with :: because the slot of the same name hides the free function inside the
    // class.
    const QByteArray attrs = ::odbcAttributes(readOdbcSettings(m_dir->path()));
    QCOMPARE(attrs, expected);
    QCOMPARE(attrs.count('\0'), 6); // five entries, then the closing NUL
    // The last entry's own NUL and the closing one must stand together at the end; the count alone
    // would not show where the sixth NUL is.
    QVERIFY(attrs.endsWith(QByteArray(2, '\0')));
}

void TestConfig::clientSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("showSynopsis");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("company");

    // A null array writes no file, while QByteArray("") in the next row is not null and writes an
    // empty one. Both must lead to the same defaults.
    QTest::newRow("missing file: show, 2 days") << QByteArray() << true << 2 << "";
    QTest::newRow("empty file") << QByteArray("") << true << 2 << "";
    QTest::newRow("ShowSynopsis=0 hides")
        << QByteArray("[Help]\nShowSynopsis=0\n") << false << 2 << "";
    // Zero alone hides the synopsis; the value is a number tested against 0, not a strict 0 or 1.
    QTest::newRow("any other number shows")
        << QByteArray("[Help]\nShowSynopsis=5\n") << true << 2 << "";
    // The file is UTF-8 here and GBK in gbkFile(), so the reader has to cope with both. The blanks
    // around the name are dropped.
    QTest::newRow("days and company")
        << QStringLiteral("[Delay]\nDays=7\n[Company]\nName= 示范货运 \n").toUtf8() << true << 7
        << QStringLiteral("示范货运");
    QTest::newRow("keys without regard to case")
        << QByteArray("[HELP]\nshowsynopsis=0\n[delay]\nDAYS=3\n") << false << 3 << "";
}

void TestConfig::clientSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, showSynopsis);
    QFETCH(int, days);
    QFETCH(QString, company);
    if (!ini.isNull())
        write(QStringLiteral("config.ini"), ini);
    const ClientSettings c = readClientSettings(m_dir->path());
    QCOMPARE(c.showSynopsis, showSynopsis);
    QCOMPARE(c.delayDays, days);
    QCOMPARE(c.companyName, company);
}

void TestConfig::displaySettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("rate");

    // An empty port means that none was configured; 2400 is the rate used whenever the file gives
    // no usable one.
    QTest::newRow("missing file: first port, 2400") << QByteArray() << "" << 2400;
    QTest::newRow("port and rate")
        << QByteArray("[Display]\nPort= /dev/ttyUSB0 \nBaudRate=9600\n") << "/dev/ttyUSB0" << 9600;
    QTest::newRow("keys without regard to case")
        << QByteArray("[display]\nport=ttyS1\nbaudrate=4800\n") << "ttyS1" << 4800;
    // A word and, in the next row, a negative number both give 2400, so neither 0 nor -9600 ever
    // reaches baudRate.
    QTest::newRow("rate not a positive number")
        << QByteArray("[Display]\nBaudRate=fast\n") << "" << 2400;
    QTest::newRow("negative rate") << QByteArray("[Display]\nBaudRate=-9600\n") << "" << 2400;
}

void TestConfig::displaySettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, port);
    QFETCH(int, rate);
    if (!ini.isNull())
        write(QStringLiteral("config.ini"), ini);
    const DisplaySettings d = readDisplaySettings(m_dir->path());
    QCOMPARE(d.port, port);
    QCOMPARE(d.baudRate, rate);
}

void TestConfig::backend_data()
{
    // The enum travels as int, which the test tables and QCOMPARE handle without the enum being
    // registered as a metatype.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    QTest::newRow("missing key: SQL Server") << QByteArray() << int(Backend::SqlServer);
    QTest::newRow("empty value") << QByteArray("Backend=\n") << int(Backend::SqlServer);
    QTest::newRow("sqlite") << QByteArray("Backend=sqlite\n") << int(Backend::Sqlite);
    QTest::newRow("case and blanks") << QByteArray("backend = SQLite \n") << int(Backend::Sqlite);
    // Two spellings lead to the same backend. The round trip in backend() compares enum values, so
    // it leaves open which spelling backendText() writes.
    QTest::newRow("postgresql") << QByteArray("Backend=postgresql\n") << int(Backend::Postgres);
    QTest::newRow("postgres") << QByteArray("Backend=Postgres\n") << int(Backend::Postgres);
    // An unknown name is no error but falls back to SQL Server, just as a missing or an empty
    // value does.
    QTest::newRow("unknown") << QByteArray("Backend=oracle\n") << int(Backend::SqlServer);
}

void TestConfig::backend()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    // A null line appends nothing, which leaves the section without a Backend key.
    write(QStringLiteral("Quavik.ini"), "[LocalSvr]\nHostName=h\n" + line);
    QCOMPARE(int(readMainConnection(m_dir->path()).backend), expected);
    // The name written back reads as the same backend.
    QCOMPARE(int(backendFromText(backendText(Backend(expected)))), expected);
}

void TestConfig::serverListAndBounds_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("portList");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("statementMs");
    QTest::addColumn<int>("lockMs");

    // An empty port list is valid: it means that no port was given, not that the list is wrong.
    QTest::newRow("defaults") << QByteArray() << "" << true << 5000 << 3000;
    QTest::newRow("one port") << QByteArray("Port=5433\n") << "5433" << true << 5000 << 3000;
    // Blanks are removed from the list, so "5432, 5433" becomes "5432,5433". The same step joins
    // the words of the next row to the last number, and the list is then rejected for its letters.
    QTest::newRow("port per host")
        << QByteArray("HostName=a,b\nPort=5432, 5433\n") << "5432,5433" << true << 5000 << 3000;
    // A list reaches the client library as text: nothing but numbers and commas.
    QTest::newRow("words in the list") << QByteArray("Port=5432,5433 sslmode=disable\n")
                                       << "5432,5433sslmode=disable" << false << 5000 << 3000;
    QTest::newRow("bounds set") << QByteArray("StatementTimeoutMs=20000\nLockTimeoutMs=1500\n")
                                << "" << true << 20000 << 1500;
    // No setting turns a bound into an endless wait.
    QTest::newRow("zero and junk keep the defaults")
        << QByteArray("StatementTimeoutMs=0\nLockTimeoutMs=x\n") << "" << true << 5000 << 3000;
}

void TestConfig::serverListAndBounds()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, portList);
    QFETCH(bool, valid);
    QFETCH(int, statementMs);
    QFETCH(int, lockMs);
    // The lines come right after the section's own key, so each of them belongs to [LocalSvr].
    write(QStringLiteral("Quavik.ini"), "[LocalSvr]\nBackend=postgresql\n" + lines);
    const ConnectionSettings s = readMainConnection(m_dir->path());
    // portList() returns its text even when the list is not valid, so a caller has to ask
    // portListValid() before using it.
    QCOMPARE(s.portList(), portList);
    QCOMPARE(s.portListValid(), valid);
    QCOMPARE(s.statementTimeoutMs, statementMs);
    QCOMPARE(s.lockTimeoutMs, lockMs);
}

void TestConfig::fileNameWithoutCase_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("exact") << "Quavik.ini";
    QTest::newRow("upper case") << "QUAVIK.INI";
    QTest::newRow("lower case") << "quavik.ini";
}

void TestConfig::fileNameWithoutCase()
{
    QFETCH(QString, fileName);
    write(fileName, "[LocalSvr]\nHostName=found\nDataBase=d\nUser_Name=u\n");
    // The path must carry the name as spelled on disk, not as asked for; on a file system that
    // respects case the other spelling could not be opened.
    QCOMPARE(IniFile::findFile(m_dir->path(), QStringLiteral("Quavik.ini")),
             m_dir->filePath(fileName));
    QCOMPARE(readMainConnection(m_dir->path()).hostName, QStringLiteral("found"));
    // Asks with a third spelling, so that load() cannot succeed through an exact match in any of
    // the rows.
    const IniFile ini = IniFile::load(m_dir->path(), QStringLiteral("quavik.INI"));
    QVERIFY(ini.exists());
    QCOMPARE(ini.path(), m_dir->filePath(fileName));
    // The whole name has to match, not just its beginning, and an empty path is the answer for a
    // file not found.
    QVERIFY(IniFile::findFile(m_dir->path(), QStringLiteral("Quavik.ini.bak")).isEmpty());
}

void TestConfig::iniValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("trimmed") << QByteArray("[S]\nK =  v w  \n") << "S"
                             << "K"
                             << "v w";
    // Outer blanks are trimmed before the quotes are removed, and nothing is trimmed afterwards.
    // This is what lets " imghost " keep its blanks on the way to the image connection.
    QTest::newRow("one pair of quotes stripped, blanks inside kept")
        << QByteArray("[S]\nK=\"  v  \"\n") << "S"
        << "K"
        << "  v  ";
    // Quotes are removed only as a pair; a lone one at the start belongs to the value.
    QTest::newRow("a single quote char is kept") << QByteArray("[S]\nK=\"v\n") << "S"
                                                 << "K"
                                                 << "\"v";
    // What follows the first = is plain text: no comment after ;, no list split at the comma and
    // no decoding of %20.
    QTest::newRow("value with = and ; and ,") << QByteArray("[S]\nK=a=b;c,d%20\n") << "S"
                                              << "K"
                                              << "a=b;c,d%20";
    QTest::newRow("section and key without case") << QByteArray("[Sec]\nKey=v\n") << "sEC"
                                                  << "KEY"
                                                  << "v";
    // K and k are the same key, and the later line does not overwrite the earlier one.
    QTest::newRow("first of two keys wins") << QByteArray("[S]\nK=1\nk=2\n") << "S"
                                            << "K"
                                            << "1";
    QTest::newRow("key of another section is missing") << QByteArray("[A]\nK=1\n[B]\nL=2\n") << "B"
                                                       << "K"
                                                       << "<default>";
    // A key that is present with nothing after the = yields an empty string; the default is for
    // absent keys.
    QTest::newRow("present but empty is not the default") << QByteArray("[S]\nK=\n") << "S"
                                                          << "K"
                                                          << "";
    QTest::newRow("missing section") << QByteArray("[S]\nK=v\n") << "T"
                                     << "K"
                                     << "<default>";
    QTest::newRow("CRLF lines") << QByteArray("[S]\r\nK=v\r\n") << "S"
                                << "K"
                                << "v";
    // The three bytes of the mark stand before the bracket, so unless they are skipped the first
    // line is not recognised as a header and K ends up outside [S].
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[S]\nK=v\n") << "S"
                                     << "K"
                                     << "v";
    // Without its closing bracket "[T" does not end the section before it, so K2 is still found in
    // [S].
    QTest::newRow("header without bracket is no header")
        << QByteArray("[S]\nK=1\n[T\nK2=2\n") << "S"
        << "K2"
        << "2";
    QTest::newRow("comment line ignored") << QByteArray("[S]\n;K=c\nK=v\n") << "S"
                                          << "K"
                                          << "v";
}

void TestConfig::iniValues()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniFile ini = IniFile::fromBytes(text);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // No row stores the text <default> as a value, so getting it back means that the key is
    // absent, and hasKey() must agree.
    QCOMPARE(ini.hasKey(section, key), expected != QLatin1String("<default>"));
}

void TestConfig::iniIntegers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // The default of 15 is for a missing key only. A key that is present but holds no digits gives
    // 0, as the rows "no digits" and "empty value" show.
    QTest::newRow("missing key: default") << QByteArray() << 15;
    QTest::newRow("number") << QByteArray("K=8") << 8;
    QTest::newRow("blanks") << QByteArray("K=  8  ") << 8;
    QTest::newRow("negative") << QByteArray("K=-3") << -3;
    QTest::newRow("plus") << QByteArray("K=+4") << 4;
    // Reading stops at the first character that is no digit, and the 12 before it counts.
    QTest::newRow("leading digits") << QByteArray("K=12abc") << 12;
    QTest::newRow("no digits") << QByteArray("K=abc") << 0;
    QTest::newRow("empty value") << QByteArray("K=") << 0;
    QTest::newRow("quoted") << QByteArray("K=\"9\"") << 9;
    // 99999999999 does not fit into an int; it stops at the largest value, 2147483647, instead of
    // wrapping round to some other number.
    QTest::newRow("too large is capped") << QByteArray("K=99999999999") << 2147483647;
}

void TestConfig::iniIntegers()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const IniFile ini = IniFile::fromBytes("[S]\n" + value + "\n");
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("K"), 15), expected);
}

void TestConfig::gbkFile()
{
    // Files written by Windows installers are in the GBK code page.
    QStringEncoder gbk("GBK");
    // GBK is not among the encodings built into Qt itself; without ICU support the encoder may be
    // invalid, and the test then stops here.
    QVERIFY(gbk.isValid());
    // The encoder returns a proxy that converts only when it is assigned to a QByteArray. With
    // auto here, hasError() below would be asked before anything had been encoded.
    const QByteArray text =
        gbk(QStringLiteral("[Company]\r\nName=示范货运\r\n[Help]\r\nSynopsis=到货配送\r\n"));
    QVERIFY(!gbk.hasError());
    write(QStringLiteral("config.ini"), text);
    // Nothing in the file names its encoding, so the reader has to recognise GBK from the bytes
    // themselves.
    const ClientSettings c = readClientSettings(m_dir->path());
    QCOMPARE(c.companyName, QStringLiteral("示范货运"));
    QCOMPARE(c.synopsisText, QStringLiteral("到货配送"));
}

void TestConfig::malformedFileDoesNotCrash()
{
    // Mixes lines without =, an empty key, unclosed headers, an empty header and a line of blanks.
    // HostName=a comes before the real [LocalSvr], so it must not win although it is first in the
    // file.
    QByteArray junk = "no equals sign here\n=value without key\n[unterminated\nHostName=a\n"
                      "[]\n[LocalSvr\nDataBase=d\n[LocalSvr]\n  \n===\nUser_Name=u\n";
    // bytes() keeps the leading NUL. HostName=h is appended after this line, so finding it proves
    // that reading goes on past the NUL and the bytes that are not valid UTF-8.
    junk += bytes("\0\x01\x02\xff\xfe garbage \x80\n");
    junk += "HostName=h\n[Len]\nStart=oops\nLen=\n";
    write(QStringLiteral("Quavik.ini"), junk);
    const ConnectionSettings s = readMainConnection(m_dir->path());
    // "[unterminated" and "[LocalSvr" are no section headers: DataBase=d stays
    // outside [LocalSvr], and only the values after the real header count.
    QCOMPARE(s.hostName, QStringLiteral("h"));
    QCOMPARE(s.userName, QStringLiteral("u"));
    QCOMPARE(s.dataBase, QString());
    // There is no Password key, so the result is empty whatever the unusable Start and Len say.
    // QString() compares equal to an empty string, so null and empty both pass.
    QCOMPARE(s.password, QString());
}

// Runs under a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
