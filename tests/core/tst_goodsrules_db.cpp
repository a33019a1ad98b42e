#include "BulkWrites.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "Fixtures.h"
#include "Lifecycle.h"
#include "Schema.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using Lifecycle::Change;
using Lifecycle::State;

// The database keeps the table of a consignment's life whoever writes: a
// plain connection of its own (no guarded change, no dataset of the
// program's) tries each forbidden write, however it is spelled, and meets
// the table's refusal with nothing changed; every change of the table
// passes from a state its rules accept.
class TestGoodsRulesDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void forbiddenWrite_data();
    void forbiddenWrite();
    void datasetPostIsRefused();
    void everyChangeAgreesWithTheTable();
    void deletionKeepsItsCopy();
    void refusedAfterAnotherDeskChangedTheRow();
    void triggersAreTheTablesOwn();
    void bulkWritesPassAndEnd();

private:
    QSqlDatabase plain();
};

namespace
{

const QString kPlain = QStringLiteral("plain_second");

// Shapes of a consignment, each a state of its life.
QVariantHash shape(const QString &name)
{
    const QVariantHash arrived = {
        {"Addr", "广州"}, {"ArrivedState", "已到"}, {"FlowNote", "旧"}, {"Remark", "备注"}};
    QVariantHash s = arrived;
    if (name == QLatin1String("new"))
        return {{"Addr", "广州"}, {"FlowNote", "(@)录入"}, {"Remark", "备注"}};
    if (name == QLatin1String("arrived"))
        return s;
    s.insert("PrintCount", 1);
    s.insert("DeliverMode", "提货");
    if (name == QLatin1String("handed out"))
        return s;
    s.insert("GetMoneyMan", "王->现金");
    if (name == QLatin1String("paid"))
        return s;
    s.insert("ConfirmMan", "财务");
    s.insert("ConfirmDate", "2024-03-01 10:00:00");
    if (name == QLatin1String("confirmed"))
        return s;
    s.insert("GetMoneyMan", "王->挂帐");
    s.insert("SettleAccountsMan", "结帐员");
    s.insert("SettleAccountsID", "20240301-1");
    if (name == QLatin1String("settled"))
        return s;
    qFatal("unknown shape");
}

// Every column of the row, as text, for "nothing changed".
QStringList rowOf(const QSqlDatabase &db, int id)
{
    QSqlQuery q = Sql::exec(db, QStringLiteral("select * from GoodsInfo where NumID = ?"), {id});
    QStringList out;
    if (!q.next())
        return out;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        out << r.fieldName(i).toLower() + QLatin1Char('=') +
                   (r.isNull(i) ? QStringLiteral("<null>") : r.value(i).toString());
    return out;
}

int count(const QSqlDatabase &db, const QString &table)
{
    return Sql::scalar(db, QStringLiteral("select count(*) from ") + table).toInt();
}

// The numeric columns some change writes; every other column written is text.
bool isNumber(const QString &column)
{
    static const QStringList numbers = {
        "PrintCount",    "ArrivedCount", "ComeInCount",  "GoodsCount",  "singlenum",
        "GoodsWeight",   "SPercentage",  "ServiceCharge", "TPercentage", "TransferCost",
        "PPercentage",   "PickUpCost"};
    return numbers.contains(column, Qt::CaseInsensitive);
}

QString refusalOf(QSqlQuery &q)
{
    return Lifecycle::refusalIn(q.lastError().databaseText() + q.lastError().text());
}

} // namespace

QSqlDatabase TestGoodsRulesDb::plain()
{
    return QSqlDatabase::database(kPlain, false);
}

void TestGoodsRulesDb::init()
{
    QUAVIK_FRESH_DB(Database::kMain);
    // A connection of its own, opened as any program would: the driver and
    // the settings, nothing of the client's.
    const ConnectionSettings s = TestSupport::settingsOf(Database::kMain);
    QSqlDatabase db;
    if (s.backend == Backend::Sqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kPlain);
        db.setDatabaseName(s.sqliteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kPlain);
        db.setHostName(s.hostName);
        db.setDatabaseName(s.dataBase);
        db.setUserName(s.userName);
        db.setPassword(s.password);
        if (s.port > 0)
            db.setPort(s.port);
        if (!s.ports.isEmpty())
            db.setConnectOptions(QStringLiteral("port=") + s.portList());
    }
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

