/*
 * Carries out the client's inserts, updates and counts, and builds its report selects. Writing
 * functions mostly bind their values, run inside a Transaction on the caller's connection and
 * commit just before returning; UpdateSignatory hands its change to GuardedChange instead. The
 * report functions execute nothing: they return a Statement whose params must stay in the order of
 * the placeholders in its sql. Small helpers build the shared SQL fragments and take the clock,
 * concatenation and text search from Dialect. Text goes through text() before it is bound, which
 * keeps null and NUL handling uniform.
 */
#include "Procedures.h"

#include "DbError.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "Password.h"
#include "Sql.h"

#include <QMetaType>
#include <QSqlQuery>
#include <QStringList>

namespace Procedures
{

namespace
{

// A text parameter: a null QString binds SQL null; NUL characters are
// dropped, as the quoting routine does, since no backend keeps them in text
// (PostgreSQL's client library would silently cut the text at the first one).
QVariant text(const QString &s)
{
    // The null is built from the type because in Qt 6 a QVariant holding a null QString does not
    // report itself as null. An empty, non-null string skips this branch and is bound as empty
    // text.
    if (s.isNull())
        return QVariant(QMetaType::fromType<QString>());
    QString v = s;
    v.remove(QChar(0));
    return v;
}

// A decimal parameter: its exact text, which every backend reads into a
// decimal column without passing through a binary fraction.
QVariant exact(const Decimal &d)
{
    return d.toString();
}

// Text that would append nothing leaves the column untouched.
bool appendsNothing(const QString &s)
{
    // NULs are removed as in text(), so a string made only of them counts as empty. Blanks are
    // kept and do append.
    QString v = s;
    v.remove(QChar(0));
    return v.isEmpty();
}

// Returns an SQL expression, not a time. Callers paste it into the statement, so the database
// evaluates it with its own clock.
QString now(const QSqlDatabase &db)
{
    return Dialect::of(db).nowText();
}

// "column = coalesce(column,'') || ?": the database appends inside its own
// update, so two clients appending at once never lose each other's text.
QString appendTo(const QSqlDatabase &db, const QString &column)
{
    // Concatenating with null gives null in standard SQL, so without the coalesce a null column
    // would swallow the new text. The fragment holds one placeholder, whose value must be bound
    // ahead of those of the where clause.
    return column + QStringLiteral(" = ") +
           Dialect::of(db).concat(
               {QStringLiteral("coalesce(%1,'')").arg(column), QStringLiteral("?")});
}

void addCompany(const QSqlDatabase &db, const QString &table, const QString &addr,
                const QString &company)
{
    // A nameless agent or carrier would only be an empty entry in every list.
    if (company.trimmed().isEmpty())
        return;
    Transaction t(db);
    // "Addr = ?" is never true for a null value, so a null address needs its own test; otherwise
    // the existing row would go unnoticed and be inserted again.
    const QString addrTest =
        addr.isNull() ? QStringLiteral("Addr is null") : QStringLiteral("Addr = ?");
    // The first two values fill the new row and the rest feed the duplicate test. That makes four
    // parameters, or three for a null address, whose test has no placeholder.
    QVariantList params = {text(company), text(addr), text(company)};
    if (!addr.isNull())
        params.append(text(addr));
    // table is one of the two names passed below, never outside text.
    Sql::exec(db,
              QStringLiteral("insert into %1 (Company, Addr) select ?, ? where not exists "
                             "(select 1 from %1 where Company = ? and %2)")
                  .arg(table, addrTest),
              params);
    t.commit();
}

// Position of the first "/" in a text, 0 when there is none.
QString slashPosition(const QSqlDatabase &db, const QString &expr)
{
    return Dialect::of(db).textPosition(expr, QStringLiteral("'/'"));
}

// The consignee's name: ConsigneeInfo up to the first "/", the whole text without one.
QString consigneeName(const QSqlDatabase &db)
{
    // For "AB/12" the position is 3, so two characters are taken and the name is "AB". A text that
    // starts with "/" gives an empty name.
    const QString pos = slashPosition(db, QStringLiteral("ConsigneeInfo"));
    return QStringLiteral(
               "case when %1 > 0 then substring(ConsigneeInfo,1,%1-1) else ConsigneeInfo end")
        .arg(pos);
}

// Counts a null amount as zero, so one missing fee does not turn a whole sum or margin into null.
// The column name is pasted in unquoted and must be a fixed one.
QString num(const char *column)
{
    return QStringLiteral("coalesce(%1,0)").arg(QLatin1String(column));
}

// Gross margin of a consignment, as the lists compute it.
QString profit()
{
    // ArriveFreight takes no part: a ServiceCharge of 100, ForeordainFreight 50, TransferCost 80
    // and PickUpCost 20 give 50, whatever ArriveFreight holds.
    return num("ServiceCharge") + QLatin1Char('+') + num("ForeordainFreight") + QLatin1Char('-') +
           num("TransferCost") + QLatin1Char('-') + num("PickUpCost");
}

// Rounds after summing, so three rows of 0.04 show 0.1 and not 0. For the same reason the margin
// can differ from the rounded columns beside it: two fees totalling 0.04 each show 0.0, while
// their margin of 0.08 shows 0.1.
QString sum1(const QString &expr, const QString &alias)
{
    return QStringLiteral("round(sum(%1),1) as \"%2\"").arg(expr, alias);
}

// The totals columns shared by the statistics.
QStringList totals(bool withTransferCost)
{
    QStringList c = {QStringLiteral("sum(%1) as \"件数\"").arg(num("GoodsCount")),
                     sum1(num("GoodsWeight"), QStringLiteral("重量")),
                     sum1(num("ServiceCharge"), QStringLiteral("提送费")),
                     sum1(num("ArriveFreight"), QStringLiteral("到付运费")),
                     sum1(num("ForeordainFreight"), QStringLiteral("预付费"))};
    if (withTransferCost)
        c.append(sum1(num("TransferCost"), QStringLiteral("中转成本")));
    c.append(sum1(profit(), QStringLiteral("利润")));
    return c;
}

Statement consigneeStat(const QSqlDatabase &db, bool byFactDirection, const QString &firstDate,
                        const QString &lastDate, const QString &addr)
{
    QStringList cols = {QStringLiteral("Consignee as \"收货人\"")};
    QString groups = QStringLiteral("Consignee");
    // The select list and the grouping must grow together, since standard SQL refuses a selected
    // column that is neither grouped nor aggregated.
    if (byFactDirection) {
        cols.append(QStringLiteral("FactDirection as \"实际去向\""));
        groups += QStringLiteral(", FactDirection");
    }
    cols += totals(true);
    // The inner select turns the computed name into a plain column that the outer query can
    // select, group and sort by. It has to carry every column totals() reads; PickUpCost is there
    // only for profit(). Cutting InputDate to ten characters drops whatever follows the day, so
    // entries made during lastDate still count.
    const QString inner =
        QStringLiteral(
            "select %1 as Consignee, FactDirection, GoodsCount, GoodsWeight, ServiceCharge, "
            "ArriveFreight, ForeordainFreight, TransferCost, PickUpCost from GoodsInfo "
            "where Addr = ? and substring(InputDate,1,10) >= ? and substring(InputDate,1,10) <= ?")
            .arg(consigneeName(db));
    return {QStringLiteral("select %1 from (%2) t group by %3 order by %3")
                .arg(cols.join(QLatin1String(", ")), inner, groups),
            {text(addr), text(firstDate), text(lastDate)}};
}

} // namespace

int AddGoodsInfo(const QSqlDatabase &db, const GoodsInfoInput &in)
{
    Transaction t(db);
    // The 29 placeholders match the first 29 columns by position, and the bound values follow the
    // same order. A new field must go in at the same place in all three lists; the last three
    // columns take the literals.
    const QVariant id = Sql::scalar(
        db,
        QStringLiteral(
            "insert into GoodsInfo (Addr, Consign, ConsignPayFor, ConveyanceMode, Transit, "
            "ScheduledFlight, Waybill, BillID, Direction, ConsigneeInfo, GoodsName, GoodsCount, "
            "GoodsWeight, SPercentage, ServiceCharge, ArriveFreight, FPercentage, "
            "ForeordainFreight, "
            "TPercentage, TransferCost, InputDate, LabelState, DeliverRequest, FlowNote, Remark, "
            "goodno, tel, dutyman, curstel, ArrivedState, InformState, PrintCount) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, '未到', '未通知', 0) returning NumID"),
        {text(in.addr),           text(in.consign),        text(in.consignPayFor),
         text(in.conveyanceMode), text(in.transit),        text(in.scheduledFlight),
         text(in.waybill),        text(in.billId),         text(in.direction),
         text(in.consigneeInfo),  text(in.goodsName),      in.goodsCount,
         exact(in.goodsWeight),   exact(in.sPercentage),   exact(in.serviceCharge),
         exact(in.arriveFreight), exact(in.fPercentage),   exact(in.foreordainFreight),
         exact(in.tPercentage),   exact(in.transferCost),  text(in.inputDate),
         text(in.labelState),     text(in.deliverRequest), text(in.flowNote),
         text(in.remark),         text(in.goodno),         text(in.tel),
         text(in.dutyman),        text(in.curstel)});
    // Checked before the commit, so a row whose number did not come back is not committed.
    if (!id.isValid())
        throw DbError(QStringLiteral("新记录没有返回编号。"));
    t.commit();
    return id.toInt();
}

void AddConsign(const QSqlDatabase &db, const QString &addr, const QString &company)
{
    addCompany(db, QStringLiteral("ConsignInfo"), addr, company);
}

void AddTransit(const QSqlDatabase &db, const QString &addr, const QString &company)
{
    addCompany(db, QStringLiteral("TransitInfo"), addr, company);
}

ValidUserResult ValidUser(const QSqlDatabase &db, const QString &loginName, const QString &pw)
{
    Transaction t(db);
    QSqlQuery q =
        Sql::exec(db,
                  QStringLiteral("select NumID, UserName, Department, Addr, UserLevel, Pw "
                                 "from UserInfo where LoginName = ? order by NumID"),
                  {text(loginName)});
    ValidUserResult r;
    bool known = false;
    // Each stored hash has its own salt, so the password cannot be compared in the where clause.
    // Rows sharing the login name are verified in NumID order and the first match wins; with no
    // match validValue stays 0.
    while (q.next()) {
        known = true;
        if (!Password::verify(q.value(5).toString(), pw))
            continue;
        r.validValue = 1;
        r.userId = q.value(0).toInt();
        r.userName = q.value(1).toString();
        r.department = q.value(2).toString();
        r.addr = q.value(3).toString();
        r.userLevel = q.value(4).toString();
        break;
    }
    // The loop may stop at a match with rows still unread, so the select is released before the
    // transaction ends.
    q.finish();
    // An unknown name costs the same hash check as a wrong password.
    if (!known)
        Password::verifyUnknownUser(pw);
    t.commit();
    return r;
}

void WriteInfo(const QSqlDatabase &db, int numId, const QString &flowNote)
{
    if (appendsNothing(flowNote))
        return;
    Transaction t(db);
    // Nothing is put between the old log and the new text; the "(@)" that opens an OperationLog
    // line is what marks a new entry.
    Sql::exec(db,
              QStringLiteral("update GoodsInfo set %1 where NumID = ?")
                  .arg(appendTo(db, QStringLiteral("FlowNote"))),
              {text(flowNote), numId});
    t.commit();
}

QString NotConfirmCountSql()
{
    // The Lifecycle conditions add no placeholders of their own, which is why NotConfirmCount
    // binds a single value.
    return QStringLiteral("select count(*) from GoodsInfo where Addr = ? and ") +
           Lifecycle::sql(Lifecycle::State::Paid) + QStringLiteral(" and ") +
           Lifecycle::sql(Lifecycle::State::Unconfirmed);
}

int NotConfirmCount(const QSqlDatabase &db, const QString &addr)
{
    Transaction t(db);
    const QVariant n = Sql::scalar(db, NotConfirmCountSql(), {text(addr)});
    t.commit();
    return n.toInt();
}

int HasMessage(const QSqlDatabase &db, const QString &addressee)
{
    Transaction t(db);
    // LookState 0 is the unread mark that SendMessage writes, so the two literals must change
    // together.
    const QVariant n = Sql::scalar(
        db, QStringLiteral("select count(*) from Message where Addressee = ? and LookState = 0"),
        {text(addressee)});
    t.commit();
    return n.toInt();
}

void SendMessage(const QSqlDatabase &db, const QString &sender, const QString &addressee,
                 const QString &content)
{
    Transaction t(db);
    Sql::exec(
        db,
        QStringLiteral("insert into Message (Sender, Addressee, Content, SendDate, LookState) "
                       "values (?, ?, ?, %1, 0)")
            .arg(now(db)),
        {text(sender), text(addressee), text(content)});
    t.commit();
}

bool UpdateSignatory(const QSqlDatabase &db, int numId, const QString &signatory,
                     const QString &signForDate, const QString &flowNote, const QString &remark)
{
    GuardedChange::Change change(Lifecycle::Change::SignatorySave);
    change.set(QStringLiteral("Signatory"), text(signatory))
        .set(QStringLiteral("SignForDate"), text(signForDate))
        .setSql(QStringLiteral("UpdateTime"), now(db));
    // Remark and log line are touched only when there is something to append. Here text() serves
    // just to strip NULs; it cannot yield null, as a null string has already failed the test.
    if (!appendsNothing(remark))
        change.remark = text(remark).toString();
    if (!appendsNothing(flowNote))
        change.logLine = text(flowNote).toString();
    // An empty changed list becomes false without an exception from this function, so callers must
    // look at the result.
    return !GuardedChange::apply({numId}, change, db).changed.isEmpty();
}

void addstop(const QSqlDatabase &db, const QString &name, const QString &memo, const QString &addr)
{
    // Unlike addCompany, this makes no test for an existing row before inserting.
    Transaction t(db);
    Sql::exec(db, QStringLiteral("insert into stopcompany (name, memo, addr) values (?, ?, ?)"),
              {text(name), text(memo), text(addr)});
    t.commit();
}

int addsayinput(const QSqlDatabase &db, const QString &sayman, const QString &sendstation,
                const QString &num, const QString &inputman, const QString &content,
                const QString &addr)
{
    Transaction t(db);
    // Values follow the column list, where NUM comes before sendstation, not the order of the
    // arguments. Seven columns take six parameters because saydate is cut from the server clock.
    // The parameter num hides the helper num() in this function.
    const QVariant id = Sql::scalar(
        db,
        QStringLiteral(
            "insert into querimony (sayman, saydate, NUM, sendstation, inputman, content, addr) "
            "values (?, substring(%1,1,10), ?, ?, ?, ?, ?) returning ID")
            .arg(now(db)),
        {text(sayman), text(num), text(sendstation), text(inputman), text(content), text(addr)});
    if (!id.isValid())
        throw DbError(QStringLiteral("新投诉没有返回序号。"));
    t.commit();
    return id.toInt();
}

Statement ConsignMonStat(const QSqlDatabase &, const QString &consign, const QString &firstMonth,
                         const QString &lastMonth, const QString &addr)
{
    // Consign has one value under the where clause, yet it must appear in the group by because it
    // is selected outside an aggregate. Months compare as zero-padded yyyy-MM text, so month 12
    // sorts before month 01 of the next year.
    QStringList cols = {QStringLiteral("Consign as \"发货代理\""),
                        QStringLiteral("substring(InputDate,1,7) as \"统计月份\"")};
    cols += totals(true);
    return {QStringLiteral(
                "select %1 from GoodsInfo where Consign = ? and Addr = ? "
                "and substring(InputDate,1,7) >= ? and substring(InputDate,1,7) <= ? "
                "group by Consign, substring(InputDate,1,7) order by substring(InputDate,1,7)")
                .arg(cols.join(QLatin1String(", "))),
            {text(consign), text(addr), text(firstMonth), text(lastMonth)}};
}

Statement ConsignArrearageList(const QSqlDatabase &, const QString &consign,
                               const QString &firstMonth, const QString &lastMonth,
                               const QString &addr)
{
    // Plain columns show a null as it is, while the two computed ones count it as zero. A prepaid
    // fee of 300 with 120 collected leaves 180 due; 100 with 160 collected gives -60, a balance in
    // the agent's favour.
    const QStringList cols = {
        QStringLiteral("NumID as \"编号\""),
        QStringLiteral("InputDate as \"录入日期\""),
        QStringLiteral("ConsigneeInfo as \"收货人信息\""),
        QStringLiteral("Waybill as \"主单号\""),
        QStringLiteral("BillID as \"分单号\""),
        QStringLiteral("FactDirection as \"实际去向\""),
        QStringLiteral("GoodsCount as \"件数\""),
        QStringLiteral("GoodsWeight as \"重量\""),
        QStringLiteral("ServiceCharge as \"提送费\""),
        QStringLiteral("ArriveFreight as \"到付运费\""),
        QStringLiteral("ForeordainFreight as \"预付费\""),
        // What the agent owes the branch on this consignment: the prepaid fee
        // charged to it, less the freight collected for it from the consignee.
        QStringLiteral("%1-%2 as \"应收款\"").arg(num("ForeordainFreight"), num("ArriveFreight")),
        QStringLiteral("%1 as \"利润\"").arg(profit()),
    };
    // NumID settles the order of rows with the same InputDate, so the list comes out the same each
    // time.
    return {QStringLiteral("select %1 from GoodsInfo where Consign = ? and Addr = ? "
                           "and substring(InputDate,1,7) >= ? and substring(InputDate,1,7) <= ? "
                           "order by InputDate, NumID")
                .arg(cols.join(QLatin1String(", "))),
            {text(consign), text(addr), text(firstMonth), text(lastMonth)}};
}

Statement ConsigneeStatForName(const QSqlDatabase &db, const QString &firstDate,
                               const QString &lastDate, const QString &addr)
{
    // A consignee with goods to two destinations gets one row here, and two from
    // ConsigneeStatForFactDirection.
    return consigneeStat(db, false, firstDate, lastDate, addr);
}

Statement ConsigneeStatForFactDirection(const QSqlDatabase &db, const QString &firstDate,
                                        const QString &lastDate, const QString &addr)
{
    return consigneeStat(db, true, firstDate, lastDate, addr);
}

void AddSignatoryImg(const QSqlDatabase &imgDb, int numId, const QByteArray &img)
{
    // A cancelled scan yields no picture; an empty row would only print blank.
    if (img.isEmpty())
        return;
    // This transaction covers the image connection only, so a picture and a change made through
    // another connection are not committed together.
    Transaction t(imgDb);
    Sql::exec(imgDb,
              QStringLiteral("insert into SignatoryImg (NumID, Img, AddDate) values (?, ?, %1)")
                  .arg(now(imgDb)),
              {numId, img});
    t.commit();
}

Statement GetImg(const QSqlDatabase &, int numId)
{
    // Must be opened on the connection AddSignatoryImg writes to. Each of its stored pictures is a
    // row of its own, so several may come back, or none.
    return {QStringLiteral(
                "select ID, NumID, Img, AddDate from SignatoryImg where NumID = ? order by ID"),
            {numId}};
}

} // namespace Procedures
