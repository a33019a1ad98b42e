/*
 * Turns a statistics table into a Qt chart and, on request, into a PNG picture. build() clears the
 * chart, sets the text from title(), adds one bar set per group and, when an option asks for it, a
 * line of period totals with its own value axis. fitAxis() scales both value axes, each from the
 * extremes of its own data. png() runs build() on a temporary chart, enlarges the fonts and the
 * line to suit the picture size, and renders it through a view that is not shown.
 */
#include "StatChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QPixmap>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace StatChart
{

namespace
{

// The limit itself still passes: 62 periods keep the plain title, 63 add the advice.
constexpr int kReadablePeriods = 62;

double plotted(const Decimal &d)
{
    // The chart only draws: the table and the print hold the exact figures.
    return d.toDouble();
}

// An axis ending on a round number a little above the largest value.
void fitAxis(QValueAxis *axis, double lo, double hi)
{
    // Zero is always inside the range, so bars grow from a visible base line: values from 5 to 9
    // give 0 to 9 before rounding.
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    // With all values zero the range would have no height; it becomes 0 to 1.
    if (hi == lo)
        hi = lo + 1;
    axis->setRange(lo, hi);
    // This changes both the range and the tick count, so the step below must be computed
    // afterwards.
    axis->applyNiceNumbers();
    // Whole numbers unless the steps between the ticks are fractions.
    const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
    // With a step of 0.5, whole-number labels would repeat or skip values.
    axis->setLabelFormat(step < 1 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
}

} // namespace

QString title(const DataStat::Table &table, const Options &options, DataStat::Dimension dimension,
              DataStat::Period period)
{
    QString t = DataStat::figureCaption(options.bars) + QStringLiteral("（") +
                DataStat::dimensionChoice(dimension) + QStringLiteral("，") +
                DataStat::periodCaption(period) + QStringLiteral("）");
    if (options.line)
        t += QStringLiteral("　折线：") + DataStat::figureCaption(*options.line);
    // Beyond about two months of bars each is a hairline and no label fits.
    if (table.periods.size() > kReadablePeriods)
        t += QStringLiteral("<br>期间太多，图表难以看清，请改为按周或按月");
    return t;
}

void build(QChart *chart, const DataStat::Table &table, const Options &options,
           DataStat::Dimension dimension, DataStat::Period period)
{
    // The same chart can be built again; without this clearing, the bars and axes of the previous
    // call would remain beside the new ones.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    chart->setTitle(title(table, options, dimension, period));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    // Without periods the chart keeps only a hint as its title and has no series or axes. The code
    // below can therefore count on at least one period.
    if (table.periods.isEmpty()) {
        chart->setTitle(QStringLiteral("请填写录入日期，然后按“统计”"));
        chart->legend()->setVisible(false);
        return;
    }

    // The casts give both branches of the conditional one common pointer type.
    QAbstractBarSeries *bars = options.stacked
                                   ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                   : static_cast<QAbstractBarSeries *>(new QBarSeries);
    double lo = 0, hi = 0;
    // Both vectors start at zero. Positive and negative values are summed apart because a stacked
    // bar grows upwards and downwards from zero separately.
    QVector<double> stackHi(table.periods.size()), stackLo(table.periods.size());
    for (int g = 0; g < table.groups.size(); ++g) {
        auto *set = new QBarSet(table.groups.at(g));
        for (int p = 0; p < table.periods.size(); ++p) {
            // Cells are indexed by period first, then by group, so each period's row needs an
            // entry for every group.
            const double v = plotted(table.cells.at(p).at(g).value(options.bars));
            set->append(v);
            if (v >= 0)
                stackHi[p] += v;
            else
                stackLo[p] += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        bars->append(set);
    }
    // Stacked bars reach further than their single values: a period with 3, 4 and -2 spans -2 to
    // 7, while the loop above found only -2 to 4.
    if (options.stacked && !table.periods.isEmpty()) {
        lo = *std::min_element(stackLo.cbegin(), stackLo.cend());
        hi = *std::max_element(stackHi.cbegin(), stackHi.cend());
    }
    // The series has to be in the chart before an axis can be attached to it.
    chart->addSeries(bars);

    auto *categories = new QBarCategoryAxis;
    for (const DataStat::Slot &s : table.periods)
        categories->append(s.shortLabel);
    // Upright labels side by side leave each bar too little room beyond a few periods.
    if (table.periods.size() > 6)
        categories->setLabelsAngle(-90);
    // The chart would shorten turned labels to their width laid flat.
    categories->setTruncateLabels(false);
    chart->addAxis(categories, Qt::AlignBottom);
    bars->attachAxis(categories);

    auto *barAxis = new QValueAxis;
    barAxis->setTitleText(DataStat::figureCaption(options.bars));
    fitAxis(barAxis, lo, hi);
    chart->addAxis(barAxis, Qt::AlignLeft);
    bars->attachAxis(barAxis);

    if (options.line) {
        auto *line = new QLineSeries;
        line->setName(DataStat::figureCaption(*options.line) + QStringLiteral("（合计）"));
        double llo = 0, lhi = 0;
        for (int p = 0; p < table.periods.size(); ++p) {
            const double v = plotted(table.periodTotal(p).value(*options.line));
            // The x value is the period's index, which is where the category axis centres that
            // period's bars.
            line->append(p, v);
            llo = std::min(llo, v);
            lhi = std::max(lhi, v);
        }
        QPen pen(QColor(0xC0, 0x20, 0x20));
        pen.setWidth(2);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(categories);
        auto *lineAxis = new QValueAxis;
        lineAxis->setTitleText(DataStat::figureCaption(*options.line));
        // Scaled apart from the bars, so a figure of a very different size stays readable.
        fitAxis(lineAxis, llo, lhi);
        chart->addAxis(lineAxis, Qt::AlignRight);
        line->attachAxis(lineAxis);
    }
}

QByteArray png(const DataStat::Table &table, const Options &options, DataStat::Dimension dimension,
               DataStat::Period period, const QSize &size)
{
    auto *chart = new QChart;
    // Comes before the enlarging below, because build() creates the axes and the line that are
    // changed there.
    build(chart, table, options, dimension, period);
    // Texts grow with the picture, so they read as on the screen once the
    // picture is scaled to the page or opened at its size.
    const double scale = std::max(1.0, size.width() / 700.0);
    const auto grown = [scale](QFont f) {
        f.setPointSizeF(f.pointSizeF() * scale);
        return f;
    };
    chart->setTitleFont(grown(chart->titleFont()));
    chart->legend()->setFont(grown(chart->legend()->font()));
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(grown(axis->labelsFont()));
        axis->setTitleFont(grown(axis->titleFont()));
    }
    for (QAbstractSeries *series : chart->series())
        if (auto *line = qobject_cast<QLineSeries *>(series)) {
            QPen pen = line->pen();
            // The line's width of 2 becomes 4 at scale 2, in step with the texts.
            pen.setWidthF(pen.widthF() * scale);
            line->setPen(pen);
        }
    // The view takes ownership of the chart and deletes it on return.
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    const QPixmap pixmap = view.grab();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

} // namespace StatChart