void TestGoodsRulesDb::cleanup()
{
    TestSupport::closeSecond(kPlain);
    TestSupport::dropDatabase(Database::kMain);
}

void TestGoodsRulesDb::forbiddenWrite_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("sql"); // %1: the consignment's number, %2: the table's name
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("refusalSqlite"); // where SQLite's spelling differs; empty: same

    const QString printed = QStringLiteral("这票货已经打印过，不能提货！");
    QTest::newRow("arrival undone once confirmed")
        << "confirmed" << "update GoodsInfo set ArrivedState = '未到' where NumID = %1"
        << "这票货已经确收，不能修改！" << "";
    QTest::newRow("a statement split over two literals")
        << "confirmed"
        << QStringLiteral("update Goods"
                          "Info set GoodsCount = 9 where NumID = %1")
        << printed << "";
    QTest::newRow("the table's name from %2")
        << "settled" << "update %2 set ConfirmMan = null where NumID = %1"
        << "这票货还没有收银（或是挂帐），不能确收！" << "";
    QTest::newRow("replace into / upsert over a confirmed row")
        << "confirmed"
        << "insert into GoodsInfo (NumID, Addr, FlowNote) values (%1, '广州', '') "
           "on conflict (NumID) do update set PrintCount = 0, GetMoneyMan = null"
        << printed << "这个编号的货物已经存在，不能用新记录覆盖！";
    QTest::newRow("PrintCount > 0")
        << "confirmed" << "update goodsinfo set printcount = 0 where PrintCount > 0 and NumID = %1"
        << printed << "";
    QTest::newRow("lower-case confirmman is not null")
        << "settled"
        << "update goodsinfo set confirmman = '别人' where confirmman is not null and numid = %1"
        << "这票货还没有收银（或是挂帐），不能确收！" << "";
    QTest::newRow("length(ConfirmMan) > 0")
        << "confirmed"
        << "update GoodsInfo set SettleAccountsMan = '结' where length(ConfirmMan) > 0 "
           "and NumID = %1"
        << "这票货不是挂帐记录，不能结帐！" << "";
    QTest::newRow("ArrivedState = '已到'")
        << "confirmed"
        << "update GoodsInfo set Motorman = '司机' where ArrivedState = '已到' and NumID = %1"
        << "财务已经确收记录信息有(请把这些票剔除，否则不能配车！)：" << "";
    QTest::newRow("money taken twice")
        << "paid" << "update GoodsInfo set paytype = '现金' where NumID = %1" << printed << "";
    QTest::newRow("confirmed before paid")
        << "handed out" << "update GoodsInfo set ConfirmMan = '财务', ConfirmDate = 'x' where NumID = %1"
        << "这票货还没有收银（或是挂帐），不能确收！" << "";
    QTest::newRow("settled twice")
        << "settled" << "update GoodsInfo set SettleAccountsID = '2', ConfirmDate = 'y' where NumID = %1"
        << "这票货已经结帐，不能再次结帐！" << "";
    QTest::newRow("settled while not on account")
        << "new" << "update GoodsInfo set SettleAccountsMan = '结' where NumID = %1"
        << "这票货不是挂帐记录，不能结帐！" << "";
    QTest::newRow("the log rewritten")
        << "new" << "update GoodsInfo set FlowNote = '(@)别的' where NumID = %1"
        << Lifecycle::unlistedRefusal() << "";
    QTest::newRow("the log emptied")
        << "arrived" << "update GoodsInfo set FlowNote = null where NumID = %1"
        << Lifecycle::unlistedRefusal() << "";
    QTest::newRow("remarks rewritten by a change that only appends")
        << "paid" << "update GoodsInfo set Remark = 'x', ConfirmMan = '财务' where NumID = %1"
        << Lifecycle::unlistedRefusal() << "";
    QTest::newRow("a column no change writes")
        << "new" << "update GoodsInfo set Consign = '别家' where NumID = %1"
        << Lifecycle::unlistedRefusal() << "";
    QTest::newRow("its number")
        << "new" << "update GoodsInfo set NumID = NumID + 1000 where NumID = %1"
        << Lifecycle::unlistedRefusal() << "";
    QTest::newRow("deleted without the reason in its log")
        << "confirmed" << "delete from GoodsInfo where NumID = %1" << Lifecycle::deleteRefusal()
        << "";
    QTest::newRow("entered confirmed")
        << "new" << "insert into GoodsInfo (Addr, ConfirmMan) values ('广州', '财务')"
        << "新录入的货物不能已经确收！" << "";
    QTest::newRow("entered handed out and paid")
        << "new" << "insert into GoodsInfo (Addr, PrintCount, GetMoneyMan) values ('广州', 1, 'x')"
        << "新录入的货物不能已经打印提货单！" << "";
    QTest::newRow("entered arrived")
        << "new" << "insert into GoodsInfo (Addr, ArrivedState) values ('广州', '已到')"
        << "新录入的货物不能已经点到，点到请在到货时进行！" << "";
}

