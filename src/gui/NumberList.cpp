/*
 * Collects whole numbers in an editable grid over an in-memory dataset. While a cell is open, the
 * delegate hands each acceptable change straight to the dataset, whose signals refresh the footer
 * and emit entriesChanged(). Keys reach the same few methods from two places: the grid's event
 * filter when no cell is open, the delegate's when one is. As the text is already in the dataset,
 * closing the editor without committing undoes nothing; it takes the dataset's cancel() to drop an
 * entry. Methods that save, move or remove close the editor first.
 */
#include "NumberList.h"

#include "DataSet.h"
#include "Guard.h"
#include "GuardedChange.h"
#include "NumberFilter.h"
#include "ProjectGrid.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// True for empty text as well, so an erased cell passes as a valid value.
bool digitsOnly(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString cellText(const QVariant &v)
{
    return DataSet::isNullValue(v) ? QString() : v.toString();
}

} // namespace

/**
 * The cell editor of a NumberList: a line edit that takes digits only and
 * hands every change to the list at once, so the list always holds what
 * the user sees. Enter, Escape and a double click on the editor are the
 * list's, not the view's.
 */
class NumberListDelegate : public QStyledItemDelegate
{
public:
    // The list is the parent and so the owner, because a view does not take over a delegate set on
    // it.
    explicit NumberListDelegate(NumberList *list) : QStyledItemDelegate(list), m_list(list) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("NumberListEditor"));
        edit->setFrame(false);
        edit->setMaxLength(NumberList::kMaxDigits);
        // The key filter drops what cannot be typed; the validator also turns
        // away pasted text and text an input method commits.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        NumberFilter::install(edit, NumberFilter::Kind::Digits);
        // This method is const, but emitting commitData needs a non-const delegate. The validator
        // accepts empty text, so erasing a cell is handed over as well.
        auto *self = const_cast<NumberListDelegate *>(this);
        QObject::connect(edit, &QLineEdit::textChanged, self, [self, edit] {
            if (!self->m_settingEditor && edit->hasAcceptableInput())
                emit self->commitData(edit);
        });
        // NumberList::closeEditor() finds the open editor through this pointer, and m_index keeps
        // the cell to write to.
        m_list->m_editor = edit;
        m_index = index;
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(editor);
        const QString text = cellText(index.data(Qt::EditRole));
        // Changes the list makes from the editor's own text come back here;
        // leaving the text alone keeps the cursor where the user has it.
        if (edit->text() != text) {
            // setText() emits textChanged at once, which would otherwise send the cell's own value
            // back as an edit.
            m_settingEditor = true;
            edit->setText(text);
            m_settingEditor = false;
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text().trimmed();
        // Unchanged text is not written, so closing an untouched cell leaves the dataset alone.
        if (!digitsOnly(text) || text == cellText(index.data(Qt::EditRole)))
            return;
        // Erased text is stored as null, not as an empty string, because rowIsEmpty() and
        // rowPasses() test for null.
        model->setData(index, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole);
    }

    // The view closes an editor itself too (the focus went to a message
    // box): the list then holds none, and closes none again.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_list->m_editor == editor)
            m_list->m_editor.clear();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // The persistent index turns invalid when its row is gone, and then nothing is written. The
    // view answers the closeEditor signal by releasing the editor through destroyEditor().
    void commitAndClose(QLineEdit *editor, bool commit)
    {
        if (commit && m_index.isValid())
            setModelData(editor, const_cast<QAbstractItemModel *>(m_index.model()), m_index);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    // The view installs the delegate as an event filter on the editor after createEditor() has
    // installed the NumberFilter, and Qt asks the filter installed last first. Returning true
    // keeps the base delegate from handling Enter or Escape a second time.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Guard::run(m_list->window(), [this] { m_list->enterPressed(); });
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                Guard::run(m_list->window(), [this] {
                    // Closing alone would keep the typed digits, as each change is already in the
                    // dataset; cancel() drops them.
                    m_list->closeEditor(false);
                    m_list->dataSet()->cancel();
                });
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            Guard::run(m_list->window(), [this] { m_list->removeCurrent(); });
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    NumberList *m_list;
    // Mutable because createEditor() is const. It follows the cell when rows above it come or go.
    mutable QPersistentModelIndex m_index;
    // Set while the editor is given the cell's value: nothing to hand back then.
    mutable bool m_settingEditor = false;
};

