/*
 * Builds the SQL and the texts for handling customer complaints kept in the table querimony.
 * levelColumn() ties each level to its own opinion column, and both unhandled() and saveOpinion()
 * go through it, so the list of open complaints and the write that fills in an opinion agree on
 * the column. unhandled() and query() return a statement with its parameters for the caller to
 * run, while saveOpinion() runs its update itself inside a transaction. Parameters are matched by
 * position, so each list must keep the order of the question marks.
 */
#include "Complaints.h"

#include "Sql.h"

#include <QSqlQuery>

namespace Complaints
{

QString levelColumn(Level level)
{
    switch (level) {
    case Level::Party:
        return QStringLiteral("party");
    case Level::Satrap:
        return QStringLiteral("satrap");
    case Level::Mgr:
        return QStringLiteral("mgr");
    case Level::Principal:
        return QStringLiteral("principal");
    }
    return QStringLiteral("party");
}

QString lengthProblem(const QString &sayman, const QString &sendstation, const QString &num,
                      const QString &inputman, const QString &content)
{
    // The lengths of the querimony columns: a longer value would be cut by one
    // database and refused by another, so it is refused here with a reason.
    struct Limit {
        const QString &value;
        int max;
        const char *caption;
    };
    const Limit limits[] = {{sayman, 1000, "投诉客户/代理"},
                            {sendstation, 100, "货物始发站"},
                            {num, 50, "货物单号"},
                            {inputman, 50, "投诉录入人"},
                            {content, 2000, "投诉内容"}};
    // The first value over its limit ends the check, so the message names one field. A value of
    // exactly the maximum passes: a number of 50 characters is accepted, one of 51 gives
    // “货物单号不能超过50个字！”.
    for (const Limit &l : limits)
        if (l.value.size() > l.max)
            return QString::fromUtf8(l.caption) + QStringLiteral("不能超过") +
                   QString::number(l.max) + QStringLiteral("个字！");
    return {};
}

Procedures::Statement unhandled(Level level, const QString &addr)
{
    const QString c = levelColumn(level);
    return {QStringLiteral("select * from querimony where (%1 = '' or %1 is null) and addr = ? "
                           "order by ID")
                .arg(c),
            {addr}};
}

QString opinionText(const QString &userName, const QString &time, const QString &opinion)
{
    return QStringLiteral("(@)") + userName + QLatin1Char(' ') + time +
           QStringLiteral("处理意见如下：") + opinion;
}

bool saveOpinion(const QSqlDatabase &db, Level level, int id, const QString &text)
{
    Transaction t(db);
    QSqlQuery q = Sql::exec(
        db, QStringLiteral("update querimony set %1 = ? where ID = ?").arg(levelColumn(level)),
        {text, id});
    // The count must be read before finish(), which makes the query inactive; numRowsAffected()
    // would then give -1 and found would be false.
    const bool found = q.numRowsAffected() > 0;
    q.finish();
    t.commit();
    return found;
}

Procedures::Statement query(const QueryConditions &c, const QString &addr)
{
    QString sql = QStringLiteral("select * from querimony where ID > 0 and addr = ?");
    QVariantList params = {addr};
    if (!c.sayman.isEmpty()) {
        sql += QStringLiteral(" and sayman like ?");
        params.append(QLatin1Char('%') + c.sayman + QLatin1Char('%'));
    }
    if (!c.sendstation.isEmpty()) {
        sql += QStringLiteral(" and sendstation = ?");
        params.append(c.sendstation);
    }
    if (!c.from.isEmpty() && !c.to.isEmpty()) {
        sql += QStringLiteral(" and saydate between ? and ?");
        params << c.from << c.to;
    } else if (!c.from.isEmpty() || !c.to.isEmpty()) {
        sql += QStringLiteral(" and saydate = ?");
        // Exactly one of the two dates is filled in this branch, so testing from is enough to pick
        // it.
        params.append(c.from.isEmpty() ? c.to : c.from);
    }
    if (!c.inputman.isEmpty()) {
        sql += QStringLiteral(" and inputman = ?");
        params.append(c.inputman);
    }
    sql += QStringLiteral(" order by ID");
    return {sql, params};
}

} // namespace Complaints
