#pragma once

#include "Procedures.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/**
 * The rules of waybill entry, where every consignment is born: the fees it
 * proposes, the lists it offers, the checks a new consignment passes before
 * anything is written, and the save itself, which adds an unknown agent or
 * carrier and the consignment in one transaction so a failure leaves
 * neither.
 */
namespace WaybillEntry
{
/** One destination of a branch: its name, delivery-fee rate and minimum charge, as listed. */
struct Destination {
    QString name;
    QString rate;
    QString minimum;
};

/** Returns the agent names of \a addr, for the agent list. */
QStringList agents(const QString &addr);
/** Returns the carrier names of \a addr, for the carrier list. */
QStringList carriers(const QString &addr);
/** Returns the destinations of \a addr in their set order. */
QList<Destination> destinations(const QString &addr);

/** What the agent telephone lookup finds. */
struct AgentContact {
    QString smstel;
    QString principal;
};
/** Returns the mobile number and contact person of agent \a name (trimmed) at \a addr, if listed.
 */
std::optional<AgentContact> agentContact(const QString &name, const QString &addr);
/** The branch where an agent must be listed before a consignment can be typed for it. */
inline const QString kListedAgentsOnlyAddr = QStringLiteral("深圳机场");

/**
 * Returns the fee proposed from the texts of \a weight and \a rate: empty
 * when the rate is empty; else the product weight × rate taken exactly and
 * rounded up to a whole number, unless \a minimum is given and not below
 * the product, in which case the minimum's text is returned as it is.
 * Texts that are not numbers count as 0. A null \a minimum (no destination
 * chosen) bounds nothing.
 */
QString proposedFee(const QString &weight, const QString &rate, const QString &minimum = QString());

/** The fields of the entry, in tab order. */
enum class Field {
    Consign,
    Tel,
    ConsignPayFor,
    ConveyanceMode,
    Transit,
    ScheduledFlight,
    Waybill,
    BillID,
    Direction,
    GoodsName,
    GoodsCount,
    GoodsWeight,
    SPercentage,
    ServiceCharge,
    ArriveFreight,
    FPercentage,
    ForeordainFreight,
    TPercentage,
    TransferCost,
    ConsigneeInfo,
    Curstel,
    DeliverRequest,
    LabelState,
    Remark,
};

/** What the clerk typed, as the texts of the fields. */
struct Entry {
    QString consign, tel, consignPayFor, conveyanceMode, transit, scheduledFlight, waybill, billId,
        direction, goodsName, goodsCount, goodsWeight, sPercentage, serviceCharge, arriveFreight,
        fPercentage, foreordainFreight, tPercentage, transferCost, consigneeInfo, curstel,
        deliverRequest, labelState, remark;
    bool goodno = true;
    QString dutyman; ///< the agent's contact person found by the telephone lookup
};

/** A field that stops the save, with the message for the clerk. */
struct Problem {
    Field field;
    QString message;
};

/**
 * Returns the first required field that is empty (agent, conveyance, count,
 * destination, consignee, in this order; a text of blanks counts as typed),
 * or nothing.
 */
std::optional<Problem> missingField(const Entry &entry);
/**
 * Returns the first field whose text cannot be stored: a count that is not
 * a whole number, a number that is not one, is negative or too large for its
 * column, a text longer than its column. Nothing when all fit.
 */
std::optional<Problem> invalidField(const Entry &entry);

/**
 * Returns the first field that stops the save: the first missing one
 * (missingField()), else the first that cannot be stored (invalidField()).
 * The one check every way of adding a consignment passes.
 */
std::optional<Problem> check(const Entry &entry);
/**
 * Returns every field that stops the save, by the same checks as check(),
 * in the fields' tab order: empty exactly when check() finds nothing.
 */
QList<Problem> problems(const Entry &entry);
/** Returns the entry's word for \a field ("主单号", "件数", ...). */
QString fieldLabel(Field field);

/** The delivery-fee rate proposed when neither the clerk nor the destination gives one. */
inline const QString kDefaultRate = QStringLiteral("0.5");
/** Returns the destination of \a list named exactly \a name, if listed. */
std::optional<Destination> destinationOf(const QString &name, const QList<Destination> &list);
/**
 * Fills the rate and fees of \a entry left empty as the entry proposes
 * them: the rate of its destination (of \a list; kDefaultRate when it has
 * none), then each fee from its rate by proposedFee() with the
 * destination's minimum.
 */
void proposeFees(Entry &entry, const QList<Destination> &list);

/** Returns how many characters the text field \a field takes; 0 for the number fields. */
int textLimit(Field field);

/** The outcome of a save. */
struct Saved {
    int numId = 0;
    QString flowNote; ///< the first line of the consignment's log
    bool agentAdded = false;
    bool carrierAdded = false;
};
/**
 * Saves \a entry as a new consignment of \a addr entered by \a userName at
 * the server's time: adds the agent when \a agentListed is false and the
 * carrier when \a carrierListed is false, then the consignment with its
 * first log line, all in one transaction on the main connection. Checks the
 * entry first. Throws DbError (nothing written) when a check or the
 * database refuses.
 */
Saved save(const Entry &entry, const QString &addr, const QString &userName, bool agentListed,
           bool carrierListed);

/** The outcome of a save of several consignments. */
struct Batch {
    QList<int> numIds; ///< the new numbers, in the order given; 0 for an entry not kept
    QString flowNote;  ///< the first line of each consignment's log
    bool agentAdded = false;
};
/**
 * Saves \a entries as new consignments as save() saves one, all in one
 * transaction with one server time and first log line: adds each agent
 * when \a agentListed is false and each carrier not in \a listedCarriers,
 * then the consignments in order. The entries whose indexes \a leaveOut
 * (when given) returns, asked inside the transaction, are left out. Throws DbError
 * (nothing written) when a check or the database refuses any of them.
 */
Batch saveAll(const QList<Entry> &entries, const QString &addr, const QString &userName,
              bool agentListed, const QStringList &listedCarriers,
              const std::function<QSet<int>()> &leaveOut = {});

/**
 * Returns \a entry (already checked) as AddGoodsInfo takes it: a consignment
 * of \a addr entered at \a inputDate with \a flowNote as its first log
 * line; amounts as exact decimals, texts trimmed where the save trims them.
 */
Procedures::GoodsInfoInput procedureInput(const Entry &entry, const QString &addr,
                                          const QString &inputDate, const QString &flowNote);
} // namespace WaybillEntry
