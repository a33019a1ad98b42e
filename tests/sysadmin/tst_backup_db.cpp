/*
 * Checks that a backup taken from a live database is one consistent state, that unsuitable files
 * are refused untouched, and that a restore brings back both the main and the image database. Most
 * tests follow one path: add rows, write a backup, change the rows, inspect the file into a work
 * directory, restore, and compare snapshots of the rows. A second theme is the generation a
 * connection remembers at login: after a restore, a connection with the old one may write nothing
 * until it remembers anew. The desk commands run with scripted dialogs and replaceable hooks,
 * which are set and cleared around each test. Tests for the embedded database skip themselves on a
 * server, and the other way round.
 */
#include "Backup.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Fixtures.h"
#include "Generation.h"
#include "Money.h"
#include "Procedures.h"
#include "Public.h"
#include "Schema.h"
#include "Sql.h"
#include "SysAdminCommands.h"
#include "SysBackup.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// Decides which tests run: the embedded database is copied and restored by the program itself, a
// server's through the administration command.
bool onSqlite()
{
    return TestSupport::backend() == Backend::Sqlite;
}

/** The consignments as (number, agent, pieces) lines, in number order. */
QStringList rowsOf(const QSqlDatabase &d)
{
    // The fixed order makes two snapshots comparable as plain lists. After fill(4) the first line
    // is "1|代理0|1" and the last "4|代理3|4".
    QSqlQuery q = Sql::exec(
        d, QStringLiteral("select NumID, Consign, GoodsCount from GoodsInfo order by NumID"));
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1|%2|%3")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out;
}

// A null or non-numeric result becomes 0, so use it for counts, where that cannot hide a missing
// value.
int count(const QSqlDatabase &d, const QString &sql)
{
    return Sql::scalar(d, sql).toInt();
}

/** The files a restore keeps beside the database. */
QStringList keptFiles()
{
    const QFileInfo live(db().databaseName());
    // The pattern starts with the main database's file name, so the kept copy of the image
    // database is not listed. A full restore therefore shows one file here, although restoreSqlite
    // reports two.
    return live.absoluteDir().entryList({live.fileName() + QStringLiteral(".恢复前-*")},
                                        QDir::Files);
}

} // namespace

// Backup and restore of the embedded databases, in the core and through the
// desk's commands; on a server the desk explains the administration command.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupWhileWriting_data();
    void backupWhileWriting();
    void refusedFiles_data();
    void refusedFiles();
    void onlySuper_data();
    void onlySuper();
    void deskBackupAndRestore();
    void backupNotOntoTheDatabase();
    void serverExplains();
    void synopsisNamesTheDatabase();
    void numbersGoOnAfterRestore();
    void deskOpenAcrossRestore();
    void interruptedRestore_data();
    void interruptedRestore();
    void serverRestoreStopsTheDesksItOvertakes();

private:
    void fill(int consignments);
    QString backupTo(const QString &name);

    // Holds the main database and the scripted dialogs; the image database is opened and dropped
    // separately by init and cleanup.
    std::unique_ptr<WindowFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBackup::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    // Backup and restore are refused to other levels; onlySuper lowers the level again for its own
    // cases.
    m_fx->user().UserLevel = QStringLiteral("Super");
    QString why;
    // The image database must be fresh as well, because the tests count its rows and expect
    // exactly the ones they added.
    QVERIFY2(TestSupport::openFreshDatabase(Database::kImages, &why), qPrintable(why));
    m_dir = std::make_unique<QTemporaryDir>();
    // A function that does nothing takes the place of the new login that follows a restore; tests
    // that care about it set their own counter.
    SysAdmin::setAfterRestore([] {});
    SysAdmin::setOpenFileChooser({});
}

void TestBackup::cleanup()
{
    // The hooks are global and some tests set lambdas that refer to their local variables. They
    // must go before the next test, or a call would reach variables that no longer exist. The
    // image database is dropped while the fixture still stands, and the directory with the backup
    // files goes last.
    SysAdmin::setAfterRestore({});
    SysAdmin::setOpenFileChooser({});
    TestSupport::dropDatabase(Database::kImages);
    m_fx.reset();
    m_dir.reset();
}

// Gives consignments 1 to n with agents 代理0 onwards and 1 to n pieces, so that no two rows look
// alike in a snapshot. The single image lets a test see from a count of 1 that the image database
// was restored too.
void TestBackup::fill(int consignments)
{
    for (int i = 0; i < consignments; ++i)
        Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                  {QStringLiteral("Consign"), QStringLiteral("代理%1").arg(i)},
                                  {QStringLiteral("GoodsCount"), i + 1}});
    Sql::exec(Database::images(),
              QStringLiteral("insert into SignatoryImg (NumID, Img, AddDate) values (1, ?, ?)"),
              {QByteArray(5000, 'i'), QStringLiteral("2026-01-01")});
}

// A failure is only logged and the path is returned all the same; the caller notices when it
// inspects or restores the file. The operator's name ends up in the description of the backup,
// where refusedFiles looks for it to alter it, so the two places must use the same name.
QString TestBackup::backupTo(const QString &name)
{
    const QString file = m_dir->filePath(name);
    QString error;
    if (!Backup::backupSqlite(db(), Database::images(), file, QStringLiteral("测试员"), &error))
        qWarning("backup: %s", qPrintable(error));
    return file;
}

