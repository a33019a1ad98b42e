#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class ProjectGrid;

/**
 * The footer row of a ProjectGrid: one cell under each column with a count,
 * a sum or a fixed text. It follows the grid's column widths, order and
 * horizontal scrolling, and recomputes its values when the dataset changes
 * (lazily, when it is next painted or asked).
 */
class GridFooter : public QWidget
{
public:
    /** What a footer cell shows. */
    enum class Kind {
        None,  ///< nothing
        Count, ///< the number of rows
        Sum,   ///< the sum of the column's field over all rows, exactly
        Text,  ///< a fixed text
    };

    explicit GridFooter(ProjectGrid *grid);

    /** Sets what the cell under \a column shows. */
    void setCell(int column, Kind kind, const QString &text = {});
    /** Returns what the cell under \a column shows. */
    Kind kind(int column) const;
    /** Returns the text of the cell under \a column, computed from the current rows. */
    QString text(int column) const;
    /** Returns true when at least one cell shows something. */
    bool hasCells() const;
    /** Marks the values stale; they are computed again when needed. */
    void invalidate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Cell {
        Kind kind = Kind::None;
        QString text;
    };
    void compute() const;

    ProjectGrid *m_grid;
    QVector<Cell> m_cells;
    mutable QVector<QString> m_values;
    mutable bool m_stale = true;
};
