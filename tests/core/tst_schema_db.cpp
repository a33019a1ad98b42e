/*
 * Checks that the database schema is built, upgraded and guarded as the rest of the program
 * expects. init() gives each test a main database at the current schema version. Some tests
 * compare its tables and views with column lists; others take it back to an earlier shape and let
 * Schema::ensure() bring it forward again. The rest look at what the database does by itself on
 * insert, update and delete, at how locks hold off a second connection, and at when
 * Database::open() must refuse. Some checks run on one backend only, as SQLite and PostgreSQL
 * differ in typing, locking and file handling.
 */
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "Fixtures.h"
#include "Procedures.h"
#include "Rights.h"
#include "Schema.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace
{

QSqlDatabase db()
{
    // The argument false hands out the connection without opening it, so a connection that was
    // closed stays closed until open() is called on it.
    return QSqlDatabase::database(Database::kMain, false);
}

// Column names of a table or view, lower-cased: PostgreSQL folds unquoted names.
QStringList columnsOf(const QString &object)
{
    // The condition never holds, so no rows are read, yet the result still describes its columns.
    // If the object does not exist, Sql::exec() throws and the calling test fails.
    QSqlQuery q = Sql::exec(db(), QStringLiteral("select * from %1 where 1 = 0").arg(object));
    const QSqlRecord r = q.record();
    QStringList names;
    for (int i = 0; i < r.count(); ++i)
        names.append(r.fieldName(i).toLower());
    return names;
}

// Brings expected names to the spelling that columnsOf() returns, so the two lists can be compared
// directly.
QStringList lower(const QStringList &l)
{
    QStringList out;
    for (const QString &s : l)
        out.append(s.toLower());
    return out;
}

// Every column of a consignment, in order, as the rest of the client knows them.
const QStringList kGoodsInfo = {"NumID",
                                "Addr",
                                "Consign",
                                "ConsignPayFor",
                                "ConveyanceMode",
                                "Transit",
                                "ScheduledFlight",
                                "Waybill",
                                "BillID",
                                "Direction",
                                "ConsigneeInfo",
                                "GoodsName",
                                "GoodsCount",
                                "GoodsWeight",
                                "SPercentage",
                                "ServiceCharge",
                                "ArriveFreight",
                                "FPercentage",
                                "ForeordainFreight",
                                "TPercentage",
                                "TransferCost",
                                "PPercentage",
                                "PickUpCost",
                                "InputDate",
                                "LabelState",
                                "DeliverRequest",
                                "Remark",
                                "goodno",
                                "tel",
                                "dutyman",
                                "curstel",
                                "ArrivedState",
                                "ArrivedDate",
                                "ArrivedCount",
                                "ComeInCount",
                                "InformState",
                                "FactDirection",
                                "DeliverMode",
                                "DeliverDate",
                                "Motorman",
                                "MatchCarDate",
                                "PrintMan",
                                "PrintCount",
                                "GetMoneyMan",
                                "GetMoneyDate",
                                "paytype",
                                "Signatory",
                                "SignForDate",
                                "ConfirmMan",
                                "ConfirmDate",
                                "SettleAccountsMan",
                                "SettleAccountsDate",
                                "SettleAccountsID",
                                "singleman",
                                "singlenum",
                                "singletime",
                                "FlowNote",
                                "UpdateTime"};

// Reads the first row only and gives an empty list if there is none. NULL becomes the text <null>,
// which keeps it apart from an empty string in comparisons.
QStringList rowOf(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = Sql::exec(db(), sql, params);
    QStringList values;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            values.append(q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
    return values;
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsEveryObject_data();
    void createsEveryObject();
    void goodsInfoColumnsInOrder();
    void userPowerHoldsEveryRightInOrder();
    void messageColumnsInOrder();
    void userListLeavesPasswordOut();
    void ensureIsIdempotent();
    void refusesNewerDatabase();
    void migratesVersionOne();
    void migratesVersionTwo_data();
    void migratesVersionTwo();
    void migratesVersionThree();
    void clientRefusesDatabaseWithoutSchema_data();
    void clientRefusesDatabaseWithoutSchema();
    void administrationRefusesDamagedFile();
    void newConsignmentDefaults();
    void deleteKeepsFinalRow();
    void rightsRowFollowsUser();
    void imageSchemaBesideMain();
    void lockKeyHoldsOffASecondDesk_data();
    void lockKeyHoldsOffASecondDesk();
};

void TestSchema::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
}

void TestSchema::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
    // The image database is dropped here and not at the end of imageSchemaBesideMain(), because a
    // failed check returns from a test early and would skip the clean-up.
    TestSupport::dropDatabase(Database::kImages);
}

