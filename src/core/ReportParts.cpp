/*
 * Builds the shared list layout by appending text cells to bands the caller owns: addColumns walks
 * the columns from left to right, while pageNumberFooter makes and returns a band of its own.
 */
#include "ReportParts.h"

namespace ReportParts
{

ReportFont font(double size, bool bold, bool serif)
{
    return ReportFont{size, bold, serif};
}

// The bands' heights must be set before the call, because each cell copies its band's height when
// it is made.
void addColumns(ReportBand &header, ReportBand &detail, const QList<Column> &columns, double x0,
                double fontSize, ReportBand *totals, const QStringList &totalTexts)
{
    double x = x0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column &c = columns.at(i);
        header
            .add(ReportItem::textAt(QRectF(x, 0, c.width, header.height), c.caption,
                                    font(fontSize, true), kCenter))
            .framed()
            .filled(kHeaderFill);
        detail
            .add(ReportItem::textAt(QRectF(x, 0, c.width, detail.height), c.value, font(fontSize),
                                    c.align))
            .framed()
            .withDecimals(c.decimals)
            .stretching();
        // value(i) gives an empty text past the end of totalTexts, so a shorter list still yields
        // a framed cell under each column.
        if (totals)
            totals
                ->add(ReportItem::textAt(QRectF(x, 0, c.width, totals->height), totalTexts.value(i),
                                         font(fontSize, true), c.align))
                .framed()
                .withDecimals(c.decimals);
        x += c.width;
    }
}

ReportBand pageNumberFooter(double width, bool withTotal)
{
    ReportBand footer;
    footer.height = 8;
    footer.add(ReportItem::textAt(QRectF(0, 1, width, 6),
                                  withTotal ? QStringLiteral("第[PAGE#]页 共[TOTALPAGES#]页")
                                            : QStringLiteral("第[PAGE#]页"),
                                  font(9), kCenter));
    return footer;
}

} // namespace ReportParts
