/*
 * Settles consignments that were put on account: the user searches for those still unpaid, ticks
 * some and settles them together under one settlement number, which can later be used to reprint
 * the statement or to undo the settlement. The ticks live in a set of consignment ids, not in the
 * rows; the grid's tick column and the label with the chosen totals are both derived from it, so
 * each change to the set must be followed by refreshing them. The last search is kept as a query
 * and run again after a settlement or an undo. A past settlement is read into a second data set,
 * which must be opened before it is printed or undone.
 */
#include "TSettleAccounts.h"

#include "Consignment.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "SettlementReport.h"
#include "UserManagement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const QString kMark = QStringLiteral("✔");

// Looks the field up by name, so it serves both the waiting list and an opened settlement, whose
// columns may differ in order. The row must exist.
qint64 idOf(const DataSet &rows, int row)
{
    return rows.value(row, rows.fieldIndex(QStringLiteral("NumID"))).toLongLong();
}

// The tick column has to stay first, because the footer puts its caption into cell 0. The other
// footer cells and the click handler find their columns by field name.
QList<GridColumn> listColumns()
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {TSettleAccounts::kChosenField, QStringLiteral("选"), 28, Qt::AlignCenter},
        {QStringLiteral("NumID"), QStringLiteral("编号"), 60},
        {QStringLiteral("ArriveFreight"), QStringLiteral("到付运费"), 70, right},
        {QStringLiteral("ServiceCharge"), QStringLiteral("提送费"), 70, right},
        {QStringLiteral("TransferCost"), QStringLiteral("中转成本"), 70, right},
        {Consignment::kGetMoneyTotal, QStringLiteral("收银合计"), 80, right},
        {QStringLiteral("Consign"), QStringLiteral("发货代理"), 90},
        {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息"), 160},
        {QStringLiteral("InputDate"), QStringLiteral("录入日期"), 130},
        {QStringLiteral("Waybill"), QStringLiteral("运单号"), 90},
        {QStringLiteral("BillID"), QStringLiteral("分单号"), 80},
        {QStringLiteral("GetMoneyMan"), QStringLiteral("收银员"), 90},
        {QStringLiteral("ConfirmMan"), QStringLiteral("确收员"), 70},
    };
}

// A date condition as typed: empty, or a day the picker reads.
bool validDay(const DatePicker *picker)
{
    // The picker's date is invalid for an empty box as well as for a mistyped one, so the text is
    // tested first. The search can then treat an invalid date as an open end of the range.
    return picker->text().trimmed().isEmpty() || picker->date().isValid();
}

} // namespace