NumberList::NumberList(QWidget *parent, const QString &title) : QWidget(parent)
{
    setObjectName(QStringLiteral("NumberList"));
    m_list = new DataSet(QStringLiteral("NumberList"), this);
    m_grid = new ProjectGrid(this);
    m_grid->setObjectName(QStringLiteral("DbgEhBasic"));
    m_grid->setItemDelegate(new NumberListDelegate(this));
    m_grid->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_grid->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);

    QFont font = m_grid->footer()->font();
    font.setBold(true);
    m_grid->footer()->setFont(font);
    QPalette palette = m_grid->footer()->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    palette.setColor(QPalette::ButtonText, Qt::red);
    m_grid->footer()->setPalette(palette);

    // One handler serves all four dataset signals, so the footer and the listeners hear of every
    // kind of change in the same way.
    auto changed = [this] {
        updateFooter();
        emit entriesChanged();
    };
    connect(m_list, &DataSet::reset, this, changed);
    connect(m_list, &DataSet::rowChanged, this, changed);
    connect(m_list, &DataSet::rowInserted, this, changed);
    connect(m_list, &DataSet::rowRemoved, this, changed);
    // A double click on an open editor does not come this way; the delegate catches it and calls
    // the same method.
    connect(m_grid, &ProjectGrid::gridDoubleClicked, this,
            [this] { Guard::run(window(), [this] { removeCurrent(); }); });

    // Comes last, because it works on the grid, its delegate and the dataset together.
    setColumns({Column{QStringLiteral("Num"), title, kDefaultWidth}});
}

NumberList::~NumberList()
{
    // The grid goes before the list it shows.
    m_grid->setDataSet(nullptr);
}

// The grid is detached while the dataset is rebuilt and gets its columns once the new fields
// exist.
void NumberList::setColumns(const QList<Column> &columns)
{
    closeEditor(false);
    m_columns = columns;
    QList<DataField> fields;
    QList<GridColumn> gridColumns;
    QStringList names;
    for (const Column &c : columns) {
        // Ten digits reach up to 9999999999, more than a 32-bit integer holds, so the fields are
        // 64 bits wide.
        fields.append(DataField{c.field, QMetaType::LongLong, false, 0});
        GridColumn g;
        g.field = c.field;
        g.title = c.title;
        g.width = c.width;
        gridColumns.append(g);
        names.append(c.field);
    }
    m_grid->setDataSet(nullptr);
    m_list->createInMemory(fields);
    m_grid->setDataSet(m_list);
    m_grid->setColumns(gridColumns);
    m_grid->setEditableFields(names);
    m_grid->footer()->setCell(0, GridFooter::Kind::Text);
    m_grid->setFooterVisible(true);
    updateFooter();
}

QString NumberList::numberField() const
{
    return m_columns.isEmpty() ? QString() : m_columns.first().field;
}

void NumberList::setRemoveQuestion(const QString &text, const QString &caption)
{
    m_question = text;
    m_questionCaption = caption;
}

void NumberList::setRowCheck(RowCheck check)
{
    m_rowCheck = std::move(check);
}

QLineEdit *NumberList::editor() const
{
    return m_editor.data();
}

// The pointer is cleared before the editor closes, so a nested call finds no editor and does
// nothing. With \a commit false the cell still keeps what the editor handed over earlier.
void NumberList::closeEditor(bool commit)
{
    if (QLineEdit *edit = m_editor.data()) {
        m_editor.clear();
        static_cast<NumberListDelegate *>(m_grid->itemDelegate())->commitAndClose(edit, commit);
    }
}

// A row or column outside the grid, such as -1, gives an invalid index, and the call does nothing.
void NumberList::editCell(int row, int column)
{
    const QModelIndex index = m_grid->model()->index(row, column);
    if (!index.isValid())
        return;
    m_grid->setCurrentIndex(index);
    // Only the cell typed into is marked: a marked row would light up the
    // cells beside the editor as if the typing went there.
    m_grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_grid->edit(index);
}

// Looks at every column: a row with a blank number but a filled second cell is not empty.
bool NumberList::rowIsEmpty(int row) const
{
    for (const Column &c : m_columns)
        if (!DataSet::isNullValue(m_list->value(row, m_list->fieldIndex(c.field))))
            return false;
    return true;
}

// A check set with setRowCheck() replaces the default entirely, so it has to test for a blank
// number itself where that matters.
bool NumberList::rowPasses() const
{
    if (m_rowCheck)
        return m_rowCheck(*m_list);
    return !DataSet::isNullValue(m_list->value(numberField()));
}

// Committing comes first, because the emptiness test reads the dataset. The row check is not
// consulted here, so a half-filled row is posted too.
void NumberList::saveEntry()
{
    closeEditor(true);
    if (m_list->state() == DataSet::Insert && rowIsEmpty(m_list->currentRow()))
        m_list->cancel();
    else if (m_list->state() != DataSet::Browse)
        m_list->post();
}

// A new row that is still empty is reused, so repeated calls do not pile up blank rows. Another
// pending row is posted before the next one is appended.
void NumberList::startEntry()
{
    closeEditor(true);
    const int current = m_list->currentRow();
    if (m_list->state() == DataSet::Insert && rowIsEmpty(current))
        return editCell(current, 0);
    if (m_list->state() != DataSet::Browse)
        m_list->post();
    m_list->append();
    editCell(m_list->currentRow(), 0);
}