void TestGoodsRulesDb::forbiddenWrite()
{
    QFETCH(QString, state);
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    QFETCH(QString, refusalSqlite);
    const bool sqlite = TestSupport::backend() == Backend::Sqlite;
    if (sqlite && !refusalSqlite.isEmpty()) {
        refusal = refusalSqlite;
        sql.replace(QRegularExpression(QStringLiteral("^insert into (.*) on conflict.*$")),
                    QStringLiteral("replace into \\1"));
    }
    const int id = Fixtures::addConsignment(shape(state));
    const int other = Fixtures::addConsignment(shape(state));
    const QStringList before = rowOf(plain(), id);
    const int rows = count(plain(), QStringLiteral("GoodsInfo"));
    const int deleted = count(plain(), QStringLiteral("DeleteInfo"));

    QSqlQuery q(plain());
    const bool done = q.exec(QString(sql)
                                 .replace(QStringLiteral("%1"), QString::number(id))
                                 .replace(QStringLiteral("%2"), QStringLiteral("GoodsInfo")));
    QVERIFY2(!done, qPrintable(sql));
    QCOMPARE(refusalOf(q), refusal);
    q.finish();
    QCOMPARE(rowOf(plain(), id), before);
    QCOMPARE(count(plain(), QStringLiteral("GoodsInfo")), rows);
    QCOMPARE(count(plain(), QStringLiteral("DeleteInfo")), deleted);
    QCOMPARE(rowOf(plain(), other).size(), before.size());
    // Told to the desk as the guarded change tells a refusal.
    const DbError e(q.lastError());
    QCOMPARE(e.kind(), DbError::Kind::Refused);
    QCOMPARE(e.message(), refusal);
}

void TestGoodsRulesDb::datasetPostIsRefused()
{
    const int id = Fixtures::addConsignment(shape(QStringLiteral("confirmed")));
    const QStringList before = rowOf(plain(), id);
    DataSet goods;
    goods.setConnectionName(kPlain);
    goods.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    goods.setSql(QStringLiteral("select * from GoodsInfo where NumID = ?"));
    goods.open(QVariantList{id});
    goods.edit();
    goods.setValue(QStringLiteral("GetMoneyMan"), QString());
    try {
        goods.post();
        QFAIL("the post went through");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Refused);
        QCOMPARE(e.message(), QStringLiteral("这票货已经打印过，不能提货！"));
    }
    QCOMPARE(rowOf(plain(), id), before);
}