void TestSchema::createsEveryObject_data()
{
    // These lists hold what readers need, not full definitions: createsEveryObject() accepts
    // further columns and any order.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("columns"); // columns its readers rely on

    // Qt Test turns plain literals into QString when they are streamed, which matches the column
    // type declared above.
    QTest::newRow("GoodsInfoSubView") << "GoodsInfoSubView" << kGoodsInfo;
    QTest::newRow("GoodsInfoView") << "GoodsInfoView" << kGoodsInfo;
    // A deleted consignment keeps all the columns of a live one. deleteKeepsFinalRow() relies on
    // that when it reads both tables with one column list.
    QTest::newRow("DeleteInfo") << "DeleteInfo" << (kGoodsInfo + QStringList{"GoodsState"});
    QTest::newRow("SignatoryInfo")
        << "SignatoryInfo" << QStringList{"NumID",          "Consign",       "ScheduledFlight",
                                          "Waybill",        "BillID",        "Direction",
                                          "ConsigneeInfo",  "GoodsCount",    "GoodsWeight",
                                          "ServiceCharge",  "ArriveFreight", "ForeordainFreight",
                                          "InputDate",      "LabelState",    "FactDirection",
                                          "DeliverRequest", "ArrivedState",  "ArrivedCount",
                                          "ComeInCount",    "ArrivedDate",   "DeliverDate",
                                          "TransferCost",   "Signatory",     "SignForDate",
                                          "GetMoneyDate",   "Remark",        "Addr",
                                          "ConfirmDate"};
    QTest::newRow("ConsignInfo") << "ConsignInfo"
                                 << QStringList{"Company",   "ClientID",    "LinkPhone",
                                                "Linkman",   "CompanyAddr", "CompanyKind",
                                                "TruckDate", "Principal",   "CreditStanding",
                                                "Bargain",   "smstel",      "Remark",
                                                "Addr"};
    QTest::newRow("TransitInfo") << "TransitInfo"
                                 << QStringList{"Company",   "ClientID",    "LinkPhone",
                                                "Linkman",   "CompanyAddr", "CompanyKind",
                                                "TruckDate", "Principal",   "CreditStanding",
                                                "Bargain",   "Remark",      "Addr"};
    QTest::newRow("GDConsignInfo")
        << "GDConsignInfo" << QStringList{"Company", "Principal", "Addr"};
    QTest::newRow("EmployInfo") << "EmployInfo"
                                << QStringList{"EName", "Department", "Job", "Details"};
    QTest::newRow("DeliverMode") << "DeliverMode"
                                 << QStringList{"DeliverName", "DeliverType", "OrderID",
                                                "Percentage",  "FPercentage", "TPercentage",
                                                "LowestPrice", "Remark",      "Addr"};
    QTest::newRow("ArrivedInfo") << "ArrivedInfo"
                                 << QStringList{"TitleText", "TouchInfo", "Info", "Addr"};
    QTest::newRow("UserInfo") << "UserInfo"
                              << QStringList{"NumID",     "LoginName", "Department", "Job",
                                             "UserLevel", "UserName",  "Pw",         "Addr"};
    // A list of required columns cannot show that the password is absent;
    // userListLeavesPasswordOut() checks that separately.
    QTest::newRow("UserInfoview") << "UserInfoview" << QStringList{"NumID", "UserName", "Addr"};
    QTest::newRow("depart") << "depart" << QStringList{"depname", "manager", "tel", "remark"};
    QTest::newRow("querimony") << "querimony"
                               << QStringList{"ID",          "sayman",   "saydate",   "NUM",
                                              "sendstation", "inputman", "content",   "party",
                                              "satrap",      "mgr",      "principal", "addr"};
    QTest::newRow("setother") << "setother" << QStringList{"send_company", "frac_name", "scac_name",
                                                           "price",        "remarke",   "addr"};
    QTest::newRow("stopcompany") << "stopcompany" << QStringList{"name", "memo", "addr"};
    QTest::newRow("curscode") << "curscode" << QStringList{"code", "curs", "addr"};
    QTest::newRow("UnuserfulInfo")
        << "UnuserfulInfo"
        << QStringList{"NumID",         "GoodsNumID", "TransitMode", "Department", "OldBillID",
                       "NewBillID",     "TicketID",   "GoodsCount",  "Weight",     "GoodsWeigth",
                       "Percentage",    "Cost",       "Profit",      "TotalMoney", "OldOpenDate",
                       "OldPayForMode", "Shipper",    "Content",     "Remark",     "Writer",
                       "WriteDate",     "Addr"};
    QTest::newRow("viewfinaceconfigtotal")
        << "viewfinaceconfigtotal" << QStringList{"code", "Consign", "Addr"};
}

