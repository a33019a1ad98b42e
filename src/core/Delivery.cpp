/*
 * Turns the delivery desk's actions into guarded updates of GoodsInfo and works out the texts and
 * amounts that go with them. A hand-out writes the columns changed in the dataset, while
 * notification and save first take what they need from the row, cancel its pending edits and write
 * the texts passed in. All three end in run(), which performs the change on the dataset's own
 * connection, converts the outcome into a Result and refreshes the row. Database errors are not
 * caught here, so they reach the caller.
 */
#include "Delivery.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Decimal.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "OperationLog.h"
#include "Public.h"
#include "Sql.h"

#include <QSqlQuery>

#include <functional>

namespace Delivery
{

namespace
{

const QString kNumID = QStringLiteral("NumID");

// The columns the desk's fields edit. A hand-out writes those the user
// changed along with its own columns; the other actions drop them.
const QStringList &deskColumns()
{
    // Motorman is among these, so a driver chosen on the desk is stored by the same update that
    // sets MatchCarDate.
    static const QStringList c = {
        QStringLiteral("ConsigneeInfo"), QStringLiteral("DeliverRequest"),
        QStringLiteral("LabelState"),    QStringLiteral("Signatory"),
        QStringLiteral("SignForDate"),   QStringLiteral("Remark"),
        QStringLiteral("GoodsCount"),    QStringLiteral("GoodsWeight"),
        QStringLiteral("FactDirection"), QStringLiteral("SPercentage"),
        QStringLiteral("ServiceCharge"), QStringLiteral("TPercentage"),
        QStringLiteral("TransferCost"),  QStringLiteral("Motorman"),
    };
    return c;
}

Lifecycle::Change handOutChange(HandOut how)
{
    return how == HandOut::Collect ? Lifecycle::Change::Collect : Lifecycle::Change::Dispatch;
}

// Compares the pending value with the one read from the database. Null is handled apart: null to
// null is no change, while null to 5 or 5 to null is one; only two real values are compared with
// each other.
bool changed(const DataSet &goods, const QString &column)
{
    const QVariant now = goods.value(column);
    const QVariant was = goods.oldValue(column);
    const bool nowNull = DataSet::isNullValue(now);
    const bool wasNull = DataSet::isNullValue(was);
    if (nowNull || wasNull)
        return nowNull != wasNull;
    return now != was;
}

QString describe(const QString &label, const QString &was, const QString &now)
{
    return QStringLiteral(" ([") + label + QStringLiteral("]从：") + was + QStringLiteral(" ->") +
           now + QLatin1Char(')');
}

// The description brings its own leading blank and brackets, so " 通知客户" with " ([备注]从：a ->b)"
// becomes " 通知客户,并进行了数据修改，修改内容为：{ ([备注]从：a ->b)}".
QString withChanges(const QString &head, const QString &d)
{
    return head + QStringLiteral(",并进行了数据修改，修改内容为：{") + d + QLatin1Char('}');
}

QSqlDatabase connectionOf(const DataSet &goods)
{
    // The false keeps Qt from opening a closed connection as a side effect of the lookup.
    return QSqlDatabase::database(goods.connectionName(), false);
}

// Runs \a change on the current consignment of \a goods and brings the
// dataset's row up to date with what the database now holds; a refusal is
// told as the table tells it from the row as it now stands.
Result run(DataSet &goods, qint64 numId, const GuardedChange::Change &change)
{
    const QSqlDatabase db = connectionOf(goods);
    const GuardedChange::Outcome out = GuardedChange::apply({numId}, change, db);
    Result r;
    // Only one key was passed, so a non-empty list means that this very row was written.
    if (!out.changed.isEmpty()) {
        goods.reloadCurrent();
        r.outcome = Result::Done;
        r.logLine = change.logLine;
        return r;
    }
    if (!out.missing.isEmpty()) {
        // There is no stored row to read again, so the pending edits are only dropped.
        goods.cancel();
        r.outcome = Result::Missing;
        r.message = missingText();
        return r;
    }
    r.outcome = Result::Refused;
    r.message = out.refusal;
    goods.reloadCurrent();
    return r;
}

// Null becomes an empty string, so a null column and an empty field count as equal in
// changeDescription().
QString asText(const QVariant &v)
{
    return DataSet::isNullValue(v) ? QString() : v.toString();
}

} // namespace

// --- texts -------------------------------------------------------------------------------

QString changeDescription(const SignOff &asRead, const SignOff &shown)
{
    // The texts are compared as they stand, without trimming: a trailing blank already counts as a
    // change.
    QString d;
    if (shown.remark != asRead.remark)
        d += describe(QStringLiteral("备注"), asRead.remark, shown.remark);
    if (shown.signatory != asRead.signatory)
        d += describe(QStringLiteral("签收人"), asRead.signatory, shown.signatory);
    if (shown.signForDate != asRead.signForDate)
        d += describe(QStringLiteral("签收时间"), asRead.signForDate, shown.signForDate);
    return d;
}

SignOff signOffAsRead(const DataSet &goods)
{
    // The old values are used because the row may hold pending edits, which would hide the very
    // differences to be described.
    return {asText(goods.oldValue(QStringLiteral("Remark"))),
            asText(goods.oldValue(QStringLiteral("Signatory"))),
            asText(goods.oldValue(QStringLiteral("SignForDate")))};
}

QString signForDate(const SignOff &shown, const QString &serverTime)
{
    // Trimming serves the test only; a typed time is returned exactly as entered. With the time
    // blank, a signatory brings in the server time, and with both empty the stored time becomes
    // "".
    if (!shown.signForDate.trimmed().isEmpty())
        return shown.signForDate;
    if (!shown.signatory.isEmpty())
        return serverTime;
    return {};
}

QString handOutRefusal(HandOut how, const Lifecycle::Row &row)
{
    // Uses the same lifecycle change as handOut(), so the check before the question and the guard
    // on the update follow one definition.
    return Lifecycle::refusal(handOutChange(how), row);
}

QString handOutQuestion(HandOut how)
{
    return how == HandOut::Collect ? QStringLiteral("真的要提走这票货吗？")
                                   : QStringLiteral("真的要配送这票货吗？");
}

QString notArrivedQuestion()
{
    return QStringLiteral("这票货还没有到,真的要提走这票货吗？");
}

QString directionMissingText(HandOut how)
{
    return how == HandOut::Collect ? QStringLiteral("请选择实际去向 ！")
                                   : QStringLiteral("请选择实际去向！");
}

QString directionQuestion(const QString &direction, const QString &factDirection)
{
    return QStringLiteral("真的要把 [去向] ") + direction + QStringLiteral("  -->：") +
           factDirection + QStringLiteral(" 吗？");
}

QString collectLogText(const QString &d)
{
    return d.isEmpty() ? QStringLiteral(" 打印单据并收银")
                       : withChanges(QStringLiteral(" 打印单据、收银"), d);
}

QString dispatchLogText(const QString &d, bool withDriver)
{
    if (withDriver)
        return d.isEmpty() ? QStringLiteral(" 打印单据并配车")
                           : withChanges(QStringLiteral(" 打印单据、配车"), d);
    // Without a driver the sentence runs on without the comma that withChanges() inserts, so it is
    // put together here.
    return d.isEmpty()
               ? QStringLiteral(" 打印单据")
               : QStringLiteral(" 打印单据并进行了数据修改，修改内容为：{") + d + QLatin1Char('}');
}

QString notifyLogText(const QString &d)
{
    return d.isEmpty() ? QStringLiteral(" 通知客户") : withChanges(QStringLiteral(" 通知客户"), d);
}

QString saveLogText(const QString &d)
{
    return d.isEmpty() ? QString()
                       : QStringLiteral(" 进行了数据修改，修改内容为：{") + d + QLatin1Char('}');
}

QString notifyConfirmedText()
{
    // Relies on the confirmed rule being the first one of this change in Lifecycle; putting
    // another rule ahead of it would alter this message. The same holds for saveConfirmedText().
    return Lifecycle::definition(Lifecycle::Change::Notify).rules.first().refusal;
}

QString saveConfirmedText()
{
    return Lifecycle::definition(Lifecycle::Change::DeskSave).rules.first().refusal;
}

QString missingText()
{
    return QStringLiteral("找不到匹配记录！");
}

// --- fees and payment -------------------------------------------------------------------

qint64 feeFromRate(const QString &rateText, const QString &weightText)
{
    if (rateText.trimmed().isEmpty())
        return 0;
    // feeFor() takes the weight first, the reverse of the order here. A rate of 0.5 on a weight of
    // 10.5 is 5.25 and gives a fee of 6.
    return Consignment::feeFor(weightText, rateText);
}

std::optional<qint64> feeOnRateChange(const QString &rateText, const QVariant &storedRate,
                                      const QString &weightText)
{
    // Compared as numbers, not as text: "1.50" against a stored 1.5 is 15000 on both sides, so no
    // new fee results. An empty rate equals a null one, while clearing a stored 1.5 gives a fee of
    // 0.
    if (Decimal::fromText(rateText) == Decimal::fromVariant(storedRate))
        return std::nullopt;
    return feeFromRate(rateText, weightText);
}

qint64 totalOfTexts(const QString &arriveFreight, const QString &serviceCharge,
                    const QString &transferCost)
{
    // Each amount is rounded up before the sum, so the order matters: 10.2, 5.1 and 3.5 give 11 +
    // 6 - 4 = 13, whereas rounding the exact 11.8 would give 12. The result is negative when the
    // transfer cost outweighs the rest.
    return Decimal::fromText(arriveFreight).ceil() + Decimal::fromText(serviceCharge).ceil() -
           Decimal::fromText(transferCost).ceil();
}

std::optional<QString> changeText(const QString &paid, const QString &due)
{
    // Needs its own test, because fromText() reads empty text as a valid 0. A blank due amount
    // does pass as 0.
    if (paid.trimmed().isEmpty())
        return std::nullopt;
    bool paidOk = false;
    bool dueOk = false;
    const Decimal p = Decimal::fromText(paid.trimmed(), &paidOk);
    const Decimal d = Decimal::fromText(due.trimmed(), &dueOk);
    if (!paidOk || !dueOk)
        return std::nullopt;
    // Paid 100 against due 87.5 gives "12.5"; paid 80 gives "-7.5", so a short payment shows as
    // negative change.
    return (p - d).toString();
}

std::optional<QString> shortfallText(const QString &paid, const QString &due)
{
    if (paid.trimmed().isEmpty())
        return std::nullopt;
    bool paidOk = false;
    bool dueOk = false;
    const Decimal p = Decimal::fromText(paid.trimmed(), &paidOk);
    const Decimal d = Decimal::fromText(due.trimmed(), &dueOk);
    // An exact payment is no shortfall. Paid 80 against due 87.5 goes on and gives "7.5".
    if (!paidOk || !dueOk || !(p < d))
        return std::nullopt;
    return (d - p).toString();
}

// --- actions -----------------------------------------------------------------------------

Result handOut(HandOut how, DataSet &goods, const QString &userName, const QString &payType,
               const SignOff &shown)
{
    // A default Result has the outcome Nothing.
    if (!goods.isOpen() || goods.currentRow() < 0)
        return {};
    const qint64 numId = goods.value(kNumID).toLongLong();
    // Read once, so that the delivery, payment and update times and the log line all carry the
    // same moment.
    const QString t = ServerTimeText();
    // Must be built before run(), which reloads the row and with it the old values compared here.
    const QString d = changeDescription(signOffAsRead(goods), shown);

    GuardedChange::Change change(handOutChange(how));
    // Unchanged columns stay out of the update, so corrections made to them at another desk in the
    // meantime are not overwritten with what this desk read earlier.
    for (const QString &column : deskColumns())
        if (changed(goods, column))
            change.set(column, goods.value(column));
    change.set(QStringLiteral("DeliverDate"), t)
        .set(QStringLiteral("PrintMan"), userName)
        .set(QStringLiteral("PrintCount"), 1)
        .set(QStringLiteral("UpdateTime"), t);
    QString action;
    if (how == HandOut::Collect) {
        // The cashier's column says cash whatever the payment type: paytype
        // tells a cheque apart, and the cash screens look for this form.
        change.set(QStringLiteral("GetMoneyMan"), Lifecycle::paymentText(userName, QStringLiteral("现金")))
            .set(QStringLiteral("GetMoneyDate"), t)
            .set(QStringLiteral("DeliverMode"), QStringLiteral("提货"))
            .set(QStringLiteral("paytype"), payType);
        action = collectLogText(d);
    } else {
        // Looks at the current value, pending edit included, so a driver entered just now counts.
        // MatchCarDate is set on every dispatch with a driver, even one named earlier.
        const bool withDriver = Lifecycle::isMatched(goods.value(QStringLiteral("Motorman")));
        if (withDriver)
            change.set(QStringLiteral("MatchCarDate"), t);
        action = dispatchLogText(d, withDriver);
    }
    change.logLine = OperationLog::line(userName, t, action);
    return run(goods, numId, change);
}

namespace
{

// What notification and save take from the row before they drop its pending
// edits: the key, the server time, the change description and the sign-off
// texts as they will be stored.
struct NoticeWrite {
    qint64 numId = 0;
    QString time;
    QString description;
    QString signForDate;
    QString remark;
    // Whether the row counted as confirmed when taken; it decides which columns are written and
    // which lifecycle change guards them.
    bool confirmed = false;
};

// Everything is read from the dataset before the cancel at the end. Afterwards the dataset no
// longer holds the user's edits, and save() depends on that when it compares the new texts with
// the row.
NoticeWrite takeNotice(DataSet &goods, const Notice &shown)
{
    NoticeWrite w;
    w.numId = goods.value(kNumID).toLongLong();
    w.time = ServerTimeText();
    w.description = changeDescription(signOffAsRead(goods), shown.signOff);
    w.signForDate = signForDate(shown.signOff, w.time);
    w.remark = shown.signOff.remark.trimmed();
    w.confirmed = Lifecycle::holds(Lifecycle::State::Confirmed, Lifecycle::fromDataSet(goods));
    goods.cancel();
    return w;
}

// The notice texts to write: the consignee's only while the consignment is
// not confirmed (and the update then checks it still is not), the sign-off
// texts always.
GuardedChange::Change noticeChange(const NoticeWrite &w, const Notice &shown, bool notify)
{
    using C = Lifecycle::Change;
    // Notification or save, confirmed or not: the pair picks one of four changes, each with its
    // own rules for the guard. The choice must agree with the columns set below.
    GuardedChange::Change change(notify ? (w.confirmed ? C::NotifySignOff : C::Notify)
                                        : (w.confirmed ? C::DeskSaveSignOff : C::DeskSave));
    if (!w.confirmed)
        change.set(QStringLiteral("ConsigneeInfo"), shown.consigneeInfo.trimmed())
            .set(QStringLiteral("DeliverRequest"), shown.deliverRequest)
            .set(QStringLiteral("LabelState"), shown.labelState);
    change.set(QStringLiteral("Remark"), w.remark)
        .set(QStringLiteral("Signatory"), shown.signOff.signatory)
        .set(QStringLiteral("SignForDate"), w.signForDate)
        .set(QStringLiteral("UpdateTime"), w.time);
    if (notify)
        change.set(QStringLiteral("InformState"), QStringLiteral("已通知"));
    return change;
}

} // namespace

Result notify(DataSet &goods, const QString &userName, const Notice &shown)
{
    if (!goods.isOpen() || goods.currentRow() < 0)
        return {};
    const NoticeWrite w = takeNotice(goods, shown);
    // Nothing has been sent to the database at this point, but takeNotice() has already dropped
    // the pending edits.
    if (w.confirmed && w.description.isEmpty())
        return {Result::Refused, notifyConfirmedText(), {}};
    GuardedChange::Change change = noticeChange(w, shown, true);
    change.logLine = OperationLog::line(userName, w.time, notifyLogText(w.description));
    return run(goods, w.numId, change);
}

Result save(DataSet &goods, const QString &userName, const Notice &shown)
{
    // The state has to be tested before takeNotice(), whose cancel ends the editing. notify() has
    // no such condition and also works on a row that is only being viewed.
    if (!goods.isOpen() || goods.currentRow() < 0 ||
        (goods.state() != DataSet::Edit && goods.state() != DataSet::Insert))
        return {};
    const NoticeWrite w = takeNotice(goods, shown);
    // Compares the texts as they would be stored, not the description. A server time filled in for
    // a signatory without a sign-off time therefore counts as a change, although the user typed
    // none.
    if (w.confirmed && w.remark == goods.text(QStringLiteral("Remark")) &&
        shown.signOff.signatory == goods.text(QStringLiteral("Signatory")) &&
        w.signForDate == goods.text(QStringLiteral("SignForDate")))
        return {Result::Refused, saveConfirmedText(), {}};
    GuardedChange::Change change = noticeChange(w, shown, false);
    const QString action = saveLogText(w.description);
    // The description covers only the three sign-off texts. A save that changes just the
    // consignee, the request or the label state is therefore written without a log line.
    if (!action.isEmpty())
        change.logLine = OperationLog::line(userName, w.time, action);
    return run(goods, w.numId, change);
}

// --- set-up statements ------------------------------------------------------------------

QString todaysConsignmentsSql(const QString &addr, const QString &day)
{
    // Both sides are cut to the ten characters of the day and compared as text, which follows the
    // calendar because year, month and day stand in that order. The values are quoted into the
    // statement, since it is returned as plain text without bound parameters.
    return QStringLiteral("select * from GoodsInfoSubView where Addr = ") + quoted(addr) +
           QStringLiteral(" and substring(InputDate,1,10) >= ") + quoted(day.left(10)) +
           QStringLiteral(" order by Consign, InputDate");
}

void addBranchNotice(const QString &addr, const QString &info, QSqlDatabase db)
{
    // The default argument is an invalid connection and stands for the main one.
    if (!db.isValid())
        db = Database::main();
    Transaction t(db);
    // Two desks of one branch writing its first notice at once must not
    // leave it two rows: the second waits for the first here and then finds
    // its row.
    Dialect::of(db).lockKey(db, QStringLiteral("ArrivedInfo/") + addr);
    // min() returns one row even when nothing matches, with null in it, hence the null test below.
    // Should a branch have several rows, the one with the lowest ID is updated.
    const QVariant id =
        Sql::scalar(db, QStringLiteral("select min(ID) from ArrivedInfo where Addr = ?"), {addr});
    if (id.isValid() && !id.isNull())
        Sql::exec(db, QStringLiteral("update ArrivedInfo set Info = ? where ID = ?"), {info, id});
    else
        Sql::exec(db, QStringLiteral("insert into ArrivedInfo (Addr, Info) values (?, ?)"),
                  {addr, info});
    t.commit();
}

} // namespace Delivery
