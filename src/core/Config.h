#pragma once

#include <QByteArray>
#include <QString>

/** Database products a connection can point at. */
enum class Backend {
    Sqlite,    ///< embedded file database, the default of a new installation
    Postgres,  ///< shared server for many clients and branches
    SqlServer, ///< what an ini file without a Backend key has always meant
};

/** Returns the backend named by a Backend= value; unknown or empty text gives SqlServer. */
Backend backendFromText(const QString &text);
/** Returns the text that names \a b in an ini file. */
QString backendText(Backend b);

/** One database connection as the ini files describe it. */
struct ConnectionSettings {
    Backend backend = Backend::SqlServer;
    QString hostName;
    QString dataBase;
    QString userName;
    QString password; ///< already taken out of the padded value
    int port = 0;     ///< 0: the driver's default
    /**
     * Ports of a server list, one per host ("5432,5433"), when the servers
     * listen on different ports; empty: \a port for every host.
     */
    QString ports;
    /**
     * How long one statement on the server may run before the server ends it,
     * in milliseconds (StatementTimeoutMs=). Reports and analyses raise it for
     * their own statements.
     */
    int statementTimeoutMs = 5000;
    /**
     * How long a statement waits for rows or a file another desk holds locked,
     * in milliseconds (LockTimeoutMs=): the server's lock wait, the embedded
     * file's busy wait.
     */
    int lockTimeoutMs = 3000;
    /**
     * How long a desk's server session may sit inside a transaction without
     * sending anything before the server ends it, in milliseconds
     * (IdleInTransactionTimeoutMs=): a desk stopped or cut off in the middle
     * of a change releases the rows it holds instead of blocking every other
     * desk. A desk never waits for a person inside a transaction.
     */
    int idleInTransactionTimeoutMs = 30000;
    /** The file's path when it is there but cannot be read (permissions); empty otherwise. */
    QString unreadableFile;
    /** The folder the file was read from; relative SQLite paths resolve against it. */
    QString folder;

    /** Returns true when host, database and user are all non-empty, the condition to connect. */
    bool complete() const;
    /**
     * Returns true for a server named without a user: each user signs in as
     * their own server role with their own password at the login.
     */
    bool signsInAsUser() const;
    /** Returns the message for a file that is there but cannot be read, empty when none. */
    QString unreadableMessage() const;
    /** Returns the port or the list of ports as the server programs take it; empty: the default. */
    QString portList() const;
    /** Returns true when the port list is empty or numbers separated by commas. */
    bool portListValid() const;
    /** Returns the SQLite file path, resolved against the program folder. */
    QString sqliteFilePath() const;
};

/**
 * Returns the password held inside a padded value: \a len characters from the
 * 1-based position \a start. A start beyond the end or a length of 0 or less
 * gives an empty text; a start below 1 counts as 1; a short value gives the rest.
 */
QString extractPassword(const QString &padded, int start, int len);

/** The main connection as Quavik.ini gives it (values trimmed). */
ConnectionSettings readMainConnection(const QString &folder);
/** The image connection as LocalSvr.ini gives it (values as read, not trimmed again). */
ConnectionSettings readImageConnection(const QString &folder);

/** Returns the OLE DB connection string of the main connection. */
QString mainConnectionString(const ConnectionSettings &s);
/** Returns the OLE DB connection string of the image connection. */
QString imageConnectionString(const ConnectionSettings &s);

/** The five values of ODBC.ini that describe the image data source. */
struct OdbcSettings {
    QString dsn = QStringLiteral("Arrive");
    QString description = QStringLiteral("Arrive_Database");
    QString server = QStringLiteral("localhost");
    QString network = QStringLiteral("dbmssocn");
    QString database = QStringLiteral("Arrive");
};

/** Reads ODBC.ini with its defaults. */
OdbcSettings readOdbcSettings(const QString &folder);
/** Returns the NUL-separated, double-NUL-terminated attribute list for the ODBC installer. */
QByteArray odbcAttributes(const OdbcSettings &s);

/** Installation settings of config.ini. */
struct ClientSettings {
    bool showSynopsis = true;
    int delayDays = 2;
    QString companyName;
    QString synopsisText;
};

/** Reads config.ini with its defaults. */
ClientSettings readClientSettings(const QString &folder);

/** Returns the folder the program reads its ini files from (the program's own folder). */
QString programFolder();