void TestSchema::createsEveryObject()
{
    QFETCH(QString, object);
    QFETCH(QStringList, columns);

    // A fresh database has to be at the current version already, with nothing left to migrate.
    QCOMPARE(Schema::version(db()), Schema::currentVersion(Schema::Target::Main));
    const QStringList have = columnsOf(object);
    for (const QString &c : columns)
        QVERIFY2(have.contains(c.toLower()), qPrintable(object + QLatin1Char('.') + c));
}

void TestSchema::goodsInfoColumnsInOrder()
{
    // Whole lists are compared, so a missing, additional or moved column fails here, unlike in
    // createsEveryObject().
    QCOMPARE(columnsOf(QStringLiteral("GoodsInfo")), lower(kGoodsInfo));
}

void TestSchema::userPowerHoldsEveryRightInOrder()
{
    // Two leading columns, then one for each right in the order of Rights::names(). A right added
    // there without a column in the same place makes this comparison fail.
    const QStringList expected = lower(QStringList{"NumID", "UserName"} + Rights::names());
    QCOMPARE(columnsOf(QStringLiteral("UserPower")), expected);
}

void TestSchema::messageColumnsInOrder()
{
    // An insert that names no columns fills the first five.
    const QStringList have = columnsOf(QStringLiteral("Message"));
    QCOMPARE(have.mid(0, 5), lower({"Sender", "Addressee", "Content", "SendDate", "LookState"}));
    // SQLite is left out because it wants a value for each column when an insert names none.
    if (TestSupport::backend() == Backend::Postgres) {
        // PostgreSQL fills the leading columns of such an insert and numbers the row itself.
        Sql::exec(db(),
                  QStringLiteral(
                      "insert into Message select '李', '王', '广播', '2024-05-01 08:00:00', 0"));
        // LookState = 0 shows that the fifth value landed in the fifth column, and ID > 0 that the
        // database gave the row a number although the insert supplied none.
        QCOMPARE(
            Sql::scalar(
                db(), QStringLiteral("select count(*) from Message where ID > 0 and LookState = 0"))
                .toInt(),
            1);
    }
}

void TestSchema::userListLeavesPasswordOut()
{
    QVERIFY(!columnsOf(QStringLiteral("UserInfoview")).contains(QStringLiteral("pw")));
}

void TestSchema::ensureIsIdempotent()
{
    // This row has to survive the repeated calls below; a schema that was dropped and built again
    // would lose it.
    Sql::exec(db(),
              QStringLiteral("insert into GoodsInfo (Addr, Consign) values ('广州', '顺丰')"));
    // The first call already meets a finished schema and the second repeats it. Neither may add a
    // version row or touch the data.
    for (int i = 0; i < 2; ++i) {
        QString error;
        QVERIFY2(Schema::ensure(db(), Schema::Target::Main, &error), qPrintable(error));
    }
    QCOMPARE(Schema::version(db()), Schema::currentVersion(Schema::Target::Main));
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from SchemaVersion")).toInt(), 1);
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select Consign from GoodsInfo")).toString(),
             QStringLiteral("顺丰"));
}

void TestSchema::refusesNewerDatabase()
{
    // One above the highest version this program knows. The update needs no condition, since a
    // fresh main database has a single version row.
    const int newer = Schema::currentVersion(Schema::Target::Main) + 1;
    Sql::exec(db(), QStringLiteral("update SchemaVersion set Version = ?"), {newer});
    QString error;
    QVERIFY(!Schema::ensure(db(), Schema::Target::Main, &error));
    // The message has to say which version was found, and that version must remain in the table,
    // so the newer program can still use the database.
    QVERIFY(error.contains(QString::number(newer)));
    QCOMPARE(Schema::version(db()), newer);
    // The failed attempt left the connection usable.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from GoodsInfo")).toInt(), 0);
}

