#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/**
 * Backups of the embedded databases and the record of backups made.
 *
 * A backup file holds the main database and, where it is a file of its own,
 * the image database: each a consistent copy taken through SQLite's online
 * backup while other connections go on reading and writing, checked with
 * SQLite's integrity check before it is written into the file. The file
 * starts with a short header and a description (when, by whom, schema
 * version, the size, SHA-256 and row counts of every part), so that a
 * restore knows what it is about to put back before it touches anything.
 *
 * A restore checks everything first (header, checksums, integrity, schema
 * version), keeps the current databases as dated copies beside them, and
 * then copies the backup into the live files through the same online
 * backup, which other connections see at once (WAL files included), instead
 * of replacing files under connections that still hold them.
 */
namespace Backup
{

/** Told the pages done and the pages in all; may be called often. */
using Progress = std::function<void(qint64 done, qint64 total)>;

/** The suffix of a backup file. */
inline const QString kSuffix = QStringLiteral("qbk");

/** Returns the file name proposed for a backup made on \a day: quavik-备份-yyyy-MM-dd.qbk. */
QString defaultFileName(const QDate &day);

/** One table's rows in a backup: its Chinese caption and count. */
struct RowCount {
    QString table;
    QString caption;
    qint64 rows = 0;
};

/** What a checked backup file holds. */
struct Contents {
    QString file;
    QDateTime madeAt;
    QString madeBy;
    int schemaVersion = 0;
    bool hasImages = false;
    QList<RowCount> rows;
    /** The checked copies of the parts, ready to be put back (in a work folder). */
    QString mainCopy;
    QString imagesCopy;
};

/**
 * Takes a backup of the SQLite connections \a main and \a images (images may
 * be invalid, or the same file as main: then it is left out) into \a file,
 * which is written in one step, so that a failed backup leaves an existing
 * file as it was. Returns false with a Chinese message in \a error.
 */
bool backupSqlite(const QSqlDatabase &main, const QSqlDatabase &images, const QString &file,
                  const QString &madeBy, QString *error, const Progress &progress = {});

/**
 * Reads and checks the backup \a file: its header, description, checksums,
 * SQLite's integrity check of every part and the schema version (not newer
 * than this program's). The parts are unpacked into \a workDir. Returns false
 * with a Chinese message for anything that is not a sound backup of this
 * system; nothing outside \a workDir is touched.
 */
bool inspect(const QString &file, const QString &workDir, Contents *out, QString *error,
             const Progress &progress = {});

/** The question asked before a restore: the backup's date and its row counts. */
QString restoreQuestion(const Contents &c);

/**
 * Puts the checked backup \a c back into the SQLite databases behind the
 * connections \a main and \a images. Before anything is replaced, each
 * database is kept as a dated copy beside its file (named in \a kept). When
 * the second database cannot be put back the first is returned to its kept
 * copy. Returns false with a Chinese message in \a error.
 */
bool restoreSqlite(const Contents &c, const QSqlDatabase &main, const QSqlDatabase &images,
                   QStringList *kept, QString *error, const Progress &progress = {});

/** What the next start made of a restore it found half done. */
enum class Resumed {
    Nothing,  ///< no restore was under way
    Finished, ///< both databases now hold the backup
    Undone,   ///< both databases are as they were before the restore
    Failed,   ///< neither could be done; the message names the kept copies
};

/**
 * Finishes or undoes a restore of the embedded databases that was cut off
 * (a crash, a kill, the power) beside the main database \a mainFile: with
 * the backup's prepared copies still whole both databases take them,
 * otherwise both go back to the copies kept before the restore. Returns
 * what was done, with a Chinese message saying so in \a message. Called at
 * every start and by quavik-admin check.
 */
Resumed resumeInterrupted(const QString &mainFile, QString *message);

/**
 * For tests: \a hook is asked at each step of a restore ("kept", "journal",
 * "main", "images"); when it answers true the restore stops there as if the
 * program had died, leaving everything as it is. The environment variable
 * QUAVIK_RESTORE_STOP_AT naming a step ends the process there instead.
 */
void setStopHook(std::function<bool(const QString &step)> hook);

/**
 * The statements a server restore runs in its one transaction before the
 * dump's: every table locked against writes, the numbers handed out so far
 * noted.
 */
QString serverRestoreBefore();

/**
 * The statements a server restore runs in the same transaction after the
 * dump's: no counter and no day's settlement number goes back behind what
 * was handed out before, and the database takes a new generation.
 */
QString serverRestoreAfter();

/**
 * Runs SQLite's integrity check on the database behind \a db; returns an
 * empty list when it is sound, else the problems found (at most a few).
 * On PostgreSQL it checks that every table of the schema can be read.
 */
QStringList integrityProblems(const QSqlDatabase &db);

/** Writes a line of the backup record ("backup" or "restore") on \a db. */
void record(const QSqlDatabase &db, const QString &kind, const QString &file,
            const QString &madeBy);

/** The last backup recorded on \a db: when, and the file (invalid time: none recorded). */
struct LastBackup {
    QDateTime at;
    QString file;
    QString madeBy;
};
LastBackup lastBackup(const QSqlDatabase &db);

} // namespace Backup
