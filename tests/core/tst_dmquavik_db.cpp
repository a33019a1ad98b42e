/*
 * Tests the two data modules, TDmQuavik and TDmLocal, against a real database. The first tests
 * write ini files into a temporary folder, call DataModuleCreate on it and check the connection,
 * the error text and the global LoginInfo. The later ones build a TDmQuavik on the connection that
 * init has already prepared and drive its datasets directly, watching its signals with QSignalSpy.
 * The database, the folder and LoginInfo outlive a single test, so init and cleanup must put them
 * back between tests.
 */
#include "Database.h"
#include "DbError.h"
#include "DmLocal.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Sql.h"
#include "TestSupport.h"
#include "Version.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// QSignalSpy keeps signal arguments as QVariant, and value<Consignment::StateLabel>() can take a
// label out again only if the type is declared to the meta-object system. The macro has to stand
// at global scope, outside the namespace below.
Q_DECLARE_METATYPE(Consignment::StateLabel)

namespace
{

// Replaces the whole file with the text as UTF-8, which matters for the Chinese company names. The
// data is flushed and the file closed when f goes out of scope, so a module can read it as soon as
// this returns.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    // QVERIFY returns from the function it stands in, so this helper must return void. A failure
    // here marks the test as failed but leaves just the helper; the calling test runs on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The ini text of a connection, the password padded the way installations store it.
QString connectionIni(const ConnectionSettings &s)
{
    // Fourteen characters go before the password and four after it, so it begins at position 15
    // counted from one, which is the Start written below. With the password "abc" the stored text
    // is the fourteen x, then abcyyyy, with Start=15 and Len=3.
    const QString padded = QStringLiteral("xxxxxxxxxxxxxx") + s.password + QStringLiteral("yyyy");
    // The five texts go in with one call, so a %1 inside one of them is not taken for a place
    // marker. The later calls each fill the lowest marker left, so the port must come before the
    // length.
    return QStringLiteral("[LocalSvr]\nBackend=%1\nHostName=%2\nDataBase=%3\nUser_Name=%"
                          "4\nPassword=%5\nPort=%6\n"
                          "[Len]\nStart=15\nLen=%7\n")
        .arg(backendText(s.backend), s.hostName, s.dataBase, s.userName, padded)
        .arg(s.port)
        .arg(s.password.size());
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestDmQuavik : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createWithoutSettings_data();
    void createWithoutSettings();
    void createConnects();
    void createReportsFailure();
    void createRefusesEmptyDatabaseFile();
    void imageModuleCreate();

    void datasetsAreNamedChildren();
    void goodsInfoCalculatedFields();
    void numberListIsInMemory();

    void stateLabels_data();
    void stateLabels();
    void setotherLabelFollowsDataChanges();
    void goodsInfoStateHooks();
    void goodsInfoScrollHook();
    void specialPriceLookup();

private:
    int addGoods(const QString &consign, const QString &consignee, const QVariantList &fees);
    // One folder serves the whole run and is deleted with the object. Files written by one test
    // are still there for the next unless init removes them.
    QTemporaryDir m_dir;
};

void TestDmQuavik::initTestCase()
{
    // Registered at run time as well, before any spy is made, so that the spies can record
    // arguments of these types.
    qRegisterMetaType<Consignment::StateLabel>();
    qRegisterMetaType<DataSet::State>();
    QVERIFY(m_dir.isValid());
}

void TestDmQuavik::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // LoginInfo is a global that DataModuleCreate fills in or keeps if it is already there. It
    // must be null here, or a test would see the record of the one before.
    delete LoginInfo;
    LoginInfo = nullptr;
    for (const char *f : {"Quavik.ini", "config.ini", "LocalSvr.ini"})
        QFile::remove(m_dir.filePath(QLatin1String(f)));
}

void TestDmQuavik::cleanup()
{
    // Runs after a failed test too, so a test that stops halfway leaves neither database nor login
    // record behind.
    TestSupport::dropDatabase(Database::kMain);
    TestSupport::dropDatabase(Database::kImages);
    delete LoginInfo;
    LoginInfo = nullptr;
}