void TestSchema::migratesVersionOne()
{
    // A database written by the first release: same tables, no day index.
    Sql::exec(db(), QStringLiteral("drop index ix_GoodsInfo_Addr_InputDay"));
    // The database was built at the current version and is taken back by hand. Whatever is not
    // undone here keeps its newer shape, so ensure() also has to get past objects that already
    // exist.
    Sql::exec(db(), QStringLiteral("update SchemaVersion set Version = 1 where Target = 'main'"));
    Sql::exec(
        db(),
        QStringLiteral(
            "insert into GoodsInfo (Addr, InputDate) values ('广州', '2026-12-01 08:00:00')"));
    QString error;
    QVERIFY2(Schema::ensure(db(), Schema::Target::Main, &error), qPrintable(error));
    QCOMPARE(Schema::version(db()), Schema::currentVersion(Schema::Target::Main));
    QVERIFY(Schema::currentVersion(Schema::Target::Main) >= 2);
    // The index exists again (creating it twice fails) and the row survived.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        Sql::exec(db(),
                  QStringLiteral("create index ix_GoodsInfo_Addr_InputDay on GoodsInfo (Addr)")));
    // The first ten characters of the stored time are its day: '2026-12-01 08:00:00' gives
    // '2026-12-01'.
    QCOMPARE(
        Sql::scalar(
            db(),
            QStringLiteral(
                "select count(*) from GoodsInfo where substring(InputDate,1,10) = '2026-12-01'"))
            .toInt(),
        1);
}

void TestSchema::migratesVersionTwo_data()
{
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("unique logins") << false;
    QTest::newRow("a duplicate login is reported, not dropped") << true;
}

void TestSchema::migratesVersionTwo()
{
    QFETCH(bool, duplicate);
    const bool pg = TestSupport::backend() == Backend::Postgres;
    // A database of the second release: bounded remarks, login names not unique.
    Sql::exec(db(), QStringLiteral("drop index ux_UserInfo_LoginName"));
    // Only PostgreSQL needs the bounded column rebuilt, because SQLite does not enforce the length
    // of a varchar.
    if (pg) {
        // Nor had it the rules' triggers, which read the remarks.
        for (const char *t : {"GoodsInfo_Rules_Update", "GoodsInfo_Rules_Insert",
                              "GoodsInfo_Rules_Delete"})
            Sql::exec(db(), QStringLiteral("drop trigger %1 on GoodsInfo").arg(QLatin1String(t)));
        // PostgreSQL refuses to change the type of a column that a view reads, so the views go
        // first and are created again after the change.
        for (const char *v : {"SignatoryInfo", "GoodsInfoView", "GoodsInfoSubView"})
            Sql::exec(db(), QStringLiteral("drop view %1").arg(QLatin1String(v)));
        for (const char *t : {"GoodsInfo", "DeleteInfo"})
            Sql::exec(db(), QStringLiteral("alter table %1 alter column Remark type varchar(1000)")
                                .arg(QLatin1String(t)));
        Sql::exec(db(), QStringLiteral("create view GoodsInfoSubView as select * from GoodsInfo"));
        Sql::exec(db(), QStringLiteral("create view GoodsInfoView as select * from GoodsInfo"));
        // Two columns are enough to tie this view to Remark. The 28 columns found after the
        // upgrade then show that it was built anew and not left as it is here.
        Sql::exec(db(), QStringLiteral(
                            "create view SignatoryInfo as select NumID, Remark from GoodsInfo"));
    }
    Sql::exec(db(), QStringLiteral("update SchemaVersion set Version = 2 where Target = 'main'"));
    const QString insertUser =
        QStringLiteral("insert into UserInfo (LoginName, UserName, Addr) values (?, ?, '广州')");
    Sql::exec(db(), insertUser, {QStringLiteral("wang"), QStringLiteral("王一")});
    Sql::exec(db(), insertUser, {QStringLiteral("li"), QStringLiteral("李")});
    // This second wang can be stored only because the unique index was dropped above.
    if (duplicate)
        Sql::exec(db(), insertUser, {QStringLiteral("wang"), QStringLiteral("王二")});

    QString error;
    const bool migrated = Schema::ensure(db(), Schema::Target::Main, &error);
    // A duplicate login stops the upgrade, because a unique index cannot be built over it. Which
    // of the two users is right cannot be decided automatically.
    if (duplicate) {
        QVERIFY(!migrated);
        // The message must name the login, so that somebody can settle the matter, and mention
        // quavik-admin.
        QVERIFY2(error.contains(QStringLiteral("wang")) &&
                     error.contains(QStringLiteral("quavik-admin")),
                 qPrintable(error));
        // The version is still 2 and all three users are there, so no user was removed to make the
        // index fit and the upgrade does not count as done.
        QCOMPARE(Schema::version(db()), 2);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from UserInfo")).toInt(), 3);
        return;
    }
    QVERIFY2(migrated, qPrintable(error));
    QCOMPARE(Schema::version(db()), Schema::currentVersion(Schema::Target::Main));
    // The login li is stored already, so this insert fails only if the unique index is back.
    QVERIFY_THROWS_EXCEPTION(
        DbError, Sql::exec(db(), insertUser, {QStringLiteral("li"), QStringLiteral("李二")}));
    if (pg) {
        // information_schema lists the columns of views as well, so the count of 4 stands for two
        // tables and two views that all show Remark without a bound.
        QCOMPARE(
            Sql::scalar(db(),
                        QStringLiteral(
                            "select count(*) from information_schema.columns where "
                            "table_name in ('goodsinfo', 'deleteinfo', 'goodsinfoview', "
                            "'signatoryinfo') and column_name = 'remark' and data_type = 'text'"))
                .toInt(),
            4);
        QCOMPARE(columnsOf(QStringLiteral("SignatoryInfo")).size(), 28);
    }
    // 1500 characters are more than the 1000 the old column could hold. If the bound were still
    // there, this insert would throw on PostgreSQL and fail the test.
    Sql::exec(db(), QStringLiteral("insert into GoodsInfo (Addr, Remark) values ('广州', ?)"),
              {QString(1500, QLatin1Char('r'))});
}

