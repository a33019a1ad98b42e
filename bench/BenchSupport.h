#pragma once

#include "Config.h"
#include "Database.h"
#include "Dialect.h"
#include "Schema.h"

#include "Sql.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <functional>
#include <vector>

/** Returns the median of \a v (the upper one of an even count). */
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/**
 * Runs \a f \a repeats times, each inside a transaction on the main
 * connection that is rolled back afterwards; returns the median time in ms.
 */
inline double timedRolledBack(const std::function<void()> &f, int repeats)
{
    std::vector<double> v;
    for (int i = 0; i < repeats; ++i) {
        Transaction t(Database::main());
        QElapsedTimer timer;
        timer.start();
        f();
        v.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(v);
}

/**
 * Runs each of \a fs \a repeats times, interleaved (one of each per round,
 * the order rotating from round to round) so that a busy moment of the shared
 * machine falls on all of them alike; each run inside a transaction on the
 * main connection that is rolled back. Returns the median time of each in ms.
 */
inline std::vector<double> timedRolledBackInterleaved(const std::vector<std::function<void()>> &fs,
                                                      int repeats)
{
    std::vector<std::vector<double>> times(fs.size());
    for (int round = 0; round < repeats; ++round) {
        for (size_t k = 0; k < fs.size(); ++k) {
            const size_t i = (k + size_t(round)) % fs.size();
            Transaction t(Database::main());
            QElapsedTimer timer;
            timer.start();
            fs[i]();
            times[i].push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::vector<double> medians;
    for (const std::vector<double> &v : times)
        medians.push_back(median(v));
    return medians;
}

/** The triggers that keep the table of a consignment's life on GoodsInfo. */
inline const QStringList kRuleTriggers = {QStringLiteral("GoodsInfo_Rules_Update"),
                                          QStringLiteral("GoodsInfo_Rules_Insert"),
                                          QStringLiteral("GoodsInfo_Rules_Delete")};

/**
 * Turns the rules the database keeps on GoodsInfo off or on again on the
 * benchmark's database: the same run measures a change with and without
 * them. Inside an open transaction the switch goes with it.
 */
inline void setLifecycleRules(bool on)
{
    const QSqlDatabase db = Database::main();
    if (Dialect::of(db).backend() == Backend::Sqlite) {
        if (on) {
            for (const QString &sql : Schema::lifecycleRules(Backend::Sqlite))
                Sql::exec(db, sql);
        } else {
            for (const QString &sql : Schema::lifecycleRules(Backend::Sqlite))
                if (sql.startsWith(QLatin1String("drop ")))
                    Sql::exec(db, sql);
        }
    } else {
        for (const QString &t : kRuleTriggers)
            Sql::exec(db, QStringLiteral("alter table GoodsInfo %1 trigger %2")
                              .arg(on ? QStringLiteral("enable") : QStringLiteral("disable"), t));
    }
    // The schema read anew now, not inside the next timed statement.
    Sql::scalar(db, QStringLiteral("select NumID from GoodsInfo where NumID = -1"));
}

/**
 * Runs \a f \a repeats times with the rules and as often without them,
 * interleaved, each run inside a transaction that is rolled back (the rules
 * are taken away inside it, untimed). Returns the median times in ms: with,
 * without.
 */
inline std::pair<double, double> timedWithAndWithoutRules(const std::function<void()> &f,
                                                         int repeats)
{
    // The rules as this program makes them, whatever the copy was made with.
    setLifecycleRules(true);
    std::vector<double> with, without;
    for (int round = 0; round < repeats; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool on = (k + round) % 2 == 0;
            Transaction t(Database::main());
            if (!on)
                setLifecycleRules(false);
            else
                Sql::scalar(Database::main(),
                            QStringLiteral("select NumID from GoodsInfo where NumID = -1"));
            QElapsedTimer timer;
            timer.start();
            f();
            (on ? with : without).push_back(timer.nsecsElapsed() / 1e6);
        }
        // The rolled-back switch: the schema is read anew here, untimed.
        Sql::scalar(Database::main(), QStringLiteral("select NumID from GoodsInfo where NumID = -1"));
    }
    return {median(with), median(without)};
}

/** Prints the cost of the rules for \a what: with, without, and their ratio. */
inline void reportRules(const char *what, const std::pair<double, double> &t)
{
    std::printf("  rules in the database, %-28s with %9.1f ms  without %9.1f ms  ratio %.2f\n", what,
                t.first, t.second, t.second > 0 ? t.first / t.second : 0.0);
}

/** The prefix of a benchmark database on a PostgreSQL server. */
inline const QString kPostgresPrefix = QStringLiteral("postgres://");

/** The prefix of a server database given by the folder of its Quavik.ini. */
inline const QString kIniPrefix = QStringLiteral("ini:");

/** True when \a target names a database on a PostgreSQL server rather than a file. */
inline bool isPostgresTarget(const QString &target)
{
    return target.startsWith(kPostgresPrefix) || target.startsWith(kIniPrefix);
}

/**
 * The connection settings of the benchmark database \a target: a SQLite file
 * path, a server database as postgres://[user@]host[:port]/database, or the
 * server database of the desk's own settings as ini:<folder of Quavik.ini>.
 * The password is never part of the target: it comes from PGPASSWORD, or
 * from the desk's settings for ini:. Statements on the server get no time
 * bound (QUAVIK_BENCH_PG_TIMEOUT_MS sets one), so that a slow statement gives
 * a figure instead of an error. Returns false with the reason in \a error for
 * a target it cannot read.
 */
inline bool benchSettings(const QString &target, ConnectionSettings *s, QString *error)
{
    if (!isPostgresTarget(target)) {
        s->backend = Backend::Sqlite;
        s->hostName = QStringLiteral("localhost");
        s->userName = QStringLiteral("bench");
        s->dataBase = target;
        return true;
    }
    if (target.startsWith(kIniPrefix)) {
        const QString folder = target.mid(kIniPrefix.size());
        *s = readMainConnection(folder);
        if (s->backend != Backend::Postgres || !s->complete()) {
            *error = QStringLiteral("%1/Quavik.ini names no PostgreSQL database").arg(folder);
            return false;
        }
        s->statementTimeoutMs = qEnvironmentVariableIntValue("QUAVIK_BENCH_PG_TIMEOUT_MS");
        return true;
    }
    const QUrl url(target);
    const QString db = url.path().mid(1);
    if (!url.isValid() || url.host().isEmpty() || db.isEmpty() || db.contains(QLatin1Char('/')) ||
        !url.password().isEmpty()) {
        *error = QStringLiteral("expected postgres://[user@]host[:port]/database "
                                "(the password in PGPASSWORD)");
        return false;
    }
    s->backend = Backend::Postgres;
    s->hostName = url.host();
    s->port = url.port(0);
    s->dataBase = db;
    s->userName = url.userName().isEmpty() ? qEnvironmentVariable("PGUSER", QStringLiteral("postgres"))
                                           : url.userName();
    s->password = qEnvironmentVariable("PGPASSWORD");
    s->statementTimeoutMs = qEnvironmentVariableIntValue("QUAVIK_BENCH_PG_TIMEOUT_MS");
    s->lockTimeoutMs = 10000;
    return true;
}

/** Returns \a target as it may be printed (a file path, or the server target; never a password). */
inline QString describeTarget(const QString &target)
{
    return target.startsWith(kPostgresPrefix) ? QUrl(target).toDisplayString(QUrl::RemovePassword)
                                               : target;
}

/**
 * Opens the benchmark database \a target as the main connection: a SQLite
 * file (an existing one only, unless \a create) or a server database (see
 * benchSettings()). Prints the reason and returns false when it cannot.
 */
inline bool openBenchDatabase(const QString &target, bool create = false)
{
    ConnectionSettings s;
    QString error;
    const bool server = isPostgresTarget(target);
    if (!benchSettings(target, &s, &error) || (!server && !create && !QFile::exists(target)) ||
        !Database::open(s, Database::kMain, Database::Kind::Main, &error,
                        create ? Database::Mode::Prepare : Database::Mode::Existing)) {
        std::fprintf(stderr, "cannot open %s %s\n", qPrintable(describeTarget(target)),
                     qPrintable(error));
        return false;
    }
    return true;
}

/** True when the main connection is on a PostgreSQL server. */
inline bool onServer()
{
    return Database::main().driverName() == QLatin1String("QPSQL");
}

/**
 * The planner's steps for \a sql with \a params on the main connection, one
 * line each: SQLite's query plan, or PostgreSQL's plan for these values (the
 * driver cannot prepare an EXPLAIN, so the values go in as quoted literals).
 */
inline QStringList planOf(const QString &sql, const QVariantList &params = {})
{
    const bool server = onServer();
    QSqlQuery q(Database::main());
    if (server) {
        QString text = QStringLiteral("explain ");
        bool inLiteral = false;
        int next = 0;
        for (const QChar c : sql) {
            if (c == QLatin1Char('\''))
                inLiteral = !inLiteral;
            if (c == QLatin1Char('?') && !inLiteral && next < params.size()) {
                const QVariant &v = params.at(next++);
                text += v.isNull() ? QStringLiteral("null") : quoted(v.toString());
            } else {
                text += c;
            }
        }
        if (!q.exec(text))
            return {QStringLiteral("(no plan: %1)").arg(q.lastError().text())};
    } else {
        q.prepare(QStringLiteral("explain query plan ") + sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
    }
    QStringList steps;
    if (!server && !q.exec())
        return {QStringLiteral("(no plan: %1)").arg(q.lastError().text())};
    while (q.next())
        steps << q.value(server ? 0 : 3).toString().trimmed();
    return steps;
}

/** Runs \a f \a repeats times and returns the median time in ms. */
inline double timedMedian(const std::function<void()> &f, int repeats)
{
    std::vector<double> v;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(v);
}

/**
 * The bare statement a figure is compared with: \a sql with \a params run
 * through a plain forward-only query on the main connection, every value of
 * every row read as text. Returns the number of rows.
 */
inline int readBare(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(Database::main());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    q.exec();
    const int cols = q.record().count();
    int n = 0;
    qint64 sink = 0;
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            sink += q.value(c).toString().size();
        ++n;
    }
    return n + int(sink & 0);
}
