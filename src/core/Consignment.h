#pragma once

#include "DataSet.h"
#include "Decimal.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

/**
 * The rules of the consignment record: its fields and captions, the fee
 * relations, the calculated fields every list shows, the consignee's name and
 * the state labels of windows that edit a shared dataset. Pure functions, no
 * database.
 */
namespace Consignment
{

/** One field of the consignment dataset with the heading the client shows for it. */
struct FieldInfo {
    QString name;
    QMetaType::Type type = QMetaType::QString;
    int size = 0;       ///< text length, or precision of a decimal
    int scale = 0;      ///< places of a decimal
    QString caption;    ///< the usual heading ("" for columns shown nowhere under a heading)
    QString altCaption; ///< the second heading some windows use ("" when there is none)
    bool calculated = false;
};

/**
 * Returns the fixed field list of the consignment dataset: the GoodsInfo
 * columns every statement run on it must return, in table order, followed by
 * the calculated GetMoneyTotal and Gain.
 */
const QList<FieldInfo> &goodsInfoFields();

/**
 * Returns the message for \a value when it is longer than the GoodsInfo
 * column \a field holds, naming the field by its heading; empty when it fits
 * (or the column takes any length).
 */
QString lengthProblem(const QString &field, const QString &value);

/** Returns the usual caption of a consignment field (names without regard to case), "" when it has
 * none. */
QString caption(const QString &field);

/** Returns the field list of the in-memory report tables, calculated GetMoneyTotal and Gain last.
 */
QList<DataField> reportFields();

/** Names of the two calculated fields. */
inline const QString kGetMoneyTotal = QStringLiteral("GetMoneyTotal");
inline const QString kGain = QStringLiteral("Gain");

/**
 * Returns the cash to collect net of costs, ServiceCharge + ArriveFreight −
 * TransferCost − PickUpCost, computed exactly to four places; null, empty and
 * unreadable values count as 0.
 */
double getMoneyTotal(const QVariant &serviceCharge, const QVariant &arriveFreight,
                     const QVariant &transferCost, const QVariant &pickUpCost);
/** Returns getMoneyTotal() as the exact decimal every money list and sheet adds up. */
Decimal moneyTotal(const QVariant &serviceCharge, const QVariant &arriveFreight,
                   const QVariant &transferCost, const QVariant &pickUpCost);
/** Returns the gross margin, ServiceCharge + ForeordainFreight − TransferCost − PickUpCost, exactly
 * as getMoneyTotal(). */
double gain(const QVariant &serviceCharge, const QVariant &foreordainFreight,
            const QVariant &transferCost, const QVariant &pickUpCost);
/** Returns gain() as the exact decimal the statistics and the combined report add up. */
Decimal exactGain(const QVariant &serviceCharge, const QVariant &foreordainFreight,
                  const QVariant &transferCost, const QVariant &pickUpCost);

/**
 * Returns what the counter collects and the money windows and sheets add up:
 * ServiceCharge + ArriveFreight − TransferCost, exactly to four places. The
 * pick-up cost is the company's own expense, never part of the customer's
 * money: it stays on the margin and the statistics (moneyTotal(), gain()).
 */
Decimal collected(const QVariant &serviceCharge, const QVariant &arriveFreight,
                  const QVariant &transferCost);
/** Returns collected() as a double, for the report tables (they have no PickUpCost). */
double reportGetMoneyTotal(const QVariant &serviceCharge, const QVariant &arriveFreight,
                           const QVariant &transferCost);
/** Returns ServiceCharge + ForeordainFreight − TransferCost in floating point, for the report
 * tables. */
double reportGain(const QVariant &serviceCharge, const QVariant &foreordainFreight,
                  const QVariant &transferCost);

/**
 * Returns a fee computed from a rate: ⌈weight × rate⌉, the product taken
 * exactly. A weight or rate that is not a number (a typed text included)
 * counts as 0. Every fee of a rate is worked out here.
 */
qint64 feeFor(const QVariant &weight, const QVariant &rate);

/**
 * Returns true when \a minimum is given (a null or invalid one bounds
 * nothing) and not below
 * weight × rate, compared exactly: the fee is then the minimum.
 */
bool minimumApplies(const QVariant &weight, const QVariant &rate, const QVariant &minimum);

/**
 * Returns the consignee's name held in ConsigneeInfo: the text before the
 * first "/", the whole text when there is none.
 */
QString consigneeName(const QString &consigneeInfo);

/**
 * Returns the consignee's name of a ConsigneeInfo in GBK bytes: the bytes
 * before the first "/" character. Double-byte characters are stepped over
 * whole, so the walk stays on character boundaries whatever mix of single-
 * and double-byte characters comes first.
 */
QByteArray consigneeNameGbk(const QByteArray &consigneeInfo);

/** Fills GetMoneyTotal and Gain of a consignment row. */
void fillCalcFields(DataRow &row);
/** Fills GetMoneyTotal and Gain of a report-table row (no PickUpCost there). */
void fillReportCalcFields(DataRow &row);

/** What a state label shows for a dataset state. */
struct StateLabel {
    QString text;
    quint32 rgb = 0;      ///< 0xRRGGBB
    bool changed = false; ///< false: the label stays as it is
};

/** Returns the state label for \a state: browse blue, edit and insert red, any other state no
 * change. */
StateLabel stateLabel(DataSet::State state);

/** Returns the 0xRRGGBB form of a colour written in the Windows order $00BBGGRR. */
constexpr quint32 rgbFromWindowsColour(quint32 bbggrr)
{
    return ((bbggrr & 0xFFu) << 16) | (bbggrr & 0xFF00u) | ((bbggrr >> 16) & 0xFFu);
}

/** Colour of the browse label ($00FF0909). */
inline constexpr quint32 kBrowseColour = rgbFromWindowsColour(0x00FF0909u);
/** Colour of the edit and insert labels ($000606FF). */
inline constexpr quint32 kEditColour = rgbFromWindowsColour(0x000606FFu);

} // namespace Consignment
