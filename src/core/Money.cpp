#include "Money.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"
#include "UserManagement.h"

#include <QSqlQuery>

namespace Money
{

namespace
{

using Lifecycle::Change;
using Lifecycle::State;

QSqlDatabase connectionOr(QSqlDatabase db)
{
    return db.isValid() ? db : Database::main();
}

QString action(Change change)
{
    return Lifecycle::definition(change).action;
}

// Runs \a change on \a ids and tells the outcome the batch windows' way.
Result run(const QList<qint64> &ids, const GuardedChange::Change &change, const QSqlDatabase &db)
{
    Result r;
    const GuardedChange::Outcome out = GuardedChange::apply(ids, change, db);
    if (out.complete()) {
        r.status = Result::Done;
        r.changed = out.changed;
        r.logLine = change.logLine;
        return r;
    }
    if (out.refused.isEmpty())
        return r; // NoneFound
    r.status = Result::Refused;
    r.message = out.refusal;
    for (qint64 id : out.refused)
        r.refusedLines << QString::number(id) + QStringLiteral("--") + out.refusals.value(id);
    return r;
}

// Locks the consignments \a ids for the rest of the transaction, as the
// update that follows would; the numbers are the program's own.
void lockConsignments(const QList<qint64> &ids, const QSqlDatabase &db)
{
    if (ids.isEmpty())
        return;
    QStringList numbers;
    numbers.reserve(ids.size());
    for (qint64 id : ids)
        numbers << QString::number(id);
    QSqlQuery q = Sql::exec(db, Dialect::of(db).lockingRows(
                                    QStringLiteral("select NumID from GoodsInfo where NumID in (") +
                                    numbers.join(QLatin1Char(',')) + QLatin1Char(')')));
    while (q.next()) {
    }
    q.finish();
}

// Undoing finance's work is for the top level only, and always says why.
std::optional<Result> undoRefusal(const QString &reason, const QString &userLevel)
{
    Result r;
    r.status = Result::NotAllowed;
    if (!UserManagement::isSuper(userLevel))
        r.message = QStringLiteral("只有系统管理员（Super）才能取消财务的操作！");
    else if (reason.trimmed().isEmpty())
        r.message = QStringLiteral("请填写取消的原因！");
    else
        return std::nullopt;
    return r;
}

QString dayOf(const QString &time)
{
    return time.left(10);
}

// The rows whose text \a column starts with \a prefix, compared as text:
// a name is never a pattern ("王_" is not 王五, "甲%" not every 甲).
QString startsWith(const QString &column, const QString &prefix, QVariantList &params)
{
    params << int(prefix.toUcs4().size()) << prefix;
    return QStringLiteral("substr(") + column + QStringLiteral(", 1, ?) = ?");
}

// The rows whose money \a cashier took, however it was taken ("王五->现金").
QString takenBy(const QString &cashier, QVariantList &params)
{
    return startsWith(QStringLiteral("GetMoneyMan"), cashier + QStringLiteral("->"), params);
}

} // namespace

QString payTypeText(PayType type)
{
    switch (type) {
    case PayType::Cheque:
        return QStringLiteral("支票");
    case PayType::OnAccount:
        return QStringLiteral("挂帐");
    case PayType::Cash:
        break;
    }
    return QStringLiteral("现金");
}

std::optional<PayType> payTypeOf(const QString &text)
{
    for (PayType t : {PayType::Cash, PayType::Cheque, PayType::OnAccount})
        if (payTypeText(t) == text)
            return t;
    return std::nullopt;
}

Result recordMoney(const QList<qint64> &ids, PayType type, const QString &userName, QSqlDatabase db)
{
    db = connectionOr(db);
    const QString now = ServerTimeText(db);
    const QString typeText = payTypeText(type);
    GuardedChange::Change change(Change::RecordMoney);
    change.set(QStringLiteral("GetMoneyMan"), Lifecycle::paymentText(userName, typeText))
        .set(QStringLiteral("GetMoneyDate"), now)
        .set(QStringLiteral("UpdateTime"), now);
    // On account nothing is paid yet: the payment type is written when it is.
    if (type != PayType::OnAccount)
        change.set(QStringLiteral("paytype"), typeText);
    change.logLine = OperationLog::line(userName, now,
                                        action(Change::RecordMoney) + QLatin1Char('(') + typeText +
                                            QLatin1Char(')'));
    return run(ids, change, db);
}

Result confirm(const QList<qint64> &ids, const QString &userName, QSqlDatabase db)
{
    db = connectionOr(db);
    const QString now = ServerTimeText(db);
    GuardedChange::Change change(Change::Confirm);
    change.set(QStringLiteral("ConfirmMan"), userName)
        .set(QStringLiteral("ConfirmDate"), now)
        .set(QStringLiteral("UpdateTime"), now);
    change.logLine = OperationLog::line(userName, now, action(Change::Confirm));
    return run(ids, change, db);
}

Result undoConfirm(const QList<qint64> &ids, const QString &reason, const QString &userName,
                   const QString &userLevel, QSqlDatabase db)
{
    if (const std::optional<Result> no = undoRefusal(reason, userLevel))
        return *no;
    db = connectionOr(db);
    const QString now = ServerTimeText(db);
    GuardedChange::Change change(Change::UndoConfirm);
    change.setSql(QStringLiteral("ConfirmMan"), QStringLiteral("null"))
        .setSql(QStringLiteral("ConfirmDate"), QStringLiteral("null"))
        .set(QStringLiteral("UpdateTime"), now);
    change.logLine =
        OperationLog::line(userName, now, action(Change::UndoConfirm) + reason.trimmed());
    return run(ids, change, db);
}

QString settlementNumber(const QString &day, int sequence)
{
    return QStringLiteral("JZ") + day + QLatin1Char('-') +
           QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
}

QString nextSettlementNumber(const QSqlDatabase &db, const QString &serverTime)
{
    const QString day = dayOf(serverTime).remove(QLatin1Char('-'));
    // The day's row is locked by the first desk that counts on it until that
    // desk's transaction ends, so no two desks are handed the same number.
    QSqlQuery q = Sql::exec(db,
                            QStringLiteral("insert into SettleNumber (Day, LastNo) values (?, 1) "
                                           "on conflict (Day) do update set LastNo = "
                                           "SettleNumber.LastNo + 1 returning LastNo"),
                            {day});
    q.next();
    const int n = q.value(0).toInt();
    q.finish();
    return settlementNumber(day, n);
}

Result settle(const QList<qint64> &ids, const QString &userName, QSqlDatabase db)
{
    db = connectionOr(db);
    Transaction t(db);
    const QString now = ServerTimeText(db);
    // Every desk's settlement of the day needs the day's number row, held
    // from the number on to the commit. So the consignments are locked
    // first (the waits for other desks, the reading of hundreds of rows),
    // and the number is taken just before the one update that writes it.
    lockConsignments(ids, db);
    const QString number = nextSettlementNumber(db, now);
    GuardedChange::Change change(Change::Settle);
    change.set(QStringLiteral("SettleAccountsMan"), userName)
        .set(QStringLiteral("SettleAccountsDate"), now)
        .set(QStringLiteral("SettleAccountsID"), number)
        .set(QStringLiteral("UpdateTime"), now);
    // The money is received now: an unconfirmed consignment is confirmed by
    // the settlement, a confirmed one keeps who confirmed it.
    const QString open = Lifecycle::sql(State::Unconfirmed);
    change.setSql(QStringLiteral("ConfirmMan"),
                  QStringLiteral("case when ") + open +
                      QStringLiteral(" then ? else ConfirmMan end"),
                  {userName});
    change.setSql(QStringLiteral("ConfirmDate"),
                  QStringLiteral("case when ") + open +
                      QStringLiteral(" then ? else ConfirmDate end"),
                  {now});
    change.logLine = OperationLog::line(userName, now, action(Change::Settle) + number);
    Result r = run(ids, change, db);
    if (r.status != Result::Done)
        return r; // the number goes back with the transaction
    t.commit();
    r.settlementNumber = number;
    return r;
}

Result undoSettle(const QList<qint64> &ids, const QString &reason, const QString &userName,
                  const QString &userLevel, QSqlDatabase db)
{
    if (const std::optional<Result> no = undoRefusal(reason, userLevel))
        return *no;
    db = connectionOr(db);
    const QString now = ServerTimeText(db);
    GuardedChange::Change change(Change::UndoSettle);
    // A confirmation the settlement made (same user, same moment) goes with
    // it: the money was not received after all. One made before stays.
    // Every expression reads the row as it was before this update.
    const QString madeBySettlement =
        QStringLiteral("ConfirmMan = SettleAccountsMan and ConfirmDate = SettleAccountsDate");
    for (const char *column : {"ConfirmMan", "ConfirmDate"})
        change.setSql(QString::fromLatin1(column),
                      QStringLiteral("case when ") + madeBySettlement +
                          QStringLiteral(" then null else ") + QString::fromLatin1(column) +
                          QStringLiteral(" end"));
    for (const char *column : {"SettleAccountsMan", "SettleAccountsDate", "SettleAccountsID"})
        change.setSql(QString::fromLatin1(column), QStringLiteral("null"));
    change.set(QStringLiteral("UpdateTime"), now);
    change.logLine =
        OperationLog::line(userName, now, action(Change::UndoSettle) + reason.trimmed());
    return run(ids, change, db);
}

// --- lists --------------------------------------------------------------------------------

namespace
{

// The consignments of a branch meeting \a conditions (joined by "and"),
// in the order the money lists print them.
Query listOf(const QString &addr, const QStringList &conditions, QVariantList params,
             const QString &order = QStringLiteral("GetMoneyDate, NumID"))
{
    Query q;
    q.sql = QStringLiteral("select * from GoodsInfoSubView where Addr = ?");
    for (const QString &c : conditions)
        q.sql += QStringLiteral(" and ") + c;
    q.sql += QStringLiteral(" order by ") + order;
    params.prepend(addr);
    q.params = params;
    return q;
}

} // namespace

Query awaitingMoney(const QString &addr, const QString &driver, const QString &day)
{
    QStringList c = {Lifecycle::sql(State::HandedOut), Lifecycle::sql(State::Unpaid),
                     Lifecycle::sql(State::Unconfirmed)};
    QVariantList p;
    if (!driver.trimmed().isEmpty()) {
        c << QStringLiteral("Motorman = ?");
        p << driver.trimmed();
    }
    c << DayBounds(QStringLiteral("DeliverDate"), day, day, p);
    return listOf(addr, c, p, QStringLiteral("Motorman, DeliverDate, NumID"));
}

Query takings(const QString &addr, const QString &userName, const QString &day)
{
    QVariantList p;
    QStringList c = {takenBy(userName, p)};
    c << DayBounds(QStringLiteral("GetMoneyDate"), day, day, p);
    return listOf(addr, c, p);
}

Query awaitingConfirmation(const QString &addr, const QString &cashier, const QString &from,
                           const QString &to)
{
    QStringList c = {Lifecycle::sql(State::Paid), Lifecycle::sql(State::Unconfirmed)};
    QVariantList p;
    if (!cashier.trimmed().isEmpty()) {
        c << takenBy(cashier.trimmed(), p);
    }
    c << DayBounds(QStringLiteral("GetMoneyDate"), from, to, p);
    return listOf(addr, c, p);
}

Query awaitingSettlement(const QString &addr, const QString &consignee, const QString &agent,
                         const QString &from, const QString &to)
{
    QStringList c = {Lifecycle::sql(State::OnAccount), Lifecycle::sql(State::Unsettled)};
    QVariantList p;
    if (!consignee.trimmed().isEmpty()) {
        // The consignee's name is the text before the first "/".
        p << consignee.trimmed();
        c << QStringLiteral("(ConsigneeInfo = ? or ") +
                 startsWith(QStringLiteral("ConsigneeInfo"), consignee.trimmed() + QStringLiteral("/"),
                            p) +
                 QLatin1Char(')');
    }
    if (!agent.trimmed().isEmpty()) {
        c << QStringLiteral("Consign = ?");
        p << agent.trimmed();
    }
    c << DayBounds(QStringLiteral("InputDate"), from, to, p);
    return listOf(addr, c, p, QStringLiteral("ConsigneeInfo, InputDate, NumID"));
}

Query settlement(const QString &addr, const QString &number)
{
    return listOf(addr, {QStringLiteral("SettleAccountsID = ?")}, {number.trimmed()},
                  QStringLiteral("InputDate, NumID"));
}

Query numbered(const QString &addr, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return listOf(addr, {QStringLiteral("1 = 0")}, {}, QStringLiteral("NumID"));
    QStringList marks;
    QVariantList p;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        p << id;
    }
    return listOf(addr,
                  {QStringLiteral("NumID in (%1)").arg(marks.join(QLatin1Char(',')))}, p,
                  QStringLiteral("NumID"));
}

