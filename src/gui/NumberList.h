#pragma once

#include "DialogService.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DataSet;
class ProjectGrid;
class QLineEdit;

/**
 * The list of consignment numbers a batch window collects before it acts on
 * them (car matching, cash cancellation, the pick-up list, the sign-off
 * check): an editable ProjectGrid over an in-memory DataSet that the widget
 * owns, so every window has a list of its own and opening one window never
 * empties what was typed into another.
 *
 * Typing:
 * - Digits typed into the grid open the current cell's editor (an empty list
 *   first gets its first entry); only the digits 0 to 9 can be typed or
 *   pasted, at most kMaxDigits of them. Every column is a whole-number column.
 * - Enter walks the row's columns from the first to the last: in a column
 *   before the last it moves to the next one, provided the cell is not empty;
 *   in the last it saves the row and appends the next one, whose first cell
 *   is edited at once, provided the row check holds (by default: the first
 *   column is not empty). A one-column list therefore saves each number with
 *   Enter and is ready for the next.
 * - A double click removes the current entry: an unsaved new entry is
 *   dropped, a saved one deleted, after the remove question when one is set
 *   (Cancel keeps everything).
 *
 * The footer under the first column counts the entries that are not empty,
 * in red bold. Callers read the list with entries() or numbers() after
 * saveEntry(), as the batch actions do before they check the list.
 *
 * Example, the sign-off list: columns {faxno, "传真编号"} and
 * {number, "签收单份数"}, a row check "number >= 1", no remove question.
 */
class NumberList : public QWidget
{
    Q_OBJECT

public:
    /** One column of the list: a whole-number field. */
    struct Column {
        /** Field name in the list's dataset. */
        QString field;
        /** Caption of the column title. */
        QString title;
        /** Width in pixels; 0 or less gives the grid's default. */
        int width = 0;
    };

    /** Tells whether the row being edited may be saved by Enter. */
    using RowCheck = std::function<bool(const DataSet &list)>;

    /** Width in pixels of the one column a new list has. */
    static constexpr int kDefaultWidth = 150;
    /** The longest number that can be typed into a cell. */
    static constexpr int kMaxDigits = 10;

    /**
     * Creates a list with the one column "Num" titled \a title. The grid is
     * named "DbgEhBasic", the windows' usual name for it; rename it with
     * grid()->setObjectName() where a window calls it otherwise.
     */
    explicit NumberList(QWidget *parent = nullptr, const QString &title = QStringLiteral("编号"));
    ~NumberList() override;

    /**
     * Replaces the columns and empties the list. The first column holds the
     * consignment numbers that entries() and numbers() read.
     */
    void setColumns(const QList<Column> &columns);
    QList<Column> columns() const { return m_columns; }
    /** Returns the field of the first column. */
    QString numberField() const;

    /** Sets the question a double click asks before it removes a saved entry (empty: none). */
    void setRemoveQuestion(const QString &text,
                           const QString &caption = DialogService::hintCaption());
    /** Sets the check Enter makes before it saves the row; null restores the default. */
    void setRowCheck(RowCheck check);

    /** Returns the grid. */
    ProjectGrid *grid() const { return m_grid; }
    /** Returns the list itself: the in-memory dataset the grid shows. */
    DataSet *dataSet() const { return m_list; }

    /**
     * Saves the entry being edited: the editor's text goes into the list and
     * the row is posted; a new entry left empty is dropped instead.
     */
    void saveEntry();
    /** Acts as Enter pressed in the grid. */
    void enterPressed();
    /**
     * Acts as a double click: removes the current entry (asking first, see
     * setRemoveQuestion()). Returns true when an entry was removed.
     */
    bool removeCurrent();
    /** Saves the entry being edited, then appends \a number as a saved entry. */
    void appendNumber(qint64 number);
    /** Begins a new entry at the end of the list and opens its first cell's editor. */
    void startEntry();
    /** Empties the list, dropping the entry being edited. */
    void clear();

    /** Returns the first column of every row as text ("" for an empty one), pending edits included.
     */
    QStringList entries() const;
    /** Returns the number of entries that are not empty, as the footer shows it. */
    int entryCount() const;
    /**
     * Parses the entries as GuardedChange::parseNumbers() does: empty ones
     * skipped, duplicates kept once in list order. Returns false, with the
     * offending entry in \a bad, when one is not a number a consignment can
     * have (too large).
     */
    bool numbers(QList<qint64> &ids, QString *bad = nullptr) const;

    /** Returns the open cell editor, nullptr when no cell is being edited. */
    QLineEdit *editor() const;

Q_SIGNALS:
    /** The entries changed (typed, saved, removed, cleared). */
    void entriesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class NumberListDelegate;
    void editCell(int row, int column);
    void closeEditor(bool commit);
    bool rowPasses() const;
    bool rowIsEmpty(int row) const;
    void updateFooter();

    ProjectGrid *m_grid = nullptr;
    DataSet *m_list = nullptr;
    QList<Column> m_columns;
    QString m_question;
    QString m_questionCaption;
    RowCheck m_rowCheck;
    QPointer<QLineEdit> m_editor;
};