void TestBackup::backupWhileWriting_data()
{
    // The value is the name of the connection that writes during the copy; an empty name means
    // that none does.
    QTest::addColumn<QString>("writer");
    QTest::newRow("nobody writes") << QString();
    QTest::newRow("another connection writes") << QStringLiteral("second");
    QTest::newRow("the backed-up connection writes") << Database::kMain;
}

// The copy is one consistent state even while other windows go on reading
// and writing; put back, it gives exactly the rows the database had when
// the copy ended, and what was replaced is kept.
void TestBackup::backupWhileWriting()
{
    if (!onSqlite())
        QSKIP("the embedded database only; a server is backed up by quavik-admin (admin_backup)");
    QFETCH(QString, writer);
    fill(20);
    // Enough pages for the copy to take several steps, so writes fall between them.
    Sql::exec(db(), QStringLiteral("create table Filler (x blob)"));
    // Sixteen blobs of 262,144 bytes add 4 MiB to the database.
    for (int i = 0; i < 16; ++i)
        Sql::exec(db(), QStringLiteral("insert into Filler values (randomblob(262144))"));

    // Stays open through backup and restore, as a window's grid would, and is refreshed at the end
    // to show that it can still read.
    DataSet open(QStringLiteral("open"));
    open.setSql(QStringLiteral("select * from GoodsInfo order by NumID"));
    open.open();
    QCOMPARE(open.rowCount(), 20);

    // Opened even when nobody writes during the copy, because the later changes and the check from
    // another connection use it.
    QSqlDatabase second = TestSupport::openSecond(QStringLiteral("second"));
    // The argument false looks the connection up without opening it. Without a writer w is
    // invalid, and the progress callback then only counts.
    QSqlDatabase w = writer.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(writer, false);
    int steps = 0;
    int writes = 0;
    const QString file = m_dir->filePath(QStringLiteral("b.qbk"));
    QString error;
    // Calls back between the steps of the copy, which is where the writes are slipped in.
    const bool ok = Backup::backupSqlite(
        db(), Database::images(), file, QStringLiteral("测试员"), &error,
        [&](qint64 done, qint64 total) {
            ++steps;
            // No write once the copy is complete, or the backup would rightly lack it. The limit
            // of three gives a known result: 20 rows plus 3 writes make 23 in the backup.
            if (w.isValid() && done < total && writes < 3) {
                Sql::exec(w,
                          QStringLiteral("insert into GoodsInfo (Addr, Consign, GoodsCount) "
                                         "values ('北京', ?, 7)"),
                          {QStringLiteral("写入%1").arg(++writes)});
            }
        });
    QVERIFY2(ok, qPrintable(error));
    QVERIFY2(steps > 3, "the copy took one step: no write could fall between steps");
    QCOMPARE(writes, writer.isEmpty() ? 0 : 3);
    // Read after the backup has returned, so it includes the rows written during the copy; the
    // backup must hold those as well.
    const QStringList atBackup = rowsOf(db());
    QCOMPARE(atBackup.size(), 20 + writes);

    // The backup is unpacked into this directory and the restore reads from there, so it has to
    // live until restoreSqlite is done.
    QTemporaryDir work(m_dir->filePath(QStringLiteral("work-XXXXXX")));
    Backup::Contents c;
    QVERIFY2(Backup::inspect(file, work.path(), &c, &error), qPrintable(error));
    QVERIFY(c.hasImages);
    QCOMPARE(c.schemaVersion, Schema::currentVersion(Schema::Target::Main));
    QCOMPARE(c.rows.first().caption, QStringLiteral("运单"));
    // The figures shown in the restore question come from the unpacked file, not from the live
    // database: 23 with a writer, 20 without.
    QCOMPARE(c.rows.first().rows, qint64(20 + writes));
    QVERIFY(Backup::restoreQuestion(c).contains(QStringLiteral("运单：%1 条").arg(20 + writes)));

    // The database goes on changing after the backup.
    Fixtures::pastRules(second, QStringLiteral("delete from GoodsInfo where NumID <= 5"));
    Fixtures::pastRules(second, QStringLiteral("update GoodsInfo set GoodsCount = 0"));
    // The image goes too, so the count after the restore proves that the second database was put
    // back and not just left alone.
    Sql::exec(Database::images(), QStringLiteral("delete from SignatoryImg"));
    // This is the state that gets replaced: consignments 1 to 5 gone and the others at 0 pieces.
    // The kept copy must contain exactly this.
    const QStringList changed = rowsOf(db());

    QStringList kept;
    QVERIFY2(Backup::restoreSqlite(c, db(), Database::images(), &kept, &error), qPrintable(error));
    QCOMPARE(rowsOf(db()), atBackup);
    // The connection opened before the restore has to see the restored rows without being
    // reopened.
    QCOMPARE(rowsOf(second), atBackup);
    QCOMPARE(count(Database::images(), QStringLiteral("select count(*) from SignatoryImg")), 1);
    open.refresh();
    QCOMPARE(open.rowCount(), atBackup.size());
    // What was replaced is kept, both databases, and can be read.
    QCOMPARE(kept.size(), 2);
    {
        // The kept file is opened as an ordinary SQLite database. The handle lives in a block of
        // its own because it must be gone before removeDatabase, which otherwise warns that the
        // connection is still in use.
        QSqlDatabase k =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept"));
        k.setDatabaseName(kept.first());
        QVERIFY(k.open());
        QCOMPARE(rowsOf(k), changed);
        k.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kept"));
    // The main copy comes first in the list and the image copy last.
    QVERIFY(QFileInfo::exists(kept.last()));
    QVERIFY(Backup::integrityProblems(db()).isEmpty());
    TestSupport::closeSecond(QStringLiteral("second"));
}

void TestBackup::refusedFiles_data()
{
    // The kind picks how refusedFiles makes the candidate, and the message is the part of the
    // refusal that names the cause.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a text file") << "text"
                                 << "不是本系统的备份文件";
    QTest::newRow("an empty file") << "empty"
                                   << "不是本系统的备份文件";
    QTest::newRow("the database file itself") << "database"
                                              << "不是本系统的备份文件";
    // Sound backups of a database that only looks like ours.
    QTest::newRow("a main part with the image database's version only")
        << "imagesversion"
        << "不是本系统的备份文件";
    QTest::newRow("a main part without the consignments") << "notables"
                                                          << "不是本系统的备份文件";
    // Length and checksum are told apart: a file that is too short is reported as incomplete, one
    // of the right length with altered content as failing its checksum.
    QTest::newRow("a backup cut short") << "truncated"
                                        << "已损坏（文件不完整）";
    QTest::newRow("a byte changed in a part") << "flipped"
                                              << "已损坏（校验和不符）";
    QTest::newRow("a backup of a newer program") << "newer"
                                                 << "来自较新版本的程序";
    // The description has a checksum of its own, since the question put to the user is built from
    // it.
    QTest::newRow("a changed description") << "description"
                                           << "已损坏（说明部分校验和不符）";
}

// A file that is not a sound backup of this system is refused before
// anything is touched: no question, no kept copies, the rows as they were.
void TestBackup::refusedFiles()
{
    if (!onSqlite())
        QSKIP("the embedded database only; the server's restore is tested in admin_backup");
    QFETCH(QString, kind);
    QFETCH(QString, message);
    fill(3);
    QString file = m_dir->filePath(QStringLiteral("candidate.qbk"));
    // The empty kind is created by the same open call and simply gets no content.
    if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            f.write("这不是备份\n");
    } else if (kind == QLatin1String("database")) {
        file = db().databaseName();
    } else if (kind == QLatin1String("imagesversion")) {
        // The backup is made while the version row bears the wrong target, and the row is put back
        // straight after. The file itself is intact, so its contents must be the reason for the
        // refusal. The next two cases work the same way.
        Sql::exec(db(), QStringLiteral("update SchemaVersion set Target = 'images' where Target = "
                                       "'main'"));
        file = backupTo(QStringLiteral("candidate.qbk"));
        Sql::exec(db(), QStringLiteral("update SchemaVersion set Target = 'main' where Target = "
                                       "'images'"));
    } else if (kind == QLatin1String("notables")) {
        // The table is away only during the backup; it must be back before the rows are compared
        // below.
        Sql::exec(db(), QStringLiteral("alter table GoodsInfo rename to GoodsInfoElsewhere"));
        file = backupTo(QStringLiteral("candidate.qbk"));
        Sql::exec(db(), QStringLiteral("alter table GoodsInfoElsewhere rename to GoodsInfo"));
    } else if (kind == QLatin1String("newer")) {
        // One above the version this program knows is the smallest difference that must be
        // refused; newer - 1 sets the old value again.
        const int newer = Schema::currentVersion(Schema::Target::Main) + 1;
        Sql::exec(db(),
                  QStringLiteral("update SchemaVersion set Version = ? where Target = 'main'"),
                  {newer});
        file = backupTo(QStringLiteral("candidate.qbk"));
        Sql::exec(db(),
                  QStringLiteral("update SchemaVersion set Version = ? where Target = 'main'"),
                  {newer - 1});
    } else {
        // The remaining kinds start from a good backup and damage it afterwards.
        file = backupTo(QStringLiteral("candidate.qbk"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (kind == QLatin1String("truncated")) {
            // Cuts the end off, so the file no longer has its full length.
            QVERIFY(f.resize(f.size() - 1000));
        } else if (kind == QLatin1String("description")) {
            // Who made it, as the question would show it: still sound JSON.
            const QByteArray head = f.read(4096);
            // The search runs over the bytes from the start of the file, so the index is also the
            // file position. Not found would be -1, which the check below catches. Both names are
            // three characters of three bytes in UTF-8, so nothing after them shifts and only the
            // checksum can tell.
            const qsizetype at = head.indexOf(QStringLiteral("测试员").toUtf8());
            QVERIFY(at > 0);
            QVERIFY(f.seek(at));
            f.write(QStringLiteral("管理员").toUtf8());
        } else {
            QVERIFY(f.seek(f.size() - 2000));
            // Reading moves the position on by one, hence the second seek before writing. XOR with
            // a constant other than zero is certain to change the byte, whatever it was, and the
            // length stays the same.
            QByteArray b = f.read(1);
            b[0] = char(b[0] ^ 0x5a);
            QVERIFY(f.seek(f.size() - 2000));
            f.write(b);
        }
    }
    // One row is deleted after the backup, so the database differs from the candidate. Without
    // that, a restore that wrongly went through would leave the same rows and not be noticed.
    const QStringList before = rowsOf(db());
    Fixtures::pastRules(db(), QStringLiteral(
                        "delete from GoodsInfo where NumID = (select min(NumID) from GoodsInfo)"));
    const QStringList current = rowsOf(db());
    QVERIFY(current != before);

    SysAdmin::setOpenFileChooser(
        [file](QWidget *, const QString &, const QString &) { return file; });
    QVERIFY(!SysBackup::runRestore(nullptr));
    // A single message means that the refusal came at once, with no question before it.
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    const ScriptedDialogs::Message m = m_fx->dialogs().lastMessage();
    QVERIFY2(m.text.contains(message), qPrintable(m.text));
    QVERIFY2(m.text.contains(QStringLiteral("未恢复任何数据")), qPrintable(m.text));
    QCOMPARE(m.caption, QStringLiteral("系统恢复"));
    QCOMPARE(m.icon, Icon::Critical);
    QCOMPARE(rowsOf(db()), current);
    QVERIFY(keptFiles().isEmpty());
    // Nothing of the unpacked backup stays beside the database.
    QCOMPARE(QFileInfo(db().databaseName())
                 .absoluteDir()
                 .entryList({QStringLiteral(".quavik-*")}, QDir::Dirs | QDir::Hidden),
             QStringList());
}

// No backend is singled out here: the level is checked before the desk either copies or explains
// anything, so the same text is expected on both.
void TestBackup::onlySuper_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("level");
    QTest::newRow("backup, Administrators") << false << "Administrators";
    QTest::newRow("backup, Users") << false << "Users";
    QTest::newRow("restore, Administrators") << true << "Administrators";
    QTest::newRow("restore, Guest") << true << "Guest";
}

// The right alone is not enough: backup and restore are for Super users.
void TestBackup::onlySuper()
{
    QFETCH(bool, restore);
    QFETCH(QString, level);
    m_fx->user().UserLevel = level;
    // Set by the chooser, which would be asked for the file to restore. Together with the empty
    // list of saves it shows that the refusal comes before any file dialog.
    bool chooserAsked = false;
    SysAdmin::setOpenFileChooser([&](QWidget *, const QString &, const QString &) {
        chooserAsked = true;
        return QString();
    });
    QVERIFY(!(restore ? SysBackup::runRestore(nullptr) : SysBackup::runBackup(nullptr)));
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    const QString caption = restore ? QStringLiteral("系统恢复") : QStringLiteral("系统备份");
    QCOMPARE(m_fx->dialogs().lastMessage().text,
             QStringLiteral("只有超级用户才能进行%1。").arg(caption));
    QCOMPARE(m_fx->dialogs().lastMessage().caption, caption);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Warning);
    QVERIFY(m_fx->dialogs().saves().isEmpty());
    QVERIFY(!chooserAsked);
}

