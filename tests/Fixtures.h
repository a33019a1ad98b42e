#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QStringList>
#include <QVariantHash>

/**
 * Rows the tests of every window start from, written on the main connection.
 */
namespace Fixtures
{

/**
 * Adds a consignment with \a columns (GoodsInfo column names to values) and
 * returns its number.
 */
int addConsignment(const QVariantHash &columns);

/**
 * Runs \a sql with \a params on \a db past the rules the database keeps on the
 * consignments (BulkWrites): a test standing a consignment in a state at once,
 * or doing at once what another desk does in several changes.
 */
void pastRules(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});

/**
 * Adds a user of branch \a addr holding \a rights (right names of the
 * program's list; the others stay off) and returns the user's number.
 */
int addUser(const QString &login, const QString &userName, const QString &addr,
            const QStringList &rights = {}, const QString &level = QStringLiteral("Users"));

} // namespace Fixtures