// Adds one consignment and returns its NumID. The fees must be exactly five, in the column order
// of the statement: ServiceCharge, ArriveFreight, ForeordainFreight, TransferCost, PickUpCost.
// With the three texts they fill the eight placeholders.
int TestDmQuavik::addGoods(const QString &consign, const QString &consignee,
                           const QVariantList &fees)
{
    QVariantList params{QStringLiteral("总部"), consign, consignee};
    params += fees;
    Fixtures::pastRules(
        Database::main(),
        QStringLiteral(
            "insert into GoodsInfo (Addr, Consign, ConsigneeInfo, ServiceCharge, ArriveFreight, "
            "ForeordainFreight, TransferCost, PickUpCost) values (?,?,?,?,?,?,?,?)"),
        params);
    // The new row is taken to be the one with the highest number, which holds while nothing else
    // inserts at the same time.
    return Sql::scalar(Database::main(), QStringLiteral("select max(NumID) from GoodsInfo"))
        .toInt();
}

void TestDmQuavik::createWithoutSettings_data()
{
    QTest::addColumn<QString>("quavikIni");
    // A null string, unlike an empty one, tells the test to write no Quavik.ini at all.
    QTest::newRow("no file") << QString();
    QTest::newRow("no user") << "[LocalSvr]\nBackend=sqlite\nHostName=localhost\nDataBase=x.db\n";
    // A host of spaces alone must count as missing, although the key is there and a user is given.
    QTest::newRow("blank host")
        << "[LocalSvr]\nBackend=sqlite\nHostName=  \nDataBase=x.db\nUser_Name=u\n";
}

void TestDmQuavik::createWithoutSettings()
{
    QFETCH(QString, quavikIni);
    if (!quavikIni.isNull())
        writeFile(m_dir.filePath(QStringLiteral("Quavik.ini")), quavikIni);
    writeFile(m_dir.filePath(QStringLiteral("config.ini")),
              QStringLiteral("[Company]\nName=远航物流\n"));
    // The connection init prepared is closed first; otherwise the check below could not show that
    // the module itself opened nothing.
    Database::main().close();
    TDmQuavik dm;
    QCOMPARE(DmQuavik, &dm);
    // Missing settings are no error: the result is empty, and the login record, company name and
    // program version are still set up.
    QCOMPARE(dm.DataModuleCreate(m_dir.path()), QString());
    QVERIFY(!Database::main().isOpen());
    // Opening an SQLite database can create its file, so the absence of x.db shows that no
    // connection was even tried in the folder.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.db"))));
    QVERIFY(LoginInfo);
    QCOMPARE(LoginInfo->UserID, 0);
    QVERIFY(!LoginInfo->LoggedIn);
    QCOMPARE(LoginInfo->CompanyName, QStringLiteral("远航物流"));
    QCOMPARE(LoginInfo->ExeVersion, programVersion());
}

void TestDmQuavik::createConnects()
{
    const ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    writeFile(m_dir.filePath(QStringLiteral("Quavik.ini")), connectionIni(s));
    // Closed so that the open connection found below must come from the settings just written.
    Database::main().close();
    // A record made earlier (the login's, say) is kept, not replaced.
    LoginInfo = new TLoginInfo;
    TLoginInfo *record = LoginInfo;
    TDmQuavik dm;
    QCOMPARE(dm.DataModuleCreate(m_dir.path()), QString());
    QCOMPARE(LoginInfo, record);
    QVERIFY(Database::main().isOpen());
    dm.SmpDsGoodsInfo->open();
    QVERIFY(dm.SmpDsGoodsInfo->isOpen());
    dm.SmpDsDeleteInfo->open();
    QVERIFY(dm.SmpDsDeleteInfo->isOpen());
}

// A connection that cannot be made must give a message, leave the main connection closed and make
// a later open of a dataset throw DbError.
void TestDmQuavik::createReportsFailure()
{
    ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    // Each backend needs its own way to fail: SQLite gets a path in a folder that cannot be
    // created, a server gets the name of a database that is not there.
    if (s.backend == Backend::Sqlite)
        s.dataBase = QStringLiteral("/proc/no/such/folder/q.db");
    else
        s.dataBase += QStringLiteral("_missing");
    writeFile(m_dir.filePath(QStringLiteral("Quavik.ini")), connectionIni(s));
    // The company name is supplied on purpose. Without it, the empty CompanyName checked below
    // would prove nothing about the skipped set-up.
    writeFile(m_dir.filePath(QStringLiteral("config.ini")),
              QStringLiteral("[Company]\nName=远航物流\n"));
    TDmQuavik dm;
    const QString error = dm.DataModuleCreate(m_dir.path());
    QVERIFY(!error.isEmpty());
    QVERIFY(!Database::main().isOpen());
    // The rest of the set-up is skipped after a failed connection.
    QVERIFY(LoginInfo);
    QCOMPARE(LoginInfo->CompanyName, QString());
    QVERIFY_THROWS_EXCEPTION(DbError, dm.SmpDsGoodsInfo->open());
}