void TestSchema::migratesVersionThree()
{
    // A database of the third release: agents indexed by branch and name only.
    Sql::exec(db(), QStringLiteral("drop index ix_GoodsInfo_Addr_Consign_InputDate"));
    // Brings back the index that the upgrade has to remove; without it the check that it is gone
    // would prove nothing.
    Sql::exec(db(), QStringLiteral(
                        "create index ix_GoodsInfo_Addr_Consign on GoodsInfo (Addr, Consign)"));
    Sql::exec(db(), QStringLiteral("update SchemaVersion set Version = 3 where Target = 'main'"));
    Sql::exec(db(), QStringLiteral("insert into GoodsInfo (Addr, Consign, InputDate) values "
                                   "('广州', '顺丰', '2026-12-01 08:00:00')"));
    QString error;
    QVERIFY2(Schema::ensure(db(), Schema::Target::Main, &error), qPrintable(error));
    QCOMPARE(Schema::version(db()), Schema::currentVersion(Schema::Target::Main));
    // The new index exists (creating it again fails), the one it replaces is gone.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        Sql::exec(db(),
                  QStringLiteral(
                      "create index ix_GoodsInfo_Addr_Consign_InputDate on GoodsInfo (Addr)")));
    // Dropping by name asks on both backends whether an index exists: the statement fails if there
    // is none.
    QVERIFY_THROWS_EXCEPTION(
        DbError, Sql::exec(db(), QStringLiteral("drop index ix_GoodsInfo_Addr_Consign")));
    if (TestSupport::backend() == Backend::Sqlite) {
        // The arrearage list of one agent reads that agent's rows in order.
        const Procedures::Statement st = Procedures::ConsignArrearageList(
            db(), QStringLiteral("顺丰"), QStringLiteral("2026-01"), QStringLiteral("2026-12"),
            QStringLiteral("广州"));
        // The statement is taken as Procedures builds it, with its own parameters, so the plan is
        // that of the query in real use.
        QSqlQuery plan = Sql::exec(db(), QStringLiteral("explain query plan ") + st.sql, st.params);
        // The column at index 3 of SQLite's query plan is the readable description of a step,
        // which names the index it uses.
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        // It is not enough that the index exists: the query planner has to choose it, or the list
        // would read through more rows than it needs.
        QVERIFY2(steps.join(QLatin1Char(' '))
                     .contains(QStringLiteral("ix_GoodsInfo_Addr_Consign_InputDate")),
                 qPrintable(steps.join(QLatin1String("; "))));
    }
    QCOMPARE(
        Sql::scalar(db(),
                    QStringLiteral(
                        "select count(*) from GoodsInfo where Addr = '广州' and Consign = '顺丰'"))
            .toInt(),
        1);
}