// The desk's own way: a file with the day in its name, the question naming
// the backup, the answer No changing nothing, Yes restoring and asking for a
// new login.
void TestBackup::deskBackupAndRestore()
{
    if (!onSqlite())
        QSKIP("on a server the desk explains the administration command (serverExplains)");
    fill(4);
    const QStringList atBackup = rowsOf(db());
    const QString file = m_dir->filePath(QStringLiteral("desk.qbk"));
    // The scripted save dialog hands out this path, so it must be queued before the backup is
    // started.
    m_fx->dialogs().queueSavePath(file);
    QVERIFY(SysBackup::runBackup(nullptr));
    QCOMPARE(m_fx->dialogs().saves().size(), 1);
    QCOMPARE(QFileInfo(m_fx->dialogs().saves().first().defaultName).fileName(),
             QStringLiteral("quavik-备份-%1.qbk").arg(QDate::currentDate().toString(Qt::ISODate)));
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Information);
    QVERIFY(m_fx->dialogs().lastMessage().text.startsWith(QStringLiteral("数据库已备份到：")));
    // The backup leaves a record in the database itself, with its time and the absolute path of
    // the file.
    QVERIFY(Backup::lastBackup(db()).at.isValid());
    QCOMPARE(Backup::lastBackup(db()).file, QFileInfo(file).absoluteFilePath());

    // With the table empty, No must leave it empty and Yes must bring back four rows, so the two
    // answers cannot be confused.
    Fixtures::pastRules(db(), QStringLiteral("delete from GoodsInfo"));
    SysAdmin::setOpenFileChooser(
        [file](QWidget *, const QString &, const QString &) { return file; });
    int relogins = 0;
    // Counts the requests for a new login; one is expected after a completed restore and none
    // after No.
    SysAdmin::setAfterRestore([&relogins] { ++relogins; });

    m_fx->dialogs().queueAnswer(Answer::No);
    QVERIFY(!SysBackup::runRestore(nullptr));
    QCOMPARE(rowsOf(db()), QStringList());
    QVERIFY(keptFiles().isEmpty());
    QCOMPARE(relogins, 0);

    m_fx->dialogs().queueAnswer(Answer::Yes);
    // Earlier messages stay in the list, so the new ones are found from this index: the question
    // first, then the report of success.
    const int before = int(m_fx->dialogs().messages().size());
    QVERIFY(SysBackup::runRestore(nullptr));
    const QList<ScriptedDialogs::Message> &ms = m_fx->dialogs().messages();
    QCOMPARE(ms.size(), before + 2);
    QCOMPARE(ms.at(before).icon, Icon::Question);
    QVERIFY(ms.at(before).text.contains(QStringLiteral("运单：4 条")));
    QVERIFY(
        ms.at(before).text.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QVERIFY(ms.last().text.startsWith(QStringLiteral("数据库已从备份恢复。")));
    QVERIFY(ms.last().text.contains(QStringLiteral("请重新登录")));
    QCOMPARE(rowsOf(db()), atBackup);
    // One, because keptFiles looks for the main database's copy; the answer No before had left
    // none.
    QCOMPARE(keptFiles().size(), 1);
    QCOMPARE(relogins, 1);
    // The restored database knows the backup it came from.
    QCOMPARE(Backup::lastBackup(db()).file, QFileInfo(file).absoluteFilePath());
}

