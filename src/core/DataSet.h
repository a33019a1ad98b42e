#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class DataSet;

/** One field of a dataset. */
struct DataField {
    QString name;
    QMetaType::Type type = QMetaType::QString;
    bool calculated = false; ///< filled by the calc-fields handler, never posted
    int size = 0;            ///< text length or precision, informative
};

/** Access to one row while its calculated fields are filled. */
class DataRow
{
public:
    DataRow(const DataSet &ds, QVector<QVariant> &cells) : m_ds(ds), m_cells(cells) {}
    /** Returns the value of field \a index. */
    const QVariant &at(int index) const { return m_cells.at(index); }
    /** Returns the value of the named field (invalid when unknown). */
    QVariant value(const QString &name) const;
    /** Sets field \a index. */
    void set(int index, const QVariant &v) { m_cells[index] = v; }
    /** Sets the named field. */
    void set(const QString &name, const QVariant &v);

private:
    const DataSet &m_ds;
    QVector<QVariant> &m_cells;
};

/**
 * The client's one dataset: a result held in memory with a current row, a
 * state (browse, edit, insert), pending edits that are posted or cancelled,
 * calculated fields, locate, local sort and signals for bound controls and
 * grids. A dataset with a base table and key posts changed columns there;
 * one without a base table is an in-memory list.
 *
 * Database failures throw DbError and leave the dataset as it was.
 */
class DataSet : public QObject
{
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    /** Options of locate(). */
    enum LocateOption { NoOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    using CalcFieldsHandler = std::function<void(DataRow &row)>;

    explicit DataSet(const QString &name = {}, QObject *parent = nullptr);
    ~DataSet() override;

    // --- set-up -----------------------------------------------------------
    /** Uses the named QSqlDatabase connection (default: the main connection). */
    void setConnectionName(const QString &name);
    QString connectionName() const;
    /** Posts go to \a table, rows identified by \a keyField. */
    void setBaseTable(const QString &table, const QString &keyField);
    QString baseTable() const;
    QString keyField() const;
    /**
     * A base table read but never written: rows are read back from it by key
     * (reloadCurrent(), reloadRows()), while post() and remove() change the
     * rows held here alone. The consignments are written by their changes only.
     */
    void setReadOnly(bool readOnly);
    /** Declares a calculated field, added after the fields the statement returns. */
    void addCalculatedField(const QString &name, QMetaType::Type type = QMetaType::Double);
    /** Runs on every fetched row and after each post, to fill the calculated fields. */
    void setCalcFieldsHandler(CalcFieldsHandler handler);

    // --- opening ----------------------------------------------------------
    /** Sets the statement run by open() and refresh(). */
    void setSql(const QString &sql);
    QString sql() const;
    /** Runs the statement with \a params bound positionally; the current row becomes the first. */
    void open(const QVariantList &params = {});
    /** Sets the statement and opens. */
    void open(const QString &sql, const QVariantList &params = {});
    /** Opens an empty in-memory list with \a fields. */
    void createInMemory(const QList<DataField> &fields);
    /** Re-runs the statement; the current row is the first afterwards. */
    void refresh();
    /**
     * Reads the current row again from the base table by its key, after a
     * statement of its own changed it in the database; pending changes are
     * dropped first. Columns the table does not have keep their values.
     * Returns false, leaving the row as it was, when the row is gone.
     */
    bool reloadCurrent();
    /**
     * Reads the rows \a rows again from the base table by their keys, in one
     * statement for the lot, as reloadCurrent() does for one row; pending
     * changes are dropped first. A row that is gone keeps its values.
     * Returns the number of rows read.
     */
    int reloadRows(const QList<int> &rows);
    /** Closes and forgets the rows (the statement is kept). */
    void close();
    /**
     * Lets open() show a large result of the statement now set before it is
     * read to the end: the first rows are read at once, the rest on a
     * second connection to the same database, made for this result, a slice
     * at a time while the event loop is idle (or when next() walks past the
     * rows read). Locate, sort, last() and append() read the rest first.
     * Only outside a transaction and on a database another connection can
     * reach; otherwise open() reads everything as before. Another statement
     * (setSql(), open() with a statement) is read whole unless asked again:
     * a search asks for it, a window opening one record does not pay for a
     * second connection.
     */
    void setIncremental(bool on);
    bool incremental() const;
    /** True when every row of the result is read (always for a dataset read whole). */
    bool isComplete() const;
    /** Reads the rest of the result now; throws DbError when the database fails. */
    void fetchAll();
    /**
     * Told while fetchAll() reads the rest of a result: the rows read so far,
     * and once more with \a done when it ends. A desk shows its progress.
     */
    using ReadProgress = std::function<void(DataSet &ds, int rowsRead, bool done)>;
    static void setReadProgressHandler(ReadProgress handler);
    bool isOpen() const;

    // --- rows -------------------------------------------------------------
    int rowCount() const;
    bool isEmpty() const;
    /** Returns the current row, -1 when empty or closed. */
    int currentRow() const;
    bool bof() const;
    bool eof() const;
    void first();
    void prior();
    void next();
    void last();
    /** Makes \a row current; returns false when out of range. */
    bool moveTo(int row);

