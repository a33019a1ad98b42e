// Fills an empty PostgreSQL database with the contents of a benchmark SQLite
// file (bench/data/big.db), so that the benchmarks can run on the server too.
//
//   load_pg <file.db> postgres://[user@]host[:port]/database
//   load_pg <file.db> ini:<folder of a Quavik.ini naming a PostgreSQL database>
//
// The password comes from PGPASSWORD, or from the ini file, and is never
// printed. The tables are made by the program's own schema code, so they are
// exactly what a desk works on. In one transaction the secondary indexes are
// held back and the triggers are off while the rows go in by COPY (text
// format), and the indexes are made afterwards; then the identity counters
// are set past the highest key the file ever handed out, the tables are
// vacuumed and analysed, and the row counts of both sides are compared.

#include "BenchSupport.h"
#include "Config.h"
#include "Database.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{

struct Failure {
    QString message;
};

[[noreturn]] void fail(const QString &message)
{
    throw Failure{message};
}

// --- the server side, through libpq -----------------------------------------

class Server
{
public:
    explicit Server(const ConnectionSettings &s)
    {
        const QByteArray host = s.hostName.toUtf8();
        // One port, or one per host of a server list; the server that takes writes.
        const QByteArray port = s.portList().toUtf8();
        const bool hostList = s.hostName.contains(QLatin1Char(','));
        const QByteArray user = s.userName.toUtf8();
        const QByteArray db = s.dataBase.toUtf8();
        const QByteArray password = s.password.toUtf8();
        std::vector<const char *> keys{"host", "user", "dbname", "client_encoding",
                                       "application_name"};
        std::vector<const char *> values{host.constData(), user.constData(), db.constData(),
                                         "UTF8", "quavik load_pg"};
        if (!port.isEmpty()) {
            keys.push_back("port");
            values.push_back(port.constData());
        }
        if (hostList) {
            keys.push_back("target_session_attrs");
            values.push_back("read-write");
        }
        if (!password.isEmpty()) {
            keys.push_back("password");
            values.push_back(password.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QStringLiteral("cannot connect: %1").arg(error()));
    }
    ~Server() { PQfinish(m_conn); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    QString error() const { return QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(); }

    /** Runs \a sql with the text parameters \a params; returns the rows as text. */
    QList<QStringList> query(const QString &sql, const QStringList &params = {})
    {
        const QByteArray text = sql.toUtf8();
        QList<QByteArray> bytes;
        std::vector<const char *> values;
        for (const QString &p : params)
            bytes.append(p.toUtf8());
        for (const QByteArray &b : bytes)
            values.push_back(b.constData());
        PGresult *r = PQexecParams(m_conn, text.constData(), int(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString e = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            fail(QStringLiteral("%1\n  in: %2").arg(e, sql));
        }
        QList<QStringList> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList row;
            for (int c = 0; c < PQnfields(r); ++c)
                row.append(PQgetisnull(r, i, c) ? QString()
                                                : QString::fromUtf8(PQgetvalue(r, i, c)));
            rows.append(row);
        }
        PQclear(r);
        return rows;
    }

    void exec(const QString &sql) { query(sql); }

    void beginCopy(const QString &sql)
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!ok)
            fail(QStringLiteral("%1\n  in: %2").arg(error(), sql));
    }

    void putCopy(const std::string &data)
    {
        if (!data.empty() && PQputCopyData(m_conn, data.data(), int(data.size())) != 1)
            fail(QStringLiteral("COPY: %1").arg(error()));
    }

    /** Ends the COPY; returns the number of rows the server took. */
    qint64 endCopy()
    {
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            fail(QStringLiteral("COPY: %1").arg(error()));
        qint64 n = -1;
        QString problem;
        while (PGresult *r = PQgetResult(m_conn)) {
            if (PQresultStatus(r) == PGRES_COMMAND_OK)
                n = QByteArray(PQcmdTuples(r)).toLongLong();
            else
                problem = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        }
        if (!problem.isEmpty())
            fail(QStringLiteral("COPY: %1").arg(problem));
        return n;
    }

