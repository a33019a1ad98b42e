#pragma once

#include <QString>
#include <QVector>

/**
 * Code 128 symbols of the consignment numbers printed on the paper, encoded
 * by the zint library. Nothing is drawn here: a symbol is the row of its
 * modules, which the report renderer turns into bars of the paper's scale.
 */
namespace Barcode
{

/**
 * Returns the modules of the Code 128 symbol of \a text, left to right,
 * true for a bar module, without the quiet zones; empty when \a text is
 * empty, holds anything but printable ASCII, or zint refuses it.
 */
QVector<bool> code128(const QString &text);

/** Returns the number of blank modules a scanner needs on either side of a symbol. */
inline constexpr int kQuietModules = 10;

} // namespace Barcode
