/*
 * Checks how DbError sorts database failures into kinds and words them, and how Database and Sql
 * behave on SQLite files that have really been harmed. The first test builds errors by hand from
 * table rows and needs no database. The other two share one path: create a database in a temporary
 * folder with Mode::Prepare, push its content into the main file, drop the connection, harm the
 * file, then open it again with Mode::Existing. The harm has to come after the connection is gone,
 * and the checks compare kinds, message texts and the state of the file.
 */
#include "Database.h"
#include "DbError.h"
#include "Sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// What the user reads when the database fails, and what the program stops
// doing when the embedded file turns out damaged.
class TestDbError : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data: the data slot runs
    // first, then the test runs once per row.
    void explainsWhatUsersMeet_data();
    void explainsWhatUsersMeet();
    void damagedFileIsReadOnlyFromThen();
    void startUpTellsDamageFromMissing_data();
    void startUpTellsDamageFromMissing();
};

// Each row streams its values in the order of the columns: the code as a driver would report it (a
// SQLite result number or a PostgreSQL SQLSTATE), the database's text, the expected kind, and a
// phrase the message has to contain.
void TestDbError::explainsWhatUsersMeet_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");

    using K = DbError::Kind;
    QTest::newRow("sqlite busy") << "5" << "database is locked" << int(K::Locked)
                                 << "另一个桌面正在写入数据库";
    QTest::newRow("sqlite corrupt") << "11" << "database disk image is malformed"
                                    << int(K::Damaged) << "quavik-admin check";
    QTest::newRow("sqlite not a database") << "26" << "file is not a database" << int(K::Damaged)
                                           << "数据库文件已损坏";
    QTest::newRow("sqlite read-only") << "8" << "attempt to write a readonly database"
                                      << int(K::ReadOnly) << "不要从备份恢复";
    QTest::newRow("pg too long") << "22001" << "value too long for type character varying(100)"
                                 << int(K::TooLong) << "超过了该项允许的长度";
    QTest::newRow("pg row lock") << "55P03" << "could not obtain lock on row" << int(K::RowLocked)
                                 << "另一个桌面正在修改这些记录";
    QTest::newRow("pg statement timeout") << "57014" << "canceling statement due to statement timeout"
                                          << int(K::Timeout) << "没有在限定的时间内回答";
    QTest::newRow("pg deadlock") << "40P01" << "deadlock detected" << int(K::Conflict)
                                 << "同时在修改同一批记录";
    QTest::newRow("pg serialization failure")
        << "40001" << "could not serialize access due to concurrent update" << int(K::Conflict)
        << "同时在修改同一批记录";
    // A code that only starts like a conflict's is none.
    QTest::newRow("pg other transaction rollback")
        << "40002" << "integrity constraint violation" << int(K::Other)
        << "integrity constraint violation";
    QTest::newRow("pg password") << "28P01" << "password authentication failed for user \"q\""
                                 << int(K::Login) << "用户名或密码不对";
    // With an empty code only the text is left to decide by. This row and the next share the kind
    // Unreachable yet expect different phrases, so the wording depends on the text too.
    QTest::newRow("pg connection, no code")
        << "" << "could not connect to server: Connection refused" << int(K::Unreachable)
        << "无法连接数据库服务器";
    QTest::newRow("pg server gone") << "" << "server closed the connection unexpectedly"
                                    << int(K::Unreachable) << "连接已中断";
    // For an unrecognised code the expected phrase is the database's own text, which has to get
    // through unchanged.
    QTest::newRow("anything else") << "42P01" << "relation \"nothing\" does not exist"
                                   << int(K::Other) << "relation \"nothing\" does not exist";
}

