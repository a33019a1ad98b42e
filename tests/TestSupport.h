#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>

/**
 * Fresh databases for tests. The backend comes from QUAVIK_TEST_BACKEND
 * ("sqlite", the default, or "postgres"); a PostgreSQL run reads the server
 * from the usual PGHOST/PGPORT/PGUSER/PGPASSWORD variables.
 */
namespace TestSupport
{

/** Returns the backend the tests of this run use. */
Backend backend();
/** The line a program prints when its PostgreSQL run has no server to use. */
inline constexpr const char *kUnavailableMarker =
    "QUAVIK-TEST: PostgreSQL server unavailable, skipped";

/**
 * Returns true when the run can reach its backend (always for SQLite). The
 * first refusal prints kUnavailableMarker, which makes ctest report the
 * program as skipped.
 */
bool available(QString *why = nullptr);

/**
 * Returns true when the test command promised a server (QUAVIK_REQUIRE_POSTGRES=1,
 * set by scripts/test.sh): an unavailable server then fails the tests.
 */
bool serverPromised();

/**
 * Creates a new empty database with the full schema and opens it as the
 * connection \a name. Returns false with a reason when that is impossible.
 */
bool openFreshDatabase(const QString &name, QString *error = nullptr);
/** Closes the connection \a name and drops its database. */
void dropDatabase(const QString &name);

/** Returns settings describing the fresh database last opened as \a name. */
ConnectionSettings settingsOf(const QString &name);

/**
 * Opens a second connection \a name to the database last opened as
 * \a of (the main connection by default), as a second desk would have: for
 * tests of two desks acting on the same rows. Closed by closeSecond().
 */
QSqlDatabase openSecond(const QString &name, const QString &of = QStringLiteral("SQLCon"));
/** Closes and removes the connection \a name opened by openSecond(). */
void closeSecond(const QString &name);

} // namespace TestSupport

/**
 * Skips the test when its backend cannot be reached, or fails it when the
 * test command promised a server.
 */
#define QUAVIK_NEED_BACKEND()                                                                      \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!TestSupport::available(&why_)) {                                                      \
            if (TestSupport::serverPromised())                                                     \
                QFAIL(qPrintable(why_));                                                           \
            QSKIP(qPrintable(why_));                                                               \
        }                                                                                          \
    } while (0)

/** Opens a fresh main database or skips/fails the test with the reason. */
#define QUAVIK_FRESH_DB(name)                                                                      \
    do {                                                                                           \
        QUAVIK_NEED_BACKEND();                                                                     \
        QString why_;                                                                              \
        QVERIFY2(TestSupport::openFreshDatabase(name, &why_), qPrintable(why_));                   \
    } while (0)