// The desk client never makes a database: an empty file stays empty and the
// message names the administration command.
void TestDmQuavik::createRefusesEmptyDatabaseFile()
{
    ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    // Backend, host, user and file are set here whatever backend the tests run on, since an empty
    // database file is a case for SQLite alone. The relative file name belongs to the folder given
    // to DataModuleCreate.
    s.backend = Backend::Sqlite;
    s.hostName = QStringLiteral("localhost");
    s.userName = QStringLiteral("quavik");
    s.dataBase = QStringLiteral("quavik.db");
    writeFile(m_dir.filePath(QStringLiteral("Quavik.ini")), connectionIni(s));
    writeFile(m_dir.filePath(QStringLiteral("quavik.db")), QString());
    TDmQuavik dm;
    const QString error = dm.DataModuleCreate(m_dir.path());
    QVERIFY2(error.contains(QStringLiteral("quavik-admin")), qPrintable(error));
    QVERIFY(!Database::main().isOpen());
    QCOMPARE(QFileInfo(m_dir.filePath(QStringLiteral("quavik.db"))).size(), 0);
}

// Calls DataModuleCreate twice on the same module: without LocalSvr.ini it reports no error and
// stays unconnected, and once the file exists the same object connects.
void TestDmQuavik::imageModuleCreate()
{
    TDmLocal local;
    QCOMPARE(DmLocal, &local);
    QCOMPARE(local.DataModuleCreate(m_dir.path()), QString()); // no LocalSvr.ini
    QVERIFY(!TDmLocal::connected());

    QString why;
    QVERIFY2(TestSupport::openFreshDatabase(Database::kImages, &why), qPrintable(why));
    const ConnectionSettings s = TestSupport::settingsOf(Database::kImages);
    // Closed after the schema is made, so that connected() below reflects the module's own
    // connection.
    Database::images().close();
    writeFile(m_dir.filePath(QStringLiteral("LocalSvr.ini")), connectionIni(s));
    QCOMPARE(local.DataModuleCreate(m_dir.path()), QString());
    QVERIFY(TDmLocal::connected());
    local.QyTemp->open(QStringLiteral("select count(*) from SignatoryImg"));
    QCOMPARE(local.QyTemp->value(0, 0).toInt(), 0);
}

// Checks the module's datasets by object name, since stateLabels finds them that way, and then the
// statement, table and key some of them start with.
void TestDmQuavik::datasetsAreNamedChildren()
{
    TDmQuavik dm;
    const QStringList names{"SmpDsGoodsInfo",
                            "SmpDsOneGoodsInfo",
                            "SmpDsMatchCar",
                            "SmpDsConsignInfo",
                            "SmpDsTransitInfo",
                            "SmpDsDeliverMode",
                            "SmpDsGDConsignInfo",
                            "SmpDsEmployInfo",
                            "SmpDsArrivedInfo",
                            "SmpDsUserInfo",
                            "SmpDsUserPower",
                            "SmpDsUnuserfulInfo",
                            "SmpDsDeleteInfo",
                            "SmpDsConsigneeInfo",
                            "SmpDsSignatoryInfo",
                            "SmpDsConsigneeStatForName",
                            "SmpDsConsigneeStatForFactDirection",
                            "SmpDsConsignMonStat",
                            "SmpDsConsignArrearageList",
                            "SmpDsReckoning",
                            "SmpDsMsg",
                            "CdsTemp",
                            "qrytemp",
                            "CdsNum",
                            "qrystop",
                            "ADOqrysetother",
                            "qryother",
                            "smpcurscode",
                            "smpgoodslist",
                            "CdsRepPrint"};
    for (const QString &name : names)
        QVERIFY2(dm.findChild<DataSet *>(name, Qt::FindDirectChildrenOnly), qPrintable(name));
    // The loop above finds a dataset missing from the module; this count finds one missing from
    // the list. A dataset added to the module must be added to the names too.
    QCOMPARE(dm.findChildren<DataSet *>().size(), names.size());
    QCOMPARE(dm.SmpDsGoodsInfo->sql(), QStringLiteral("select * from GoodsInfo"));
    QCOMPARE(dm.SmpDsGoodsInfo->baseTable(), QStringLiteral("GoodsInfo"));
    QCOMPARE(dm.SmpDsGoodsInfo->keyField(), QStringLiteral("NumID"));
    QCOMPARE(dm.SmpDsArrivedInfo->sql(), QStringLiteral("Select * from ArrivedInfo"));
    QCOMPARE(dm.qrystop->sql(), QStringLiteral("select * from stopcompany"));
    QCOMPARE(dm.smpcurscode->sql(), QStringLiteral("select * from curscode"));
    // Shared scratch tables must never delete database rows when emptied.
    QVERIFY(dm.CdsTemp->baseTable().isEmpty());
    QVERIFY(dm.CdsNum->baseTable().isEmpty());
    QVERIFY(dm.qryother->baseTable().isEmpty());

    // Every dataset that a window edits opens on the schema and posts by a key it returns.
    for (DataSet *ds : dm.findChildren<DataSet *>()) {
        // An empty base table marks a dataset that posts to no table, so there is no key to check.
        if (ds->baseTable().isEmpty())
            continue;
        ds->open(QStringLiteral("select * from ") + ds->baseTable());
        QVERIFY2(ds->fieldIndex(ds->keyField()) >= 0, qPrintable(ds->objectName()));
    }
}

