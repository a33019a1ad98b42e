#pragma once

#include "DS2Excel.h"
#include "DataSetModel.h"
#include "GridFooter.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>

class DataSet;

/**
 * The one grid of the client: a read-only table over a DataSet with
 * whole-row selection, column titles with their widths and alignment, a
 * current-row marker, hints, title clicks handed to a sort callback, an
 * optional footer row of counts and sums, optional two-level titles and a
 * callback that colours whole rows. The current row of the grid is the
 * current row of the dataset, both ways.
 *
 * Rows have one fixed height, so the grid stays smooth over a hundred
 * thousand rows: nothing is measured per row and cells are read only when
 * painted.
 *
 * Column widths given to setColumns() are minimums: at the first show, and
 * whenever the dataset loads rows afresh, a column the user has not sized is
 * widened to its title and to the values of a sample of the rows. A grid
 * with an object name keeps the widths and the order the user gives its
 * columns in a per-user file (layoutFile()) and takes them back in the next
 * session.
 */
class ProjectGrid : public QTableView
{
    Q_OBJECT

public:
    /** Colours of a row; an invalid colour leaves the usual painting. */
    struct RowColours {
        QColor background;
        QColor foreground;
    };
    /** Returns the colours of \a row (a row of the dataset). */
    using RowColourFunction = std::function<RowColours(int row)>;
    /** Returns the hint shown where the mouse rests: \a row and \a column are -1 off the cells. */
    using HintFunction = std::function<QString(int row, int column)>;
    /** Called with the column whose title was clicked. */
    using SortHandler = std::function<void(int column)>;

    explicit ProjectGrid(QWidget *parent = nullptr);
    ~ProjectGrid() override;

    /** Shows \a dataSet (nullptr: none). */
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const;
    DataSetModel *dataModel() const { return m_model; }

    /** Sets the columns: fields, titles, widths, alignment, formats and groups. */
    void setColumns(const QList<GridColumn> &columns);
    int gridColumnCount() const;
    /** Returns the field shown by \a column. */
    QString columnField(int column) const;
    /** Returns the column showing \a field, -1 when none (names without regard to case). */
    int columnOfField(const QString &field) const;
    /** Returns the caption of \a column's title as shown. */
    QString columnTitle(int column) const;
    void setColumnTitle(int column, const QString &title);
    /** Sets the background of \a column's title; invalid: the usual title colour. */
    void setTitleColour(int column, const QColor &colour);
    QColor titleColour(int column) const;

    /**
     * Lets the user edit the cells of the columns showing \a fields: typing
     * (or F2) opens the cell's editor, and what is typed becomes a pending
     * edit of the dataset's current row (see DataSetModel::setEditableFields).
     * An empty list (the default) makes the grid read-only again. Posting the
     * edit, Enter and the like are the owner's business.
     */
    void setEditableFields(const QStringList &fields);

    /** Returns the column of the current cell, -1 when none. */
    int currentColumn() const;
    /** Returns the field of the current cell ("" when none). */
    QString selectedField() const;

    /** Sets the background of the cells (the grid's colour). */
    void setGridColour(const QColor &colour);
    QColor gridColour() const;

    /** Sets the row colours; none set: the usual painting, selection highlighted. */
    void setRowColourFunction(RowColourFunction function);
    /** Returns the colours \a row is painted with (invalid colours: the usual ones). */
    RowColours rowColours(int row) const;

    /** Sets the hint function; none set: no hints. */
    void setHintFunction(HintFunction function);
    /** Returns the hint for \a row and \a column ("" without a hint function). */
    QString hintAt(int row, int column) const;

    /** Sets what a click on a column title does (nothing when unset). */
    void setSortHandler(SortHandler handler);
    /** Acts as a click on the title of \a column. */
    void clickTitle(int column);

    /**
     * Sorts the dataset by \a column as a sort handler does for a title
     * click: pending edits are cancelled, then SortByColumn() runs with the
     * grid's memory of the last sorted field. The memory lasts one click:
     * the second click on a column sorts it descending, the third starts
     * again ascending, and a click on another column clears it at every
     * second click. Nothing happens while the dataset is closed.
     *
     * The grid forgets the sort and takes the arrow away whenever the
     * dataset loads its rows afresh (open, refresh), since the rows are then
     * in the statement's order again.
     */
    void sortByTitle(int column);
    /** Returns the field of the remembered last title sort ("" when none). */
    QString lastSortedField() const { return m_lastSortedField; }
    /** Returns the title sorts counted since the memory was last cleared (0 or 1). */
    int sortClickCount() const { return m_sortClicks; }
    /** Takes every sort arrow away and forgets the last title sort. */
    void clearSort();

    /**
     * Widens each column the user has not sized to its title (with room for
     * a sort arrow) and to the widest value of a sample of the rows; no
     * column becomes narrower. Runs by itself at the first show and after
     * each load of the dataset.
     */
    void fitColumns();
    /** Returns the rows fitColumns() measures, in order (at most a few hundred). */
    static QList<int> sampleRows(int rowCount);
    /**
     * Returns the name the user's column layout is kept under: the object
     * names of the grid and its named ancestors, outermost first, joined by
     * "/". A grid without an object name has none ("") and keeps nothing.
     */
    QString layoutKey() const;
    /** Returns the per-user file that holds the column layouts of every grid. */
    static QString layoutFile();
    /** Writes the user's column layout of this grid now (it is otherwise written shortly after a
     * change). */
    void saveLayout();

    /** Returns the footer row (created on first use). */
    GridFooter *footer();
    /** Shows or hides the footer row. */
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;

    /** Returns true when any column has an upper title, so the titles have two levels. */
    bool hasTwoLevelTitles() const;

    /**
     * Returns the columns in the order the grid shows them, with their
     * fields and title captions as shown, for TDS2Excel.
     */
    QList<ExportColumn> exportColumns() const;

    /** Height of every row in pixels. */
    static constexpr int kRowHeight = 18;

Q_SIGNALS:
    /** A double click with the left button anywhere on the cells' area, on a row or below the last.
     */
    void gridDoubleClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeFooter();
    void onDataSetLoaded();
    void onDataSetReset();
    void onSectionResized(int logical);
    void onSectionMoved();
    void restoreLayout();
    void scheduleSave();
    void resizeColumn(int column, int width);

    DataSetModel *m_model;
    GridFooter *m_footer = nullptr;
    bool m_footerVisible = false;
    int m_placingFooter = 0;
    QColor m_gridColour;
    RowColourFunction m_rowColours;
    HintFunction m_hint;
    SortHandler m_sort;
    QString m_lastSortedField;
    int m_sortClicks = 0;
    QMetaObject::Connection m_loadedConnection;
    QMetaObject::Connection m_resetConnection;
    QSet<QString> m_userSized; // fields whose width the user set
    bool m_layoutRestored = false;
    bool m_fitPending = true;
    int m_resizing = 0; // set while the program sizes columns, not the user
    bool m_savePending = false;
};

/**
 * Removes the sort arrow from every title of \a grid that begins with one
 * and gives those titles their usual colour back.
 */
void ClearSortArrows(ProjectGrid *grid);

/**
 * Sorts \a dataSet by the field of \a column of \a grid after clearing the
 * grid's arrows: ascending with "▲" before the caption when the field is
 * not \a lastSortedField, descending with "▼" when it is. A sort the
 * dataset refuses (a calculated field) leaves the rows as they were; the
 * arrow is shown all the same. The caller keeps the last sorted field.
 */
void SortByColumn(ProjectGrid *grid, int column, DataSet *dataSet, const QString &lastSortedField);
