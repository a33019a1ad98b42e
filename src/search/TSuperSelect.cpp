/*
 * Lets the user build a search from condition rows, run it into the query window and keep it by
 * name. Each row is a set of widgets in m_rows; a change of its column refills its operators, and
 * a change of its operator decides which value boxes are usable. conditions() turns the rows into
 * data for running or saving, and showSearch() does the reverse for a loaded or remembered search.
 * A search that ran is remembered for the session, whether or not it found anything, and the
 * window closes only when there was a result.
 */
#include "TSuperSelect.h"

#include "TNavigation.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using SuperSearch::Condition;
using SuperSearch::Op;

namespace
{

const QString kNotFound = QStringLiteral("找不到匹配记录！");
const QString kOwnBranch = QStringLiteral("本网点");
const QString kAll = QStringLiteral("全部网点");

// The search shown when the window opens again in the same session.
SuperSearch::Saved &lastSearch()
{
    // Handed out by reference: SpbtnFindClick() assigns to it and the constructor reads it, so the
    // value outlives each window.
    static SuperSearch::Saved last;
    return last;
}

} // namespace

TSuperSelect::TSuperSelect(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("SuperSelect"));
    setWindowTitle(QStringLiteral("超级查询"));

    auto *outer = new QVBoxLayout(panel());

    // Branch and kept searches.
    auto *top = new QHBoxLayout;
    top->addWidget(makeLabel(panel(), QStringLiteral("LaAddr"), QStringLiteral("网点")));
    CbxAddr = new QComboBox(panel());
    CbxAddr->setObjectName(QStringLiteral("CbxAddr"));
    CbxAddr->setMinimumWidth(120);
    top->addWidget(CbxAddr);
    top->addSpacing(20);
    top->addWidget(makeLabel(panel(), QStringLiteral("LaSaved"), QStringLiteral("保存的查询")));
    CbxSaved = new QComboBox(panel());
    CbxSaved->setObjectName(QStringLiteral("CbxSaved"));
    CbxSaved->setEditable(true);
    // Without this, Enter would add a typed name to the list although nothing was saved;
    // SpbtnDeleteClick() takes a name found in the list for a kept one.
    CbxSaved->setInsertPolicy(QComboBox::NoInsert);
    CbxSaved->setMinimumWidth(160);
    top->addWidget(CbxSaved);
    SpbtnLoad = makeButton(panel(), QStringLiteral("SpbtnLoad"), QStringLiteral("调出"));
    SpbtnSave = makeButton(panel(), QStringLiteral("SpbtnSave"), QStringLiteral("保存"));
    SpbtnDelete = makeButton(panel(), QStringLiteral("SpbtnDelete"), QStringLiteral("删除"));
    top->addWidget(SpbtnLoad);
    top->addWidget(SpbtnSave);
    top->addWidget(SpbtnDelete);
    top->addStretch();
    outer->addLayout(top);

    // The condition rows.
    auto *box = new QGroupBox(QStringLiteral("查询条件"), panel());
    auto *boxLayout = new QVBoxLayout(box);
    auto *scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rowsHost = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item and pushes the rows to the top; addRow() inserts in front of
    // it.
    m_rowsLayout->addStretch();
    scroll->setWidget(rowsHost);
    boxLayout->addWidget(scroll);
    outer->addWidget(box, 1);

    SpbtnAdd = makeButton(panel(), QStringLiteral("SpbtnAdd"), QStringLiteral("添加条件"));
    SpbtnFind = makeButton(panel(), QStringLiteral("SpbtnFind"), QStringLiteral("查询"));
    SpbtnClear = makeButton(panel(), QStringLiteral("SpbtnClear"), QStringLiteral("清空"));
    SpbtnClose = makeButton(panel(), QStringLiteral("SpbtnClose"), QStringLiteral("退出"));
    auto *buttons = buttonRow({SpbtnAdd, SpbtnFind, SpbtnClear, SpbtnClose});
    outer->addLayout(buttons);

    connect(SpbtnAdd, &QPushButton::clicked, this, [this] { addRow(); });
    connect(SpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { SpbtnFindClick(); }));
    connect(SpbtnSave, &QPushButton::clicked, this,
            Guard::slot(this, [this] { SpbtnSaveClick(); }));
    connect(SpbtnLoad, &QPushButton::clicked, this,
            Guard::slot(this, [this] { SpbtnLoadClick(); }));
    connect(SpbtnDelete, &QPushButton::clicked, this,
            Guard::slot(this, [this] { SpbtnDeleteClick(); }));
    connect(SpbtnClear, &QPushButton::clicked, this, [this] { SpbtnClearClick(); });
    connect(SpbtnClose, &QPushButton::clicked, this, &QWidget::close);

    // The branches must be listed before showSearch() runs, because it looks up the remembered
    // branch among the items of CbxAddr.
    Guard::run(this, [this] {
        fillBranches();
        fillSaved();
    });
    if (lastSearch().rows.isEmpty())
        addRow();
    else
        showSearch(lastSearch());
}

