/*
 * Computes and paints a row of totals below a grid. setCell() records what a column shows and
 * marks the cached values stale; text() and paintEvent() both call compute(), which rebuilds the
 * cache only when it is stale. Whoever changes the rows has to call invalidate(), because nothing
 * here watches the dataset. Cells and values are indexed by logical column, while painting walks
 * the header in visual order.
 */
#include "GridFooter.h"

#include "DataSet.h"
#include "DataSetModel.h"
#include "Decimal.h"
#include "ProjectGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

GridFooter::GridFooter(ProjectGrid *grid) : QWidget(grid), m_grid(grid)
{
    setAutoFillBackground(true);
}

void GridFooter::setCell(int column, Kind kind, const QString &text)
{
    if (column < 0)
        return;
    // Grows the list just far enough; skipped columns get Kind::None. Setting column 4 on an empty
    // footer makes 5 cells, of which 0 to 3 show nothing.
    if (m_cells.size() <= column)
        m_cells.resize(column + 1);
    m_cells[column] = Cell{kind, text};
    invalidate();
}

GridFooter::Kind GridFooter::kind(int column) const
{
    return column >= 0 && column < m_cells.size() ? m_cells.at(column).kind : Kind::None;
}

QString GridFooter::text(int column) const
{
    compute();
    return column >= 0 && column < m_values.size() ? m_values.at(column) : QString();
}

bool GridFooter::hasCells() const
{
    for (const Cell &c : m_cells)
        if (c.kind != Kind::None)
            return true;
    return false;
}

void GridFooter::invalidate()
{
    m_stale = true;
    update();
}

QSize GridFooter::sizeHint() const
{
    return QSize(100, ProjectGrid::kRowHeight + 2);
}

// Sums are exact decimals: money and weights add up without binary noise.
void GridFooter::compute() const
{
    // The cache and its flag are mutable so that the const text() can refresh them.
    if (!m_stale)
        return;
    m_stale = false;
    // Starts from empty strings, so a cell that has become Kind::None loses its former text.
    m_values = QVector<QString>(m_cells.size());
    DataSet *ds = m_grid->dataSet();
    // Without a dataset the row count is 0, and a Count cell shows 0.
    const int rows = ds ? ds->rowCount() : 0;
    for (int c = 0; c < m_cells.size(); ++c) {
        switch (m_cells.at(c).kind) {
        case Kind::None:
            break;
        case Kind::Text:
            m_values[c] = m_cells.at(c).text;
            break;
        case Kind::Count:
            m_values[c] = QString::number(rows);
            break;
        case Kind::Sum: {
            // Maps the grid column to its dataset field. A negative index keeps the loop below
            // from running, and the total stays at zero.
            const int f = m_grid->dataModel()->fieldIndex(c);
            Decimal sum;
            for (int r = 0; f >= 0 && r < rows; ++r)
                sum += Decimal::fromVariant(ds->value(r, f));
            // Written as the column writes its cells: a money column's total
            // reads as its amounts do.
            const QString format = c < m_grid->dataModel()->columns().size()
                                       ? m_grid->dataModel()->columns().at(c).displayFormat
                                       : QString();
            m_values[c] = format.isEmpty()
                              ? sum.toString()
                              : DataSetModel::formatValue(sum.toString(), QMetaType::QString,
                                                          format);
            break;
        }
        }
    }
}

void GridFooter::paintEvent(QPaintEvent *)
{
    compute();
    QPainter p(this);
    const QHeaderView *h = m_grid->horizontalHeader();
    // Both positions are relative to the grid, so the difference is where the viewport begins
    // inside the footer. With the viewport at 40 and the footer at 1, cells start at 39.
    const int offset = m_grid->viewport()->geometry().left() - x();
    // A column scrolled partly out to the left has a left edge before the offset; the clip keeps
    // it from being painted beside the viewport.
    p.setClipRect(QRect(offset, 0, width() - offset, height()));
    for (int v = 0; v < h->count(); ++v) {
        // Users may have moved columns: v is the position on screen, logical the index that cells
        // and values use.
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        const int left = offset + h->sectionViewportPosition(logical);
        const int w = h->sectionSize(logical);
        if (left + w < offset || left > width())
            continue;
        const QRect cell(left, 0, w, height());
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = cell;
        opt.section = logical;
        opt.orientation = Qt::Horizontal;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        // The values reach only to the highest column that was set; columns beyond it get an empty
        // cell.
        const QString t = logical < m_values.size() ? m_values.at(logical) : QString();
        if (t.isEmpty())
            continue;
        // Takes the alignment from the column's first row so that the total lines up with the
        // cells above; without one it is right-aligned.
        const QVariant a =
            m_grid->model()->data(m_grid->model()->index(0, logical), Qt::TextAlignmentRole);
        const Qt::Alignment align = a.isValid() ? a.value<Qt::Alignment>()
                                                : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
        // The text is inset by 3 pixels on each side, hence the w - 6 for shortening; qMax() keeps
        // that width from going negative in very narrow columns.
        p.drawText(cell.adjusted(3, 0, -3, 0), int(align | Qt::AlignVCenter),
                   fontMetrics().elidedText(t, Qt::ElideRight, qMax(0, w - 6)));
    }
}
