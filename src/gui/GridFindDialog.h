#pragma once

#include <QDialog>

class ProjectGrid;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/**
 * The find dialog of a ProjectGrid: a text, the column to search (or all
 * shown columns), whole-cell or part matching, and "查找下一个", which
 * moves the grid to the next row (after the current one, wrapping once
 * round) whose cell shows the text. Letter case is not distinguished.
 * attach() gives a grid the dialog on Ctrl+F.
 */
class GridFindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GridFindDialog(ProjectGrid *grid);

    QLineEdit *EdtText = nullptr;
    QComboBox *CbxColumn = nullptr; ///< item 0: all columns, then the grid's columns
    QCheckBox *ChkWhole = nullptr;
    QPushButton *BtnNext = nullptr;
    QPushButton *BtnClose = nullptr;

    /**
     * Returns the dataset row of the first match of \a text after row
     * \a from (wrapping round), searching grid column \a column (-1: every
     * column), or -1 when no row matches.
     */
    static int findRow(const ProjectGrid *grid, const QString &text, int column, bool whole,
                       int from);

    /** Moves to the next match; shows "找不到匹配记录！" when there is none. */
    void findNext();

    /** Gives \a grid the dialog on Ctrl+F. */
    static void attach(ProjectGrid *grid);

private:
    ProjectGrid *m_grid;
};