void TSuperSelect::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

void TSuperSelect::fillBranches()
{
    // Each item carries its branch as data, which branchChoice() returns: an empty text for the
    // user's own, kAllBranches for all, otherwise the branch name. A user who may not choose gets
    // the first item alone in a disabled box.
    CbxAddr->clear();
    CbxAddr->addItem(kOwnBranch + QStringLiteral("（") + CurrentUser::branch() +
                         QStringLiteral("）"),
                     QString());
    if (!SuperSearch::canChooseBranch()) {
        CbxAddr->setEnabled(false);
        return;
    }
    CbxAddr->addItem(kAll, SuperSearch::kAllBranches);
    for (const QString &b : SuperSearch::branches(Database::main()))
        if (b != CurrentUser::branch())
            CbxAddr->addItem(b, b);
}

void TSuperSelect::fillSaved(const QString &current)
{
    CbxSaved->clear();
    CbxSaved->addItems(SuperSearch::savedNames(Database::main(), CurrentUser::id()));
    // Adding items to an empty combo box selects the first one. The selection is dropped so that
    // no kept search looks chosen, and the text is set last because dropping the selection clears
    // it.
    CbxSaved->setCurrentIndex(-1);
    CbxSaved->setEditText(current);
}

QString TSuperSelect::branchChoice() const
{
    return CbxAddr->currentData().toString();
}

int TSuperSelect::addRow()
{
    // The limit also holds for showSearch(), which stops adding rows when it gets -1.
    if (m_rows.size() >= kMaxRows) {
        DialogService::instance()->information(QStringLiteral("查询条件最多%1行！").arg(kMaxRows),
                                               DialogService::applicationTitle(), this);
        return -1;
    }
    RowWidgets r;
    // Created without a parent; the layout of the rows adopts it on insertion. The row's widgets
    // are children of this box and go when it is deleted.
    r.box = new QWidget;
    auto *l = new QHBoxLayout(r.box);
    l->setContentsMargins(0, 0, 0, 0);
    const int index = int(m_rows.size());
    const QString n = QString::number(index + 1);
    r.join = new QComboBox(r.box);
    r.join->setObjectName(QStringLiteral("CbxJoin") + n);
    r.join->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
    r.column = new QComboBox(r.box);
    r.column->setObjectName(QStringLiteral("CbxColumn") + n);
    for (const SuperSearch::Column &c : SuperSearch::columns())
        r.column->addItem(c.title, c.field);
    r.column->setMinimumWidth(110);
    r.op = new QComboBox(r.box);
    r.op->setObjectName(QStringLiteral("CbxOp") + n);
    r.op->setMinimumWidth(80);
    r.value = new QLineEdit(r.box);
    r.value->setObjectName(QStringLiteral("EdtValue") + n);
    r.toLabel = new QLabel(QStringLiteral("至"), r.box);
    r.value2 = new QLineEdit(r.box);
    r.value2->setObjectName(QStringLiteral("EdtValueTo") + n);
    r.remove = new QPushButton(QStringLiteral("删除"), r.box);
    r.remove->setObjectName(QStringLiteral("SpbtnRemove") + n);
    r.remove->setAutoDefault(false);
    l->addWidget(r.join);
    l->addWidget(r.column);
    l->addWidget(r.op);
    l->addWidget(r.value, 1);
    l->addWidget(r.toLabel);
    l->addWidget(r.value2, 1);
    l->addWidget(r.remove);
    // The first row has nothing before it to be joined with; its place stays
    // so that the columns of all rows line up.
    QSizePolicy keep = r.join->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    r.join->setSizePolicy(keep);
    r.join->setVisible(index > 0);
    // The position is just before the trailing stretch: with two rows the layout counts 3 items,
    // so the new box goes in at 2, after both.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, r.box);
    m_rows.append(r);

    QWidget *rowBox = r.box;
    // The handlers find their row by its box and not by a stored number, because removing a row
    // shifts those after it: when the second of three goes, the third has index 1 instead of 2.
    auto indexOf = [this, rowBox] {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).box == rowBox)
                return i;
        return -1;
    };
    connect(r.column, &QComboBox::currentIndexChanged, this,
            [this, indexOf] { fillOperators(indexOf()); });
    connect(r.op, &QComboBox::currentIndexChanged, this,
            [this, indexOf] { updateValues(indexOf()); });
    connect(r.remove, &QPushButton::clicked, this, [this, indexOf] { removeRow(indexOf()); });
    // Owned by the row's box, so the entry handling ends together with the row's two value boxes.
    auto *entry = new FieldEntry(r.box);
    entry->install({r.value, r.value2});
    // The first column was selected while the list was filled, before the signal was connected, so
    // the operators have to be filled by hand once.
    fillOperators(index);
    return index;
}