// Checks the two calculated fields on a row with fees, on a row where all are null, and after an
// unposted change.
void TestDmQuavik::goodsInfoCalculatedFields()
{
    addGoods(QStringLiteral("甲"), QStringLiteral("张三/1"), {30, 200, 50, 12.5, 10});
    addGoods(QStringLiteral("乙"), QStringLiteral("李四"),
             {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    TDmQuavik dm;
    DataSet *ds = dm.SmpDsGoodsInfo;
    ds->open(QStringLiteral("select * from GoodsInfoSubView order by NumID"));
    const int total = ds->fieldIndex(QStringLiteral("GetMoneyTotal"));
    const int gain = ds->fieldIndex(QStringLiteral("Gain"));
    QVERIFY(ds->field(total).calculated);
    // The figures agree with ServiceCharge + ArriveFreight - TransferCost - PickUpCost, 30 + 200 -
    // 12.5 - 10 = 207.5. Gain has ForeordainFreight in place of ArriveFreight: 30 + 50 - 12.5 - 10
    // = 57.5.
    QCOMPARE(ds->value(0, total).toDouble(), 207.5);
    QCOMPARE(ds->value(0, gain).toDouble(), 57.5);
    // Null fees count as zero, and the result is a real 0.0 rather than a null value.
    QCOMPARE(ds->value(1, total), QVariant(0.0));
    QCOMPARE(ds->value(1, gain), QVariant(0.0));
    // A changed fee is reflected at once, and the calculated field can be shown but not sorted.
    ds->setValue(QStringLiteral("PickUpCost"), QStringLiteral("20"));
    // PickUpCost went from 10 to 20, given as text and not yet posted, so the total falls by ten
    // from 207.5.
    QCOMPARE(ds->value(QStringLiteral("GetMoneyTotal")).toDouble(), 197.5);
    // Drops the pending 20 before the sort is tried, so that the refusal is about the calculated
    // field and not an unfinished edit.
    ds->cancel();
    QVERIFY(!ds->sort(QStringLiteral("GetMoneyTotal"), Qt::AscendingOrder));
}

// Puts the number of a real consignment into the list and empties it. If emptying reached the
// database, the row count at the end would be 0 instead of 1.
void TestDmQuavik::numberListIsInMemory()
{
    const int id = addGoods(QStringLiteral("甲"), QStringLiteral("张三"), {1, 1, 1, 1, 1});
    TDmQuavik dm;
    DataSet *num = dm.CdsNum;
    QCOMPARE(num->fieldNames(), QStringList{QStringLiteral("Num")});
    num->append();
    num->setValue(QStringLiteral("Num"), id);
    num->post();
    num->close();
    // Called on a closed dataset on purpose: it must come back open and empty, with its Num column
    // still defined.
    EmptyClientDataSet(*num);
    QVERIFY(num->isOpen());
    QCOMPARE(num->fieldNames(), QStringList{QStringLiteral("Num")});
    QVERIFY(num->isEmpty());
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo")).toInt(), 1);
}

void TestDmQuavik::stateLabels_data()
{
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("table");
    for (const char *pair : {"SmpDsConsignInfo ConsignInfo", "SmpDsTransitInfo TransitInfo",
                             "SmpDsDeliverMode DeliverMode", "SmpDsGDConsignInfo GDConsignInfo",
                             "SmpDsEmployInfo EmployInfo", "SmpDsArrivedInfo ArrivedInfo",
                             "SmpDsUnuserfulInfo UnuserfulInfo", "SmpDsUserInfo UserInfo"}) {
        // Each pair holds the dataset's object name and its table, split at the space; the whole
        // pair also names the data row in the output.
        const QStringList p = QString::fromLatin1(pair).split(QLatin1Char(' '));
        QTest::newRow(pair) << p.at(0) << p.at(1);
    }
}

void TestDmQuavik::stateLabels()
{
    QFETCH(QString, dataSet);
    QFETCH(QString, table);
    TDmQuavik dm;
    DataSet *ds = dm.findChild<DataSet *>(dataSet);
    QVERIFY(ds);
    QSignalSpy labels(&dm, &TDmQuavik::stateLabelChanged);
    ds->open(QStringLiteral("select * from ") + table);
    ds->append();
    ds->cancel();
    ds->close(); // inactive: the label is left as it is
    // One label each for open, append and cancel, and none for close.
    QCOMPARE(labels.count(), 3);
    const QStringList expected{QStringLiteral("浏览。。"), QStringLiteral("正在添加"),
                               QStringLiteral("浏览。。")};
    for (int i = 0; i < labels.count(); ++i) {
        QCOMPARE(labels.at(i).at(0).value<DataSet *>(), ds);
        const auto label = labels.at(i).at(1).value<Consignment::StateLabel>();
        QCOMPARE(label.text, expected.at(i));
        // The middle label, the one for append, has its own colour; the two browsing labels share
        // the other.
        QCOMPARE(label.rgb, i == 1 ? 0xFF0606u : 0x0909FFu);
    }
}

void TestDmQuavik::setotherLabelFollowsDataChanges()
{
    TDmQuavik dm;
    QSignalSpy labels(&dm, &TDmQuavik::stateLabelChanged);
    dm.ADOqrysetother->open(QStringLiteral("select * from setother"));
    QCOMPARE(labels.count(), 1); // opening is a data change
    dm.ADOqrysetother->append();
    dm.ADOqrysetother->setValue(QStringLiteral("send_company"), QStringLiteral("甲"));
    // At least two, not an exact number, because both the append and the field set may send a
    // label. What counts is the text of the last one.
    QVERIFY(labels.count() >= 2);
    QCOMPARE(labels.last().at(1).value<Consignment::StateLabel>().text, QStringLiteral("正在添加"));
    dm.ADOqrysetother->setValue(QStringLiteral("frac_name"), QStringLiteral("张三"));
    dm.ADOqrysetother->post();
    QCOMPARE(labels.last().at(1).value<Consignment::StateLabel>().text, QStringLiteral("浏览。。"));
    // The table was empty before, so this single value shows that post wrote the row and did not
    // merely change the label.
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select frac_name from setother")).toString(),
        QStringLiteral("张三"));
}

void TestDmQuavik::goodsInfoStateHooks()
{
    addGoods(QStringLiteral("甲"), QStringLiteral("张三"), {1, 1, 1, 1, 1});
    TDmQuavik dm;
    QSignalSpy states(&dm, &TDmQuavik::goodsInfoStateChanged);
    QSignalSpy labels(&dm, &TDmQuavik::stateLabelChanged);
    DataSet *ds = dm.SmpDsGoodsInfo;
    ds->open();
    ds->edit();
    // One state change for open and one for edit. The grid must be off while a row is edited or
    // inserted and on again after cancel.
    QCOMPARE(states.count(), 2);
    QVERIFY(!TDmQuavik::goodsGridEnabled(states.last().at(0).value<DataSet::State>()));
    ds->cancel();
    QVERIFY(TDmQuavik::goodsGridEnabled(states.last().at(0).value<DataSet::State>()));
    // The result list's windows follow its state themselves (the delivery
    // desk's label watches the dataset): the module sends no label for it.
    QCOMPARE(labels.count(), 0);
    QVERIFY(!TDmQuavik::goodsGridEnabled(DataSet::Insert));
}

void TestDmQuavik::goodsInfoScrollHook()
{
    addGoods(QStringLiteral("甲"), QStringLiteral("张三"), {1, 1, 1, 1, 1});
    addGoods(QStringLiteral("乙"), QStringLiteral("李四"), {1, 1, 1, 1, 1});
    TDmQuavik dm;
    dm.SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    // The spies are made after the open, so the row events of opening are not counted. Two
    // consignments are needed for next and prior each to reach another row.
    QSignalSpy scrolled(&dm, &TDmQuavik::goodsInfoScrolled);
    QSignalSpy changed(&dm, &TDmQuavik::goodsInfoDataChanged);
    // Every move is a row event, whoever is open; so is a window's request
    // to catch up with a row it changed in place.
    dm.SmpDsGoodsInfo->next();
    QCOMPARE(scrolled.count(), 1);
    QVERIFY(changed.count() >= 1);
    dm.SmpDsGoodsInfo->prior();
    QCOMPARE(scrolled.count(), 2);
    dm.SmpDsGoodsInfoAfterScroll();
    QCOMPARE(scrolled.count(), 3);
    // A field set is a data change without a move.
    const int before = changed.count();
    dm.SmpDsGoodsInfo->edit();
    dm.SmpDsGoodsInfo->setValue(QStringLiteral("Remark"), QStringLiteral("轻放"));
    QVERIFY(changed.count() > before);
    QCOMPARE(scrolled.count(), 3);
    dm.SmpDsGoodsInfo->cancel();
}

void TestDmQuavik::specialPriceLookup()
{
    // Quotes in the agent and consignee names must reach the statement as data.
    const QString agent = QStringLiteral("代理'甲");
    const QString consignee = QStringLiteral("O'Neil");
    // Just the first row fits both agent and consignee. The second has the right agent and the
    // name O, which is what O'Neil becomes if cut at its quote; the third has the right name under
    // another agent. Price 8.5 therefore shows that both whole names were compared.
    for (const auto &[company, name, price] :
         {std::tuple{agent, consignee, QStringLiteral("8.5")},
          std::tuple{agent, QStringLiteral("O"), QStringLiteral("1")},
          std::tuple{QStringLiteral("乙"), consignee, QStringLiteral("2")}})
        Sql::exec(
            Database::main(),
            QStringLiteral("insert into setother (send_company, frac_name, scac_name, price, addr) "
                           "values (?,?,?,?,?)"),
            {company, name, QStringLiteral("代提人"), price, QStringLiteral("总部")});
    // The consignee text holds the name, a slash and more. The price rows hold the name alone, so
    // the lookup must use the part before the slash.
    addGoods(agent, consignee + QStringLiteral("/13800138000"), {1, 1, 1, 1, 1});
    addGoods(agent, QStringLiteral("无协议/1"), {1, 1, 1, 1, 1});

    TDmQuavik dm;
    QSignalSpy lookups(&dm, &TDmQuavik::specialPricesLookedUp);
    dm.SmpDsGoodsInfo->open(QStringLiteral("select * from GoodsInfo order by NumID"));
    // The module looks up on request only (the delivery desk asks).
    QCOMPARE(lookups.count(), 0);
    QVERIFY(!dm.qryother->isOpen());

    dm.SmpDsGoodsInfo->first();
    dm.specialPriceLookup();
    QVERIFY(lookups.count() >= 1);
    QVERIFY(dm.qryother->isOpen());
    QCOMPARE(dm.qryother->rowCount(), 1);
    QCOMPARE(dm.qryother->value(QStringLiteral("price")).toDouble(), 8.5);
    QCOMPARE(dm.qryother->fieldNames().size(), 3);

    // The second consignment has no agreed price. The lookup must leave qryother open with no
    // rows, not with the 8.5 of the consignment before.
    dm.SmpDsGoodsInfo->next();
    dm.specialPriceLookup();
    QVERIFY(dm.qryother->isOpen());
    QCOMPARE(dm.qryother->rowCount(), 0);
    QVERIFY(dm.specialPriceSql().contains(QStringLiteral("frac_name='无协议'")));
}

// Supplies a main function with an application object but no GUI, so no display is needed. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDmQuavik)
#include "tst_dmquavik_db.moc"