// A backup written over the database file would replace the database under
// every open connection: that name is refused.
void TestBackup::backupNotOntoTheDatabase()
{
    if (!onSqlite())
        QSKIP("the embedded database only");
    fill(2);
    // Besides the two databases the write-ahead log is tried: SQLite keeps committed changes there
    // until they are moved into the main file, so overwriting it would do as much harm.
    for (const QString &target : {db().databaseName(), Database::images().databaseName(),
                                  db().databaseName() + QStringLiteral("-wal")}) {
        m_fx->dialogs().queueSavePath(target);
        QVERIFY(!SysBackup::runBackup(nullptr));
        QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Critical);
        QVERIFY2(m_fx->dialogs().lastMessage().text.startsWith(
                     QStringLiteral("不能把备份写到数据库文件")),
                 qPrintable(m_fx->dialogs().lastMessage().text));
    }
    // The refusals must also leave the files whole, which the row count alone would not show for
    // damaged pages or indexes.
    QCOMPARE(rowsOf(db()).size(), 2);
    QVERIFY(Backup::integrityProblems(db()).isEmpty());
    QVERIFY(Backup::integrityProblems(Database::images()).isEmpty());
}

// On a server the desk copies nothing: it explains the administration
// command and says when the last backup was made.
void TestBackup::serverExplains()
{
    if (onSqlite())
        QSKIP("a server's backup only");
    for (bool restore : {false, true}) {
        // Both commands return false, since explaining is not the same as having copied or
        // restored something.
        QVERIFY(!(restore ? SysBackup::runRestore(nullptr) : SysBackup::runBackup(nullptr)));
        const ScriptedDialogs::Message m = m_fx->dialogs().lastMessage();
        QCOMPARE(m.icon, Icon::Information);
        QVERIFY(m.text.contains(restore ? QStringLiteral("quavik-admin --dir <程序目录> restore")
                                        : QStringLiteral("quavik-admin --dir <程序目录> backup")));
        // Holds only as long as nothing has been recorded; the record made below changes the
        // ending to the date and the file.
        QVERIFY(m.text.endsWith(QStringLiteral("服务器上没有备份的记录。")));
    }
    QVERIFY(m_fx->dialogs().saves().isEmpty());
    // Stands for what the administration command leaves behind, so that the desk has a last backup
    // to name.
    Backup::record(db(), QStringLiteral("backup"), QStringLiteral("/srv/backup/quavik.dump"),
                   QStringLiteral("quavik-admin"));
    QVERIFY(!SysBackup::runBackup(nullptr));
    QVERIFY2(
        m_fx->dialogs().lastMessage().text.contains(
            QStringLiteral("最近一次备份：%1").arg(QDate::currentDate().toString(Qt::ISODate))),
        qPrintable(m_fx->dialogs().lastMessage().text));
    QVERIFY(m_fx->dialogs().lastMessage().text.contains(QStringLiteral("/srv/backup/quavik.dump")));
}

