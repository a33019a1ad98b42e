/*
 * Reads the program's ini files into plain settings structs and turns those into the texts that
 * database drivers and the ODBC installer take. The main and the image connection share
 * readConnection() and differ in the file and in whether their values are trimmed. The password
 * sits inside a longer padded value and is cut out by position. Nothing is kept here between
 * calls, so a struct shows the settings as they were when it was read. programFolder() gives a
 * folder that can be passed to the readers.
 */
#include "Config.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{
const QString kMainIni = QStringLiteral("Quavik.ini");
const QString kImageIni = QStringLiteral("LocalSvr.ini");
} // namespace

Backend backendFromText(const QString &text)
{
    // Case and surrounding blanks do not matter: " SQLite " gives Sqlite.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("sqlite"))
        return Backend::Sqlite;
    if (t == QLatin1String("postgres") || t == QLatin1String("postgresql"))
        return Backend::Postgres;
    return Backend::SqlServer;
}

QString backendText(Backend b)
{
    switch (b) {
    case Backend::Sqlite:
        return QStringLiteral("sqlite");
    case Backend::Postgres:
        // Both "postgres" and "postgresql" are read, but this longer form is the one written;
        // backendFromText() turns each text returned here back into the same backend.
        return QStringLiteral("postgresql");
    case Backend::SqlServer:
        break;
    }
    return QStringLiteral("sqlserver");
}

bool ConnectionSettings::complete() const
{
    return !hostName.isEmpty() && !dataBase.isEmpty() && !userName.isEmpty();
}

bool ConnectionSettings::signsInAsUser() const
{
    // complete() needs a user name and this needs it to be missing, so for the trimmed values of
    // the main connection the two never hold together. A caller that tests complete() alone would
    // turn such a server away.
    return backend == Backend::Postgres && !hostName.trimmed().isEmpty() &&
           !dataBase.trimmed().isEmpty() && userName.trimmed().isEmpty();
}

QString ConnectionSettings::unreadableMessage() const
{
    if (unreadableFile.isEmpty())
        return {};
    return QStringLiteral("无法读取配置文件 %1：运行本程序的用户没有读取它的权限。"
                          "请让系统管理员开放该文件的读取权限（桌面的配置文件不含密码，"
                          "可以让所有用户读取）。")
        .arg(unreadableFile);
}

QString ConnectionSettings::portList() const
{
    // A list wins over the single port. Blanks are taken out, so "5432, 5433" becomes "5432,5433",
    // the form portListValid() accepts.
    if (!ports.trimmed().isEmpty())
        return ports.simplified().remove(QLatin1Char(' '));
    return port > 0 ? QString::number(port) : QString();
}

bool ConnectionSettings::portListValid() const
{
    // The list goes to the client library as text: numbers and commas only.
    static const QRegularExpression list(QStringLiteral("^[0-9]{1,5}(,[0-9]{1,5})*$"));
    const QString p = portList();
    return p.isEmpty() || list.match(p).hasMatch();
}

QString ConnectionSettings::sqliteFilePath() const
{
    const QString db = dataBase.trimmed();
    // SQLite takes ":memory:" as a database without a file, so the name must not be joined to a
    // folder, which would turn it into a file path.
    if (db == QLatin1String(":memory:") || QDir::isAbsolutePath(db))
        return db;
    // Without a folder a relative name is resolved against the current directory of the process.
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(db);
}

QString extractPassword(const QString &padded, int start, int len)
{
    if (len <= 0)
        return {};
    // Only the start is moved, the length stays as given: start -3 with length 4 returns the first
    // four characters.
    if (start < 1)
        start = 1;
    if (start > padded.size())
        return {};
    // Positions count from 1 but mid() counts from 0. With "xxabcdyy", start 3 and length 4 this
    // takes mid(2, 4), which is "abcd".
    return padded.mid(start - 1, len);
}