TSettleAccounts::TSettleAccounts(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TSettleAccounts"));
    setWindowTitle(QStringLiteral("欠款结账"));
    auto *v = new QVBoxLayout(panel());

    // The search.
    auto *search = new QGroupBox(QStringLiteral("查询条件"), panel());
    auto *searchRow = new QHBoxLayout(search);
    auto *left = new QGridLayout;
    auto *right = new QGridLayout;
    searchRow->addLayout(left, 1);
    searchRow->addLayout(right, 1);
    FormBuilder leftForm(search, left);
    EdtConsignee = leftForm.edit(QStringLiteral("EdtConsignee"), QStringLiteral("收 货 人"));
    EdtConsignee->setToolTip(QStringLiteral("收货人名称（收货人信息中第一个“/”之前的部分）"));
    CbxConsign = leftForm.combo(QStringLiteral("CbxConsign"), QStringLiteral("发货代理"),
                                CurrentUser::agents());
    FormBuilder rightForm(search, right);
    DtpInputDateFrom =
        rightForm.date(QStringLiteral("DtpInputDateFrom"), QStringLiteral("录入日期"));
    DtpInputDateTo = rightForm.date(QStringLiteral("DtpInputDateTo"), QStringLiteral("至"));
    bsSkinSpbtnFind = makeButton(search, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查询"));
    auto *findColumn = new QVBoxLayout;
    findColumn->addStretch(1);
    findColumn->addWidget(bsSkinSpbtnFind);
    searchRow->addLayout(findColumn);
    v->addWidget(search);

    // The list, ticked in its first column.
    list = new DataSet(QStringLiteral("CdsAwaitingSettlement"), this);
    list->addCalculatedField(Consignment::kGetMoneyTotal, QMetaType::QString);
    list->addCalculatedField(kChosenField, QMetaType::QString);
    // Fills in what the query does not deliver: the money total and the tick. The tick is looked
    // up by consignment id rather than row number, so it stays with its consignment when the list
    // is sorted or read again.
    list->setCalcFieldsHandler([this](DataRow &row) {
        SettlementReport::fillGetMoneyTotal(row);
        const qint64 id = row.value(QStringLiteral("NumID")).toLongLong();
        row.set(kChosenField, m_chosen.contains(id) ? kMark : QString());
    });
    DbgEhBasic = new ProjectGrid(panel());
    DbgEhBasic->setObjectName(QStringLiteral("DbgEhBasic"));
    DbgEhBasic->setColumns(listColumns());
    DbgEhBasic->setDataSet(list);
    DbgEhBasic->setSortHandler([this](int column) { DbgEhBasic->sortByTitle(column); });
    DbgEhBasic->setToolTip(QStringLiteral("单击“选”一栏、双击或按空格键勾选要结账的记录"));
    DbgEhBasic->footer()->setCell(0, GridFooter::Kind::Text, QStringLiteral("合计"));
    DbgEhBasic->footer()->setCell(DbgEhBasic->columnOfField(QStringLiteral("NumID")),
                                  GridFooter::Kind::Count);
    for (const QString &f : {QStringLiteral("ArriveFreight"), QStringLiteral("ServiceCharge"),
                             QStringLiteral("TransferCost"), Consignment::kGetMoneyTotal})
        DbgEhBasic->footer()->setCell(DbgEhBasic->columnOfField(f), GridFooter::Kind::Sum);
    DbgEhBasic->setFooterVisible(true);
    v->addWidget(DbgEhBasic, 1);

    // Settling what is ticked.
    LaChosen = new QLabel(panel());
    LaChosen->setObjectName(QStringLiteral("LaChosen"));
    bsSkinSpbtnSelectAll =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnSelectAll"), QStringLiteral("全选"));
    bsSkinSpbtnSelectNone =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnSelectNone"), QStringLiteral("全不选"));
    bsSkinSpbtnSettle =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnSettle"), QStringLiteral("结账"));
    auto *settleRow = new QHBoxLayout;
    settleRow->addWidget(LaChosen, 1);
    settleRow->addLayout(
        buttonRow({bsSkinSpbtnSelectAll, bsSkinSpbtnSelectNone, bsSkinSpbtnSettle}));
    v->addLayout(settleRow);

    // A past settlement.
    auto *past = new QGroupBox(QStringLiteral("已结账单"), panel());
    auto *pastRow = new QHBoxLayout(past);
    auto *label = new QLabel(QStringLiteral("结账编号"), past);
    EdtSettleID = new QLineEdit(past);
    EdtSettleID->setObjectName(QStringLiteral("EdtSettleID"));
    EdtSettleID->setPlaceholderText(QStringLiteral("JZ20240101-001"));
    label->setBuddy(EdtSettleID);
    bsSkinSpbtnPrint =
        makeButton(past, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("补打结账单"));
    bsSkinSpbtnUndo =
        makeButton(past, QStringLiteral("bsSkinSpbtnUndo"), QStringLiteral("取消结账"));
    // Undoing a settlement is the top level's; the others do not see it.
    bsSkinSpbtnUndo->setVisible(UserManagement::isSuper(CurrentUser::level()));
    pastRow->addWidget(label);
    pastRow->addWidget(EdtSettleID, 1);
    pastRow->addWidget(bsSkinSpbtnPrint);
    pastRow->addWidget(bsSkinSpbtnUndo);
    bsSkinSpbtnExit =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(past, 1);
    bottom->addWidget(bsSkinSpbtnExit, 0, Qt::AlignBottom);
    v->addLayout(bottom);

    // Kept apart from the waiting list, so reprinting or undoing an old settlement leaves the
    // search result and its ticks alone.
    CdsSettleAccounts = new DataSet(SettlementReport::kTable, this);

    auto *entry = new FieldEntry(this);
    entry->install({EdtConsignee, CbxConsign, DtpInputDateFrom->lineEdit(),
                    DtpInputDateTo->lineEdit(), EdtSettleID});
    // Enter runs the action that belongs to the box: the search from the last date, the reprint
    // from the settlement number.
    entry->setEnterAction(DtpInputDateTo->lineEdit(),
                          Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    entry->setEnterAction(EdtSettleID, Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnSelectAll, &QPushButton::clicked, this,
            Guard::slot(this, [this] { chooseAll(true); }));
    connect(bsSkinSpbtnSelectNone, &QPushButton::clicked, this,
            Guard::slot(this, [this] { chooseAll(false); }));
    connect(bsSkinSpbtnSettle, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSettleClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnUndo, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnUndoClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    // Only a click in the tick column toggles; a click elsewhere just selects the row. The row is
    // taken from the clicked cell, not from the list's current row.
    connect(DbgEhBasic, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == DbgEhBasic->columnOfField(kChosenField))
            Guard::run(this, [this, index] { toggleRow(index.row()); });
    });
    connect(DbgEhBasic, &ProjectGrid::gridDoubleClicked, this,
            Guard::slot(this, [this] { toggleRow(list->currentRow()); }));
    // Lets this window see the grid's key presses before the grid handles them, which the space
    // bar needs.
    DbgEhBasic->installEventFilter(this);

    // Gives the label its text for an empty selection before any search has run.
    updateChosen();
}

bool TSettleAccounts::eventFilter(QObject *watched, QEvent *event)
{
    // The space bar ticks the current row, as a check box would.
    if (watched == DbgEhBasic && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Space with a modifier is left to the grid.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            Guard::run(this, [this] { toggleRow(list->currentRow()); });
            // Reports the key as handled, so the grid does not act on the same key press as well.
            return true;
        }
    }
    return TChildBasic0::eventFilter(watched, event);
}