// The synopsis says what a caller to the office needs to know: the program,
// its version, the database this desk works on and the company.
void TestBackup::synopsisNamesTheDatabase()
{
    m_fx->user().CompanyName = QStringLiteral("示范货运");
    m_fx->user().ExeVersion = QStringLiteral("1.2.3.4");
    const QStringList lines = SysAdmin::synopsisDetails().split(QLatin1Char('\n'));
    // The number and the order of the lines are part of the expectation, as the checks below go by
    // index.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("程序：Quavik 到货配送系统"));
    QCOMPARE(lines.at(1), QStringLiteral("版本：1.2.3.4"));
    // The third line depends on the backend: a file is named by its absolute path in the
    // platform's notation, a server by its host and database name.
    if (onSqlite())
        QCOMPARE(lines.at(2), QStringLiteral("数据库：本地数据库（SQLite）%1")
                                  .arg(QDir::toNativeSeparators(
                                      QFileInfo(db().databaseName()).absoluteFilePath())));
    else
        QCOMPARE(lines.at(2), QStringLiteral("数据库：数据库服务器（PostgreSQL）%1，数据库 %2")
                                  .arg(db().hostName(), db().databaseName()));
    QCOMPARE(lines.at(3), QStringLiteral("公司：示范货运"));
}

namespace
{

/** Hands out a consignment number, as waybill entry does. */
qint64 handOutConsignment(const QSqlDatabase &d)
{
    // The number returned is the one the database gave the new row. A connection whose remembered
    // generation is out of date gets a DbError instead.
    Procedures::GoodsInfoInput in;
    in.addr = QStringLiteral("北京");
    in.consign = QStringLiteral("顺丰");
    in.flowNote = QStringLiteral("(@)录入");
    return Procedures::AddGoodsInfo(d, in);
}

/** Hands out the day's next settlement number, as a settlement does. */
QString handOutSettlement(const QSqlDatabase &d)
{
    // The number is taken in a transaction and committed at once, so it counts as handed out. The
    // fixed day makes the sequence predictable whatever day the test runs on.
    Transaction t(d);
    const QString n = Money::nextSettlementNumber(d, QStringLiteral("2026-12-18 10:00:00"));
    t.commit();
    return n;
}

// The journal lies beside the database and exists while a restore is under way; one still there at
// the next start tells resumeInterrupted that work was left.
QString journalOf(const QSqlDatabase &d)
{
    return QFileInfo(d.databaseName()).absoluteFilePath() + QStringLiteral(".restore-journal");
}

} // namespace