    /** Quotes \a name as an identifier the way the server does. */
    QString ident(const QString &name)
    {
        const QByteArray b = name.toUtf8();
        char *q = PQescapeIdentifier(m_conn, b.constData(), size_t(b.size()));
        if (!q)
            fail(error());
        const QString s = QString::fromUtf8(q);
        PQfreemem(q);
        return s;
    }

private:
    PGconn *m_conn = nullptr;
};

// --- the file side, through SQLite's own interface ---------------------------

class File
{
public:
    explicit File(const QString &path)
    {
        // Read-only: the shared benchmark file is never written.
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot open %1: %2").arg(path, error()));
    }
    ~File() { sqlite3_close(m_db); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("%1\n  in: %2").arg(error(), sql));
        return st;
    }

    /** The values of the first column of \a sql, as text. */
    QStringList column(const QString &sql)
    {
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(prepare(sql), sqlite3_finalize);
        QStringList out;
        while (sqlite3_step(st.get()) == SQLITE_ROW)
            out.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))));
        return out;
    }

    qint64 count(const QString &table)
    {
        const QStringList c = column(QStringLiteral("select count(*) from \"%1\"").arg(table));
        return c.isEmpty() ? -1 : c.first().toLongLong();
    }

private:
    sqlite3 *m_db = nullptr;
};

// How a column's values are written for the server.
enum class Kind { Text, Integer, Numeric, Bytes };

Kind kindOf(const QString &serverType)
{
    if (serverType == QLatin1String("bytea"))
        return Kind::Bytes;
    if (serverType == QLatin1String("integer") || serverType == QLatin1String("smallint") ||
        serverType == QLatin1String("bigint"))
        return Kind::Integer;
    if (serverType.startsWith(QLatin1String("numeric")))
        return Kind::Numeric;
    return Kind::Text;
}