void TestSchema::clientRefusesDatabaseWithoutSchema_data()
{
    QTest::addColumn<QString>("kind"); // missing, empty, foreign
    QTest::newRow("missing file") << "missing";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("database without the schema") << "foreign";
}

void TestSchema::clientRefusesDatabaseWithoutSchema()
{
    QFETCH(QString, kind);
    // The missing and empty cases point these settings at a file of their own. The foreign case
    // keeps the test's database but takes SchemaVersion away, so the other tables are there
    // without a version.
    ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    QTemporaryDir dir;
    if (kind != QLatin1String("foreign")) {
        if (s.backend != Backend::Sqlite)
            QSKIP("a file of the embedded database");
        s.dataBase = dir.filePath(QStringLiteral("quavik.db"));
        if (kind == QLatin1String("empty")) {
            // Opening for writing creates a file of 0 bytes, and f closes it at the end of this
            // block, before the database is opened. SQLite accepts such a file as an empty
            // database, so the refusal has to come from a check of the schema.
            QFile f(s.dataBase);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    } else {
        Sql::exec(db(), QStringLiteral("drop table SchemaVersion"));
    }
    QString error;
    // No mode is passed here, unlike in administrationRefusesDamagedFile(), which asks for
    // Mode::Prepare. Opened this way, a database must be refused if it has no schema, not given
    // one.
    QVERIFY(!Database::open(s, QStringLiteral("desk"), Database::Kind::Main, &error));
    QVERIFY2(error.contains(QStringLiteral("quavik-admin")), qPrintable(error));
    // Frees the connection name, so that the next data row can use desk again.
    QSqlDatabase::removeDatabase(QStringLiteral("desk"));
    // Nothing was created or written.
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFile::exists(s.dataBase));
    // SQLite writes its header with the first change, so a size of 0 shows that not even a version
    // table was created.
    if (kind == QLatin1String("empty"))
        QCOMPARE(QFileInfo(s.dataBase).size(), 0);
    // The names are filtered without regard to case, as PostgreSQL reports the table in lower
    // case.
    if (kind == QLatin1String("foreign"))
        QCOMPARE(db().tables().filter(QStringLiteral("schemaversion"), Qt::CaseInsensitive).size(),
                 0);
}

void TestSchema::administrationRefusesDamagedFile()
{
    ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    if (s.backend != Backend::Sqlite)
        QSKIP("a file of the embedded database");
    // 200 remarks of 300 characters are 60000 characters in all. They make the file big enough to
    // be damaged in the middle; the check below wants more than 16 * 4096 = 65536 bytes.
    for (int i = 0; i < 200; ++i)
        Sql::exec(db(), QStringLiteral("insert into GoodsInfo (Addr, Remark) values ('广州', ?)"),
                  {QString(300, QLatin1Char('a' + i % 26))});
    TestSupport::dropDatabase(Database::kImages);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("damaged.db"));
    // The file is copied while this connection is closed. It has to be opened again explicitly,
    // because db() does not do that.
    db().close();
    QVERIFY(QFile::copy(s.dataBase, copy));
    QVERIFY(db().open());
    {
        // Garbage over pages in the middle of the file.
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 16 * 4096);
        // Overwrites the bytes from 32768 up to 49152. The start of the file is left alone, so it
        // still looks like a database and the damage shows only to a check that reads further in.
        f.seek(8 * 4096);
        f.write(QByteArray(4 * 4096, char(0x5a)));
    }
    s.dataBase = copy;
    QString error;
    // Even the mode that may set up a database has to refuse a damaged one instead of working on
    // it.
    QVERIFY(!Database::open(s, QStringLiteral("admin"), Database::Kind::Main, &error,
                            Database::Mode::Prepare));
    QVERIFY2(error.contains(QStringLiteral("损坏")), qPrintable(error));
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

