#include "GuardedChange.h"

#include "Consignment.h"

#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "Sql.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace GuardedChange
{

namespace
{

QList<qint64> sortedUnique(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QList<qint64> readIds(QSqlQuery &q)
{
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    return sortedUnique(ids);
}

} // namespace

QString inList(const QList<qint64> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts.append(QString::number(id));
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool parseNumbers(const QStringList &entries, QList<qint64> &ids, QString *bad)
{
    ids.clear();
    for (const QString &entry : entries) {
        const QString text = entry.trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        // A sign or blanks inside are typing slips, not consignment numbers.
        const bool digitsOnly =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
        if (!ok || !digitsOnly || id > std::numeric_limits<qint32>::max()) {
            if (bad)
                *bad = text;
            ids.clear();
            return false;
        }
        if (!ids.contains(id))
            ids.append(id);
    }
    return true;
}

Change &Change::set(const QString &column, const QVariant &value)
{
    if (tooLong.isEmpty() && value.metaType().id() == QMetaType::QString)
        tooLong = Consignment::lengthProblem(column, value.toString());
    return setSql(column, QStringLiteral("?"), {value});
}

Change &Change::setSql(const QString &column, const QString &expression, const QVariantList &params)
{
    columns.append(column);
    expressions.append(expression);
    assignmentParams += params;
    return *this;
}

namespace
{

// The value of rows [lo, hi) of \a v (sorted by number) as an expression over
// NumID: a balanced tree of comparisons, so that each row meets a handful of
// them however long the list; a run of rows with one value is one leaf. Only
// numbers of the program's own go into it.
QString perRowExpression(const QString &column, const QList<std::pair<qint64, qint64>> &v,
                         qsizetype lo, qsizetype hi)
{
    bool same = true;
    for (qsizetype i = lo + 1; i < hi && same; ++i)
        same = v.at(i).second == v.at(lo).second;
    if (same)
        return QString::number(v.at(lo).second);
    const qsizetype mid = lo + (hi - lo) / 2;
    return QStringLiteral("case when NumID < ") + QString::number(v.at(mid).first) +
           QStringLiteral(" then ") + perRowExpression(column, v, lo, mid) +
           QStringLiteral(" else ") + perRowExpression(column, v, mid, hi) + QStringLiteral(" end");
}

} // namespace

Change &Change::setPerRow(const QString &column, const QList<std::pair<qint64, qint64>> &values)
{
    QList<std::pair<qint64, qint64>> v = values;
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(),
                        [](const auto &a, const auto &b) { return a.first == b.first; }),
            v.end());
    if (v.isEmpty())
        return setSql(column, column);
    // A few values (counts of receipts) go by one list of numbers each; many
    // (fees by weight) by the tree. Rows outside the list keep their value;
    // the update reaches none of them.
    QMap<qint64, QList<qint64>> byValue;
    for (const auto &p : v)
        byValue[p.second].append(p.first);
    QString e = QStringLiteral("case");
    if (byValue.size() <= 8) {
        for (auto it = byValue.cbegin(); it != byValue.cend(); ++it)
            e += QStringLiteral(" when NumID in ") + inList(it.value()) + QStringLiteral(" then ") +
                 QString::number(it.key());
    } else {
        QList<qint64> ids;
        ids.reserve(v.size());
        for (const auto &p : v)
            ids.append(p.first);
        e += QStringLiteral(" when NumID in ") + inList(ids) + QStringLiteral(" then ") +
             perRowExpression(column, v, 0, v.size());
    }
    return setSql(column, e + QStringLiteral(" else ") + column + QStringLiteral(" end"));
}

Outcome apply(const QList<qint64> &ids, const Change &change, QSqlDatabase db)
{
    if (!change.tooLong.isEmpty())
        throw DbError(change.tooLong, DbError::Kind::TooLong);
    if (!db.isValid())
        db = Database::main();
    Outcome out;
    const QList<qint64> wanted = sortedUnique(ids);
    if (wanted.isEmpty())
        return out;
    const QString list = inList(wanted);
    const Lifecycle::ChangeDef &def = Lifecycle::definition(change.kind);
    const Dialect &dialect = Dialect::of(db);

    QStringList sets;
    QVariantList params;
    for (int i = 0; i < change.columns.size(); ++i) {
        // A change writes only what its row of the table says it writes.
        if (!def.writes.contains(change.columns.at(i), Qt::CaseInsensitive))
            throw DbError(QStringLiteral("程序错误：这项操作不能修改字段 ") + change.columns.at(i) +
                          QStringLiteral("。"));
        sets.append(change.columns.at(i) + QStringLiteral(" = ") + change.expressions.at(i));
    }
    params += change.assignmentParams;
    const auto append = [&](const QString &column, const QString &expression) {
        sets.append(column + QStringLiteral(" = ") +
                    dialect.concat({QStringLiteral("coalesce(") + column + QStringLiteral(",'')"),
                                    expression}));
    };
    if (!change.logSql.isEmpty()) {
        append(QStringLiteral("FlowNote"), QLatin1Char('(') + change.logSql + QLatin1Char(')'));
        params += change.logParams;
    } else if (!change.logLine.isEmpty()) {
        append(QStringLiteral("FlowNote"), QStringLiteral("?"));
        params.append(change.logLine);
    }
    if (change.remark) {
        append(QStringLiteral("Remark"), QStringLiteral("?"));
        params.append(*change.remark);
    }
    if (sets.isEmpty())
        throw DbError(QStringLiteral("没有要修改的内容。"));
    QString where = QStringLiteral("NumID in ") + list;
    const QString rule = Lifecycle::condition(change.kind);
    if (!rule.isEmpty())
        where += QStringLiteral(" and ") + rule;
    if (!change.condition.trimmed().isEmpty()) {
        where += QStringLiteral(" and (") + change.condition + QLatin1Char(')');
        params += change.conditionParams;
    }

    Transaction t(db);
    // A savepoint lets a refusal undo this change alone when the caller's
    // own transaction is joined.
    Sql::exec(db, QStringLiteral("savepoint guarded_change"));
    const QString update = QStringLiteral("update GoodsInfo set ") +
                           sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + where;
    QMap<qint64, Lifecycle::Row> now;
    if (change.allOrNothing) {
        const QVariantList whereParams =
            change.condition.trimmed().isEmpty() ? QVariantList() : change.conditionParams;
        for (int attempt = 1;; ++attempt) {
            // The usual case, every row changed, is told by the count alone:
            // no list of numbers comes back from the database.
            QSqlQuery q = Sql::exec(db, update, params);
            const int n = q.numRowsAffected();
            q.finish();
            if (n == wanted.size()) {
                out.changed = wanted;
                break;
            }
            // Read inside the transaction: the changed rows are locked, so
            // the rows that exist are those of the list now.
            now = Lifecycle::read(wanted, db);
            if (n == now.size()) {
                out.changed = now.keys();
                break;
            }
            // Some row did not qualify: the change is undone, and the rows
            // that qualify are read by the same rule.
            Sql::exec(db, QStringLiteral("rollback to savepoint guarded_change"));
            QSqlQuery qualifying = Sql::exec(
                db, QStringLiteral("select NumID from GoodsInfo where ") + where, whereParams);
            out.changed = readIds(qualifying);
            now = Lifecycle::read(wanted, db);
            if (out.changed.size() < now.size())
                break;
            // Every row qualifies again: another desk changed one back in
            // between. The change is tried again, a few times at most.
            out.changed.clear();
            if (attempt == 3)
                break; // told as refused by the first rule
        }
    } else {
        QSqlQuery q = Sql::exec(db, update + QStringLiteral(" returning NumID"), params);
        out.changed = readIds(q);
        if (out.changed.size() != wanted.size())
            now = Lifecycle::read(wanted, db);
    }
    if (out.changed.size() != wanted.size()) {
        // A row counted as refused is one that exists and did not qualify,
        // and its state now tells why.
        for (qint64 id : wanted) {
            if (!now.contains(id))
                out.missing.append(id);
            else if (!out.changed.contains(id))
                out.refused.append(id);
        }
        for (qint64 id : out.refused) {
            QString why = Lifecycle::refusal(change.kind, now.value(id));
            // Refused and yet allowed again: another desk changed it and
            // changed it back in between; the first rule is what was met.
            if (why.isEmpty() && !def.rules.isEmpty())
                why = def.rules.first().refusal;
            out.refusals.insert(id, why);
        }
        if (!out.refused.isEmpty())
            out.refusal = out.refusals.value(out.refused.first());
    }
    if (change.allOrNothing && !out.refused.isEmpty()) {
        out.changed.clear();
        Sql::exec(db, QStringLiteral("rollback to savepoint guarded_change"));
        Sql::exec(db, QStringLiteral("release savepoint guarded_change"));
        t.commit(); // nothing of this change is left to commit
        return out;
    }
    Sql::exec(db, QStringLiteral("release savepoint guarded_change"));
    t.commit();
    return out;
}

} // namespace GuardedChange