void TSuperSelect::removeRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // The window keeps at least one row. Going back to the first column refills the operators
    // through fillOperators() if another column was selected.
    if (m_rows.size() == 1) {
        m_rows[0].column->setCurrentIndex(0);
        m_rows[0].value->clear();
        m_rows[0].value2->clear();
        return;
    }
    delete m_rows.takeAt(index).box;
    // The new first row is joined with nothing.
    m_rows[0].join->setCurrentIndex(0);
    // When the first row was removed, the former second row has moved up and still shows its join
    // box. For any other row this changes nothing.
    m_rows[0].join->setVisible(false);
}

void TSuperSelect::fillOperators(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const RowWidgets &r = m_rows.at(index);
    const SuperSearch::Column *c = SuperSearch::column(r.column->currentData().toString());
    // Operator and kind are read before clear(), which discards the selection. A new row has no
    // "kind" property yet, so it cannot match and gets the starting operator.
    const QVariant before = r.op->currentData();
    const QVariant beforeKind = r.op->property("kind");
    r.op->clear();
    if (!c)
        return;
    for (Op op : SuperSearch::operatorsFor(c->kind))
        r.op->addItem(SuperSearch::opCaption(op), int(op));
    r.op->setProperty("kind", int(c->kind));
    // The operator stays while the column's kind does; otherwise texts start
    // with "包含", numbers and dates with "=".
    const int keep = beforeKind == QVariant(int(c->kind)) ? r.op->findData(before) : -1;
    const int start = c->kind == SuperSearch::Kind::Text ? r.op->findData(int(Op::Contains)) : 0;
    r.op->setCurrentIndex(keep >= 0 ? keep : start);
    r.value->setPlaceholderText(c->kind == SuperSearch::Kind::Date ? QStringLiteral("yyyy-mm-dd")
                                                                   : QString());
    r.value2->setPlaceholderText(r.value->placeholderText());
    // Called directly because setCurrentIndex() sends no signal when the index is already the
    // current one, as it is for 0 after the filling.
    updateValues(index);
}

void TSuperSelect::updateValues(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const RowWidgets &r = m_rows.at(index);
    // An operator without a value disables the first box, one with a single value enables it, and
    // one with two also shows the second box and its label. Text already typed stays in the boxes.
    const int count = SuperSearch::valueCount(Op(r.op->currentData().toInt()));
    r.value->setEnabled(count > 0);
    r.toLabel->setVisible(count == 2);
    r.value2->setVisible(count == 2);
}

QList<Condition> TSuperSelect::conditions() const
{
    QList<Condition> out;
    for (int i = 0; i < m_rows.size(); ++i) {
        const RowWidgets &r = m_rows.at(i);
        Condition c;
        c.field = r.column->currentData().toString();
        c.op = Op(r.op->currentData().toInt());
        // Only the values the operator uses are taken, so text left in a disabled or hidden box
        // does not get into the search.
        if (SuperSearch::valueCount(c.op) > 0)
            c.value = r.value->text();
        if (SuperSearch::valueCount(c.op) == 2)
            c.value2 = r.value2->text();
        c.orWithPrevious = i > 0 && r.join->currentIndex() == 1;
        out << c;
    }
    return out;
}