void TestGoodsRulesDb::everyChangeAgreesWithTheTable()
{
    // Each change writes every column of its row from each shape: the
    // database accepts it exactly when some change of the table allows it
    // from the row as it stood, and refuses it with that change's first
    // failing rule otherwise.
    const QStringList shapes = {"new", "arrived", "handed out", "paid", "confirmed", "settled"};
    int accepted = 0, refused = 0;
    for (const Lifecycle::ChangeDef &d : Lifecycle::changes()) {
        if (d.writes.isEmpty())
            continue;
        for (const QString &name : shapes) {
            const int id = Fixtures::addConsignment(shape(name));
            const Lifecycle::Row row = Lifecycle::read({id}, plain()).value(id);
            QStringList sets, changed;
            for (const QString &c : d.writes) {
                sets << (isNumber(c) ? QStringLiteral("%1 = coalesce(%1, 0) + 1").arg(c)
                                     : QStringLiteral("%1 = coalesce(%1, '') || 'x'").arg(c));
                // The remarks only grow here: a growth every change may make.
                if (c.compare(QLatin1String("Remark"), Qt::CaseInsensitive) != 0)
                    changed << c;
            }
            const QString sql = QStringLiteral("update GoodsInfo set %1, FlowNote = FlowNote || "
                                               "'(@)行' where NumID = %2")
                                    .arg(sets.join(QStringLiteral(", ")))
                                    .arg(id);
            const QString expected = Lifecycle::writeRefusal(changed, row);
            const QStringList before = rowOf(plain(), id);
            QSqlQuery q(plain());
            const bool done = q.exec(sql);
            const QString what = QStringLiteral("change %1 from %2: %3")
                                     .arg(int(d.change))
                                     .arg(name, q.lastError().text());
            if (!d.leaves.isEmpty()) {
                // Growing each column leaves the row where it stood: no such
                // change (an undone settlement is unsettled after it), and
                // the database takes it for none.
                QVERIFY2(!done, qPrintable(what));
                QCOMPARE(rowOf(plain(), id), before);
                ++refused;
                continue;
            }
            QVERIFY2(done == expected.isEmpty(), qPrintable(what));
            // A change its own rules allow is never refused.
            if (Lifecycle::allows(d.change, row))
                QVERIFY2(done, qPrintable(what));
            if (done) {
                ++accepted;
            } else {
                ++refused;
                QCOMPARE(refusalOf(q), expected);
                QCOMPARE(rowOf(plain(), id), before);
            }
        }
    }
    // Both ways taken many times over.
    QVERIFY(accepted > 40);
    QVERIFY(refused > 20);
}

void TestGoodsRulesDb::deletionKeepsItsCopy()
{
    const int id = Fixtures::addConsignment(shape(QStringLiteral("confirmed")));
    const int deleted = count(plain(), QStringLiteral("DeleteInfo"));
    // The reason first, as the deletion writes it; then the row may go, and
    // its copy with the reason is in DeleteInfo.
    Sql::exec(plain(),
              QStringLiteral("update GoodsInfo set FlowNote = FlowNote || ? where NumID = ?"),
              {QStringLiteral("(@)主管 2024-03-01 10:00:00") + Lifecycle::deleteMark() +
                   QStringLiteral("重复录入"),
               id});
    Sql::exec(plain(), QStringLiteral("delete from GoodsInfo where NumID = ?"), {id});
    QCOMPARE(count(plain(), QStringLiteral("DeleteInfo")), deleted + 1);
    QVERIFY(Sql::scalar(plain(), QStringLiteral("select FlowNote from DeleteInfo where NumID = ?"),
                        {id})
                .toString()
                .endsWith(QStringLiteral("重复录入")));
    QCOMPARE(rowOf(plain(), id), QStringList());
}

void TestGoodsRulesDb::refusedAfterAnotherDeskChangedTheRow()
{
    // This desk read the row before finance confirmed it; its write meets
    // the row as it stands now.
    const int id = Fixtures::addConsignment(shape(QStringLiteral("paid")));
    QCOMPARE(Lifecycle::read({id}, plain()).value(id).confirmMan, QString());
    Sql::exec(TestSupport::openSecond(QStringLiteral("finance")),
              QStringLiteral("update GoodsInfo set ConfirmMan = '财务', ConfirmDate = 'd' "
                             "where NumID = ?"),
              {id});
    TestSupport::closeSecond(QStringLiteral("finance"));
    QSqlQuery q(plain());
    QVERIFY(!q.exec(QStringLiteral("update GoodsInfo set ArrivedState = '未到' where NumID = %1")
                        .arg(id)));
    QCOMPARE(refusalOf(q), QStringLiteral("这票货已经确收，不能修改！"));
}

