/*
 * Searches the displayed text of a grid and moves its dataset to the row found. attach() creates
 * the dialog on the first use of the shortcut and shows the same one afterwards; findNext() reads
 * the controls, lets the static findRow() do the search, and moves the dataset or reports a miss.
 * The search starts after the dataset's current row, so repeated clicks step through the matches.
 */
#include "GridFindDialog.h"

#include "DataSet.h"
#include "DataSetModel.h"
#include "DialogService.h"
#include "ProjectGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

GridFindDialog::GridFindDialog(ProjectGrid *grid) : QDialog(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("GridFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    auto *form = new QFormLayout(this);
    EdtText = new QLineEdit(this);
    EdtText->setObjectName(QStringLiteral("EdtText"));
    form->addRow(QStringLiteral("查找内容："), EdtText);
    CbxColumn = new QComboBox(this);
    CbxColumn->setObjectName(QStringLiteral("CbxColumn"));
    CbxColumn->addItem(QStringLiteral("所有列"));
    // Item 0 stands for all columns, so grid column c sits at item c + 1; findNext() subtracts the
    // 1 again.
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        CbxColumn->addItem(grid->columnTitle(c));
    form->addRow(QStringLiteral("查找范围："), CbxColumn);
    ChkWhole = new QCheckBox(QStringLiteral("整个单元格匹配"), this);
    ChkWhole->setObjectName(QStringLiteral("ChkWhole"));
    form->addRow(ChkWhole);
    auto *buttons = new QHBoxLayout;
    BtnNext = new QPushButton(QStringLiteral("查找下一个"), this);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnNext->setDefault(true);
    BtnClose = new QPushButton(QStringLiteral("关闭"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnClose);
    form->addRow(buttons);
    connect(BtnNext, &QPushButton::clicked, this, &GridFindDialog::findNext);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Compares what the cells display, not the stored values, so formatted amounts must be typed as
// shown. An empty text matches nothing here, although contains() would accept it in any cell.
int GridFindDialog::findRow(const ProjectGrid *grid, const QString &text, int column, bool whole,
                            int from)
{
    const DataSet *ds = grid->dataSet();
    if (!ds || !ds->isOpen() || text.isEmpty())
        return -1;
    const DataSetModel *model = grid->dataModel();
    const int rows = ds->rowCount();
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? grid->gridColumnCount() - 1 : column;
    for (int step = 1; step <= rows; ++step) {
        // Wraps past the last row and tests the starting row last. With 5 rows and from = 3 the
        // order is 4, 0, 1, 2, 3; with from = -1 it is 0 to 4. With no rows the loop does not run,
        // so there is no division by zero.
        const int row = ((from < 0 ? -1 : from) + step) % rows;
        for (int c = first; c <= last; ++c) {
            const QString cell = model->displayText(row, c);
            if (whole ? cell.compare(text, Qt::CaseInsensitive) == 0
                      : cell.contains(text, Qt::CaseInsensitive))
                return row;
        }
    }
    return -1;
}

void GridFindDialog::findNext()
{
    DataSet *ds = m_grid->dataSet();
    // Item 0 becomes column -1, which findRow() takes as all columns.
    const int row = findRow(m_grid, EdtText->text(), CbxColumn->currentIndex() - 1,
                            ChkWhole->isChecked(), ds ? ds->currentRow() : -1);
    if (row < 0) {
        DialogService::instance()->information(QStringLiteral("找不到匹配记录！"),
                                               DialogService::applicationTitle(), this);
        return;
    }
    // A row of 0 or more implies a dataset, since findRow() returns -1 without one.
    ds->moveTo(row);
}

void GridFindDialog::attach(ProjectGrid *grid)
{
    auto *shortcut = new QShortcut(QKeySequence::Find, grid);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The grid is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    QObject::connect(shortcut, &QShortcut::activated, grid, [grid] {
        // Closing only hides the dialog, which stays a child of the grid; the next use finds it
        // with its text and choices kept.
        auto *dialog = grid->findChild<GridFindDialog *>(QString(), Qt::FindDirectChildrenOnly);
        if (!dialog)
            dialog = new GridFindDialog(grid);
        dialog->show();
        dialog->raise();
        dialog->EdtText->setFocus();
        dialog->EdtText->selectAll();
    });
}