void TSuperSelect::showSearch(const SuperSearch::Saved &saved)
{
    // Rows are removed from the end until one is left, which the loop below reuses for the first
    // condition. Without saved conditions that row keeps its contents.
    while (m_rows.size() > 1)
        removeRow(int(m_rows.size()) - 1);
    if (m_rows.isEmpty())
        addRow();
    for (int i = 0; i < saved.rows.size(); ++i) {
        if (i > 0 && addRow() < 0)
            break;
        const Condition &c = saved.rows.at(i);
        const RowWidgets &r = m_rows.at(i);
        // The column has to be set before the operator: its change refills the operator list in
        // which the next line searches. A field or operator that is not found falls back to the
        // first item.
        r.column->setCurrentIndex(std::max(0, r.column->findData(c.field)));
        r.op->setCurrentIndex(std::max(0, r.op->findData(int(c.op))));
        r.value->setText(c.value);
        r.value2->setText(c.value2);
        r.join->setCurrentIndex(c.orWithPrevious && i > 0 ? 1 : 0);
    }
    // A branch that is not on offer, such as all branches for a user who may not choose, falls
    // back to the user's own.
    const int b = CbxAddr->findData(saved.branch);
    CbxAddr->setCurrentIndex(b >= 0 ? b : 0);
}

void TSuperSelect::SpbtnFindClick()
{
    if (!DmQuavik)
        return;
    const QList<Condition> rows = conditions();
    CombinedSearch::Outcome outcome;
    try {
        // Lives only inside the try block, so the busy state has ended before a message is shown.
        BusyIndicator busy;
        outcome = SuperSearch::run(*DmQuavik->SmpDsGoodsInfo, rows, branchChoice());
    } catch (const SuperSearch::InputError &e) {
        info(e.message());
        // The error may name no row, hence the check of both bounds before the focus goes to the
        // value at fault.
        if (e.row() >= 0 && e.row() < m_rows.size())
            m_rows.at(e.row()).value->setFocus();
        return;
    }
    // Reached only when the input was accepted; a search refused with an InputError does not
    // replace the remembered one.
    lastSearch() = SuperSearch::Saved{rows, branchChoice()};
    // Nothing found: the result list, its grid and its totals stay as they
    // were, and this window stays open for another try.
    if (!outcome.found) {
        info(kNotFound);
        return;
    }
    if (TNavigation *w = windowRef<TNavigation>().get()) {
        w->setTotals(outcome.totals.data());
        w->showGrid(true);
    }
    close();
}

void TSuperSelect::SpbtnSaveClick()
{
    const QString name = CbxSaved->currentText().trimmed();
    if (name.isEmpty()) {
        info(QStringLiteral("请填写查询名称！"));
        CbxSaved->setFocus();
        return;
    }
    const QSqlDatabase db = Database::main();
    const SuperSearch::Saved saved{conditions(), branchChoice()};
    // Checked before it is kept: a search that cannot run is not worth keeping.
    try {
        // The filter itself is thrown away; the call is made for the InputError it raises on
        // unusable conditions, which skips save().
        SuperSearch::buildFilter(saved.rows, db);
        SuperSearch::save(db, CurrentUser::id(), name, saved);
    } catch (const SuperSearch::InputError &e) {
        info(e.message());
        return;
    }
    fillSaved(name);
    info(QStringLiteral("查询“%1”已保存！").arg(name));
}

void TSuperSelect::SpbtnLoadClick()
{
    const QString name = CbxSaved->currentText().trimmed();
    if (name.isEmpty()) {
        info(QStringLiteral("请选择保存的查询！"));
        CbxSaved->setFocus();
        return;
    }
    // Loaded into a local first, so a name that is not found leaves the rows as they are. A loaded
    // search is only shown; the user starts it with SpbtnFind.
    SuperSearch::Saved saved;
    if (!SuperSearch::load(Database::main(), CurrentUser::id(), name, &saved)) {
        info(QStringLiteral("找不到查询“%1”！").arg(name));
        return;
    }
    showSearch(saved);
}

void TSuperSelect::SpbtnDeleteClick()
{
    const QString name = CbxSaved->currentText().trimmed();
    // The text must match a listed name exactly, including case, before the user is asked to
    // confirm.
    if (name.isEmpty() || CbxSaved->findText(name) < 0) {
        info(QStringLiteral("请选择保存的查询！"));
        return;
    }
    if (!DialogService::instance()->askYesNo(QStringLiteral("确定删除查询“%1”吗？").arg(name),
                                             DialogService::hintCaption(), this))
        return;
    SuperSearch::remove(Database::main(), CurrentUser::id(), name);
    fillSaved();
}

void TSuperSelect::SpbtnClearClick()
{
    // Cuts the rows down to one and resets the branch, but leaves that row's contents, which the
    // next call clears.
    showSearch({});
    removeRow(0); // the last row left is emptied
}

TSuperSelect *openSuperSelect(MainHost *host)
{
    return openChild<TSuperSelect>(OpenMode::NonModal, host);
}
