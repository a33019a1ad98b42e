/*
 * Turns lists of consignment numbers into guarded updates, display lines and opened report lists.
 * matchCar() and cancelCash() follow one path: describe the new column values and the log line in
 * a GuardedChange::Change, apply it to the whole list, then translate the outcome into a status
 * for the window. Car matching spans two steps: the lines from matchedLines() come back as
 * shownMatched, and the database rebuilds the same text to see whether a row still reads as it
 * did. The text built by linesOf() and by matchedKeyExpr() therefore has to stay identical.
 */
#include "Dispatch.h"

#include "DataSet.h"
#include "Database.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "OperationLog.h"
#include "Public.h"
#include "ReportTemplates.h"
#include "Sql.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace Dispatch
{

namespace
{

QSqlDatabase connectionOr(QSqlDatabase db)
{
    // The default argument is an invalid handle, which stands for the main connection.
    return db.isValid() ? db : Database::main();
}

QList<int> asInts(const QList<qint64> &ids)
{
    QList<int> out;
    out.reserve(ids.size());
    for (qint64 id : ids)
        out.append(int(id));
    return out;
}

QString text(const QSqlQuery &q, int column)
{
    return q.value(column).isNull() ? QString() : q.value(column).toString();
}

// The text of a matched consignment as the user is shown it, built the same
// way by the database for the update's check.
QString matchedKeyExpr(const QSqlDatabase &db)
{
    // Has to give exactly what matchedLines() gives: same columns, same order, "--" between them,
    // and a null date as "". Number 1205 with driver A and no date reads "1205--A--" on both
    // sides; any difference in format would make every re-assignment look like another desk's
    // change.
    return Dialect::of(db).concat({QStringLiteral("cast(NumID as varchar(20))"),
                                   QStringLiteral("'--'"), QStringLiteral("Motorman"),
                                   QStringLiteral("'--'"),
                                   QStringLiteral("coalesce(MatchCarDate,'')")});
}

} // namespace

// --- common -----------------------------------------------------------------------------

int countExisting(const QList<qint64> &ids, QSqlDatabase db)
{
    // An empty list is answered without a query. Otherwise rows are counted, not entries: 5, 5, 9
    // gives 2 when both numbers exist.
    if (ids.isEmpty())
        return 0;
    return Sql::scalar(connectionOr(db),
                       QStringLiteral("select count(*) from GoodsInfo where NumID in ") +
                           GuardedChange::inList(ids))
        .toInt();
}

QString listText(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines)
        out += line + QStringLiteral("\n\r");
    return out;
}

// --- car matching -----------------------------------------------------------------------

QString confirmedCaption()
{
    // Takes the first rule of the car matching definition, so that rule has to remain the one
    // about confirmation.
    return Lifecycle::definition(Lifecycle::Change::MatchCar).rules.first().refusal +
           QStringLiteral("\n\r");
}

QString matchedCaption()
{
    return QStringLiteral("已经配车的记录信息有：\n\r");
}

namespace
{

// The rows of \a ids meeting \a condition, ascending by number, as lines of
// \a columns joined by "--" (a null reads as "").
QStringList linesOf(const QList<qint64> &ids, const QString &columns, const QString &condition,
                    QSqlDatabase db)
{
    QStringList lines;
    if (ids.isEmpty())
        return lines;
    // The columns and the condition are pasted in as SQL, so they must come from code and not from
    // typed text. The condition follows an "and": a bare "or" in it would let in rows outside the
    // list.
    QSqlQuery q =
        Sql::exec(connectionOr(db), QStringLiteral("select ") + columns +
                                        QStringLiteral(" from GoodsInfo where NumID in ") +
                                        GuardedChange::inList(ids) + QStringLiteral(" and ") +
                                        condition + QStringLiteral(" order by NumID"));
    // The width is read from the result, so the same loop serves the three columns of
    // matchedLines() and the four of confirmedLines().
    const int n = q.record().count();
    while (q.next()) {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts.append(text(q, i));
        lines.append(parts.join(QStringLiteral("--")));
    }
    return lines;
}

} // namespace

QStringList confirmedLines(const QList<qint64> &ids, QSqlDatabase db)
{
    return linesOf(ids, QStringLiteral("NumID, Motorman, MatchCarDate, ConfirmMan"),
                   Lifecycle::sql(Lifecycle::State::Confirmed), db);
}

QStringList matchedLines(const QList<qint64> &ids, QSqlDatabase db)
{
    return linesOf(ids, QStringLiteral("NumID, Motorman, MatchCarDate"),
                   Lifecycle::sql(Lifecycle::State::Matched), db);
}

QString matchCarAction(const QString &driver)
{
    return Lifecycle::definition(Lifecycle::Change::MatchCar).action + driver;
}

