#pragma once

#include "ReportModel.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * The pieces every printed list is made of: the alignments and fonts of the
 * house style, a row of framed columns (header shaded, detail stretching,
 * optional totals under each column) and the page-number footer. The report
 * builders of core lay their sheets out with these.
 */
namespace ReportParts
{

inline constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment kCenter = Qt::AlignCenter;
inline constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
/** The shade of column headers. */
inline constexpr quint32 kHeaderFill = 0xE8E8E8;

/** Returns the font of \a size points, bold or serif as asked. */
ReportFont font(double size, bool bold = false, bool serif = false);

/** One column of a printed list. */
struct Column {
    QString caption;
    /** The detail cell's text, usually a field reference "[Field]". */
    QString value;
    double width = 20;
    Qt::Alignment align = kCenter;
    /** Places of a number (-1: as the value reads). */
    int decimals = -1;
};

/**
 * Adds \a columns side by side from \a x0 to \a header (bold captions, framed
 * and shaded) and \a detail (framed, stretching with long texts), in
 * \a fontSize points; when \a totals is given, a framed bold cell under each
 * column holding \a totalTexts' entry of the same index.
 */
void addColumns(ReportBand &header, ReportBand &detail, const QList<Column> &columns, double x0 = 0,
                double fontSize = 9, ReportBand *totals = nullptr,
                const QStringList &totalTexts = {});

/**
 * Returns the page footer of a list \a width wide: "第[PAGE#]页", followed by
 * " 共[TOTALPAGES#]页" when \a withTotal.
 */
ReportBand pageNumberFooter(double width, bool withTotal = true);

} // namespace ReportParts