// The trim flag covers host, database, user and password. Backend and port are trimmed in either
// case, since blanks have no meaning there.
static ConnectionSettings readConnection(const QString &folder, const QString &file, bool trim)
{
    const IniFile ini = IniFile::load(folder, file);
    ConnectionSettings s;
    s.folder = folder;
    if (ini.unreadable())
        s.unreadableFile = ini.path();
    auto value = [&](const char *key) {
        const QString v = ini.readString(QStringLiteral("LocalSvr"), QLatin1String(key));
        return trim ? v.trimmed() : v;
    };
    s.hostName = value("HostName");
    s.dataBase = value("DataBase");
    s.userName = value("User_Name");
    // Positions count in the value as read: trimming the padded value first
    // would shift them when a quoted value starts with blanks. Only the
    // password taken out of it is trimmed.
    const QString padded = ini.readString(QStringLiteral("LocalSvr"), QStringLiteral("Password"));
    const int start = ini.readInteger(QStringLiteral("Len"), QStringLiteral("Start"), 15);
    // With the two defaults the password is taken from characters 15 to 22 of the padded value.
    const int len = ini.readInteger(QStringLiteral("Len"), QStringLiteral("Len"), 8);
    s.password = extractPassword(padded, start, len);
    if (trim)
        s.password = s.password.trimmed();
    s.backend =
        backendFromText(ini.readString(QStringLiteral("LocalSvr"), QStringLiteral("Backend")));
    // A server list gives one port per host: "5432,5433".
    const QString port =
        ini.readString(QStringLiteral("LocalSvr"), QStringLiteral("Port")).trimmed();
    // A list is kept as text and port stays 0; a single number goes to port and ports stays empty.
    // portList() relies on one of the two being unset.
    if (port.contains(QLatin1Char(',')))
        s.ports = port;
    else
        s.port = ini.readInteger(QStringLiteral("LocalSvr"), QStringLiteral("Port"), 0);
    // Zero or less, or no number: the default bound, never an unbounded wait.
    const int statementMs =
        ini.readInteger(QStringLiteral("LocalSvr"), QStringLiteral("StatementTimeoutMs"), 0);
    if (statementMs > 0)
        s.statementTimeoutMs = statementMs;
    const int lockMs =
        ini.readInteger(QStringLiteral("LocalSvr"), QStringLiteral("LockTimeoutMs"), 0);
    if (lockMs > 0)
        s.lockTimeoutMs = lockMs;
    const int idleMs = ini.readInteger(QStringLiteral("LocalSvr"),
                                       QStringLiteral("IdleInTransactionTimeoutMs"), 0);
    if (idleMs > 0)
        s.idleInTransactionTimeoutMs = idleMs;
    return s;
}

ConnectionSettings readMainConnection(const QString &folder)
{
    return readConnection(folder, kMainIni, true);
}

ConnectionSettings readImageConnection(const QString &folder)
{
    return readConnection(folder, kImageIni, false);
}

QString mainConnectionString(const ConnectionSettings &s)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + s.password.trimmed() +
           QStringLiteral(";Persist Security Info=True;User ID=") + s.userName.trimmed() +
           QStringLiteral(";Initial Catalog=") + s.dataBase.trimmed() +
           QStringLiteral(";Data Source=") + s.hostName.trimmed() +
           QStringLiteral(";Network Library=dbmssocn");
}

// MSDASQL reaches the server through an ODBC data source, so the database value serves both as the
// name of that source and as the catalog, and the host name is not used. Unlike in the main
// string, the values go in as they were read, blanks included.
QString imageConnectionString(const ConnectionSettings &s)
{
    return QStringLiteral("Provider=MSDASQL.1;Password=") + s.password +
           QStringLiteral(";Persist Security Info=True;") + QStringLiteral("User ID=") +
           s.userName + QStringLiteral(";Data Source=") + s.dataBase +
           QStringLiteral(";Initial Catalog=") + s.dataBase;
}

OdbcSettings readOdbcSettings(const QString &folder)
{
    const IniFile ini = IniFile::load(folder, QStringLiteral("ODBC.ini"));
    OdbcSettings s;
    const QString name = QStringLiteral("Name");
    // Each field is passed as its own fallback, so a missing entry keeps the default set in
    // OdbcSettings.
    s.dsn = ini.readString(QStringLiteral("DSN"), name, s.dsn);
    s.description = ini.readString(QStringLiteral("Description"), name, s.description);
    s.server = ini.readString(QStringLiteral("Server"), name, s.server);
    s.network = ini.readString(QStringLiteral("NetWork"), name, s.network);
    s.database = ini.readString(QStringLiteral("Database"), name, s.database);
    return s;
}

QByteArray odbcAttributes(const OdbcSettings &s)
{
    QByteArray out;
    // Each entry is the key, the value in the local 8-bit encoding and one NUL. The NUL is added
    // as a character of its own, because appending a C string stops before its terminator.
    auto add = [&](const char *key, const QString &v) {
        out += key;
        out += v.toLocal8Bit();
        out += '\0';
    };
    add("DSN=", s.dsn);
    add("DESCRIPTION=", s.description);
    add("SERVER=", s.server);
    add("NETWORK=", s.network);
    add("DATABASE=", s.database);
    // The last entry already ends with a NUL; this second one closes the whole list, so the
    // default database ends it as "DATABASE=Arrive" and two NULs.
    out += '\0';
    return out;
}

ClientSettings readClientSettings(const QString &folder)
{
    const IniFile ini = IniFile::load(folder, QStringLiteral("config.ini"));
    ClientSettings c;
    // Every number other than 0 turns the synopsis on.
    c.showSynopsis =
        ini.readInteger(QStringLiteral("Help"), QStringLiteral("ShowSynopsis"), 1) != 0;
    c.delayDays = ini.readInteger(QStringLiteral("Delay"), QStringLiteral("Days"), 2);
    c.companyName = ini.readString(QStringLiteral("Company"), QStringLiteral("Name"));
    c.synopsisText = ini.readString(QStringLiteral("Help"), QStringLiteral("Synopsis"));
    return c;
}

QString programFolder()
{
    // QUAVIK_HOME takes precedence, so the ini files can live apart from the program. Without it
    // the application object must already exist, since applicationDirPath() depends on it.
    const QString env = qEnvironmentVariable("QUAVIK_HOME");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath();
}
