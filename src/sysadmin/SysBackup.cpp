/*
 * Leads the user through backing up or restoring the database, with the actual work done by the
 * Backup functions. Both runs go through the same gates: the user must be a super user, and on a
 * PostgreSQL server they only show instructions for the administrator and return false. For a
 * local database a file is chosen, the work runs behind a progress window, and the outcome is
 * recorded and reported. A restore adds an inspection of the file and a question before the
 * database is replaced, and ends by handing over to SysAdmin::runAfterRestore(). True is returned
 * only if the work was carried out.
 */
#include "SysBackup.h"

#include "Config.h"
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "DialogService.h"
#include "LoginInfo.h"
#include "SysAdminCommands.h"
#include "UserManagement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>

namespace SysBackup
{

namespace
{

const QString kBackupCaption = QStringLiteral("系统备份");
const QString kRestoreCaption = QStringLiteral("系统恢复");
const QString kFilter = QStringLiteral("备份文件|*.qbk");

// Tells the user about a refusal itself, so callers just return. The caption serves both as the
// window title and as the name of the operation inside the message.
bool mayRun(QWidget *parent, const QString &caption)
{
    if (UserManagement::isSuper(CurrentUser::level()))
        return true;
    DialogService::instance()->message(QStringLiteral("只有超级用户才能进行%1。").arg(caption),
                                       caption, DialogService::Icon::Warning,
                                       DialogService::Buttons::Ok, parent);
    return false;
}

bool onServer()
{
    const QSqlDatabase db = Database::main();
    return db.isValid() && db.driverName() == QLatin1String("QPSQL");
}

// A failed query counts as no backup: the default result has an invalid time, for which
// serverText() writes that there is no record.
Backup::LastBackup lastRecorded()
{
    try {
        return Backup::lastBackup(Database::main());
    } catch (const DbError &) {
        return {};
    }
}

// The record is a side note to work that has already succeeded, so a database error here must not
// make the backup or restore look failed.
void recordQuietly(const QString &kind, const QString &file)
{
    try {
        Backup::record(Database::main(), kind, QFileInfo(file).absoluteFilePath(),
                       CurrentUser::name());
    } catch (const DbError &) {
        // A database restored from an older program has no record yet; the
        // next login brings its schema up to date.
    }
}

/** A progress window for the work of \a caption; the work runs while it shows. */
class Progress
{
public:
    // The empty QString as button text leaves out the cancel button, as the work cannot be
    // interrupted from here. The range up to 1000 only stands until the first callback sets the
    // real total.
    Progress(QWidget *parent, const QString &caption, const QString &label)
        : m_dialog(new QProgressDialog(label, QString(), 0, 1000, parent))
    {
        m_dialog->setWindowTitle(caption);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        // Without this, QProgressDialog would wait some seconds before showing itself.
        m_dialog->setMinimumDuration(0);
        // Reaching the maximum must not close the window; the work may still be finishing, and the
        // destructor removes it.
        m_dialog->setAutoClose(false);
        m_dialog->setValue(0);
    }
    // The dialog also belongs to its parent, which may have deleted it first. The QPointer is then
    // null, and deleting null does nothing.
    ~Progress() { delete m_dialog.data(); }
    // The function returned captures this, so it may be called only while the Progress object
    // lives. The callers ensure that by running the work in the same block.
    Backup::Progress callback()
    {
        return [this](qint64 done, qint64 total) {
            if (!m_dialog)
                return;
            // At least 1, because a range from 0 to 0 would turn the bar into a busy indicator.
            // The value is capped as well: 30 done of 20 shows as 20.
            m_dialog->setMaximum(int(qMax<qint64>(1, total)));
            m_dialog->setValue(int(qMin(done, total)));
            // The work blocks the event loop, so the window is repainted only through this call.
            // Leaving out user input keeps clicks and keys from starting something else in the
            // middle of the work.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }

private:
    QPointer<QProgressDialog> m_dialog;
};

} // namespace

QString serverText(bool restore, const Backup::LastBackup &last)
{
    QString text =
        restore
            ? QStringLiteral(
                  "本系统使用共享的数据库服务器（PostgreSQL），服务器上的数据库不由客户端恢复。\n\n"
                  "恢复时请先让所有客户端退出，再由管理员在能连接服务器的电脑上运行：\n"
                  "    quavik-admin --dir <程序目录> restore --file <备份文件> --yes\n\n"
                  "该命令先检查备份文件，把当前的数据库另存为带日期的副本，再用 "
                  "pg_restore 恢复，之后各客户端重新登录即可。")
            : QStringLiteral(
                  "本系统使用共享的数据库服务器（PostgreSQL），服务器上的数据库不由客户端备份。\n\n"
                  "请由管理员在能连接服务器的电脑上运行（可每天定时运行）：\n"
                  "    quavik-admin --dir <程序目录> backup --file <备份文件>\n\n"
                  "该命令用 pg_dump 按 Quavik.ini 中的连接备份整个数据库，"
                  "密码只经环境变量交给 pg_dump，不出现在命令行上。");
    text += QStringLiteral("\n\n");
    if (last.at.isValid())
        text += QStringLiteral("最近一次备份：%1（%2）")
                    .arg(last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                         last.file.isEmpty() ? last.madeBy : last.file);
    else
        text += QStringLiteral("服务器上没有备份的记录。");
    return text;
}

bool runBackup(QWidget *parent)
{
    if (!mayRun(parent, kBackupCaption))
        return false;
    DialogService *dialogs = DialogService::instance();
    if (onServer()) {
        dialogs->message(serverText(false, lastRecorded()), kBackupCaption,
                         DialogService::Icon::Information, DialogService::Buttons::Ok, parent);
        return false;
    }
    DialogService::SaveRequest request;
    request.caption = kBackupCaption;
    request.filter = kFilter;
    request.defaultName = QDir::home().filePath(Backup::defaultFileName(QDate::currentDate()));
    request.defaultSuffix = Backup::kSuffix;
    request.parent = parent;
    const QString file = dialogs->saveFileName(request);
    if (file.isEmpty())
        return false;
    QString error;
    bool ok;
    {
        // The block closes the progress window before a message opens; being application modal, it
        // would otherwise stand in the way.
        Progress progress(parent, kBackupCaption, QStringLiteral("正在备份数据库，请稍候……"));
        ok = Backup::backupSqlite(Database::main(), Database::images(), file, CurrentUser::name(),
                                  &error, progress.callback());
    }
    if (!ok) {
        dialogs->message(error, kBackupCaption, DialogService::Icon::Critical,
                         DialogService::Buttons::Ok, parent);
        return false;
    }
    // Runs after the file is complete, so the entry goes into the live database.
    recordQuietly(QStringLiteral("backup"), file);
    dialogs->message(QStringLiteral("数据库已备份到：\n%1\n备份已通过完整性检查。")
                         .arg(QDir::toNativeSeparators(file)),
                     kBackupCaption, DialogService::Icon::Information, DialogService::Buttons::Ok,
                     parent);
    return true;
}

// The database is not replaced before restoreSqlite(), which runs only after the file was
// inspected and the user agreed. Leaving at an earlier step therefore ends the restore with the
// data as it was.
bool runRestore(QWidget *parent)
{
    if (!mayRun(parent, kRestoreCaption))
        return false;
    DialogService *dialogs = DialogService::instance();
    if (onServer()) {
        dialogs->message(serverText(true, lastRecorded()), kRestoreCaption,
                         DialogService::Icon::Information, DialogService::Buttons::Ok, parent);
        return false;
    }
    const QString file =
        SysAdmin::chooseOpenFile(parent, kRestoreCaption, QStringLiteral("备份文件 (*.qbk)"));
    if (file.isEmpty())
        return false;
    // The backup is unpacked and checked beside the database, where the
    // space for it is surely needed anyway.
    QTemporaryDir work(QFileInfo(Database::main().databaseName()).absolutePath() +
                       QStringLiteral("/.quavik-restore-XXXXXX"));
    if (!work.isValid()) {
        dialogs->message(QStringLiteral("无法在数据库目录中解开备份：%1").arg(work.errorString()),
                         kRestoreCaption, DialogService::Icon::Critical, DialogService::Buttons::Ok,
                         parent);
        return false;
    }
    // Filled by inspect() from the files unpacked into work and used again by restoreSqlite(). The
    // temporary directory therefore has to live until the restore is done; it is deleted with its
    // content when the function returns.
    Backup::Contents contents;
    QString error;
    bool ok;
    {
        Progress progress(parent, kRestoreCaption, QStringLiteral("正在检查备份文件，请稍候……"));
        ok = Backup::inspect(file, work.path(), &contents, &error, progress.callback());
    }
    if (!ok) {
        dialogs->message(error, kRestoreCaption, DialogService::Icon::Critical,
                         DialogService::Buttons::Ok, parent);
        return false;
    }
    // Only an explicit Yes goes on; every other answer ends the run without a further message.
    if (dialogs->message(Backup::restoreQuestion(contents), kRestoreCaption,
                         DialogService::Icon::Question, DialogService::Buttons::YesNo,
                         parent) != DialogService::Answer::Yes)
        return false;
    // Receives the paths under which the previous database was kept, which the closing message
    // lists one per line.
    QStringList kept;
    {
        Progress progress(parent, kRestoreCaption, QStringLiteral("正在恢复数据库，请稍候……"));
        ok = Backup::restoreSqlite(contents, Database::main(), Database::images(), &kept, &error,
                                   progress.callback());
    }
    if (!ok) {
        dialogs->message(error, kRestoreCaption, DialogService::Icon::Critical,
                         DialogService::Buttons::Ok, parent);
        return false;
    }
    // Database::main() now leads to the restored data, so this entry is written there and not into
    // the copy set aside.
    recordQuietly(QStringLiteral("restore"), file);
    QStringList shown;
    for (const QString &k : kept)
        shown << QDir::toNativeSeparators(k);
    dialogs->message(QStringLiteral("数据库已从备份恢复。\n恢复前的数据库已另存为：\n%1\n\n"
                                    "请重新登录；其他使用此数据库的客户端也须重新登录。")
                         .arg(shown.join(QLatin1Char('\n'))),
                     kRestoreCaption, DialogService::Icon::Information, DialogService::Buttons::Ok,
                     parent);
    // Comes last because the default action ends the program, and the user must have read the
    // message by then. QCoreApplication::exit() only asks the event loop to stop and returns, so
    // the temporary directory is still cleaned up.
    SysAdmin::runAfterRestore();
    return true;
}

} // namespace SysBackup