// Numbers handed out after a backup are never handed out again after it is
// restored: neither consignment numbers nor the day's settlement numbers.
void TestBackup::numbersGoOnAfterRestore()
{
    if (!onSqlite())
        QSKIP("the embedded database only; the server's restore is tested in admin_backup");
    // Collects each number ever handed out, before and after the restore, so that a repeat shows
    // up wherever it comes from.
    QList<qint64> consignments;
    QStringList settlements;
    // Two of each kind are in the backup. Three more follow it, which makes the settlement counter
    // stand at 5 when the restore begins.
    for (int i = 0; i < 2; ++i) {
        consignments << handOutConsignment(db());
        settlements << handOutSettlement(db());
    }
    const QString file = backupTo(QStringLiteral("numbers.qbk"));
    // Handed out after the backup, and one of them deleted again.
    for (int i = 0; i < 3; ++i) {
        consignments << handOutConsignment(db());
        settlements << handOutSettlement(db());
    }
    // The highest number no longer has a row, so a counter that took the largest existing number
    // plus one would hand it out a second time.
    Fixtures::pastRules(db(), QStringLiteral("delete from GoodsInfo where NumID = ?"),
                        {consignments.last()});
    Sql::exec(Database::images(),
              QStringLiteral("insert into SignatoryImg (NumID, Img, AddDate) values (1, ?, ?)"),
              {QByteArray(10, 'j'), QStringLiteral("2026-01-02")});
    // The backup was made before this image, so its row disappears with the restore. The next
    // image must still get a higher ID than this one.
    const qint64 lastImage =
        Sql::scalar(Database::images(), QStringLiteral("select max(ID) from SignatoryImg")).toLongLong();

    QTemporaryDir work(m_dir->filePath(QStringLiteral("work-XXXXXX")));
    Backup::Contents c;
    QString error;
    QVERIFY2(Backup::inspect(file, work.path(), &c, &error), qPrintable(error));
    QStringList kept;
    QVERIFY2(Backup::restoreSqlite(c, db(), Database::images(), &kept, &error), qPrintable(error));
    // Just the two consignments of before the backup are left, so the numbers of the other three
    // are free to be reused by mistake.
    QCOMPARE(count(db(), QStringLiteral("select count(*) from GoodsInfo")), 2);
    Generation::remember(db()); // the desk logs in again

    // Each new number is compared with all earlier ones and then added to them, so repeats among
    // the three are found as well.
    for (int i = 0; i < 3; ++i) {
        const qint64 n = handOutConsignment(db());
        QVERIFY2(!consignments.contains(n), qPrintable(QString::number(n)));
        consignments << n;
        const QString s = handOutSettlement(db());
        QVERIFY2(!settlements.contains(s), qPrintable(s));
        settlements << s;
    }
    // The third number after the restore follows the last before it.
    QCOMPARE(settlements.last(), Money::settlementNumber(QStringLiteral("20261218"), 8));
    Sql::exec(Database::images(),
              QStringLiteral("insert into SignatoryImg (NumID, Img, AddDate) values (1, ?, ?)"),
              {QByteArray(10, 'k'), QStringLiteral("2026-01-03")});
    // The image just added is the only source of a higher ID, as the restored image database came
    // without rows.
    QVERIFY(Sql::scalar(Database::images(), QStringLiteral("select max(ID) from SignatoryImg"))
                .toLongLong() > lastImage);
}

// A desk that showed the database before a restore changes nothing after
// it, whichever window it writes from, until its user logs in again; a
// desk that logs in after the restore works on.
void TestBackup::deskOpenAcrossRestore()
{
    if (!onSqlite())
        QSKIP("the embedded database only; the server's is serverRestoreStopsTheDesksItOvertakes");
    // This consignment is in the backup and so still exists after the restore; the one called
    // newer does not.
    const qint64 shown = handOutConsignment(db());
    const QString file = backupTo(QStringLiteral("across.qbk"));
    const qint64 newer = handOutConsignment(db());
    // Both connections remember the generation of before the restore, as two windows of one
    // running desk would.
    Generation::remember(db());
    QSqlDatabase other = TestSupport::openSecond(QStringLiteral("other"));
    Generation::remember(other);

    QTemporaryDir work(m_dir->filePath(QStringLiteral("work-XXXXXX")));
    Backup::Contents c;
    QString error;
    QVERIFY2(Backup::inspect(file, work.path(), &c, &error), qPrintable(error));
    QStringList kept;
    QVERIFY2(Backup::restoreSqlite(c, db(), Database::images(), &kept, &error), qPrintable(error));
    const QStringList restored = rowsOf(db());

    // The consignment the desk shows, and a new one: both refused, with the
    // one text, and nothing written.
    for (const QSqlDatabase &desk : {db(), other}) {
        try {
            Money::recordMoney({shown}, Money::PayType::Cash, QStringLiteral("王收银"), desk);
            QFAIL("a desk of before the restore recorded money");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("数据库已从备份恢复，请重新登录。"));
        }
        try {
            handOutConsignment(desk);
            QFAIL("a desk of before the restore added a consignment");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("数据库已从备份恢复，请重新登录。"));
        }
    }
    QCOMPARE(rowsOf(db()), restored);
    // The row is not enough of a check, since rowsOf does not read the payment columns; an empty
    // cashier shows that no money was recorded.
    QVERIFY(Sql::scalar(db(), QStringLiteral("select GetMoneyMan from GoodsInfo where NumID = ?"),
                        {shown})
                .isNull());

    // Logged in again, the desk works, and its new number is a new one.
    Generation::remember(db());
    QCOMPARE(Money::recordMoney({shown}, Money::PayType::Cash, QStringLiteral("王收银")).status,
             Money::Result::Refused); // not handed out: the table's own refusal now
    // The row numbered newer went away with the restore, yet its number must not come back for
    // another consignment.
    QVERIFY(handOutConsignment(db()) > newer);
    TestSupport::closeSecond(QStringLiteral("other"));
}

