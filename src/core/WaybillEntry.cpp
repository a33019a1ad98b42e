/*
 * Turns a consignment typed as text into checked, priced and stored rows. The lookups at the top
 * supply agents, carriers and destinations; proposeFees() fills empty rates and fees from them.
 * The checks run over static tables that tie a field to its Entry member, its message or label and
 * its limit; check() stops at the first problem, while problems() gathers one per field. saveAll()
 * repeats check() on its entries, then registers new agents and carriers and writes the rows
 * inside one transaction, with procedureInput() converting the text to typed values. save() is the
 * same path for a single entry.
 */
#include "WaybillEntry.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Decimal.h"
#include "NumberText.h"
#include "OperationLog.h"
#include "Procedures.h"
#include "Public.h"
#include "ReferenceData.h"
#include "Sql.h"

#include <QSet>
#include <QSqlQuery>

namespace WaybillEntry
{

namespace
{

// Nothing is caught here, so a failing query reaches the callers of agents() and carriers() as an
// error instead of a shortened list.
QStringList firstColumn(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = Sql::exec(Database::main(), sql, params);
    QStringList out;
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// Text that does not parse, blank text included, becomes the default Decimal, which the checks
// also use as their lower bound. The conversion therefore cannot report bad input; badNumber() has
// to see the text first.
Decimal numberOf(const QString &text)
{
    bool ok = false;
    const Decimal d = Decimal::fromText(text, &ok);
    return ok ? d : Decimal();
}

// A checked number field: its label in messages and the column it must fit.
struct NumberField {
    Field field;
    // A pointer to member, so that one loop can read any of these texts from whichever Entry it is
    // given, as e.*n.text.
    QString Entry::*text;
    const char *label;
    // Total digits and digits after the point, as in a SQL decimal: 10 and 1 leave room for
    // 999999999.9, 5 and 2 for 999.99.
    int precision;
    int scale;
};

struct TextField {
    Field field;
    QString Entry::*text;
    const char *label;
    // The limit in QString characters (UTF-16 units), not in bytes.
    int size;
};

const QList<NumberField> &numberFields()
{
    static const QList<NumberField> fields = {
        {Field::GoodsWeight, &Entry::goodsWeight, "重量", 10, 1},
        {Field::SPercentage, &Entry::sPercentage, "提送费率", 5, 2},
        {Field::ServiceCharge, &Entry::serviceCharge, "提送费", 10, 1},
        {Field::ArriveFreight, &Entry::arriveFreight, "到付运费", 10, 1},
        {Field::FPercentage, &Entry::fPercentage, "预付费率", 5, 2},
        {Field::ForeordainFreight, &Entry::foreordainFreight, "预付费用", 10, 1},
        {Field::TPercentage, &Entry::tPercentage, "中转费率", 5, 2},
        {Field::TransferCost, &Entry::transferCost, "中转成本", 10, 1},
    };
    return fields;
}

const QList<TextField> &textFields()
{
    // The order matters: invalidField() reports the first entry that fails, and textLimit()
    // answers from the same sizes, so a limit is changed here alone.
    static const QList<TextField> fields = {
        {Field::Consign, &Entry::consign, "发货代理", 100},
        {Field::Tel, &Entry::tel, "代理手机", 50},
        {Field::ConsignPayFor, &Entry::consignPayFor, "付款方式", 100},
        {Field::ConveyanceMode, &Entry::conveyanceMode, "运输方式", 100},
        {Field::Transit, &Entry::transit, "运输公司", 100},
        {Field::ScheduledFlight, &Entry::scheduledFlight, "航班车次", 100},
        {Field::Waybill, &Entry::waybill, "主单号", 100},
        {Field::BillID, &Entry::billId, "子单号", 100},
        {Field::Direction, &Entry::direction, "预计去向", 100},
        {Field::GoodsName, &Entry::goodsName, "货物名称", 100},
        {Field::ConsigneeInfo, &Entry::consigneeInfo, "收货人信息", 1000},
        {Field::Curstel, &Entry::curstel, "收货人手机", 50},
        {Field::DeliverRequest, &Entry::deliverRequest, "派送要求", 100},
        {Field::LabelState, &Entry::labelState, "签收单", 100},
        {Field::Remark, &Entry::remark, "备注", 1000},
    };
    return fields;
}

// The fields stored trimmed.
bool storedTrimmed(Field f)
{
    // These four must stay the ones procedureInput() trims. If they differ, tooLong() measures
    // another text than the one that is stored.
    return f == Field::Tel || f == Field::ConsigneeInfo || f == Field::Curstel ||
           f == Field::Remark;
}

} // namespace

QStringList agents(const QString &addr)
{
    return firstColumn(
        QStringLiteral("select Company from ConsignInfo where Addr = ? order by Company"), {addr});
}

QStringList carriers(const QString &addr)
{
    return firstColumn(
        QStringLiteral("select Company from TransitInfo where Addr = ? order by Company"), {addr});
}

QList<Destination> destinations(const QString &addr)
{
    QSqlQuery q = Sql::exec(Database::main(),
                            QStringLiteral("select DeliverName, Percentage, LowestPrice "
                                           "from DeliverMode where Addr = ? order by OrderID, ID"),
                            {addr});
    QList<Destination> out;
    while (q.next()) {
        // The rate and minimum show as the numbers they are ("0.5", "10"),
        // whatever form the backend hands decimals back in.
        auto shown = [](const QVariant &v) {
            // A null column becomes a null string, not "0", so a destination without a rate can be
            // told from one whose rate is zero. proposeFees() relies on this when it falls back to
            // the default rate.
            return DataSet::isNullValue(v) ? QString() : Decimal::fromVariant(v).toString();
        };
        out.append({q.value(0).toString(), shown(q.value(1)), shown(q.value(2))});
    }
    return out;
}

std::optional<AgentContact> agentContact(const QString &name, const QString &addr)
{
    // The name is trimmed before it is compared. When several rows match, the one with the lowest
    // ID wins.
    QSqlQuery q = Sql::exec(Database::main(),
                            QStringLiteral("select smstel, Principal from ConsignInfo "
                                           "where Company = ? and Addr = ? order by ID"),
                            {name.trimmed(), addr});
    if (!q.next())
        return std::nullopt;
    return AgentContact{q.value(0).toString(), q.value(1).toString()};
}

// Works on the texts of the form and returns text for it. An empty rate gives an empty fee, so a
// charge nobody set a rate for stays blank.
QString proposedFee(const QString &weight, const QString &rate, const QString &minimum)
{
    if (rate.isEmpty())
        return QString();
    // A null minimum means that no destination is known, and the comparison is skipped. An empty
    // but non-null one still goes to minimumApplies(). When the minimum applies, its text is
    // returned exactly as it was passed in.
    if (!minimum.isNull() && Consignment::minimumApplies(weight, rate, minimum))
        return minimum;
    return QString::number(Consignment::feeFor(weight, rate));
}

namespace
{

struct Required {
    Field field;
    QString Entry::*text;
    const char *message;
};

// The fields a consignment cannot be saved without, in the order the clerk is asked for them.
const QList<Required> &requiredFields()
{
    static const QList<Required> fields = {
        {Field::Consign, &Entry::consign, "请选择代理公司名称！"},
        {Field::ConveyanceMode, &Entry::conveyanceMode, "请选择货物的运输方式！"},
        {Field::GoodsCount, &Entry::goodsCount, "请填写货物件数！"},
        {Field::Direction, &Entry::direction, "请填写去向！"},
        {Field::ConsigneeInfo, &Entry::consigneeInfo, "请填写收货人信息！"},
    };
    return fields;
}

std::optional<Problem> missing(const Required &r, const Entry &e)
{
    if ((e.*r.text).isEmpty())
        return Problem{r.field, QString::fromUtf8(r.message)};
    return std::nullopt;
}

std::optional<Problem> tooLong(const TextField &t, const Entry &e)
{
    // Surrounding blanks do not count where they are not stored: a telephone of 50 characters with
    // three blanks after it passes, while an agent name of 100 characters with one blank after it
    // is refused.
    const QString v = storedTrimmed(t.field) ? (e.*t.text).trimmed() : e.*t.text;
    if (v.size() > t.size)
        return Problem{t.field,
                       QStringLiteral("%1最多%2个字符！").arg(QString::fromUtf8(t.label)).arg(t.size)};
    return std::nullopt;
}

std::optional<Problem> badCount(const Entry &e)
{
    QString error;
    const QVariant count = NumberText::integer(e.goodsCount, QStringLiteral("件数"), &error);
    if (!error.isEmpty())
        return Problem{Field::GoodsCount, error};
    // A null result without an error converts to 0 and passes; an empty count is caught earlier,
    // by missingField().
    if (count.toInt() < 0)
        return Problem{Field::GoodsCount, QStringLiteral("件数不能为负数！")};
    return std::nullopt;
}

std::optional<Problem> badNumber(const NumberField &n, const Entry &e)
{
    QString error;
    const QString label = QString::fromUtf8(n.label);
    const QVariant v = NumberText::decimal(e.*n.text, label, n.precision, n.scale, &error);
    if (!error.isEmpty())
        return Problem{n.field, error};
    // The sign is tested on the value NumberText returned, not on the typed text. A blank field
    // yields the default Decimal, which is not below itself, so optional amounts may stay empty.
    if (numberOf(v.toString()) < Decimal())
        return Problem{n.field, label + QStringLiteral("不能为负数！")};
    return std::nullopt;
}

} // namespace

std::optional<Problem> missingField(const Entry &e)
{
    for (const Required &r : requiredFields())
        if (auto p = missing(r, e))
            return p;
    return std::nullopt;
}

// Returns 0 for a field that has no entry among the text fields, such as the count or the weights
// and fees; a caller must not take that as a length of zero.
int textLimit(Field field)
{
    for (const TextField &t : textFields())
        if (t.field == field)
            return t.size;
    return 0;
}

std::optional<Problem> invalidField(const Entry &e)
{
    for (const TextField &t : textFields())
        if (auto p = tooLong(t, e))
            return p;
    if (auto p = badCount(e))
        return p;
    for (const NumberField &n : numberFields())
        if (auto p = badNumber(n, e))
            return p;
    return std::nullopt;
}

// Missing fields come before invalid ones. With an agent name of 101 characters and an empty
// direction this returns the direction's message, while problems() lists the agent first and then
// the direction.
std::optional<Problem> check(const Entry &e)
{
    if (auto p = missingField(e))
        return p;
    return invalidField(e);
}

QList<Problem> problems(const Entry &e)
{
    // The same checks as check(), every one of them, in the fields' tab order.
    QList<Problem> out;
    // Walks the enum by value, so Field has to be contiguous from Consign to Remark and declared
    // in tab order. A field added after Remark would not be visited.
    for (int f = int(Field::Consign); f <= int(Field::Remark); ++f) {
        const Field field = Field(f);
        std::optional<Problem> p;
        // Each later group runs only while p is empty, which limits a field to one problem: an
        // empty count is reported as missing and does not reach badCount().
        for (const Required &r : requiredFields())
            if (r.field == field && (p = missing(r, e)))
                break;
        if (!p)
            for (const TextField &t : textFields())
                if (t.field == field && (p = tooLong(t, e)))
                    break;
        if (!p && field == Field::GoodsCount)
            p = badCount(e);
        if (!p)
            for (const NumberField &n : numberFields())
                if (n.field == field && (p = badNumber(n, e)))
                    break;
        if (p)
            out.append(*p);
    }
    return out;
}

QString fieldLabel(Field field)
{
    // Indexed by the numeric value of Field, so the labels must follow the enum's order, starting
    // at 0. A new field needs its label at the same position, or the ones after it shift and the
    // last reads past the end.
    static const char *const labels[] = {
        "发货代理", "代理手机", "付款方式", "运输方式", "运输公司", "航班车次",
        "主单号",   "子单号",   "预计去向", "货物名称", "件数",     "重量",
        "提送费率", "提送费",   "到付运费", "预付费率", "预付费用", "中转费率",
        "中转成本", "收货人信息", "收货人手机", "派送要求", "签收单", "备注",
    };
    return QString::fromUtf8(labels[int(field)]);
}

std::optional<Destination> destinationOf(const QString &name, const QList<Destination> &list)
{
    for (const Destination &d : list)
        if (d.name == name)
            return d;
    return std::nullopt;
}

void proposeFees(Entry &e, const QList<Destination> &list)
{
    // As the clerk passing through the fields gets them: the destination's
    // rate when none is typed (or the usual rate when the destination has
    // none), then each fee from its rate where none is typed, bounded below
    // by the destination's minimum.
    const std::optional<Destination> d = destinationOf(e.direction, list);
    // This has to come before the service charge, which is computed from the rate filled in here.
    // The other two rates are not proposed: left empty, they leave their fees empty too.
    if (e.sPercentage.isEmpty())
        e.sPercentage = d && !d->rate.isEmpty() ? d->rate : kDefaultRate;
    // Keeps two cases apart for proposedFee(): a known destination without a minimum gives an
    // empty non-null string, an unknown destination a null one.
    const QString minimum = d ? (d->minimum.isNull() ? QStringLiteral("") : d->minimum) : QString();
    if (e.serviceCharge.isEmpty())
        e.serviceCharge = proposedFee(e.goodsWeight, e.sPercentage, minimum);
    if (e.foreordainFreight.isEmpty())
        e.foreordainFreight = proposedFee(e.goodsWeight, e.fPercentage, minimum);
    if (e.transferCost.isEmpty())
        e.transferCost = proposedFee(e.goodsWeight, e.tPercentage, minimum);
}

// Expects an entry that has passed check(). The conversions here are silent: a count or amount
// that does not parse would be written as zero.
Procedures::GoodsInfoInput procedureInput(const Entry &e, const QString &addr,
                                          const QString &inputDate, const QString &flowNote)
{
    Procedures::GoodsInfoInput in;
    in.addr = addr;
    in.consign = e.consign;
    in.consignPayFor = e.consignPayFor;
    in.conveyanceMode = e.conveyanceMode;
    in.transit = e.transit;
    in.scheduledFlight = e.scheduledFlight;
    in.waybill = e.waybill;
    in.billId = e.billId;
    in.direction = e.direction;
    in.consigneeInfo = e.consigneeInfo.trimmed();
    in.goodsName = e.goodsName;
    in.goodsCount = e.goodsCount.trimmed().isEmpty() ? 0 : e.goodsCount.trimmed().toInt();
    in.goodsWeight = numberOf(e.goodsWeight);
    in.sPercentage = numberOf(e.sPercentage);
    in.serviceCharge = numberOf(e.serviceCharge);
    in.arriveFreight = numberOf(e.arriveFreight);
    in.fPercentage = numberOf(e.fPercentage);
    in.foreordainFreight = numberOf(e.foreordainFreight);
    in.tPercentage = numberOf(e.tPercentage);
    in.transferCost = numberOf(e.transferCost);
    in.inputDate = inputDate;
    in.labelState = e.labelState;
    in.deliverRequest = e.deliverRequest;
    in.flowNote = flowNote;
    in.remark = e.remark.trimmed();
    in.goodno = e.goodno ? QStringLiteral("1") : QStringLiteral("0");
    in.tel = e.tel.trimmed();
    in.dutyman = e.dutyman;
    in.curstel = e.curstel.trimmed();
    return in;
}

Saved save(const Entry &e, const QString &addr, const QString &userName, bool agentListed,
           bool carrierListed)
{
    // Naming the entry's own carrier as listed makes saveAll() skip its registration.
    const QStringList listed = carrierListed ? QStringList{e.transit} : QStringList();
    const Batch b = saveAll({e}, addr, userName, agentListed, listed);
    Saved saved;
    saved.numId = b.numIds.value(0);
    saved.flowNote = b.flowNote;
    saved.agentAdded = b.agentAdded;
    // Worked out from the arguments, since Batch carries no carrier flag; a blank carrier is not
    // reported as added.
    saved.carrierAdded = !carrierListed && !e.transit.trimmed().isEmpty();
    return saved;
}

Batch saveAll(const QList<Entry> &entries, const QString &addr, const QString &userName,
              bool agentListed, const QStringList &listedCarriers,
              const std::function<QSet<int>()> &leaveOut)
{
    // All entries are checked before the transaction starts, so one bad entry refuses the whole
    // batch with nothing written.
    for (const Entry &e : entries)
        if (const auto p = check(e))
            throw DbError(p->message);

    // At such a branch the telephone lookup refuses an unknown agent; the
    // save refuses it too, however the clerk got past the lookup.
    if (addr == kListedAgentsOnlyAddr) {
        // Remembers the agents already looked up, so that a batch with many consignments of one
        // agent queries it once.
        QSet<QString> seen;
        for (const Entry &e : entries) {
            if (seen.contains(e.consign))
                continue;
            seen.insert(e.consign);
            if (!agentContact(e.consign, addr))
                throw DbError(QStringLiteral("此代理的资料没有，不能录入！"));
        }
    }

    const QSqlDatabase db = Database::main();
    Batch batch;
    Transaction t(db);
    if (!agentListed) {
        QSet<QString> added;
        for (const Entry &e : entries)
            if (!added.contains(e.consign)) {
                added.insert(e.consign);
                Procedures::AddConsign(db, addr, e.consign);
            }
        batch.agentAdded = !entries.isEmpty();
    }
    // Starts with the carriers the caller knows and grows with each one registered, so a new
    // carrier shared by several entries is added once. The comparison is exact, blanks and case
    // included.
    QSet<QString> carriers(listedCarriers.begin(), listedCarriers.end());
    for (const Entry &e : entries)
        if (!carriers.contains(e.transit)) {
            carriers.insert(e.transit);
            Procedures::AddTransit(db, addr, e.transit);
        }
    // Read once for the batch: its rows share one input date and one flow note, and both carry the
    // same time.
    const QString time = ServerTimeText();
    batch.flowNote = OperationLog::line(userName, time, QStringLiteral(" 录入传真"));
    // Asked inside the transaction, after agents and carriers are registered; those of an entry
    // left out are therefore added all the same. The set holds positions in entries, not database
    // numbers.
    const QSet<int> left = leaveOut ? leaveOut() : QSet<int>();
    for (int i = 0; i < entries.size(); ++i) {
        if (left.contains(i)) {
            // The placeholder keeps numIds aligned with entries: if the second of three is left
            // out, the list reads first number, 0, third number.
            batch.numIds.append(0);
            continue;
        }
        const Procedures::GoodsInfoInput in = procedureInput(entries.at(i), addr, time, batch.flowNote);
        batch.numIds.append(Procedures::AddGoodsInfo(db, in));
    }
    // The only commit, after the last row. An exception from any step above leaves the function
    // without reaching it.
    t.commit();
    return batch;
}

} // namespace WaybillEntry
