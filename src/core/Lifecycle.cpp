/*
 * Decides which changes of state a consignment may go through, and tells the user why one is
 * refused. Each state is defined once in two forms, an SQL condition and a test of a Row, and the
 * table of changes names the states each change needs, the columns it may write and its log text.
 * condition() turns a change's rules into SQL, while refusal() walks the same rules in the same
 * order over a Row to find the message. Rows come from a query record, a data set or read().
 * writeRefusal() works the other way round, judging a write known only by the columns it changed,
 * and refusalIn() finds one of these messages inside a database error.
 */
#include "Lifecycle.h"

#include "DataSet.h"
#include "DbError.h"
#include "GuardedChange.h"
#include "Sql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Lifecycle
{

namespace
{

// One state in its two forms. Both must give the same answer for the same stored values, nulls
// included, or a row could be refused by the SQL while the test finds no reason to report. The
// test is a plain function pointer, so its lambda can capture nothing.
struct StateDef {
    State state;
    const char *sql;
    bool (*holds)(const Row &);
};

// "On account" is money written to a monthly customer's account: the cashier's
// column then ends in "->挂帐" instead of naming cash.
bool isOnAccount(const Row &r)
{
    // Matches the end of the text as the SQL form's like '%挂帐' does; text after the mark would
    // make the row count as paid in both forms.
    return r.getMoneyMan.endsWith(QStringLiteral("挂帐"));
}

// Each state once: its SQL condition and its test of a row say the same.
// An empty text counts as not set, as a null does.
const StateDef kStates[] = {
    {State::NotArrived, "coalesce(ArrivedState,'') <> '已到'",
     [](const Row &r) { return r.arrivedState != QStringLiteral("已到"); }},
    {State::Arrived, "ArrivedState = '已到'",
     [](const Row &r) { return r.arrivedState == QStringLiteral("已到"); }},
    {State::NotHandedOut, "coalesce(PrintCount,0) <= 0",
     [](const Row &r) { return r.printCount <= 0; }},
    {State::HandedOut, "coalesce(PrintCount,0) > 0", [](const Row &r) { return r.printCount > 0; }},
    {State::PrintsLeft, "coalesce(PrintCount,0) < 4",
     [](const Row &r) { return r.printCount < 4; }},
    {State::Unpaid, "coalesce(GetMoneyMan,'') = ''",
     [](const Row &r) { return r.getMoneyMan.isEmpty(); }},
    {State::Paid, "coalesce(GetMoneyMan,'') <> '' and GetMoneyMan not like '%挂帐'",
     [](const Row &r) { return !r.getMoneyMan.isEmpty() && !isOnAccount(r); }},
    {State::OnAccount, "GetMoneyMan like '%挂帐'", [](const Row &r) { return isOnAccount(r); }},
    {State::Unconfirmed, "coalesce(ConfirmMan,'') = ''",
     [](const Row &r) { return r.confirmMan.isEmpty(); }},
    {State::Confirmed, "coalesce(ConfirmMan,'') <> ''",
     [](const Row &r) { return !r.confirmMan.isEmpty(); }},
    {State::Unsettled, "coalesce(SettleAccountsMan,'') = ''",
     [](const Row &r) { return r.settleAccountsMan.isEmpty(); }},
    {State::Settled, "coalesce(SettleAccountsMan,'') <> ''",
     [](const Row &r) { return !r.settleAccountsMan.isEmpty(); }},
    {State::ReceiptNotReturned, "coalesce(singleman,'') = ''",
     [](const Row &r) { return r.singleMan.isEmpty(); }},
    {State::ReceiptReturned, "coalesce(singleman,'') <> ''",
     [](const Row &r) { return !r.singleMan.isEmpty(); }},
    {State::NotMatched, "coalesce(Motorman,'') = ''", [](const Row &r) { return !r.matched; }},
    {State::Matched, "coalesce(Motorman,'') <> ''", [](const Row &r) { return r.matched; }},
    {State::NotCounter, "coalesce(DeliverMode,'') <> '提货'",
     [](const Row &r) { return r.deliverMode != QStringLiteral("提货"); }},
};

// Looks the state up by value, so the order of kStates does not matter. A State added without an
// entry there throws at its first use instead of passing as a rule that holds.
const StateDef &stateDef(State s)
{
    for (const StateDef &d : kStates)
        if (d.state == s)
            return d;
    throw DbError(QStringLiteral("程序错误：未知的货物状态。"));
}

QStringList columns(const char *list)
{
    // Empty parts are skipped because kDesk ends in a blank, which would otherwise add an empty
    // column name.
    return QString::fromUtf8(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The columns the delivery desk's fields edit; a hand-out writes those the
// user changed along with its own.
const char *const kDesk = "ConsigneeInfo DeliverRequest LabelState Signatory SignForDate Remark "
                          "GoodsCount GoodsWeight FactDirection SPercentage ServiceCharge "
                          "TPercentage TransferCost Motorman ";

// The table: a consignment's whole life on one screen.
const QList<ChangeDef> &table()
{
    using S = State;
    // Texts of more than one row. Local, as the table may be read while
    // other files' constants are being set up.
    const QString kConfirmedArrival = QStringLiteral("这票货已经确收，不能修改！");
    const QString kReprintConfirmed = QStringLiteral("这票货物已经确收，不能再打印！");
    // The 4 in this text is the limit in both forms of PrintsLeft, so the three must change
    // together: a count of 3 may still be printed, a count of 4 may not.
    const QString kReprintTooMany = QStringLiteral("这票货物已经打印了4次，不能再打印！");
    // Built at the first call and kept, so references handed out by definition() and changes()
    // stay valid. Order matters twice: within an entry the first broken rule supplies the message,
    // and among entries writeRefusal() reports the first one that covers the write. An entry with
    // no rules allows any row.
    static const QList<ChangeDef> t = {
        {Change::Arrive,
         {{S::Unconfirmed, kConfirmedArrival}},
         columns("ArrivedDate ArrivedState UpdateTime ArrivedCount ComeInCount PPercentage "
                 "PickUpCost FactDirection"),
         QStringLiteral(" 货物点到")},
        {Change::UndoArrival,
         {{S::Unconfirmed, kConfirmedArrival}},
         columns("ArrivedDate ArrivedState UpdateTime ArrivedCount ComeInCount PPercentage "
                 "PickUpCost"),
         QStringLiteral(" 撤消点到")},
        {Change::MatchCar,
         {{S::Unconfirmed,
           QStringLiteral("财务已经确收记录信息有(请把这些票剔除，否则不能配车！)：")}},
         columns("Motorman MatchCarDate DeliverDate UpdateTime DeliverMode"),
         QStringLiteral(" 配车，司机是：")},
        {Change::Collect,
         {{S::NotHandedOut, QStringLiteral("这票货已经打印过，不能提货！")},
          {S::Unpaid, QStringLiteral("这票货已经收银，不能再次提货！")},
          {S::Unconfirmed, QStringLiteral("这票货已经确收，不能提货！")}},
         columns(kDesk) + columns("DeliverDate PrintMan PrintCount UpdateTime GetMoneyMan "
                                  "GetMoneyDate DeliverMode paytype"),
         QStringLiteral(" 打印单据并收银")},
        {Change::Dispatch,
         {{S::NotHandedOut, QStringLiteral("这票货已经打印过了，不能再配送！")},
          {S::Unpaid, QStringLiteral("这票货已经收银，不能再次配送！")},
          {S::Unconfirmed, QStringLiteral("这票货已经确收，不能配送！")}},
         columns(kDesk) + columns("DeliverDate PrintMan PrintCount UpdateTime MatchCarDate"),
         QStringLiteral(" 打印单据")},
        {Change::Notify,
         {{S::Unconfirmed, QStringLiteral("这票货已经确收，不符合通知要求！")}},
         columns("ConsigneeInfo DeliverRequest LabelState Remark Signatory SignForDate "
                 "UpdateTime InformState"),
         QStringLiteral(" 通知客户")},
        {Change::NotifySignOff,
         {},
         columns("Remark Signatory SignForDate UpdateTime InformState"),
         QStringLiteral(" 通知客户")},
        {Change::DeskSave,
         {{S::Unconfirmed, QStringLiteral("这票货已经确收，不能作任何修改！")}},
         columns("ConsigneeInfo DeliverRequest LabelState Remark Signatory SignForDate UpdateTime"),
         QStringLiteral(" 进行了数据修改")},
        {Change::DeskSaveSignOff,
         {},
         columns("Remark Signatory SignForDate UpdateTime"),
         QStringLiteral(" 进行了数据修改")},
        {Change::Reprint,
         {{S::Unconfirmed, kReprintConfirmed},
          {S::HandedOut, QStringLiteral("这票货物还没有配送，不能重打印！")},
          {S::PrintsLeft, kReprintTooMany}},
         columns("PrintCount"),
         QStringLiteral(" 重打印单据")},
        {Change::DeskReprint,
         {{S::HandedOut, QStringLiteral("这票货物还没有配送，不能打印！")},
          {S::Unconfirmed, kReprintConfirmed},
          {S::PrintsLeft, kReprintTooMany}},
         columns("PrintCount"),
         QStringLiteral(" 重打印单据")},
        {Change::CashVoid,
         {{S::Unconfirmed, QStringLiteral("这票货已经确收，不能作废收银！")}},
         columns("DeliverDate FactDirection Motorman MatchCarDate Signatory SignForDate PrintMan "
                 "DeliverMode GetMoneyMan GetMoneyDate PrintCount UpdateTime"),
         QStringLiteral(" 收银作废")},
        {Change::SignOff,
         {},
         columns("singleman singlenum singletime"),
         QStringLiteral("对签收单确收")},
        {Change::SignatorySave,
         {},
         columns("Signatory SignForDate UpdateTime"),
         QStringLiteral(" 对签收人信息进行了修改")},
        {Change::Delete, {}, {}, QStringLiteral(" 删除记录，原因是：")},
        {Change::RecordMoney,
         {{S::HandedOut, QStringLiteral("这票货还没有配送，不能收银！")},
          {S::Unpaid, QStringLiteral("这票货已经收银，不能再次收银！")},
          {S::Unconfirmed, QStringLiteral("这票货已经确收，不能收银！")}},
         columns("GetMoneyMan GetMoneyDate paytype UpdateTime"),
         QStringLiteral(" 柜台收银")},
        {Change::Confirm,
         {{S::Paid, QStringLiteral("这票货还没有收银（或是挂帐），不能确收！")},
          {S::Unconfirmed, QStringLiteral("这票货已经确收，不能再次确收！")}},
         columns("ConfirmMan ConfirmDate UpdateTime"),
         QStringLiteral(" 财务确收")},
        {Change::UndoConfirm,
         {{S::Confirmed, QStringLiteral("这票货还没有确收，不能取消确收！")},
          {S::Unsettled, QStringLiteral("这票货已经结帐，不能取消确收！")}},
         columns("ConfirmMan ConfirmDate UpdateTime"),
         QStringLiteral(" 取消确收，原因：")},
        {Change::Settle,
         {{S::OnAccount, QStringLiteral("这票货不是挂帐记录，不能结帐！")},
          {S::Unsettled, QStringLiteral("这票货已经结帐，不能再次结帐！")}},
         columns("SettleAccountsMan SettleAccountsDate SettleAccountsID ConfirmMan ConfirmDate "
                 "UpdateTime"),
         QStringLiteral(" 欠款结账，结账编号：")},
        {Change::UndoSettle,
         {{S::Settled, QStringLiteral("这票货还没有结帐，不能取消结帐！")}},
         columns("SettleAccountsMan SettleAccountsDate SettleAccountsID ConfirmMan ConfirmDate "
                 "UpdateTime"),
         QStringLiteral(" 取消结账，原因："),
         {S::Unsettled}},
        {Change::ReturnGoods,
         {{S::HandedOut, QStringLiteral("这票货还没有配送，不能返货！")},
          {S::NotCounter, QStringLiteral("这票货是柜台提货，不能配送返货！")},
          {S::Unconfirmed, QStringLiteral("这票货已经确收，不能返货！")},
          {S::Unpaid, QStringLiteral("这票货已经收银，不能返货！")}},
         columns("DeliverDate Motorman MatchCarDate PrintMan DeliverMode FactDirection PrintCount "
                 "UpdateTime"),
         QStringLiteral(" 配送返货，原因：")},
    };
    return t;
}

QString textOf(const QVariant &v)
{
    // A null becomes an empty text, so the row tests see "not set" just where the SQL forms do
    // through coalesce.
    return DataSet::isNullValue(v) ? QString() : v.toString();
}

} // namespace

// A change without an entry throws, since an empty rule list would mean that every row qualifies.
const ChangeDef &definition(Change change)
{
    for (const ChangeDef &d : table())
        if (d.change == change)
            return d;
    throw DbError(QStringLiteral("程序错误：未知的状态变更。"));
}

QString sql(State state)
{
    return QString::fromUtf8(stateDef(state).sql);
}

// Gives the condition with its columns qualified by a row name, for a statement where the bare
// names would be ambiguous: with "g", "coalesce(PrintCount,0) > 0" becomes
// "coalesce(g.PrintCount,0) > 0". An empty name leaves the text unchanged. A state that reads a
// further column needs it added to this pattern, to columnsSql() and to both functions that fill a
// Row.
QString sql(State state, const QString &row)
{
    QString s = sql(state);
    if (row.isEmpty())
        return s;
    // The states read these columns alone (columnsSql()).
    static const QRegularExpression column(
        QStringLiteral("\\b(ArrivedState|PrintCount|GetMoneyMan|ConfirmMan|SettleAccountsMan|"
                       "singleman|Motorman|DeliverMode)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The row name becomes part of a replacement pattern, where a backslash and digit mean a
    // captured group, so it must be a plain identifier.
    return s.replace(column, row + QStringLiteral(".\\1"));
}

bool isMatched(const QVariant &motorman)
{
    return !textOf(motorman).isEmpty();
}

QString paymentText(const QString &cashier, const QString &way)
{
    // paymentOf() splits this text again, and isOnAccount() looks at its end, so the way of
    // payment has to come last.
    return cashier + QStringLiteral("->") + way;
}

// Splits at the first arrow: "desk1->挂帐" gives "desk1" and "挂帐". Text without an arrow is taken as
// the cashier alone, with an empty way.
Payment paymentOf(const QString &getMoneyMan)
{
    const qsizetype arrow = getMoneyMan.indexOf(QStringLiteral("->"));
    if (arrow < 0)
        return {getMoneyMan, {}};
    return {getMoneyMan.left(arrow), getMoneyMan.mid(arrow + 2)};
}

const QList<ChangeDef> &changes()
{
    return table();
}

// The states a newly entered consignment must be in: none of the later steps may already be
// recorded on it. The texts are also searched by refusalIn(), so a rule added here is recognised
// there without further work.
const QList<Rule> &newRowRules()
{
    using S = State;
    static const QList<Rule> rules = {
        {S::NotArrived, QStringLiteral("新录入的货物不能已经点到，点到请在到货时进行！")},
        {S::NotHandedOut, QStringLiteral("新录入的货物不能已经打印提货单！")},
        {S::Unpaid, QStringLiteral("新录入的货物不能已经收银！")},
        {S::NotMatched, QStringLiteral("新录入的货物不能已经配车！")},
        {S::Unconfirmed, QStringLiteral("新录入的货物不能已经确收！")},
        {S::Unsettled, QStringLiteral("新录入的货物不能已经结帐！")},
        {S::ReceiptNotReturned, QStringLiteral("新录入的货物不能已经返回签收单！")},
    };
    return rules;
}

// The answer of writeRefusal() when no change in the table accounts for the set of columns
// written.
QString unlistedRefusal()
{
    return QStringLiteral("这样修改货物记录不符合任何一项操作的规则，数据库拒绝了修改！");
}

QString existingRefusal()
{
    return QStringLiteral("这个编号的货物已经存在，不能用新记录覆盖！");
}

QString deleteRefusal()
{
    return QStringLiteral("删除货物必须写明原因并保留删除记录，数据库拒绝了删除！");
}

// Searches for each known message inside the error text, since a driver may put words of its own
// around it. The first match in list order is returned, so no message may be empty or contained in
// another. An empty result means the error is not one of these refusals.
QString refusalIn(const QString &databaseText)
{
    if (databaseText.isEmpty())
        return {};
    QStringList texts = {unlistedRefusal(), deleteRefusal(), existingRefusal()};
    for (const Rule &r : newRowRules())
        texts.append(r.refusal);
    for (const ChangeDef &d : table())
        for (const Rule &r : d.rules)
            texts.append(r.refusal);
    for (const QString &t : std::as_const(texts))
        if (databaseText.contains(t))
            return t;
    return {};
}

// Judges a write by its columns against the row as it stood before. For example, when only
// PrintCount changes on an unconfirmed row printed once, Collect and Dispatch cover the write and
// refuse it, but Reprint covers it too and allows it, so the result is empty. An empty column list
// is covered by every entry and accepted, as some entries have no rules.
QString writeRefusal(const QStringList &changed, const Row &row)
{
    // Accepted when any change that writes every changed column allows it;
    // refused by the first of them otherwise.
    QString first;
    bool covered = false;
    for (const ChangeDef &d : table()) {
        bool covers = true;
        // Every changed column must be in this one entry's list; columns spread over two changes
        // do not add up to a permitted write.
        for (const QString &c : changed)
            covers = covers && d.writes.contains(c, Qt::CaseInsensitive);
        if (!covers)
            continue;
        // The same walk as refusal(), made on the entry at hand to spare a second lookup.
        const QString why = [&] {
            for (const Rule &r : d.rules)
                if (!holds(r.needs, row))
                    return r.refusal;
            return QString();
        }();
        // A change that names the states it leaves the row in is judged on
        // the new row as well, which a list of columns does not tell: it is
        // taken for none here, as the database takes a write that does not
        // reach those states.
        if (why.isEmpty() && !d.leaves.isEmpty())
            continue;
        if (why.isEmpty())
            return {};
        // Only the first covering change's message is kept; later ones can still allow the write
        // but do not replace the reason.
        if (!covered)
            first = why;
        covered = true;
    }
    // Writing SettleAccountsMan on a settled on-account row shows both cases: Settle covers it and
    // refuses, UndoSettle has no broken rule but is passed over for its leaves, so Settle's text
    // is returned. Had only passed-over entries covered the write, it would count as unlisted.
    return covered ? first : unlistedRefusal();
}

// Read from the table, so the mark and the action text of a deletion cannot drift apart.
QString deleteMark()
{
    return definition(Change::Delete).action;
}

bool holds(State state, const Row &row)
{
    return stateDef(state).holds(row);
}

// Joins the rules into one where fragment; Settle gives "(GetMoneyMan like '%挂帐') and
// (coalesce(SettleAccountsMan,'') = '')". The brackets keep each state whole whatever operators it
// uses. A change without rules gives an empty text, so a caller must not put an "and" before it
// unchecked.
QString condition(Change change)
{
    QStringList parts;
    for (const Rule &r : definition(change).rules)
        parts.append(QLatin1Char('(') + sql(r.needs) + QLatin1Char(')'));
    return parts.join(QStringLiteral(" and "));
}

// Returns the first broken rule's message, or an empty text when the change is allowed. The order
// in the table decides what the user reads: for a confirmed row that was never printed, Reprint
// reports the confirmation, DeskReprint the missing hand-out.
QString refusal(Change change, const Row &row)
{
    for (const Rule &r : definition(change).rules)
        if (!holds(r.needs, row))
            return r.refusal;
    return {};
}

// These names must cover everything fromRecord() reads.
QString columnsSql()
{
    return QStringLiteral("ArrivedState, PrintCount, GetMoneyMan, ConfirmMan, SettleAccountsMan, "
                          "singleman, Motorman, DeliverMode");
}

// Reads by column name, so the record may hold further columns in any order. A column absent from
// it reads as not set, which could make a rule seem met; the query should therefore select all of
// columnsSql(). A null PrintCount becomes 0, as in the SQL forms.
Row fromRecord(const QSqlRecord &rec)
{
    Row r;
    r.arrivedState = textOf(rec.value(QStringLiteral("ArrivedState")));
    r.printCount = rec.value(QStringLiteral("PrintCount")).toInt();
    r.getMoneyMan = textOf(rec.value(QStringLiteral("GetMoneyMan")));
    r.confirmMan = textOf(rec.value(QStringLiteral("ConfirmMan")));
    r.settleAccountsMan = textOf(rec.value(QStringLiteral("SettleAccountsMan")));
    r.singleMan = textOf(rec.value(QStringLiteral("singleman")));
    r.matched = isMatched(rec.value(QStringLiteral("Motorman")));
    r.deliverMode = textOf(rec.value(QStringLiteral("DeliverMode")));
    return r;
}

Row fromDataSet(const DataSet &goods, int row)
{
    // A negative row means the current one. Giving the current row by its number has to count as
    // current too, since its edits may be unsaved either way.
    const bool current = row < 0 || row == goods.currentRow();
    if (row < 0)
        row = goods.currentRow();
    auto value = [&](const char *name) -> QVariant {
        const QString column = QString::fromLatin1(name);
        const int field = goods.fieldIndex(column);
        // With no current row, or without the column in the data set, the field reads as not set
        // instead of failing.
        if (field < 0 || row < 0)
            return {};
        // The current row may hold the user's edits: its state is what was read.
        return current ? goods.oldValue(column) : goods.value(row, field);
    };
    Row r;
    r.arrivedState = textOf(value("ArrivedState"));
    r.printCount = value("PrintCount").toInt();
    r.getMoneyMan = textOf(value("GetMoneyMan"));
    r.confirmMan = textOf(value("ConfirmMan"));
    r.settleAccountsMan = textOf(value("SettleAccountsMan"));
    r.singleMan = textOf(value("singleman"));
    r.matched = isMatched(value("Motorman"));
    r.deliverMode = textOf(value("DeliverMode"));
    return r;
}

QMap<qint64, Row> read(const QList<qint64> &ids, const QSqlDatabase &db)
{
    QMap<qint64, Row> rows;
    // An empty list would produce "in ()", which many databases reject as a syntax error.
    if (ids.isEmpty())
        return rows;
    QSqlQuery q = Sql::exec(db, QStringLiteral("select NumID, ") + columnsSql() +
                                    QStringLiteral(" from GoodsInfo where NumID in ") +
                                    GuardedChange::inList(ids));
    // Keyed by NumID, so duplicates in the list collapse and a number without a consignment is
    // simply absent; callers have to test for it, as a default Row would look like a real one.
    while (q.next())
        rows.insert(q.value(0).toLongLong(), fromRecord(q.record()));
    return rows;
}

} // namespace Lifecycle
