/*
 * Builds the query for one branch's change notices, and checks and stamps the current row of a
 * data set. The functions keep no state and do not post the row, so saving it is left to the
 * caller.
 */
#include "ChangeNotices.h"

#include "DataSet.h"
#include "Sql.h"

#include <QDateTime>

namespace ChangeNotices
{

QString sql(const QString &addr)
{
    return QStringLiteral("select * from UnuserfulInfo where Addr = %1").arg(quoted(addr));
}

Missing missingField(const DataSet &notices)
{
    const struct {
        const char *field;
        const char *message;
    } required[] = {{"NumID", "请填写更改通知单的单号！"},
                    {"GoodsNumID", "请填写传真单号！"},
                    {"OldOpenDate", "请填写原开票日期！"}};
    // The first empty field ends the search: with NumID and OldOpenDate both empty, only NumID is
    // reported.
    for (const auto &r : required)
        if (notices.text(QLatin1String(r.field)).isEmpty())
            return {QLatin1String(r.field), QString::fromUtf8(r.message)};
    return {};
}

void stamp(DataSet &notices, const QString &writer, const QString &addr)
{
    notices.setValue(QStringLiteral("Addr"), addr);
    notices.setValue(QStringLiteral("Writer"), writer);
    notices.setValue(QStringLiteral("WriteDate"),
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace ChangeNotices