void TSettleAccounts::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Checks the dates, builds the query and loads the list. Either end of the range may be left
// empty, and the order of the two is compared only when both are given; the same day at both ends
// is accepted.
void TSettleAccounts::bsSkinSpbtnFindClick()
{
    for (DatePicker *picker : {DtpInputDateFrom, DtpInputDateTo}) {
        if (!validDay(picker)) {
            info(QStringLiteral("录入日期不正确，请重新填写！"));
            picker->lineEdit()->setFocus();
            return;
        }
    }
    if (DtpInputDateFrom->date().isValid() && DtpInputDateTo->date().isValid() &&
        DtpInputDateFrom->date() > DtpInputDateTo->date()) {
        info(QStringLiteral("录入日期的起始日期不能晚于截止日期！"));
        DtpInputDateFrom->lineEdit()->setFocus();
        return;
    }
    // The query is stored rather than built anew on each reload, so a refresh after settling
    // repeats the search that was made, even if the boxes have been edited since. An open end of
    // the range is passed as an empty text.
    m_query = Money::awaitingSettlement(
        CurrentUser::branch(), EdtConsignee->text(), CbxConsign->currentText(),
        DtpInputDateFrom->date().isValid() ? DtpInputDateFrom->date().toString(Qt::ISODate)
                                           : QString(),
        DtpInputDateTo->date().isValid() ? DtpInputDateTo->date().toString(Qt::ISODate)
                                         : QString());
    m_searched = true;
    // Emptied before the load, because the rows take their ticks from this set while they are
    // filled. A new search starts with nothing ticked.
    m_chosen.clear();
    reload();
    if (list->isEmpty())
        info(QStringLiteral("没有找到未结账的挂帐记录！"));
}

void TSettleAccounts::reload()
{
    // An undo or a reprint needs no search beforehand, so there may be no query to repeat yet.
    if (!m_searched)
        return;
    list->open(m_query.sql, m_query.params);
    // A tick stays on a consignment still waiting; one settled meanwhile is gone.
    QSet<qint64> present;
    for (int row = 0; row < list->rowCount(); ++row)
        present.insert(idOf(*list, row));
    // With 3, 5 and 8 ticked and only 3, 8 and 9 still in the list, 3 and 8 stay ticked. Without
    // this, an id no longer on screen would still be sent to be settled.
    m_chosen.intersect(present);
    updateChosen();
}

