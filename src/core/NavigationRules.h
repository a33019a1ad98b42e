#pragma once

#include "Consignment.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

class DataSet;

/**
 * The rules by which the query window paints its current consignment: a
 * background colour and a hint that tell where the consignment stands, from
 * settled down to not arrived. Pure functions of the row's values; colours
 * are 0xRRGGBB.
 */
namespace NavigationRules
{

/** The values of one consignment that the rules look at. */
struct RowValues {
    QString settleAccountsMan;
    QString confirmMan;
    QString getMoneyMan;
    QString deliverDate;
    QString printMan;
    QString motorman;
    /** Transfer cost as read (number, decimal text or null). */
    QVariant transferCost;
    QString factDirection;
    QString arrivedState;
    QString informState;
    QString direction;
};

/** Which rule decided, in the order the rules are tried. */
enum class Rule {
    Settled = 1,        ///< SettleAccountsMan set
    Confirmed,          ///< ConfirmMan set
    CashTaken,          ///< GetMoneyMan set
    Dispatched,         ///< DeliverDate and PrintMan set
    ArrivedNotNotified, ///< "已到", not "已通知"
    ArrivedNotified,    ///< "已到" and "已通知"
    NotArrived,         ///< "未到"
    OtherArrivedState,  ///< any other arrival state, the empty one included
};

/** What the current row is painted with. */
struct RowState {
    Rule rule = Rule::OtherArrivedState;
    quint32 background = 0; ///< 0xRRGGBB
    QString hint;
};

/**
 * Returns the state of a consignment: the first rule that holds decides the
 * background and the hint. A text counts as set when it is not empty (blanks
 * count as text); a transfer cost counts when it is above 0.
 */
RowState rowState(const RowValues &values);

/** Returns the values the rules need from row \a row of \a dataSet (missing fields read empty). */
RowValues rowValues(const DataSet &dataSet, int row);

/** Returns the background colour of \a rule. */
quint32 ruleColour(Rule rule);

/** Font colour of the current row, a very dark purple ($00260B26). */
inline constexpr quint32 kCurrentRowText = Consignment::rgbFromWindowsColour(0x00260B26u);
/** Colour of the query window's grid and its locate panel ($00F2E4DB). */
inline constexpr quint32 kGridColour = Consignment::rgbFromWindowsColour(0x00F2E4DBu);
/** Colour of the query window's totals lines ($00E8CFBD). */
inline constexpr quint32 kTotalsColour = Consignment::rgbFromWindowsColour(0x00E8CFBDu);

} // namespace NavigationRules
