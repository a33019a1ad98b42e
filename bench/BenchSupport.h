#pragma once

#include "Config.h"
#include "Database.h"

#include <QFile>
#include <QString>

#include <cstdio>

/**
 * Opens the benchmark database file \a path as the main connection (an
 * existing file only, unless \a create). Prints the reason and returns false
 * when it cannot.
 */
inline bool openBenchDatabase(const QString &path, bool create = false)
{
    ConnectionSettings s;
    s.backend = Backend::Sqlite;
    s.hostName = QStringLiteral("localhost");
    s.userName = QStringLiteral("bench");
    s.dataBase = path;
    QString error;
    if ((!create && !QFile::exists(path)) ||
        !Database::open(s, Database::kMain, Database::Kind::Main, &error,
                        create ? Database::Mode::Prepare : Database::Mode::Existing)) {
        std::fprintf(stderr, "cannot open %s %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}