void TestBackup::interruptedRestore_data()
{
    // The step is the point at which the restore is stopped. The result of resuming is held as an
    // int, so the enum need not be registered as a meta-type, and the last column says whether the
    // backup's data are expected afterwards.
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("copiesLost");
    QTest::addColumn<int>("resumed");
    QTest::addColumn<bool>("backups");
    using R = Backup::Resumed;
    // Only the copies had been made and no journal written, so there is nothing to resume and both
    // databases are unchanged.
    QTest::newRow("killed with the databases kept") << "kept" << false << int(R::Nothing) << false;
    QTest::newRow("killed after the journal") << "journal" << false << int(R::Finished) << true;
    // The hardest moment: the main database is already the backup's and the image database still
    // the old one. Resuming must bring the second into line with the first.
    QTest::newRow("killed between the two databases")
        << "main" << false << int(R::Finished) << true;
    // Both databases are done and just the journal is left; finishing again must do no harm.
    QTest::newRow("killed before the journal went") << "images" << false << int(R::Finished)
                                                    << true;
    // Without the unpacked files the restore cannot be finished, so the main database, already
    // replaced, has to go back to its state of before.
    QTest::newRow("between the two, the unpacked backup gone")
        << "main" << true << int(R::Undone) << false;
    QTest::newRow("after the journal, the unpacked backup gone")
        << "journal" << true << int(R::Undone) << false;
}

// A restore cut off at any of its moments: the next start finds both
// databases as they were or finishes the restore to both of them, and says
// which; a desk of before the restore is refused either way.
void TestBackup::interruptedRestore()
{
    if (!onSqlite())
        QSKIP("the embedded database only; the server's restore is one transaction");
    QFETCH(QString, step);
    QFETCH(bool, copiesLost);
    QFETCH(int, resumed);
    QFETCH(bool, backups);
    fill(5);
    const QString file = backupTo(QStringLiteral("cut.qbk"));
    const QStringList mainAtBackup = rowsOf(db());
    // After this and the insert below, the live state is 3 consignments and 2 images against 5 and
    // 1 in the backup. Each database thus tells by itself which state it is in, and a mixture
    // would be seen.
    Fixtures::pastRules(db(), QStringLiteral("delete from GoodsInfo where NumID <= 2"));
    Sql::exec(Database::images(),
              QStringLiteral("insert into SignatoryImg (NumID, Img, AddDate) values (2, ?, ?)"),
              {QByteArray(10, 'n'), QStringLiteral("2026-01-02")});
    const QStringList mainBefore = rowsOf(db());
    // The login takes place before the restore, so this connection is the outdated desk at the end
    // of the test.
    Generation::remember(db());

    // Placed beside the database under a hidden name, where the cleaning up after a resumed
    // restore can be checked.
    QTemporaryDir work(QFileInfo(db().databaseName()).absolutePath() +
                       QStringLiteral("/.quavik-restore-XXXXXX"));
    work.setAutoRemove(false); // a killed program removes nothing
    Backup::Contents c;
    QString error;
    QVERIFY2(Backup::inspect(file, work.path(), &c, &error), qPrintable(error));
    // Returning true makes the restore stop at that step, as if the program had been killed there.
    // The hook is removed right after the call, so that resuming is not stopped as well.
    Backup::setStopHook([step](const QString &at) { return at == step; });
    QStringList kept;
    const bool ok = Backup::restoreSqlite(c, db(), Database::images(), &kept, &error);
    Backup::setStopHook({});
    QVERIFY(!ok);
    if (copiesLost)
        QDir(work.path()).removeRecursively();

    QString message;
    // Takes the file name of the main database, not a connection, as it is meant for the start of
    // the program.
    QCOMPARE(int(Backup::resumeInterrupted(db().databaseName(), &message)), resumed);
    const int images = count(Database::images(), QStringLiteral("select count(*) from SignatoryImg"));
    // Rows and images are checked together, because the one forbidden outcome is that the two
    // databases come from different states.
    if (backups) {
        QCOMPARE(rowsOf(db()), mainAtBackup);
        QCOMPARE(images, 1);
        QCOMPARE(message, QStringLiteral("上次从备份恢复数据库时中途中断，现已完成恢复：主数据库和"
                                         "图片数据库都是备份中的数据。"));
    } else {
        QCOMPARE(rowsOf(db()), mainBefore);
        QCOMPARE(images, 2);
        if (resumed == int(Backup::Resumed::Undone))
            QCOMPARE(message, QStringLiteral("上次从备份恢复数据库时中途中断，解开的备份已不完整，"
                                             "恢复已撤销：主数据库和图片数据库都回到恢复前的状态。"));
    }
    // In each case the journal must be gone, or the next start would try to resume once more.
    QVERIFY(!QFileInfo::exists(journalOf(db())));
    // When there was nothing to resume, the directory may stay; the test removes it itself below.
    if (resumed != int(Backup::Resumed::Nothing))
        QVERIFY2(!QFileInfo::exists(work.path()), "the unpacked backup stayed");
    QDir(work.path()).removeRecursively();
    QVERIFY(Backup::integrityProblems(db()).isEmpty());
    QVERIFY(Backup::integrityProblems(Database::images()).isEmpty());
    // Asked again, there is nothing left to do.
    QCOMPARE(Backup::resumeInterrupted(db().databaseName(), &message), Backup::Resumed::Nothing);
    // The desk that logged in before the restore began writes nothing.
    try {
        // Refused even in the case where the databases were merely kept and hold their old rows,
        // so the generation must already have changed before that first step.
        handOutConsignment(db());
        QFAIL("a desk of before the restore added a consignment");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), Generation::refusal());
    }
}