void TestDbError::explainsWhatUsersMeet()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, says);
    // The driver text stays empty, so the database text is the only wording the error carries.
    const QSqlError e(QString(), text, QSqlError::StatementError, code);
    QCOMPARE(int(DbError::kindOf(e)), kind);
    const DbError err(e, QStringLiteral("/srv/quavik/data/quavik.db"));
    QVERIFY2(err.message().contains(says), qPrintable(err.message()));
    // The database's own words come after the explanation, never instead of it.
    QVERIFY(err.message().contains(text));
    // The database's text must begin after the first Chinese full stop, that is, after at least
    // one sentence of explanation. Kind Other is left out because no explanation is required
    // there.
    if (kind != int(DbError::Kind::Other))
        QVERIFY2(err.message().indexOf(text) > err.message().indexOf(QStringLiteral("。")),
                 qPrintable(err.message()));
    // The advice for a read-only file has to say where it lies; the folder is part of the path
    // given to err above.
    if (kind == int(DbError::Kind::ReadOnly))
        QVERIFY(err.message().contains(QStringLiteral("/srv/quavik/data")));
}

void TestDbError::damagedFileIsReadOnlyFromThen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ConnectionSettings s;
    s.backend = Backend::Sqlite;
    s.folder = dir.path();
    s.dataBase = QStringLiteral("quavik.db");
    const QString path = s.sqliteFilePath();
    {
        QString error;
        QVERIFY2(Database::open(s, QStringLiteral("damaged"), Database::Kind::Main, &error,
                                Database::Mode::Prepare),
                 qPrintable(error));
        // The handle lives in this inner block so that it is gone before removeDatabase, which
        // expects no handle to the connection to be in use.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("damaged"));
        Transaction t(db);
        // 3000 rows of 400 characters make 1,200,000 bytes of remarks alone, which carries the
        // file past the 1,048,576 bytes demanded below. One transaction around the loop spares a
        // commit per row.
        const QString filler = QString(400, QLatin1Char('x'));
        for (int i = 0; i < 3000; ++i)
            Sql::exec(db, QStringLiteral("insert into GoodsInfo (Addr, Remark) values (?, ?)"),
                      {QStringLiteral("广州"), filler});
        t.commit();
        // Moves whatever a write-ahead log still holds into the main file. Otherwise the later
        // search could read good pages from the log and miss the harm.
        Sql::exec(db, QStringLiteral("pragma wal_checkpoint(truncate)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damaged"));

    // Random bytes over pages in the middle of the file.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    QVERIFY(size > 1 << 20);
    auto *rng = QRandomGenerator::global();
    // Overwrites 512 bytes in every 4096 across the middle third. For a file of 1,500,000 bytes
    // the first write starts at 500,100 and the loop stops before 1,000,000. The first third keeps
    // the header, so the file can still be opened.
    for (qint64 at = size / 3; at < 2 * size / 3; at += 4096) {
        QByteArray junk(512, Qt::Uninitialized);
        for (char &c : junk)
            c = char(rng->bounded(256));
        f.seek(at + 100);
        f.write(junk);
    }
    f.close();
    const auto hash = [&] {
        QFile r(path);
        r.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(r.readAll(), QCryptographicHash::Sha256);
    };

    QString error;
    // Opening has to succeed here: the damage lies deep in the file and shows only when a query
    // reaches it.
    QVERIFY2(Database::open(s, QStringLiteral("damaged"), Database::Kind::Main, &error,
                            Database::Mode::Existing),
             qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("damaged"));
    // Taken after opening, so the later comparison covers just the statements run from here on.
    const QByteArray before = hash();
    try {
        // Summing the lengths forces SQLite to visit the Remark of every row, so the query cannot
        // avoid the overwritten pages as a plain count might.
        QSqlQuery q = Sql::exec(db, QStringLiteral("select sum(length(Remark)) from GoodsInfo"));
        q.next();
        QFAIL("a search over damaged pages succeeded");
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), int(DbError::Kind::Damaged));
        QVERIFY2(e.message().startsWith(QStringLiteral("数据库文件已损坏")), qPrintable(e.message()));
    }
    // The log line that would follow is not written, nor anything else.
    try {
        // Runs after the failed search on purpose, since that is where the damage was first met.
        // The insert must fail with the same kind, and the hash below must show the file
        // unchanged.
        Sql::exec(db, QStringLiteral("insert into GoodsInfo (Addr) values (?)"), {QStringLiteral("广州")});
        QFAIL("a write to a damaged file went through");
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), int(DbError::Kind::Damaged));
    }
    QCOMPARE(hash(), before);
    // Reading what is still readable goes on.
    QVERIFY(Sql::scalar(db, QStringLiteral("select count(*) from SchemaVersion")).toInt() > 0);
    db.close();
    QSqlDatabase::removeDatabase(QStringLiteral("damaged"));
}