void TestSchema::newConsignmentDefaults()
{
    // Only Addr is given, so the other values come from the table's defaults. ConfirmMan has none
    // and must be NULL, which rowOf() keeps apart from empty text.
    Sql::exec(db(), QStringLiteral("insert into GoodsInfo (Addr) values (?)"),
              {QStringLiteral("广州")});
    QCOMPARE(rowOf(QStringLiteral(
                 "select ArrivedState, InformState, PrintCount, ConfirmMan from GoodsInfo")),
             (QStringList{"未到", "未通知", "0", "<null>"}));
}

void TestSchema::deleteKeepsFinalRow()
{
    Sql::exec(
        db(),
        QStringLiteral(
            "insert into GoodsInfo (Addr, Consign, ConsigneeInfo, GoodsCount, GoodsWeight, "
            "ServiceCharge, TransferCost, InputDate, goodno, singlenum, FlowNote, Remark) "
            "values ('广州', '顺丰', '张三/138', 3, 12.5, 30, 12.5, '2024-05-01 08:00:00', '1', 2, "
            "'(@)李 2024-05-01 08:00:00 录入传真', 'r')"));
    Sql::exec(db(),
              QStringLiteral("insert into GoodsInfo (Addr, Consign) values ('佛山', '圆通')"));
    // The row for 广州 was inserted first and so has the lower NumID.
    const int first = Sql::scalar(db(), QStringLiteral("select min(NumID) from GoodsInfo")).toInt();
    // The reason is appended to the note before the delete, so it belongs to the last state of the
    // row, the one that has to be kept.
    Sql::exec(db(), QStringLiteral("update GoodsInfo set FlowNote = FlowNote || ? where NumID = ?"),
              {QStringLiteral("(@)李 2024-05-02 09:00:00 删除记录，原因是：重复"), first});
    // Naming the columns gives both tables the same order of values, whatever further columns
    // DeleteInfo has.
    const QString cols = kGoodsInfo.join(QLatin1String(", "));
    const QStringList before =
        rowOf(QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(cols), {first});

    // One statement deletes both rows, so a copy has to be made for each row and not once per
    // statement. The test itself writes nothing to DeleteInfo; the database does it.
    Fixtures::pastRules(db(), QStringLiteral("delete from GoodsInfo"));

    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from DeleteInfo")).toInt(), 2);
    QCOMPARE(rowOf(QStringLiteral("select %1 from DeleteInfo where NumID = ?").arg(cols), {first}),
             before);
    // Shows that the row compared above already contained the appended reason, and so that the
    // copy holds the final note and not the one first inserted.
    QVERIFY(before.at(kGoodsInfo.indexOf("FlowNote")).endsWith(QStringLiteral("原因是：重复")));
    const QStringList state = rowOf(
        QStringLiteral("select GoodsState, DeleteDate from DeleteInfo where NumID = ?"), {first});
    QVERIFY(!state.at(0).isEmpty() && state.at(0) != QLatin1String("<null>"));
    // 19 characters is the length of a time such as 2024-05-02 09:00:00.
    QCOMPARE(state.at(1).size(), 19);
}

void TestSchema::rightsRowFollowsUser()
{
    Sql::exec(db(),
              QStringLiteral(
                  "insert into UserInfo (LoginName, UserName, Addr) values ('li', '李', '广州')"));
    const int id = Sql::scalar(db(), QStringLiteral("select NumID from UserInfo")).toInt();
    const QStringList rights = Rights::names();
    const QStringList row = rowOf(QStringLiteral("select * from UserPower where NumID = ?"), {id});
    // The row was not inserted by the test: adding the user created it, with NumID and UserName in
    // front of the rights.
    QCOMPARE(row.size(), rights.size() + 2);
    QCOMPARE(row.at(1), QStringLiteral("李"));
    // The rights start at index 2. A new user has each of them at 0 until somebody grants it.
    for (int i = 2; i < row.size(); ++i)
        QCOMPARE(row.at(i), QStringLiteral("0"));

    // The name is stored in both tables, so renaming the user has to reach the rights row as well.
    Sql::exec(db(), QStringLiteral("update UserInfo set UserName = '李四' where NumID = ?"), {id});
    QCOMPARE(
        Sql::scalar(db(), QStringLiteral("select UserName from UserPower where NumID = ?"), {id})
            .toString(),
        QStringLiteral("李四"));

    // Writing the user's rights row explicitly replaces the automatic one.
    Sql::exec(
        db(),
        QStringLiteral("insert into UserPower (NumID, UserName, TimeHint) values (?, '李四', 1)"),
        {id});
    // The insert used an id that already had a row. Had both been kept, the count would be 2; had
    // the new one been ignored, TimeHint would still be 0.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from UserPower")).toInt(), 1);
    QCOMPARE(
        Sql::scalar(db(), QStringLiteral("select TimeHint from UserPower where NumID = ?"), {id})
            .toInt(),
        1);

    // Deleting the user must take the rights with it, so that no rights row without a user
    // remains.
    Sql::exec(db(), QStringLiteral("delete from UserInfo"));
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from UserPower")).toInt(), 0);
}