    // --- fields -----------------------------------------------------------
    int fieldCount() const;
    /** Returns the index of the field, -1 when there is none (names without regard to case). */
    int fieldIndex(const QString &name) const;
    const DataField &field(int index) const;
    QStringList fieldNames() const;
    /** Returns the value of the current row, including pending edits. */
    QVariant value(const QString &name) const;
    /** Returns the value of any row and field, for grids (pending edits of the current row
     * included). */
    QVariant value(int row, int field) const;
    /** A value of a row as held, a text seen in place: for loops over every cell. */
    struct CellView {
        enum Kind { Null, Integer, Double, Text, Other } kind = Other;
        qint64 integer = 0;
        double number = 0;
        /** The characters of a text, valid until the dataset changes and while
         *  this view lives. */
        QStringView text() const
        {
            return stampLength > 0 ? QStringView(stamp, stampLength) : chars;
        }
        QStringView chars;   ///< a text held as characters
        char16_t stamp[20];  ///< a date held as a number, written out
        int stampLength = 0;
        QString owned;       ///< a text held in another form, written out
    };
    /**
     * Returns the value of \a row and \a field as value() would give it,
     * without copying: a null, a whole number (Int or LongLong), a double or
     * a text; Other for any other value and for the pending edits of the
     * current row, which value() reads.
     */
    CellView cellView(int row, int field) const;
    /** Returns the value as read from the database, before pending edits. */
    QVariant oldValue(const QString &name) const;
    /**
     * Returns the value as text ("" for null); a decimal number reads the
     * same on every backend, without trailing zeros ("10", "0.28").
     */
    QString text(const QString &name) const;

    // --- editing ----------------------------------------------------------
    State state() const;
    void edit();
    void append();
    /** Sets a field of the current row; puts a browsing dataset into Edit first. */
    void setValue(const QString &name, const QVariant &value);
    /**
     * Limits the rows this dataset may write to those meeting \a condition
     * (an SQL fragment over the base table's columns, written by the program,
     * with positional \a params): an update or delete reaches only a stored
     * row that meets it, and an inserted or updated row must still meet it
     * afterwards, in the same transaction. A row outside it is refused with
     * DbError and nothing is written. An empty condition removes the limit.
     */
    void setWriteGuard(const QString &condition, const QVariantList &params = {});
    /**
     * Sets a check run inside the transaction of every insert and update,
     * after the row is written, with the row's key; throwing (DbError)
     * undoes the write and leaves the row pending. Null removes it.
     */
    void setWriteCheck(std::function<void(const QVariant &key)> check);
    /**
     * The columns a post reads back from the row it wrote, when not all of
     * them may be read (a column the connection's role is not granted);
     * empty: every column.
     */
    void setReturnedColumns(const QStringList &columns);
    /** Writes pending changes (only changed columns) and returns to Browse. */
    void post();
    /** Drops pending changes and returns to Browse. */
    void cancel();
    /** Deletes the current row (from the base table when there is one). */
    void remove();
    /** Returns true when the current row has unposted changes. */
    bool isModified() const;

    // --- search and order -------------------------------------------------
    /** Makes the first matching row current; returns false (no move) when none matches. */
    bool locate(const QStringList &fields, const QVariantList &values,
                LocateOptions options = NoOptions);
    bool locate(const QString &field, const QVariant &value, LocateOptions options = NoOptions);
    /**
     * Sorts the rows in memory by \a field; the current row stays the same record.
     * Returns false, leaving the order unchanged, for calculated or unknown fields.
     */
    bool sort(const QString &field, Qt::SortOrder order);
    /** Parses "Field ASC" / "Field DESC" as sort() does. */
    bool sortBy(const QString &spec);

    // --- value kinds --------------------------------------------------------
    /** Returns true for the integer and floating-point field types. */
    static bool isNumberType(int type);
    /** Returns true when \a v is SQL null; a null QString or QByteArray counts as null. */
    static bool isNullValue(const QVariant &v);

    // --- controls ---------------------------------------------------------
    /** Stops signals to controls while a loop walks the rows; nests. */
    void disableControls();
    /** Releases the controls and tells them the whole dataset changed. */
    void enableControls();
    bool controlsDisabled() const;

signals:
    /** The current row moved. */
    void afterScroll();
    /** The state changed. */
    void stateChanged(DataSet::State state);
    /** A field of the current row changed (\a field), or the row moved (\a field empty). */
    void dataChanged(const QString &field);
    /** Rows were loaded, sorted or cleared: views must re-read everything. */
    void reset();
    /**
     * Rows were read afresh (open, refresh, a new in-memory list): an order
     * shown for the rows before, such as a sort arrow, no longer holds.
     * Emitted before reset(); a sort does not emit it.
     */
    void loaded();
    /** One row's values changed. */
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    /** Rows \a first to \a last were read at the end of a result still being read. */
    void rowsAppended(int first, int last);
    /** The rest of a result could not be read; the rows read so far stay. */
    void readFailed(const QString &message);

private:
    struct Private;
    Private *d;
    friend class DataRow;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataSet::LocateOptions)
