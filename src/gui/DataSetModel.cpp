/*
 * Lets Qt views read a DataSet's cells on demand while the model keeps its own row count and
 * marked row. The dataset's signals arrive after its rows have changed; the handlers turn them
 * into the begin and end calls that views expect, and dataRow() maps view rows to dataset rows in
 * between. Columns reach their fields through mapFields(), which has to run again when the
 * columns, the dataset or its fields change. The current row travels both ways between the dataset
 * and the bound selection, with m_syncing stopping the echo.
 */
#include "DataSetModel.h"

#include "DataSet.h"
#include "DbError.h"
#include "Decimal.h"
#include "MoneyFormat.h"
#include "DialogService.h"

#include <QDate>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cstdlib>
#include <utility>

namespace
{

const QString kCurrentMarker = QStringLiteral("▶");

bool isNumberType(int type)
{
    return DataSet::isNumberType(type);
}

bool isNullValue(const QVariant &v)
{
    return DataSet::isNullValue(v);
}

// Shortest form of a number: whole numbers without places, no binary noise.
// Decimal text (as PostgreSQL gives decimals) keeps its exact digits.
QString shortestNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Negative zero compares equal too, so it shows without a sign.
        if (d == 0)
            return QStringLiteral("0");
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads 0.3, not
        // 0.30000000000000004. From 1e15 on, 'g' switches to exponent form.
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QString: {
        bool ok = false;
        const QString t = v.toString();
        const Decimal dec = Decimal::fromText(t, &ok);
        // Blank text stays as it is, whatever the parser reports for it, and so does text that is
        // not a number.
        return ok && !t.trimmed().isEmpty() ? dec.toString() : t;
    }
    default:
        return v.toString();
    }
}

// "0.00", "#,##0.0": places after the point, thousands separators when a
// comma stands before it. Returns false for anything else.
bool parseNumberFormat(const QString &format, int *places, bool *grouped)
{
    // A 0 has to stand right before the point or the end, and the places are all 0 or all #. Date
    // patterns such as "yyyy-MM-dd" fail here and are left to the caller.
    static const QRegularExpression re(QStringLiteral("^[#,0]*0(\\.(0+|#+))?$"));
    if (!re.match(format).hasMatch())
        return false;
    // In "#,##0.00" the point is at index 5 of 8 characters, which gives 8 - 5 - 1 = 2 places.
    const int dot = int(format.indexOf(QLatin1Char('.')));
    *places = dot < 0 ? 0 : int(format.size()) - dot - 1;
    *grouped = format.left(dot < 0 ? format.size() : dot).contains(QLatin1Char(','));
    return true;
}

QString groupDigits(const QString &plain)
{
    // The sign is set aside because it would count as a digit: "-123" would become "-,123".
    QString sign;
    QString digits = plain;
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    const int dot = int(digits.indexOf(QLatin1Char('.')));
    QString whole = dot < 0 ? digits : digits.left(dot);
    const QString rest = dot < 0 ? QString() : digits.mid(dot);
    // Working from the right keeps the positions still to come valid: 1234567 gets a comma at 4,
    // then at 1, and reads 1,234,567. The loop stops before 0, so no comma leads the number.
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return sign + whole + rest;
}

} // namespace

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel() = default;

void DataSetModel::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    beginResetModel();
    // Without this the old dataset's signals would go on changing the rows of the new one.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_rows = dataSet ? dataSet->rowCount() : 0;
    m_markedRow = dataSet ? dataSet->currentRow() : -1;
    mapFields();
    if (dataSet) {
        connect(dataSet, &DataSet::reset, this, &DataSetModel::onReset);
        connect(dataSet, &DataSet::rowChanged, this, &DataSetModel::onRowChanged);
        connect(dataSet, &DataSet::rowInserted, this, &DataSetModel::onRowInserted);
        connect(dataSet, &DataSet::rowsAppended, this, &DataSetModel::onRowsAppended);
        connect(dataSet, &DataSet::rowRemoved, this, &DataSetModel::onRowRemoved);
        connect(dataSet, &DataSet::afterScroll, this, &DataSetModel::onScroll);
    }
    endResetModel();
    // A model reset clears the selection model, so the current row has to be selected again, and
    // only after the reset has ended.
    syncSelection();
}

