#pragma once

#include "DataStat.h"

#include <QByteArray>
#include <QSize>

#include <optional>

class QChart;

/**
 * The chart of the statistics: a bar per period of one figure, split by the
 * groups of the table (stacked or side by side), with an optional line of a
 * second figure's period totals on an axis of its own at the right.
 */
namespace StatChart
{

/** What the chart shows. */
struct Options {
    DataStat::Figure bars = DataStat::Figure::Count;
    bool stacked = true;
    /** The figure of the line; none: no line. */
    std::optional<DataStat::Figure> line;
};

/**
 * Returns the chart's title: "票数（按代理，按日）", with the line's figure
 * and, for more periods than bars can show, the advice to take longer ones.
 */
QString title(const DataStat::Table &table, const Options &options, DataStat::Dimension dimension,
              DataStat::Period period);

/**
 * Replaces the series and axes of \a chart with those of \a table: one bar
 * set per group named after it, the periods' short labels along the bottom,
 * the bar figure's axis at the left and the line's at the right.
 */
void build(QChart *chart, const DataStat::Table &table, const Options &options,
           DataStat::Dimension dimension, DataStat::Period period);

/** Returns the chart of build() drawn at \a size pixels as PNG bytes, for the print and the file.
 */
QByteArray png(const DataStat::Table &table, const Options &options, DataStat::Dimension dimension,
               DataStat::Period period, const QSize &size);

} // namespace StatChart