void TSettleAccounts::toggleRow(int row)
{
    // Covers a click or key press while there is no current row, as in an empty list.
    if (row < 0 || row >= list->rowCount())
        return;
    const qint64 id = idOf(*list, row);
    // Removing reports whether the id was there: a ticked one is now unticked, and one that was
    // not ticked is added instead.
    if (!m_chosen.remove(id))
        m_chosen.insert(id);
    // The value below is written to the current row, so the toggled row has to become current
    // first.
    list->moveTo(row);
    // The tick is shown through the calculated field, filled from the set again on posting.
    list->setValue(kChosenField, m_chosen.contains(id) ? kMark : QString());
    list->post();
    updateChosen();
}

// Brings each row of the list to the wanted state, writing only the rows that differ: with three
// rows and one already ticked, ticking all posts two.
void TSettleAccounts::chooseAll(bool chosen)
{
    // Walking through the rows moves the current one, so the user's position is noted here and
    // restored before the controls are switched on again.
    const int current = list->currentRow();
    list->disableControls();
    for (int row = 0; row < list->rowCount(); ++row) {
        const qint64 id = idOf(*list, row);
        if (chosen == m_chosen.contains(id))
            continue;
        if (chosen)
            m_chosen.insert(id);
        else
            m_chosen.remove(id);
        list->moveTo(row);
        list->setValue(kChosenField, chosen ? kMark : QString());
        list->post();
    }
    list->moveTo(current);
    list->enableControls();
    updateChosen();
}

