#pragma once

#include "SuperSearch.h"
#include "WindowBases.h"

#include <QList>

class QComboBox;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "超级查询": a search built from condition rows (a column of the query
 * window, an operator fitting the column, its values) joined by "并且" and
 * "或者", run into the query window with its totals as the combined search
 * does. The user's branch only; a Super user chooses a branch or all of them.
 * Searches are kept by name per user and run again.
 */
class TSuperSelect : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TSuperSelect(MainHost *host, QWidget *parent = nullptr);

    /** The widgets of one condition row. */
    struct RowWidgets {
        QWidget *box = nullptr;      ///< the row's strip
        QComboBox *join = nullptr;   ///< "并且" / "或者" (hidden on the first row)
        QComboBox *column = nullptr; ///< the query window's titles
        QComboBox *op = nullptr;     ///< the operators of the column's kind
        QLineEdit *value = nullptr;
        QLabel *toLabel = nullptr; ///< "至", shown for "介于"
        QLineEdit *value2 = nullptr;
        QPushButton *remove = nullptr;
    };

    /** The most condition rows the window holds. */
    static constexpr int kMaxRows = 12;

    QComboBox *CbxAddr = nullptr;  ///< the branch: the user's own, others or all (Super only)
    QComboBox *CbxSaved = nullptr; ///< the kept searches; a new name is typed here
    QPushButton *SpbtnLoad = nullptr;
    QPushButton *SpbtnSave = nullptr;
    QPushButton *SpbtnDelete = nullptr;
    QPushButton *SpbtnAdd = nullptr;
    QPushButton *SpbtnFind = nullptr;
    QPushButton *SpbtnClear = nullptr;
    QPushButton *SpbtnClose = nullptr;

    /** Returns the condition rows. */
    const QList<RowWidgets> &rows() const { return m_rows; }
    /** Appends an empty condition row (nothing beyond kMaxRows); returns its index or -1. */
    int addRow();
    /** Removes row \a index; the last row left is emptied instead. */
    void removeRow(int index);
    /** Returns the conditions as set. */
    QList<SuperSearch::Condition> conditions() const;
    /** Shows \a saved: its rows and branch. */
    void showSearch(const SuperSearch::Saved &saved);
    /** Returns the branch choice ("" for the user's own, SuperSearch::kAllBranches for all). */
    QString branchChoice() const;

    // --- handlers ---------------------------------------------------------
    void SpbtnFindClick();
    void SpbtnSaveClick();
    void SpbtnLoadClick();
    void SpbtnDeleteClick();
    void SpbtnClearClick();

private:
    void fillOperators(int index);
    void updateValues(int index);
    void fillBranches();
    void fillSaved(const QString &current = {});
    void info(const QString &text);

    QVBoxLayout *m_rowsLayout = nullptr;
    QList<RowWidgets> m_rows;
};

/** Opens the super search, or brings the open one to the front. */
TSuperSelect *openSuperSelect(MainHost *host);