// The harm word picks a branch in the test, where "truncate" is taken by the final else; the flag
// picks which of the two messages is expected.
void TestDbError::startUpTellsDamageFromMissing_data()
{
    QTest::addColumn<QString>("harm");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("no file") << QStringLiteral("remove") << false;
    QTest::newRow("empty file") << QStringLiteral("empty") << false;
    QTest::newRow("database without our tables") << QStringLiteral("foreign") << false;
    QTest::newRow("header overwritten") << QStringLiteral("header") << true;
    QTest::newRow("cut to its first pages") << QStringLiteral("truncate") << true;
}

// A client starting on a damaged file says so and points at the backup;
// only a file that is not there, is empty or holds no tables of ours is
// told as missing (init is the answer to those, never to damage).
void TestDbError::startUpTellsDamageFromMissing()
{
    QFETCH(QString, harm);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ConnectionSettings s;
    s.backend = Backend::Sqlite;
    s.folder = dir.path();
    s.dataBase = QStringLiteral("quavik.db");
    const QString path = s.sqliteFilePath();
    const QString name = QStringLiteral("startup");
    {
        QString error;
        QVERIFY2(Database::open(s, name, Database::Kind::Main, &error, Database::Mode::Prepare),
                 qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(name);
        // Leaves the main file complete by itself, so the harm done next is not made good from a
        // log.
        Sql::exec(db, QStringLiteral("pragma wal_checkpoint(truncate)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QFile f(path);
    if (harm == QLatin1String("remove")) {
        QVERIFY(f.remove());
    } else if (harm == QLatin1String("empty")) {
        // Leaves a file of zero bytes, which SQLite accepts as an empty database rather than a
        // broken one.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.close();
    } else if (harm == QLatin1String("foreign")) {
        QVERIFY(f.remove());
        // The connection name is free again after the removal above. Creating one table makes this
        // a valid SQLite file that merely lacks the expected tables.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(path);
        QVERIFY(other.open());
        Sql::exec(other, QStringLiteral("create table Notes (Body text)"));
        other.close();
        // Assigning an empty handle releases the connection, which has to happen before it is
        // removed by name.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    } else if (harm == QLatin1String("header")) {
        // ReadWrite keeps the rest of the content, where WriteOnly alone would empty the file. The
        // 100 bytes cover exactly the SQLite file header, so the file is no longer recognised as a
        // database.
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(100, 'x'));
        f.close();
    } else {
        QVERIFY(f.open(QIODevice::ReadWrite));
        // A size above 32,768 bytes guarantees that cutting to 16,384 loses more than half of the
        // file, while the header at its start survives.
        QVERIFY(f.size() > 8 * 4096);
        QVERIFY(f.resize(4 * 4096));
        f.close();
    }

    QString error;
    // Opening fails for every row; what differs is the explanation left in error.
    QVERIFY(!Database::open(s, name, Database::Kind::Main, &error, Database::Mode::Existing));
    QSqlDatabase::removeDatabase(name);
    const QString file = QDir::toNativeSeparators(path);
    if (damaged) {
        QVERIFY2(error.startsWith(QStringLiteral("数据库文件 %1 已损坏").arg(file)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("restore --file")), qPrintable(error));
        // The leading space makes this match init as a separate word, not as letters inside
        // another one.
        QVERIFY2(!error.contains(QStringLiteral(" init")), qPrintable(error));
    } else {
        QCOMPARE(error, Database::noSchemaMessage(file));
    }
    // Nothing was created or repaired in its place.
    QCOMPARE(QFileInfo::exists(path), harm != QLatin1String("remove"));
}

QTEST_GUILESS_MAIN(TestDbError)
#include "tst_dberror.moc"