// Example with the columns faxno and number and the check "number >= 1": Enter in a filled faxno
// opens number; Enter there with 2 typed posts the row and opens faxno of a new one. With faxno
// empty, or 0 as the number, the same cell is opened again, since the first step closed it.
void NumberList::enterPressed()
{
    closeEditor(true);
    const int row = m_list->currentRow();
    if (row < 0)
        return startEntry();
    // A negative column, when no cell is current, counts as the first.
    const int column = std::max(0, m_grid->currentColumn());
    const int last = int(m_columns.size()) - 1;
    if (column < last) {
        const bool filled = !DataSet::isNullValue(
            m_list->value(row, m_list->fieldIndex(m_columns.at(column).field)));
        return editCell(row, filled ? column + 1 : column);
    }
    if (!rowPasses())
        return editCell(row, column);
    // A saved row that was not changed is in Browse already and needs no post; Enter then just
    // goes on to a new entry.
    if (m_list->state() != DataSet::Browse)
        m_list->post();
    startEntry();
}

bool NumberList::removeCurrent()
{
    if (m_list->currentRow() < 0)
        return false;
    closeEditor(false);
    // A new entry not saved yet simply goes: there is nothing to ask about.
    if (m_list->state() == DataSet::Insert) {
        m_list->cancel();
        return true;
    }
    // On Cancel the entry stays, along with digits just typed into it, which the dataset already
    // holds.
    if (!m_question.isEmpty() &&
        DialogService::instance()->message(
            m_question, m_questionCaption, DialogService::Icon::Information,
            DialogService::Buttons::OkCancel, this) != DialogService::Answer::Ok)
        return false;
    // Pending changes to a saved row are dropped first, so remove() does not meet a half-edited
    // row.
    m_list->cancel();
    m_list->remove();
    return true;
}

// The entry being typed is settled first, so the new row does not mix with it. Neither the row
// check nor a test for duplicates applies here; numbers() leaves out repeats later.
void NumberList::appendNumber(qint64 number)
{
    saveEntry();
    m_list->append();
    m_list->setValue(numberField(), number);
    m_list->post();
}

// Rebuilds the dataset with the same fields instead of removing rows one at a time, so the remove
// question is not asked. The grid's columns are not set again.
void NumberList::clear()
{
    closeEditor(false);
    m_list->cancel();
    m_grid->setDataSet(nullptr);
    QList<DataField> fields;
    for (const Column &c : std::as_const(m_columns))
        fields.append(DataField{c.field, QMetaType::LongLong, false, 0});
    m_list->createInMemory(fields);
    m_grid->setDataSet(m_list);
    updateFooter();
}

// Gives one item per row, blanks included, so an item's position is its row number.
QStringList NumberList::entries() const
{
    QStringList out;
    const int f = m_list->fieldIndex(numberField());
    for (int r = 0; r < m_list->rowCount(); ++r)
        out.append(cellText(m_list->value(r, f)));
    return out;
}

// A number entered twice counts twice here, while numbers() returns it once.
int NumberList::entryCount() const
{
    const QStringList all = entries();
    return int(std::count_if(all.cbegin(), all.cend(),
                             [](const QString &e) { return !e.trimmed().isEmpty(); }));
}

bool NumberList::numbers(QList<qint64> &ids, QString *bad) const
{
    return GuardedChange::parseNumbers(entries(), ids, bad);
}

void NumberList::updateFooter()
{
    m_grid->footer()->setCell(0, GridFooter::Kind::Text, QString::number(entryCount()));
}

// Handles keys that arrive while the grid itself has the focus. True swallows the event; false
// leaves it to the view.
bool NumberList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grid)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Guard::run(window(), [this] { enterPressed(); });
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_list->state() != DataSet::Browse) {
            Guard::run(window(), [this] { m_list->cancel(); });
            return true;
        }
        const QString text = key->text();
        // Arrows, Delete and Ctrl combinations stay with the view; from here on the key is a
        // printable character.
        if (text.isEmpty() || !text.at(0).isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        if (!digitsOnly(text))
            return true; // nothing but digits opens a cell
        // Typing 5 into an empty list first appends a row and makes its first cell current,
        // because the view needs a current cell to open.
        if (m_list->currentRow() < 0)
            Guard::run(window(), [this] {
                m_list->append();
                m_grid->setCurrentIndex(m_grid->model()->index(m_list->currentRow(), 0));
            });
        // The view opens the current cell and hands it the digit.
        return false;
    }
    // Composed text arrives as an input method event, not as a key press, so it needs its own
    // digit test. Text still being composed has no commit string and passes.
    if (event->type() == QEvent::InputMethod) {
        const auto *im = static_cast<QInputMethodEvent *>(event);
        if (!im->commitString().isEmpty() && !digitsOnly(im->commitString()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