void TestSchema::imageSchemaBesideMain()
{
    QString why;
    QVERIFY2(TestSupport::openFreshDatabase(Database::kImages, &why), qPrintable(why));
    const QSqlDatabase img = QSqlDatabase::database(Database::kImages, false);
    QCOMPARE(Schema::version(img), Schema::currentVersion(Schema::Target::Images));
    // Selecting the columns by name is the check: a missing table or column would make Sql::exec()
    // throw.
    QVERIFY(Sql::exec(img, QStringLiteral("select ID, NumID, Img, AddDate from SignatoryImg"))
                .isActive());

    // Both schemas can share one database, each with its own version.
    QString error;
    QVERIFY2(Schema::ensure(db(), Schema::Target::Images, &error), qPrintable(error));
    QVERIFY2(Schema::ensure(db(), Schema::Target::Images, &error), qPrintable(error));
    // One row for each of the two schemas. The repeated call for the images must not have added a
    // third.
    QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from SchemaVersion")).toInt(), 2);
    // With both version rows present, the version reported for this database still has to be that
    // of the main schema.
    QCOMPARE(Schema::version(db()), Schema::currentVersion(Schema::Target::Main));
    QVERIFY(Sql::exec(db(), QStringLiteral("select count(*) from SignatoryImg")).isActive());
}

void TestSchema::lockKeyHoldsOffASecondDesk_data()
{
    // The two keys of a row are close to each other, the numbers differing by just 1, so a key
    // that was cut short or rounded on its way to the lock would make the free key block too.
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariant>("otherKey");
    QTest::newRow("text") << QVariant(QStringLiteral("ArrivedInfo/北京"))
                          << QVariant(QStringLiteral("ArrivedInfo/上海"));
    QTest::newRow("number") << QVariant(qint64(7262135)) << QVariant(qint64(7262136));
}

// The second of two transactions taking one key waits until the first ends;
// another key does not wait.
void TestSchema::lockKeyHoldsOffASecondDesk()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks at once are tested on PostgreSQL");
    QFETCH(QVariant, key);
    QFETCH(QVariant, otherKey);
    const Dialect &d = Dialect::of(db());
    // lockKey() takes text or a number; the type held by the variant picks the overload, so each
    // data row tests one of them.
    const auto lock = [&d](const QSqlDatabase &c, const QVariant &k) {
        if (k.typeId() == QMetaType::QString)
            d.lockKey(c, k.toString());
        else
            d.lockKey(c, k.toLongLong());
    };
    // A session is not held off by its own locks, so the second desk needs a connection of its
    // own.
    QSqlDatabase second = TestSupport::openSecond(QStringLiteral("second"));
    // The second desk gives up instead of waiting for ever.
    const auto beginImpatient = [&second] {
        QVERIFY(second.transaction());
        // A local setting ends with its transaction, so it has to be made again after each begin.
        // The limit of 300 ms turns a wait into an error the test can catch.
        Sql::exec(second, QStringLiteral("set local lock_timeout = '300ms'"));
    };

    QVERIFY(db().transaction());
    lock(db(), key);
    beginImpatient();
    // The free key has to come first: once a statement has failed, PostgreSQL refuses the rest of
    // the transaction, so it could not be tried after the blocked key.
    lock(second, otherKey);
    // The first transaction is still open, so this waits until the timeout and then throws. The
    // exception is the proof that the key was held.
    QVERIFY_THROWS_EXCEPTION(DbError, lock(second, key));
    second.rollback();

    QVERIFY(db().commit()); // the end of the transaction releases the key
    beginImpatient();
    // Same key and same timeout as before; that it no longer throws shows that the commit released
    // the key.
    lock(second, key);
    second.rollback();
    TestSupport::closeSecond(QStringLiteral("second"));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema_db.moc"