// A set has no defined order; sorting makes the same selection reach the settlement in the same
// order each time, so 12, 3 and 7 are passed as 3, 7, 12.
QList<qint64> TSettleAccounts::chosenIds() const
{
    QList<qint64> ids(m_chosen.cbegin(), m_chosen.cend());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Adds up the ticked rows from scratch instead of keeping running totals, so the label cannot
// drift from the set. It must be called after each change to the set or the list.
void TSettleAccounts::updateChosen()
{
    const SettlementReport::Totals t = SettlementReport::totals(
        *list, [this](int row) { return m_chosen.contains(idOf(*list, row)); });
    LaChosen->setText(
        QStringLiteral("已选 %1 票，收银合计：%2").arg(t.count).arg(t.getMoneyTotal.toString()));
}

// Puts the refused records under the heading, one to a line.
void TSettleAccounts::tellRefusal(const Money::Result &result, const QString &head)
{
    info(head + QLatin1Char('\n') + result.refusedLines.join(QLatin1Char('\n')));
}

// Called once the database has changed: this list is read again first, then the main window's
// result, if there is a host.
void TSettleAccounts::changed()
{
    reload();
    if (MainHost *main = host())
        main->refreshResult();
}

void TSettleAccounts::bsSkinSpbtnSettleClick()
{
    const QList<qint64> ids = chosenIds();
    if (ids.isEmpty()) {
        info(QStringLiteral("请先勾选要结账的记录！"));
        return;
    }
    // Uses the same selection as the label, so the question shows the figures the user has been
    // looking at. They serve the question only; the settlement is given just the ids.
    const SettlementReport::Totals t = SettlementReport::totals(
        *list, [this](int row) { return m_chosen.contains(idOf(*list, row)); });
    if (!DialogService::instance()->askYesNo(
            QStringLiteral("确定结账选中的 %1 票吗？收银合计 %2 元。")
                .arg(t.count)
                .arg(t.getMoneyTotal.toString()),
            DialogService::applicationTitle(), this))
        return;

    // The outcome decides what is refreshed: success reloads this list and the main window, a
    // refusal or no match reloads this list only, and a lack of permission changes nothing here.
    const Money::Result r = Money::settle(ids, CurrentUser::name());
    switch (r.status) {
    case Money::Result::Done:
        m_chosen.clear();
        // The number goes into the box because opening the settlement reads it from there. It also
        // stays at hand for a reprint.
        EdtSettleID->setText(r.settlementNumber);
        changed();
        info(QStringLiteral("结账成功！结账编号：") + r.settlementNumber);
        // The statement is printed from the rows read back under the new number, not from the
        // ticked rows, so it takes the same path as a later reprint.
        if (openSettlement())
            printSettlement();
        return;
    case Money::Result::Refused:
        // Nothing was settled; the list shows what is still waiting now.
        tellRefusal(r, QStringLiteral("下列记录不能结账，本次没有结账："));
        // Ticks on rows that are still waiting survive the reload, so the user can untick the
        // refused ones and try again.
        reload();
        return;
    case Money::Result::NoneFound:
        info(QStringLiteral("没有找到匹配记录！"));
        reload();
        return;
    case Money::Result::NotAllowed:
        info(r.message);
        return;
    }
}

// Reads the settlement named in the box into the second data set. On false the user has already
// been told why and the focus is back in the box, so callers simply stop.
bool TSettleAccounts::openSettlement()
{
    const QString number = EdtSettleID->text().trimmed();
    if (number.isEmpty()) {
        info(QStringLiteral("请输入结账编号！"));
        EdtSettleID->setFocus();
        return false;
    }
    // The branch is part of the query, so the number is looked up for the user's own branch.
    const Money::Query q = Money::settlement(CurrentUser::branch(), number);
    CdsSettleAccounts->open(q.sql, q.params);
    if (CdsSettleAccounts->isEmpty()) {
        info(QStringLiteral("找不到这个结账编号！"));
        EdtSettleID->setFocus();
        return false;
    }
    return true;
}

// Expects the settlement's rows to be open already.
void TSettleAccounts::printSettlement()
{
    // The statement goes to the customer: it is headed with the company and
    // the branch, not with the delivery note's heading.
    const QString company = CurrentUser::company().trimmed();
    // Company 甲 with branch 乙 gives 甲（乙）; without a company name the branch stands alone, with no
    // empty brackets.
    const QString title = company.isEmpty() ? CurrentUser::branch()
                                            : company + QStringLiteral("（") +
                                                  CurrentUser::branch() + QStringLiteral("）");
    showReport(SettlementReport::statement(*CdsSettleAccounts, title), this);
}

void TSettleAccounts::bsSkinSpbtnPrintClick()
{
    if (openSettlement())
        printSettlement();
}

// Opens the settlement first, because the undo works on consignment ids and the user only knows
// the settlement number. The whole settlement is undone, not a part of it.
void TSettleAccounts::bsSkinSpbtnUndoClick()
{
    if (!openSettlement())
        return;
    QList<qint64> ids;
    for (int row = 0; row < CdsSettleAccounts->rowCount(); ++row)
        ids << idOf(*CdsSettleAccounts, row);
    const QString number = EdtSettleID->text().trimmed();
    QString reason;
    // Below the top level there is nothing to give a reason for: the undo
    // below tells the level's refusal.
    if (UserManagement::isSuper(CurrentUser::level())) {
        const std::optional<QString> typed = DialogService::instance()->askText(
            QStringLiteral("请填写取消结账“%1”的原因：").arg(number),
            DialogService::applicationTitle(), this);
        // Cancelling the question abandons the undo. This differs from confirming an empty text,
        // which is passed on as the reason.
        if (!typed)
            return;
        reason = *typed;
    }
    // The user's level is passed along, so the refusal does not depend on the button being hidden.
    const Money::Result r =
        Money::undoSettle(ids, reason, CurrentUser::name(), CurrentUser::level());
    switch (r.status) {
    case Money::Result::Done:
        // The rows read before the undo no longer describe a valid settlement, so they are
        // dropped. The consignments can appear in the waiting list again once it is reloaded
        // below.
        CdsSettleAccounts->close();
        info(QStringLiteral("取消结账成功！结账编号：") + number);
        changed();
        return;
    case Money::Result::Refused:
        tellRefusal(r, QStringLiteral("下列记录不能取消结账，本次没有取消："));
        return;
    case Money::Result::NoneFound:
        info(QStringLiteral("找不到这个结账编号！"));
        return;
    case Money::Result::NotAllowed:
        info(r.message);
        return;
    }
}

TSettleAccounts *openSettleAccounts(MainHost *host)
{
    return openChild<TSettleAccounts>(OpenMode::NonModal, host);
}
