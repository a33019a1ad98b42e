#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class DataSet;
class QItemSelectionModel;

/** One column of a grid: the dataset field it shows and how. */
struct GridColumn {
    /** Field of the dataset (names without regard to case). */
    QString field;
    /** Caption of the column title. */
    QString title;
    /** Initial width in pixels; 0 or less gives the grid's default. */
    int width = 0;
    /** Alignment of the cells; none given: numbers right, everything else left. */
    Qt::Alignment alignment = {};
    /**
     * Display format of the cells. Empty: numbers in their shortest form,
     * texts as they are. "0", "0.0", "0.00", ...: that many places;
     * "#,##0.00" and the like: the same with thousands separators.
     * Other formats apply to dates and times (Qt's date-time patterns).
     */
    QString displayFormat;
    /** Upper title of a two-level heading; adjacent columns with the same group share it. */
    QString group;
};

/**
 * A table model over a DataSet that copies no rows: every cell is read from
 * the dataset when a view asks for it. The columns are a list of
 * GridColumn; the rows follow the dataset's signals (reset, rowChanged,
 * rowInserted, rowRemoved). Titles are the column captions, centred; the
 * vertical title of the dataset's current row is a marker.
 *
 * The model keeps its own row count, so that the views see every change
 * announced before it takes effect even though the dataset tells after the
 * fact. A reset of the dataset becomes removed or inserted rows plus a data
 * change of all rows, so column widths survive sorts and re-queries.
 */
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /** The raw value of a cell (QVariant as the dataset holds it). */
    static constexpr int ValueRole = Qt::UserRole + 1;
    /** The upper title of a column (header data of the horizontal titles). */
    static constexpr int GroupRole = Qt::UserRole + 2;

    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    /** Shows \a dataSet (nullptr: none). The dataset must outlive the model or be set back first.
     */
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const;

    /** Replaces the columns (a model reset). */
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }

    /** Returns the caption of \a column's title. */
    QString columnTitle(int column) const;
    /** Sets the caption of \a column's title. */
    void setColumnTitle(int column, const QString &title);
    /** Sets the background of \a column's title; an invalid colour gives the usual one back. */
    void setTitleColour(int column, const QColor &colour);
    QColor titleColour(int column) const;

    /** Returns the column that shows \a field, -1 when none (names without regard to case). */
    int columnOfField(const QString &field) const;
    /** Returns the dataset field index of \a column, -1 when the dataset has no such field. */
    int fieldIndex(int column) const;

    /**
     * Makes the cells of the columns showing \a fields editable (none by
     * default; an empty list makes every cell read-only again). A value set
     * through setData() makes its row the dataset's current row and goes
     * into the dataset as a pending edit (DataSet::setValue); posting it is
     * the caller's business. Calculated fields stay read-only.
     */
    void setEditableFields(const QStringList &fields);
    /** Returns true when the cells of \a column can be edited. */
    bool isColumnEditable(int column) const;

    /** Returns the cell as the grid shows it (with the column's display format). */
    QString displayText(int row, int column) const;
    /** Returns the cell as plain text: the value without display format ("" for null). */
    QString valueText(int row, int column) const;

    /**
     * Returns \a value as a cell of a field of \a type shows it with
     * \a format (see GridColumn::displayFormat). Null gives "".
     */
    static QString formatValue(const QVariant &value, int type, const QString &format);

    /**
     * Keeps the current row of the dataset and the current row of
     * \a selection in step, both ways: a row chosen in the view becomes the
     * dataset's current row, and a move of the dataset selects its row.
     * A move the dataset cannot make (a pending edit it cannot post) shows
     * the database's message and puts the selection back.
     */
    void bindSelection(QItemSelectionModel *selection);
    /** Selects the dataset's current row in the bound selection (nothing when none is bound). */
    void syncSelection();

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void mapFields();
    int dataRow(int row) const;
    void onReset();
    void onRowChanged(int row);
    void onRowInserted(int row);
    void onRowsAppended(int first, int last);
    void onRowRemoved(int row);
    void onScroll();
    void onSelectionCurrentChanged(const QModelIndex &current);

    QPointer<DataSet> m_dataSet;
    QList<GridColumn> m_columns;
    QVector<int> m_fieldIndex; // per column
    QVector<int> m_fieldType;  // per column
    QVector<QColor> m_titleColours;
    QStringList m_editableFields;
    int m_rows = 0;
    // While a row insertion or removal is announced, the dataset already
    // holds its new rows; rows from m_shiftAt on are read m_shift rows away,
    // so the view still sees the old rows until the change is complete.
    int m_shiftAt = -1;
    int m_shift = 0;
    int m_unreadableRow = -1; // dataset row not to be read while a removal is announced
    int m_markedRow = -1;
    QPointer<QItemSelectionModel> m_selection;
    // Set while the model selects or changes its rows: the selection model
    // moves its current index when rows come and go, and that must not move
    // the dataset, which is in the middle of its own change.
    bool m_syncing = false;
};