DataSet *DataSetModel::dataSet() const
{
    return m_dataSet;
}

void DataSetModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // Money and weights read alike in every grid (and their footers, which
    // follow the column's format), whatever window declared the column.
    for (GridColumn &c : m_columns)
        if (c.displayFormat.isEmpty() && MoneyFormat::isAmountField(c.field))
            c.displayFormat = MoneyFormat::gridFormat();
    // Title colours go by column position, so the new columns start without any.
    m_titleColours = QVector<QColor>(columns.size());
    mapFields();
    endResetModel();
    syncSelection();
}

void DataSetModel::mapFields()
{
    // A column whose field is missing keeps -1 and the text type: its cells are empty and, without
    // an alignment of their own, left-aligned.
    m_fieldIndex.fill(-1, m_columns.size());
    m_fieldType.fill(QMetaType::QString, m_columns.size());
    if (!m_dataSet)
        return;
    for (int c = 0; c < m_columns.size(); ++c) {
        const int f = m_dataSet->fieldIndex(m_columns.at(c).field);
        m_fieldIndex[c] = f;
        if (f >= 0)
            m_fieldType[c] = m_dataSet->field(f).type;
    }
}

QString DataSetModel::columnTitle(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).title : QString();
}

void DataSetModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_columns.size() || m_columns.at(column).title == title)
        return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::setTitleColour(int column, const QColor &colour)
{
    if (column < 0 || column >= m_titleColours.size() || m_titleColours.at(column) == colour)
        return;
    m_titleColours[column] = colour;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QColor DataSetModel::titleColour(int column) const
{
    return column >= 0 && column < m_titleColours.size() ? m_titleColours.at(column) : QColor();
}

int DataSetModel::columnOfField(const QString &field) const
{
    // When several columns show the same field, the leftmost one is returned.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int DataSetModel::fieldIndex(int column) const
{
    return column >= 0 && column < m_fieldIndex.size() ? m_fieldIndex.at(column) : -1;
}

// Translates a view row into the dataset row that holds its values, or -1 when it cannot be read.
// Outside an announcement m_shiftAt is -1 and rows pass through unchanged. While an insertion at 2
// is announced, view row 2 is read from dataset row 3; while a removal of row 2 is announced, view
// row 3 is read from dataset row 2 and view row 2 gives -1.
int DataSetModel::dataRow(int row) const
{
    int target = row;
    if (m_shiftAt >= 0 && row >= m_shiftAt) {
        if (m_shift > 0)
            target = row + 1; // the new row sits before it in the dataset already
        else if (row == m_shiftAt)
            return -1; // the removed row is gone from the dataset already
        else
            target = row - 1;
    }
    // The comparison comes after the shift because m_unreadableRow counts in dataset rows, not
    // view rows.
    return target == m_unreadableRow ? -1 : target;
}

QString DataSetModel::formatValue(const QVariant &value, int type, const QString &format)
{
    if (isNullValue(value))
        return QString();
    if (format.isEmpty()) {
        // A double gets the short form even when its field is not declared as a number.
        if (isNumberType(type) || value.metaType().id() == QMetaType::Double)
            return shortestNumber(value);
        return value.toString();
    }
    int places = 0;
    bool grouped = false;
    if (parseNumberFormat(format, &places, &grouped)) {
        bool ok = false;
        const Decimal d = value.metaType().id() == QMetaType::Double
                              ? Decimal::fromDouble(value.toDouble(), &ok)
                              : Decimal::fromVariant(value, &ok);
        // A value that does not convert to a number is shown as plain text rather than as a
        // misleading zero.
        if (!ok)
            return value.toString();
        // With "#,##0.00", 1234.5 becomes 1234.50 here and 1,234.50 after grouping.
        const QString text = d.toFixed(places);
        return grouped ? groupDigits(text) : text;
    }
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(format);
    case QMetaType::QDate:
        return value.toDate().toString(format);
    case QMetaType::QTime:
        return value.toTime().toString(format);
    default:
        break;
    }
    // Dates are stored as text; a date-time pattern applies to the text
    // when it reads as one, otherwise the text is shown as it is.
    const QString t = value.toString();
    // The whole text has to match, so a time with fractions of a second does not parse and is
    // shown unchanged.
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A date alone counts as midnight. If it does not parse either, the QDateTime stays invalid
    // and the text itself is returned.
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt.isValid() ? dt.toString(format) : t;
}

// The row is a dataset row and is not shifted here; data() passes it through dataRow() first.
QString DataSetModel::displayText(int row, int column) const
{
    const int f = fieldIndex(column);
    if (!m_dataSet || f < 0)
        return QString();
    return formatValue(m_dataSet->value(row, f), m_fieldType.at(column),
                       m_columns.at(column).displayFormat);
}

QString DataSetModel::valueText(int row, int column) const
{
    const int f = fieldIndex(column);
    if (!m_dataSet || f < 0)
        return QString();
    return formatValue(m_dataSet->value(row, f), m_fieldType.at(column), QString());
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has neither rows nor columns.
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const int row = dataRow(index.row());
        return row < 0 ? QString() : displayText(row, column);
    }
    // Editors get the raw value, not the formatted text, so thousands separators or rounding do
    // not find their way back into the dataset.
    case Qt::EditRole:
    case ValueRole: {
        const int row = dataRow(index.row());
        const int f = fieldIndex(column);
        return row < 0 || f < 0 || !m_dataSet ? QVariant() : m_dataSet->value(row, f);
    }
    case Qt::TextAlignmentRole: {
        const Qt::Alignment a = m_columns.at(column).alignment;
        // An alignment without flags means that the column gave none, and the field type decides.
        if (a)
            return QVariant::fromValue(a);
        return QVariant::fromValue(
            Qt::Alignment((isNumberType(m_fieldType.at(column)) ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= m_rows)
            return {};
        // Compares with the model's own marked row, because the dataset's current row may already
        // be ahead of the rows announced to the views.
        if (role == Qt::DisplayRole)
            return section == m_markedRow ? kCurrentMarker : QString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    if (section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case GroupRole:
        return m_columns.at(section).group;
    case Qt::BackgroundRole: {
        const QColor c = m_titleColours.value(section);
        // An empty variant lets the view use its usual title background.
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isColumnEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void DataSetModel::setEditableFields(const QStringList &fields)
{
    m_editableFields = fields;
    // Qt has no signal for changed flags, so a data change of all cells tells the views to look
    // again. The check is needed because an empty table has no valid corner indexes.
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
}

bool DataSetModel::isColumnEditable(int column) const
{
    // The index has to be checked before field(f) is asked whether the field is calculated.
    const int f = fieldIndex(column);
    if (f < 0 || !m_dataSet || m_dataSet->field(f).calculated)
        return false;
    return m_editableFields.contains(m_columns.at(column).field, Qt::CaseInsensitive);
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows ||
        !isColumnEditable(index.column()))
        return false;
    const int row = dataRow(index.row());
    if (row < 0)
        return false;
    try {
        // setValue() takes no row and writes to the current one, so the edited row must become
        // current first. Leaving another row may have to post its pending edit, which can throw.
        if (row != m_dataSet->currentRow() && !m_dataSet->moveTo(row))
            return false;
        // No data change is emitted here; views hear of the new value when the dataset reports the
        // row to onRowChanged().
        m_dataSet->setValue(m_columns.at(index.column()).field, value);
    } catch (const DbError &e) {
        // The pending edit of another row could not be posted: nothing is written here.
        DialogService::instance()->showError(e);
        return false;
    }
    return true;
}

// --- following the dataset ------------------------------------------------------------------

void DataSetModel::onReset()
{
    // Fields may differ after a new statement; the columns stay.
    mapFields();
    const int rows = m_dataSet ? m_dataSet->rowCount() : 0;
    // Keeps the selection model's own adjustments from moving the dataset while rows come and go.
    m_syncing = true;
    // Only the difference in count is announced, at the end of the table: from 5 rows to 3, rows 3
    // and 4 are removed; from 3 to 5, they are inserted. The data change below then refreshes the
    // contents of all rows.
    if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    m_syncing = false;
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    // Has to follow the clearing of m_syncing, or the selection sync inside it would return at
    // once.
    onScroll();
}

void DataSetModel::onRowChanged(int row)
{
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DataSetModel::onRowInserted(int row)
{
    // A row equal to m_rows is a valid insertion at the end. Anything beyond means the counts have
    // drifted apart, so the model takes them over afresh.
    if (row < 0 || row > m_rows)
        return onReset();
    m_syncing = true;
    // The shift covers just the begin call, during which views may still read the old rows. By the
    // end call, view rows and dataset rows agree again.
    m_shiftAt = row;
    m_shift = 1;
    beginInsertRows(QModelIndex(), row, row);
    m_shiftAt = -1;
    m_shift = 0;
    ++m_rows;
    // The mark moves along with its row: marked row 4 becomes 5 after an insertion at 2.
    if (m_markedRow >= row)
        ++m_markedRow;
    endInsertRows();
    m_syncing = false;
    syncSelection();
}

// Rows of a result still being read arrive at its end.
void DataSetModel::onRowsAppended(int first, int last)
{
    // New rows must join on without a gap: with 100 rows, first has to be 100, and a last of 149
    // makes the count 150.
    if (first != m_rows || last < first)
        return onReset();
    m_syncing = true;
    beginInsertRows(QModelIndex(), first, last);
    m_rows = last + 1;
    endInsertRows();
    m_syncing = false;
}

void DataSetModel::onRowRemoved(int row)
{
    if (row < 0 || row >= m_rows)
        return onReset();
    m_syncing = true;
    // A cancelled new row is taken away while the dataset still counts as
    // inserting, its pending values already dropped: the row it returns to
    // cannot be read until the cancel is complete.
    if (m_dataSet && m_dataSet->state() == DataSet::Insert)
        m_unreadableRow = m_dataSet->currentRow();
    m_shiftAt = row;
    m_shift = -1;
    beginRemoveRows(QModelIndex(), row, row);
    m_shiftAt = -1;
    m_shift = 0;
    --m_rows;
    // When the marked row itself goes, nothing is marked until onScroll() takes over the dataset's
    // current row.
    if (m_markedRow == row)
        m_markedRow = -1;
    else if (m_markedRow > row)
        --m_markedRow;
    endRemoveRows();
    // Lifted only after endRemoveRows(), because views may read cells while handling that call.
    m_unreadableRow = -1;
    m_syncing = false;
    syncSelection();
}

void DataSetModel::onScroll()
{
    const int now = m_dataSet ? m_dataSet->currentRow() : -1;
    // A current row that has not been announced to the views yet is not marked.
    const int old = std::exchange(m_markedRow, now < m_rows ? now : -1);
    // The old mark may lie beyond the end after rows were removed, and then it has no title to
    // repaint.
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (m_markedRow >= 0 && m_markedRow != old)
        emit headerDataChanged(Qt::Vertical, m_markedRow, m_markedRow);
    syncSelection();
}

// --- current row and selection ------------------------------------------------------------------

void DataSetModel::bindSelection(QItemSelectionModel *selection)
{
    // The lambda below is connected with this model as its context, so this call removes it as
    // well.
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (selection)
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { onSelectionCurrentChanged(current); });
    syncSelection();
}

void DataSetModel::syncSelection()
{
    // A selection over another model is left alone, since indexes of this model mean nothing to
    // it.
    if (!m_selection || m_selection->model() != this || m_syncing)
        return;
    const int row = m_dataSet ? m_dataSet->currentRow() : -1;
    m_syncing = true;
    if (row < 0 || row >= m_rows || m_columns.isEmpty()) {
        m_selection->clear();
    } else {
        const QModelIndex current = m_selection->currentIndex();
        // Keeps the column the user was in, so a move of the dataset changes the row alone.
        const int column = current.isValid() ? current.column() : 0;
        const QModelIndex target = index(row, column);
        // Nothing is sent when the row is already current and fully selected, which ends the round
        // trip between view and dataset.
        if (current != target || !m_selection->isRowSelected(row, QModelIndex())) {
            m_selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        }
    }
    m_syncing = false;
}

void DataSetModel::onSelectionCurrentChanged(const QModelIndex &current)
{
    if (m_syncing || !m_dataSet || !current.isValid())
        return;
    // Stepping to another column of the same row is no move for the dataset.
    if (current.row() == m_dataSet->currentRow())
        return;
    try {
        m_dataSet->moveTo(current.row());
    } catch (const DbError &e) {
        // The dataset stays where it was (its edit could not be posted); so does the view.
        DialogService::instance()->showError(e);
    }
    // After a refused move this returns the view to the dataset's row; after a successful one it
    // usually finds nothing to do.
    syncSelection();
}
