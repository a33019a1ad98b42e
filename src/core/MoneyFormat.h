#pragma once

#include "Decimal.h"

#include <QString>
#include <QVariant>

/**
 * How an amount of money is written wherever the system shows or prints it:
 * in the grids, under them, in the totals panels and on every sheet. One
 * form, so the same amount reads the same on the screen and on paper: the
 * places the consignment's money columns store (one), never more, never
 * fewer, no thousands separators.
 */
namespace MoneyFormat
{

/** The decimal places of every amount shown or printed. */
constexpr int kPlaces = 1;

/** Returns the grids' display format of a money column ("0.0"). */
QString gridFormat();

/**
 * Returns true for the columns that hold an amount of money or a weight
 * (stored with kPlaces places), and the amounts computed from them
 * (GetMoneyTotal, Gain, AccountPayable): a grid shows them with
 * gridFormat() unless told otherwise.
 */
bool isAmountField(const QString &field);

/** Returns \a amount with kPlaces places ("560.7", "561.0", "-3.0"). */
QString text(const Decimal &amount);

/**
 * Returns \a value (a decimal, a number or its text) as text(); "" for a
 * null or empty value, and the text as it is when it is no number.
 */
QString text(const QVariant &value);

/** Returns \a value (a floating-point total) as text(). */
QString text(double value);

} // namespace MoneyFormat