// On a server the restore is one transaction that first locks every table
// and last gives the database a new generation: a desk's change that comes
// while it runs waits for it, and is then refused, not written into the
// restored database.
void TestBackup::serverRestoreStopsTheDesksItOvertakes()
{
    if (onSqlite())
        QSKIP("a server's restore only; the embedded one is deskOpenAcrossRestore");
    const qint64 shown = handOutConsignment(db());
    // The day's first settlement number; the last check of the test derives the second from it.
    const QString day = handOutSettlement(db());
    const qint64 generation = Generation::current(db());

    // Two further connections are needed: the restorer sits in an open transaction with its locks,
    // while the watcher looks on from outside it.
    QSqlDatabase restorer = TestSupport::openSecond(QStringLiteral("restorer"));
    QSqlDatabase watcher = TestSupport::openSecond(QStringLiteral("watcher"));
    // Fetched here and passed to the thread, which opens a connection of its own because Qt allows
    // a connection to be used only by the thread that created it.
    const ConnectionSettings settings = TestSupport::settingsOf(Database::kMain);
    // They fix the order of the two threads: the desk logs in before the restore starts, and it
    // writes only after the restore holds its locks.
    QSemaphore loggedIn, restoring;
    QString deskError;
    bool deskWrote = false;
    // The lambda works on local variables of the test by reference, so the thread has to be joined
    // before they go out of scope.
    QThread *desk = QThread::create([&] {
        {
            QString why;
            if (!Database::open(settings, QStringLiteral("desk"), Database::Kind::Main, &why)) {
                deskError = why;
                // Released on failure too, or the test would wait for the login for ever.
                loggedIn.release();
                return;
            }
            QSqlDatabase d = QSqlDatabase::database(QStringLiteral("desk"));
            // The generation remembered here is the one from before the restore, which makes the
            // later write an outdated one.
            Generation::remember(d);
            loggedIn.release();
            restoring.acquire();
            try {
                handOutConsignment(d);
                deskWrote = true;
            } catch (const DbError &e) {
                deskError = e.message();
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("desk"));
    });
    desk->start();
    loggedIn.acquire();
    QVERIFY(restorer.transaction());
    // Takes the locks on the tables, so it must come before the desk is let go.
    Sql::exec(restorer, Backup::serverRestoreBefore());
    // The dump would put the backup's counters back here.
    Sql::exec(restorer, QStringLiteral("delete from SettleNumber"));
    restoring.release();
    const QDeadlineTimer deadline(20000);
    // Waits until the server itself reports a session held up by a lock in this database, instead
    // of guessing a delay. The restore is committed only after that, so the desk's write is sure
    // to have met the locks.
    while (Sql::scalar(watcher, QStringLiteral("select count(*) from pg_stat_activity where "
                                               "wait_event_type = 'Lock' and datname = "
                                               "current_database()"))
               .toInt() == 0 &&
           !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY2(!deadline.hasExpired(), "the desk never waited for the restore");
    // Raises the generation while the locks are still held. The waiting desk can continue only
    // after the commit and then finds the new generation.
    Sql::exec(restorer, Backup::serverRestoreAfter());
    QVERIFY(restorer.commit());
    // The results written by the thread may be read only after it has ended.
    desk->wait();
    delete desk;
    TestSupport::closeSecond(QStringLiteral("watcher"));
    TestSupport::closeSecond(QStringLiteral("restorer"));

    QVERIFY(!deskWrote);
    QCOMPARE(deskError, Generation::refusal());
    QCOMPARE(Generation::current(db()), generation + 1);
    // Only the consignment of before the restore is there, so the delayed one was not written
    // after all.
    QCOMPARE(count(db(), QStringLiteral("select count(*) from GoodsInfo")), 1);
    // The numbers go on from where they were.
    Generation::remember(db());
    QVERIFY(handOutConsignment(db()) > shown);
    // The counter table was emptied inside the restore, yet the day goes on with its second
    // number. The first 11 characters are common to the numbers of the day and the last three
    // count, from 001 to 002.
    QCOMPARE(handOutSettlement(db()), day.left(11) + QStringLiteral("002"));
}

// As the class is declared in this source file, the moc output included below supplies its
// meta-object code.
QTEST_MAIN(TestBackup)
#include "tst_backup_db.moc"
