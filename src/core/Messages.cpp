/*
 * Builds the SQL for reading and sending short messages, and the texts shown with them. The
 * reading functions return statements for the caller to run and split messages by LookState, 0 for
 * unread and 1 for read. broadcast runs its own insert inside a transaction and writes LookState
 * 0, so its rows turn up in unread.
 */
#include "Messages.h"

#include "DbError.h"
#include "Dialect.h"
#include "Sql.h"

#include <QDateTime>
#include <QLocale>

namespace Messages
{

QString userNamesSql()
{
    return QStringLiteral("select UserName from UserInfo order by Department");
}

Procedures::Statement unread(const QString &addressee)
{
    // Several messages sent within one second share their SendDate; the key
    // keeps them in the order they were written.
    return {QStringLiteral("select * from Message where Addressee = ? and LookState = 0 "
                           "order by SendDate, ID"),
            {addressee}};
}

Procedures::Statement history(const QString &addressee)
{
    return {QStringLiteral("select ID, Sender, Content, SendDate from Message "
                           "where Addressee = ? and LookState = 1 order by SendDate desc, ID desc"),
            {addressee}};
}

bool isKnownName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

int broadcast(const QSqlDatabase &db, const QString &sender, const QStringList &names,
              const QString &content)
{
    if (names.isEmpty())
        return 0;
    QStringList marks;
    // The order must follow the placeholders: sender, content, then one value for each name.
    QVariantList params = {sender, content};
    for (const QString &n : names) {
        marks.append(QStringLiteral("?"));
        params.append(n);
    }
    Transaction t(db);
    QSqlQuery q = Sql::exec(
        db,
        QStringLiteral("insert into Message (Sender, Addressee, Content, SendDate, LookState) "
                       "select ?, UserName, ?, %1, 0 from UserInfoview where UserName in (%2)")
            .arg(Dialect::of(db).nowText(), marks.join(QLatin1Char(','))),
        params);
    // Read before finish, because QSqlQuery reports -1 for a query that is no longer active.
    const int rows = q.numRowsAffected();
    q.finish();
    t.commit();
    return rows;
}

QString greeting(int count)
{
    return QStringLiteral("你好！你有") + QString::number(count) +
           QStringLiteral(" 条新信息，请及时查看。");
}

QString sendDateText(const QString &sendDate)
{
    // Cutting at 19 characters drops a fraction of a second, so 14:07:09.123 reads as 14:07:09.
    // Text that does not parse is returned unchanged.
    const QDateTime dt =
        QDateTime::fromString(sendDate.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return sendDate;
    // Written as every other time of the system, to the second.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace Messages