void TestGoodsRulesDb::triggersAreTheTablesOwn()
{
    // The triggers are generated from the table; the version that makes
    // them records their fingerprint, so a changed table needs a new schema
    // version (and every database brought up to it gets the new triggers).
    QCOMPARE(Schema::lifecycleRulesFingerprint(), Schema::kRulesFingerprint);
    const Backend b = TestSupport::backend();
    const QStringList made = Schema::lifecycleRules(b);
    if (b == Backend::Sqlite) {
        int n = 0;
        for (const QString &sql : made) {
            if (!sql.startsWith(QLatin1String("create trigger")))
                continue;
            const QString name = sql.section(QLatin1Char(' '), 2, 2);
            // SQLite keeps the statement as it was given, its first words in capitals.
            QCOMPARE(Sql::scalar(plain(), QStringLiteral("select sql from sqlite_master where "
                                                         "type = 'trigger' and name = ?"),
                                 {name})
                         .toString(),
                     QStringLiteral("CREATE TRIGGER") + sql.mid(14));
            ++n;
        }
        QCOMPARE(n, int(made.filter(QStringLiteral("create trigger")).size()));
        QVERIFY(n >= 3);
    } else {
        QString fn;
        for (const QString &sql : made)
            if (sql.startsWith(QLatin1String("create or replace function goodsinfo_rules_fn")))
                fn = sql.section(QStringLiteral("$$"), 1, 1);
        QVERIFY(!fn.isEmpty());
        QCOMPARE(Sql::scalar(plain(), QStringLiteral("select prosrc from pg_proc where proname = "
                                                     "'goodsinfo_rules_fn'"))
                     .toString(),
                 fn);
        QCOMPARE(Sql::scalar(plain(), QStringLiteral("select count(*) from pg_trigger where "
                                                     "tgname like 'goodsinfo_rules_%'"))
                     .toInt(),
                 3);
    }
    // A rule of the table, spelled in the triggers as the table spells it.
    const QString all = made.join(QLatin1Char('\n'));
    for (const Lifecycle::ChangeDef &d : Lifecycle::changes())
        for (const Lifecycle::Rule &r : d.rules)
            QVERIFY2(all.contains(r.refusal), qPrintable(r.refusal));
}

void TestGoodsRulesDb::bulkWritesPassAndEnd()
{
    // The administration's way: a confirmed consignment entered at once.
    QSqlDatabase db = Database::main();
    {
        BulkWrites bulk(db);
        Sql::exec(db, QStringLiteral("insert into GoodsInfo (Addr, ConfirmMan) values ('广州', "
                                     "'财务')"));
    }
    // Gone with the guard: the same write is refused again.
    QSqlQuery q(db);
    QVERIFY(!q.exec(QStringLiteral("insert into GoodsInfo (Addr, ConfirmMan) values ('广州', "
                                   "'财务')")));
    QCOMPARE(refusalOf(q), QStringLiteral("新录入的货物不能已经确收！"));
    // Another connection never had it.
    QSqlQuery p(plain());
    QVERIFY(!p.exec(QStringLiteral("insert into GoodsInfo (Addr, ConfirmMan) values ('广州', "
                                   "'财务')")));
    if (TestSupport::backend() == Backend::Postgres) {
        // The setting alone is not the way: it is honoured for the owner of
        // the consignments' table only.
        // Roles belong to the whole server: one of this run's own.
        const QString role =
            QStringLiteral("quavik_desk_probe_%1").arg(QCoreApplication::applicationPid());
        Sql::exec(plain(), QStringLiteral("create role ") + role);
        Sql::exec(plain(), QStringLiteral("grant insert, select on GoodsInfo to ") + role);
        Sql::exec(plain(),
                  QStringLiteral("grant usage on all sequences in schema public to ") + role);
        Sql::exec(plain(), QStringLiteral("set role ") + role);
        Sql::exec(plain(), QStringLiteral("set quavik.bulk = 'on'"));
        QSqlQuery r(plain());
        QVERIFY(!r.exec(QStringLiteral("insert into GoodsInfo (Addr, ConfirmMan) values ('广州', "
                                       "'财务')")));
        QCOMPARE(refusalOf(r), QStringLiteral("新录入的货物不能已经确收！"));
        Sql::exec(plain(), QStringLiteral("reset role"));
        Sql::exec(plain(), QStringLiteral("drop owned by ") + role);
        Sql::exec(plain(), QStringLiteral("drop role ") + role);
    }
    QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from GoodsInfo")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestGoodsRulesDb)
#include "tst_goodsrules_db.moc"