// Appends \a n bytes of text to a COPY line, escaping what the text format
// gives a meaning: the backslash, tab, newline and carriage return.
void appendEscaped(std::string &out, const char *s, int n)
{
    for (int i = 0; i < n; ++i) {
        const char c = s[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

struct Column {
    QString name;
    Kind kind;
    int scale = -1; // digits after the point a numeric column keeps; -1: any
};

// The scale of a server type such as "numeric(10,1)"; -1 when it has none.
int scaleOf(const QString &serverType)
{
    const int comma = serverType.indexOf(QLatin1Char(','));
    if (!serverType.startsWith(QLatin1String("numeric(")) || comma < 0)
        return -1;
    return serverType.mid(comma + 1).chopped(1).toInt();
}

// The digits after the point of the decimal text \a s ("12.50" has one,
// "1.5e-05" six), trailing zeros not counted.
int fractionDigits(QByteArray s)
{
    int exponent = 0;
    const int e = int(qMax(s.indexOf('e'), s.indexOf('E')));
    if (e >= 0) {
        exponent = s.mid(e + 1).toInt();
        s.truncate(e);
    }
    const int dot = int(s.indexOf('.'));
    QByteArray fraction = dot >= 0 ? s.mid(dot + 1) : QByteArray();
    while (fraction.endsWith('0'))
        fraction.chop(1);
    return qMax(0, int(fraction.size()) - exponent);
}

/**
 * Appends the value of column \a i of the current row of \a st as a COPY
 * field. Throws for a value the server column cannot hold unchanged (a text
 * in a number column, a fraction in an integer column, a NUL in a text), so
 * that nothing is loaded different from the file.
 */
void appendValue(std::string &out, sqlite3_stmt *st, int i, const Column &col,
                 const QString &table, qint64 row)
{
    const int type = sqlite3_column_type(st, i);
    auto refuse = [&](const char *why) {
        fail(QStringLiteral("%1.%2, row %3: %4")
                 .arg(table, col.name)
                 .arg(row)
                 .arg(QLatin1String(why)));
    };
    if (type == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    if (col.kind == Kind::Bytes) {
        const auto *b = static_cast<const unsigned char *>(sqlite3_column_blob(st, i));
        const int n = sqlite3_column_bytes(st, i);
        static const char hex[] = "0123456789abcdef";
        out += "\\\\x"; // the bytea hex form, its backslash doubled for COPY
        for (int k = 0; k < n; ++k) {
            out += hex[b[k] >> 4];
            out += hex[b[k] & 15];
        }
        return;
    }
    if (type == SQLITE_INTEGER) {
        out += std::to_string(sqlite3_column_int64(st, i));
        return;
    }
    if (type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(st, i);
        if (col.kind == Kind::Integer) {
            if (d != std::floor(d) || std::fabs(d) > 9.0e15)
                refuse("a fraction in an integer column");
            out += std::to_string(qint64(d));
            return;
        }
        // SQLite's own text of a real has at most 15 significant digits,
        // which gives back the decimal the desk wrote; a value with more
        // decimals than the server column keeps would be rounded there.
        const QByteArray t(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        if (col.scale >= 0 && fractionDigits(t) > col.scale)
            refuse("more decimals than the server column keeps");
        out.append(t.constData(), size_t(t.size()));
        return;
    }
    // Text (or a blob in a text column): UTF-8 as it stands.
    const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    const int n = sqlite3_column_bytes(st, i);
    if (col.kind != Kind::Text) {
        const QByteArray t = QByteArray(s, n).trimmed();
        bool ok = false;
        if (col.kind == Kind::Integer)
            t.toLongLong(&ok);
        else
            t.toDouble(&ok);
        if (!ok)
            refuse("a text in a number column");
        if (col.kind == Kind::Numeric && col.scale >= 0 && fractionDigits(t) > col.scale)
            refuse("more decimals than the server column keeps");
        out.append(t.constData(), size_t(t.size()));
        return;
    }
    if (std::memchr(s, 0, size_t(n)))
        refuse("a NUL character, which a server text cannot hold");
    appendEscaped(out, s, n);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 3 || !isPostgresTarget(a.at(2))) {
        std::fprintf(stderr, "usage: load_pg <file.db> postgres://[user@]host[:port]/database\n"
                             "       load_pg <file.db> ini:<folder of Quavik.ini>\n"
                             "  (the password, when one is needed, in PGPASSWORD or the ini file)\n");
        return 2;
    }
    const QString filePath = a.at(1);
    const QString target = a.at(2);
    try {
        if (!QFile::exists(filePath))
            fail(QStringLiteral("no such file: %1").arg(filePath));
        File file(filePath);
        const QStringList fileVersion =
            file.column(QStringLiteral("select Version from SchemaVersion where Target = 'main'"));
        if (fileVersion.isEmpty() ||
            fileVersion.first().toInt() > Schema::currentVersion(Schema::Target::Main))
            fail(QStringLiteral("%1 holds no schema this program knows").arg(filePath));

        QElapsedTimer total;
        total.start();

        // The tables, by the program's own schema code.
        ConnectionSettings settings;
        QString error;
        if (!benchSettings(target, &settings, &error))
            fail(error);
        if (!Database::open(settings, Database::kMain, Database::Kind::Main, &error,
                            Database::Mode::Prepare))
            fail(QStringLiteral("cannot prepare %1: %2").arg(describeTarget(target), error));
        Database::main().close();

        Server pg(settings);
        pg.exec(QStringLiteral("set synchronous_commit = off"));
        pg.exec(QStringLiteral("set maintenance_work_mem = '256MB'"));
        pg.exec(QStringLiteral("set statement_timeout = 0"));
        if (pg.query(QStringLiteral("select count(*) from GoodsInfo")).first().first() != QLatin1String("0"))
            fail(QStringLiteral("%1 holds consignments already: load into an empty database")
                     .arg(describeTarget(target)));

        // Every table of the schema but its version and its generation (the
        // server's own, made by its init), in the server's column order.
        const QList<QStringList> columnRows = pg.query(QStringLiteral(
            "select c.relname, a.attname, format_type(a.atttypid, a.atttypmod) "
            "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "join pg_attribute a on a.attrelid = c.oid "
            "where n.nspname = current_schema() and c.relkind = 'r' and a.attnum > 0 "
            "and not a.attisdropped and c.relname not in ('schemaversion', 'dbgeneration') "
            "order by c.relname, a.attnum"));
        QStringList tables;
        QHash<QString, QList<Column>> columns;
        for (const QStringList &r : columnRows) {
            if (!columns.contains(r.at(0)))
                tables.append(r.at(0));
            columns[r.at(0)].append({r.at(1), kindOf(r.at(2)), scaleOf(r.at(2))});
        }

        // The file's tables and columns, by lower-case name (the server folds them).
        QHash<QString, QString> fileTables; // lower case -> the file's spelling
        for (const QString &t : file.column(QStringLiteral(
                 "select name from sqlite_master where type = 'table' and name not like 'sqlite_%'")))
            fileTables.insert(t.toLower(), t);
        for (auto it = fileTables.cbegin(); it != fileTables.cend(); ++it)
            if (it.key() != QLatin1String("schemaversion") &&
                it.key() != QLatin1String("dbgeneration") && !columns.contains(it.key()))
                fail(QStringLiteral("the file's table %1 has no place on the server").arg(it.value()));

        // Hold back every index that is not a key or unique constraint.
        const QList<QStringList> indexes = pg.query(QStringLiteral(
            "select quote_ident(ic.relname), pg_get_indexdef(i.indexrelid) "
            "from pg_index i join pg_class ic on ic.oid = i.indexrelid "
            "join pg_class tc on tc.oid = i.indrelid "
            "join pg_namespace n on n.oid = tc.relnamespace "
            "where n.nspname = current_schema() and tc.relkind = 'r' "
            "and not exists (select 1 from pg_constraint k where k.conindid = i.indexrelid) "
            "order by ic.relname"));
        // One transaction from here to the made indexes: a load that stops
        // halfway leaves the empty tables, indexes and triggers as they were.
        pg.exec(QStringLiteral("begin"));
        for (const QStringList &ix : indexes)
            pg.exec(QStringLiteral("drop index %1").arg(ix.at(0)));
        // The file's rows hold what the triggers wrote when they went in (a
        // user's rights row, a deleted consignment's copy): COPY fires row
        // triggers, so they are off while it runs.
        for (const QString &table : tables)
            pg.exec(QStringLiteral("alter table %1 disable trigger user").arg(pg.ident(table)));

        // The rows.
        QElapsedTimer copyTime;
        copyTime.start();
        qint64 rows = 0;
        for (const QString &table : tables) {
            const QString fileTable = fileTables.value(table);
            if (fileTable.isEmpty())
                continue; // a table newer than the file: left empty
            // The file's columns by lower-case name; the server's that the file
            // lacks keep their defaults.
            QHash<QString, QString> fileCols;
            {
                std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> info(
                    file.prepare(QStringLiteral("select name from pragma_table_info(?)")),
                    sqlite3_finalize);
                const QByteArray t = fileTable.toUtf8();
                sqlite3_bind_text(info.get(), 1, t.constData(), t.size(), SQLITE_TRANSIENT);
                while (sqlite3_step(info.get()) == SQLITE_ROW) {
                    const QString c = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 0)));
                    fileCols.insert(c.toLower(), c);
                }
            }
            QList<Column> cols;
            QStringList select, target;
            QSet<QString> serverCols;
            for (const Column &c : columns.value(table)) {
                serverCols.insert(c.name);
                if (!fileCols.contains(c.name))
                    continue;
                cols.append(c);
                select.append(QLatin1Char('"') + fileCols.value(c.name) + QLatin1Char('"'));
                target.append(pg.ident(c.name));
            }
            for (auto it = fileCols.cbegin(); it != fileCols.cend(); ++it)
                if (!serverCols.contains(it.key()))
                    fail(QStringLiteral("the file's column %1.%2 has no place on the server")
                             .arg(fileTable, it.value()));

            QElapsedTimer t;
            t.start();
            pg.beginCopy(QStringLiteral("copy %1 (%2) from stdin")
                             .arg(pg.ident(table), target.join(QLatin1String(", "))));
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(
                file.prepare(QStringLiteral("select %1 from \"%2\"")
                                 .arg(select.join(QLatin1String(", ")), fileTable)),
                sqlite3_finalize);
            std::string buf;
            buf.reserve(1 << 20);
            qint64 n = 0;
            int rc;
            while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
                for (int i = 0; i < cols.size(); ++i) {
                    if (i > 0)
                        buf += '\t';
                    appendValue(buf, st.get(), i, cols.at(i), fileTable, n + 1);
                }
                buf += '\n';
                ++n;
                if (buf.size() >= (1 << 20)) {
                    pg.putCopy(buf);
                    buf.clear();
                }
            }
            if (rc != SQLITE_DONE)
                fail(QStringLiteral("reading %1: %2").arg(fileTable, file.error()));
            pg.putCopy(buf);
            const qint64 taken = pg.endCopy();
            if (taken != n)
                fail(QStringLiteral("%1: the server took %2 of %3 rows").arg(table).arg(taken).arg(n));
            rows += n;
            if (n > 0)
                std::printf("%-22s %9lld rows  %7.1f s\n", qPrintable(table), n, t.elapsed() / 1000.0);
            std::fflush(stdout);
        }
        const double copySeconds = copyTime.elapsed() / 1000.0;

        // The indexes held back.
        QElapsedTimer indexTime;
        indexTime.start();
        for (const QStringList &ix : indexes)
            pg.exec(ix.at(1));
        const double indexSeconds = indexTime.elapsed() / 1000.0;
        for (const QString &table : tables)
            pg.exec(QStringLiteral("alter table %1 enable trigger user").arg(pg.ident(table)));
        pg.exec(QStringLiteral("commit"));

        // Each identity counter past the highest key the file handed out,
        // deleted rows included (SQLite's autoincrement never hands one out twice).
        QHash<QString, qint64> fileSequence;
        if (!file.column(QStringLiteral("select name from sqlite_master where name = 'sqlite_sequence'"))
                 .isEmpty()) {
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> seq(
                file.prepare(QStringLiteral("select name, seq from sqlite_sequence")), sqlite3_finalize);
            while (sqlite3_step(seq.get()) == SQLITE_ROW)
                fileSequence.insert(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(seq.get(), 0)))
                        .toLower(),
                    sqlite3_column_int64(seq.get(), 1));
        }
        const QList<QStringList> identities = pg.query(QStringLiteral(
            "select c.relname, a.attname, pg_get_serial_sequence(quote_ident(c.relname), a.attname) "
            "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "join pg_attribute a on a.attrelid = c.oid "
            "where n.nspname = current_schema() and c.relkind = 'r' and a.attnum > 0 "
            "and pg_get_serial_sequence(quote_ident(c.relname), a.attname) is not null"));
        for (const QStringList &id : identities) {
            const QString top = pg.query(QStringLiteral("select coalesce(max(%1), 0) from %2")
                                             .arg(pg.ident(id.at(1)), pg.ident(id.at(0))))
                                    .first()
                                    .first();
            const qint64 last = qMax(top.toLongLong(), fileSequence.value(id.at(0), 0));
            if (last > 0)
                pg.query(QStringLiteral("select setval($1::regclass, $2::bigint, true)"),
                         {id.at(2), QString::number(last)});
            else
                pg.query(QStringLiteral("select setval($1::regclass, 1, false)"), {id.at(2)});
        }

        // Statistics for the planner, and the visibility map the index-only
        // scans need (a table just filled by COPY has none).
        QElapsedTimer analyzeTime;
        analyzeTime.start();
        pg.exec(QStringLiteral("vacuum (analyze)"));
        const double analyzeSeconds = analyzeTime.elapsed() / 1000.0;

        // Both sides hold the same number of rows in every table.
        bool same = true;
        for (const QString &table : tables) {
            const QString fileTable = fileTables.value(table);
            if (fileTable.isEmpty())
                continue;
            const qint64 inFile = file.count(fileTable);
            const qint64 onServer =
                pg.query(QStringLiteral("select count(*) from %1").arg(pg.ident(table)))
                    .first()
                    .first()
                    .toLongLong();
            if (inFile != onServer) {
                std::fprintf(stderr, "%s: %lld rows in the file, %lld on the server\n",
                             qPrintable(table), inFile, onServer);
                same = false;
            }
        }
        if (!same)
            return 1;

        std::printf("loaded %lld rows into %s: copy %.1f s (%.0f rows/s), %d indexes %.1f s, "
                    "vacuum and analyse %.1f s, total %.1f s; row counts match\n",
                    rows, qPrintable(describeTarget(target)), copySeconds,
                    copySeconds > 0 ? rows / copySeconds : 0.0, int(indexes.size()), indexSeconds,
                    analyzeSeconds, total.elapsed() / 1000.0);
        return 0;
    } catch (const Failure &f) {
        std::fprintf(stderr, "load_pg: %s\n", qPrintable(f.message));
        return 1;
    }
}
