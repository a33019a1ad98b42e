#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>

/**
 * Fresh databases for tests. The backend comes from QUAVIK_TEST_BACKEND
 * ("sqlite", the default, or "postgres"); a PostgreSQL run reads the server
 * from the usual PGHOST/PGPORT/PGUSER/PGPASSWORD variables.
 */
namespace TestSupport {

/** Returns the backend the tests of this run use. */
Backend backend();
/** Returns true when the run can reach its backend (always for SQLite). */
bool available(QString *why = nullptr);

/**
 * Creates a new empty database with the full schema and opens it as the
 * connection \a name. Returns false with a reason when that is impossible.
 */
bool openFreshDatabase(const QString &name, QString *error = nullptr);
/** Closes the connection \a name and drops its database. */
void dropDatabase(const QString &name);

/** Returns settings describing the fresh database last opened as \a name. */
ConnectionSettings settingsOf(const QString &name);

} // namespace TestSupport

/** Opens a fresh main database or skips/fails the test with the reason. */
#define QUAVIK_FRESH_DB(name)                                                                      \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!TestSupport::available(&why_))                                                        \
            QSKIP(qPrintable(why_));                                                               \
        QVERIFY2(TestSupport::openFreshDatabase(name, &why_), qPrintable(why_));                   \
    } while (0)