MatchResult matchCar(const QList<qint64> &ids, const QString &driver, const QString &userName,
                     const QStringList &shownMatched, QSqlDatabase db)
{
    db = connectionOr(db);
    MatchResult result;
    // Read once, so that the three date columns and the log line carry the same time.
    const QString now = ServerTimeText(db);

    GuardedChange::Change change(Lifecycle::Change::MatchCar);
    change.set(QStringLiteral("Motorman"), driver.trimmed())
        .set(QStringLiteral("MatchCarDate"), now)
        .set(QStringLiteral("DeliverDate"), now)
        .set(QStringLiteral("UpdateTime"), now)
        .set(QStringLiteral("DeliverMode"), QStringLiteral("送货"));
    // A row with a driver is re-assigned only as the user saw it: a row
    // another dispatcher matched meanwhile reads differently and stops the list.
    change.condition = Lifecycle::sql(Lifecycle::State::NotMatched);
    // Two shown lines add "or key in (?,?)", with the lines bound in the order of their marks.
    // With none shown the clause is left out, and only rows without a driver qualify.
    if (!shownMatched.isEmpty()) {
        QStringList marks;
        for (const QString &line : shownMatched) {
            marks.append(QStringLiteral("?"));
            change.conditionParams.append(line);
        }
        change.condition += QStringLiteral(" or ") + matchedKeyExpr(db) + QStringLiteral(" in (") +
                            marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    change.logLine = OperationLog::line(userName, now, matchCarAction(driver));

    const GuardedChange::Outcome out = GuardedChange::apply(ids, change, db);
    if (out.complete()) {
        result.status = MatchResult::Matched;
        result.changed = out.changed;
        result.logLine = change.logLine;
        return result;
    }
    // Not complete and yet nothing refused means that no row of the list was there to change.
    if (out.refused.isEmpty()) {
        result.status = MatchResult::NoneFound;
        return result;
    }
    // Why the rows were refused is read afresh: a confirmation outranks a
    // change of driver, as it does in the checks before the question.
    result.confirmedLines = confirmedLines(ids, db);
    result.status =
        result.confirmedLines.isEmpty() ? MatchResult::MatchedChanged : MatchResult::Confirmed;
    return result;
}

void openDispatchList(DataSet &list, const QList<qint64> &ids)
{
    list.close();
    list.open(ReportTemplates::matchCarListSql(asInts(ids)));
}

// --- cash cancellation ------------------------------------------------------------------

QString confirmedVoidText()
{
    // The system's own heading, kept as the cashiers know it; the rows say why.
    return QStringLiteral("这些记录包含已经收银记录，不符合返货要求！");
}

QString cancellationAction(const QString &reason)
{
    const QString action = Lifecycle::definition(Lifecycle::Change::CashVoid).action;
    if (reason.isEmpty())
        return action;
    return action + QStringLiteral("并修改了数据，添加了备注：{") + reason + QLatin1Char('}');
}

CancelResult cancelCash(const QList<qint64> &ids, const QString &reason, const QString &userName,
                        QSqlDatabase db)
{
    db = connectionOr(db);
    CancelResult result;
    const QString now = ServerTimeText(db);

    GuardedChange::Change change(Lifecycle::Change::CashVoid);
    // These go through setSql() because null is an SQL expression here; the server time below is
    // passed as a value.
    for (const char *column :
         {"DeliverDate", "FactDirection", "Motorman", "MatchCarDate", "Signatory", "SignForDate",
          "PrintMan", "DeliverMode", "GetMoneyMan", "GetMoneyDate"})
        change.setSql(QString::fromLatin1(column), QStringLiteral("null"));
    change.setSql(QStringLiteral("PrintCount"), QStringLiteral("0"))
        .set(QStringLiteral("UpdateTime"), now);
    change.logLine = OperationLog::line(userName, now, cancellationAction(reason));
    // Without a reason the remark stays as it was, null included.
    if (!reason.isEmpty())
        change.remark = reason;

    const GuardedChange::Outcome out = GuardedChange::apply(ids, change, db);
    if (out.complete()) {
        result.status = CancelResult::Voided;
        result.changed = out.changed;
        result.logLine = change.logLine;
    } else {
        // Any refusal is reported as Confirmed. Unlike in matchCar(), the reasons come with the
        // outcome itself, so no second read is needed; each line joins the number and its reason,
        // as in "1205--reason".
        result.status = out.refused.isEmpty() ? CancelResult::NoneFound : CancelResult::Confirmed;
        for (qint64 id : out.refused)
            result.refusedLines << QString::number(id) + QStringLiteral("--") +
                                       out.refusals.value(id);
    }
    return result;
}

// --- pick-up list ---------------------------------------------------------------------------

QList<qint64> pickUpNumbers(const QString &addr, PickUpKey key, const QString &value,
                            const QString &from, const QString &to, QSqlDatabase db)
{
    // A column name cannot be bound as a parameter, so it is chosen from two fixed names, while
    // the typed value is bound.
    const QString column =
        key == PickUpKey::Waybill ? QStringLiteral("waybill") : QStringLiteral("scheduledflight");
    // The date condition is inserted as finished text: it has to bring its own leading "and" when
    // it is not empty, and no placeholder, since the three values bound below match the three
    // marks written here in order.
    QSqlQuery q = Sql::exec(connectionOr(db),
                            QStringLiteral("select numid from goodsinfo where addr = ? and "
                                           "arrivedstate = ? and ") +
                                column + QStringLiteral(" = ?") +
                                DateRangeCondition(from, to, QStringLiteral("InputDate")) +
                                QStringLiteral(" order by numid"),
                            {addr, QStringLiteral("未到"), value.trimmed()});
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

void openPickUpList(DataSet &list, const QList<qint64> &ids)
{
    list.close();
    list.open(ReportTemplates::goodsListSql(asInts(ids)));
    // The report starts a group wherever the waybill changes, so each
    // waybill's rows must stand together; the sort is stable and keeps the
    // database's order within a waybill.
    list.sort(QStringLiteral("waybill"), Qt::AscendingOrder);
    // Comes after the sort, so that the list stands on the first row of the new order.
    list.first();
}

} // namespace Dispatch