QString payTypeOfRow(const QString &getMoneyMan, const QString &payType)
{
    Lifecycle::Row row;
    row.getMoneyMan = getMoneyMan;
    if (Lifecycle::holds(State::OnAccount, row))
        return payTypeText(PayType::OnAccount);
    return payType.trimmed().isEmpty() ? payTypeText(PayType::Cash) : payType.trimmed();
}

QList<PayTotal> totalsByPayType(const DataSet &rows)
{
    QList<PayTotal> totals;
    const int man = rows.fieldIndex(QStringLiteral("GetMoneyMan"));
    const int type = rows.fieldIndex(QStringLiteral("paytype"));
    const int service = rows.fieldIndex(QStringLiteral("ServiceCharge"));
    const int freight = rows.fieldIndex(QStringLiteral("ArriveFreight"));
    const int transfer = rows.fieldIndex(QStringLiteral("TransferCost"));
    const auto value = [&](int row, int field) {
        return field < 0 ? QVariant() : rows.value(row, field);
    };
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString name = payTypeOfRow(man < 0 ? QString() : rows.value(row, man).toString(),
                                          type < 0 ? QString() : rows.value(row, type).toString());
        qsizetype i = 0;
        while (i < totals.size() && totals.at(i).payType != name)
            ++i;
        if (i == totals.size())
            totals.append({name, 0, Decimal()});
        totals[i].count += 1;
        // What the counter collects: the lists' GetMoneyTotal.
        totals[i].amount +=
            Consignment::collected(value(row, service), value(row, freight), value(row, transfer));
    }
    return totals;
}

} // namespace Money
