/*
 * Lists the consignments whose money was collected and still awaits finance, and confirms them or
 * takes a confirmation back. One query fills CdsFinanceAffirm, which feeds the grid, the totals
 * label, the printed sheet and the confirm-all button, and the filter it ran with is kept in
 * members for the sheet's heading. Both confirming buttons end in confirm(), one with the ids of
 * the loaded rows, the other with ids parsed from the number box, which the undo reads too. After
 * a confirmation or an undo succeeds, changed() reads the list again and refreshes the host.
 */
#include "TFinanceAffirm.h"

#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "Dispatch.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "GuardedChange.h"
#include "LoginInfo.h"
#include "Money.h"
#include "MoneyDesk.h"
#include "MoneyFormat.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "UserManagement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace
{

const QString kNoneFound = QStringLiteral("没有找到匹配记录！");
// Doubles as the mark of an amount column: the constructor compares each column's format with it
// to decide which ones get a sum.
const QString kMoneyFormat = MoneyFormat::gridFormat();

// Makes a right-aligned amount column. Its format also earns it a sum in the footer, so an amount
// listed without this helper would go unsummed.
GridColumn money(const QString &field, const QString &title)
{
    return {field, title, 64, Qt::AlignRight | Qt::AlignVCenter, kMoneyFormat};
}

} // namespace

// Builds the filter, grid, totals, number box and buttons, then connects them and runs the first
// query. That query reads the filter boxes and writes to the dataset and the label, so it has to
// stay last.
TFinanceAffirm::TFinanceAffirm(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TFinanceAffirm"));
    setWindowTitle(QStringLiteral("财务确收"));
    QWidget *p = panel();

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("收银员"), p));
    EdtCashier = new QLineEdit(p);
    EdtCashier->setObjectName(QStringLiteral("EdtCashier"));
    EdtCashier->setToolTip(QStringLiteral("不填则列出所有收银员的记录"));
    filter->addWidget(EdtCashier, 1);
    filter->addWidget(new QLabel(QStringLiteral("收银日期"), p));
    DtpDateFrom = makeDatePicker(p, QStringLiteral("DtpDateFrom"), QStringLiteral("EdtDateFrom"));
    DtpDateTo = makeDatePicker(p, QStringLiteral("DtpDateTo"), QStringLiteral("EdtDateTo"));
    EdtDateFrom = DtpDateFrom->lineEdit();
    EdtDateTo = DtpDateTo->lineEdit();
    filter->addWidget(DtpDateFrom);
    filter->addWidget(new QLabel(QStringLiteral("至"), p));
    filter->addWidget(DtpDateTo);
    bsSkinSpbtnQuery = makeButton(p, QStringLiteral("bsSkinSpbtnQuery"), QStringLiteral("查询"));
    filter->addWidget(bsSkinSpbtnQuery);

    CdsFinanceAffirm = new DataSet(QStringLiteral("CdsFinanceAffirm"), this);
    // Done before the first open. confirm() prepares its own dataset the same way, so either can
    // be handed to MoneyDesk::confirmationSheet().
    MoneyDesk::prepare(*CdsFinanceAffirm);
    const QList<GridColumn> columns = {
        {QStringLiteral("NumID"), QStringLiteral("编号"), 56},
        {MoneyDesk::kCashier, QStringLiteral("收银员"), 56},
        {MoneyDesk::kPayTypeText, QStringLiteral("付款方式"), 56},
        money(MoneyDesk::kGetMoneyTotal, QStringLiteral("收银合计")),
        // The consignee whole, beside the amount it is checked against; the
        // fees that make the amount follow.
        {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人"), 220},
        money(QStringLiteral("ArriveFreight"), QStringLiteral("到付运费")),
        money(QStringLiteral("ServiceCharge"), QStringLiteral("提送货费")),
        money(QStringLiteral("TransferCost"), QStringLiteral("中转成本")),
        {QStringLiteral("Consign"), QStringLiteral("发货代理"), 70},
        {QStringLiteral("GetMoneyDate"), QStringLiteral("收银时间"), 120}};
    DbgEhAffirm = new ProjectGrid(p);
    DbgEhAffirm->setObjectName(QStringLiteral("DbgEhAffirm"));
    DbgEhAffirm->setColumns(columns);
    DbgEhAffirm->setDataSet(CdsFinanceAffirm);
    // Footer cells go by position in the column list. The count belongs under NumID, so NumID has
    // to stay first or this index must move with it.
    DbgEhAffirm->footer()->setCell(0, GridFooter::Kind::Count);
    // Finds the amounts by format instead of fixed indexes, so columns can be reordered freely.
    // With the list above, the sums land in columns 3, 5, 6 and 7.
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).displayFormat == kMoneyFormat)
            DbgEhAffirm->footer()->setCell(c, GridFooter::Kind::Sum);
    DbgEhAffirm->setFooterVisible(true);
    GridFindDialog::attach(DbgEhAffirm);

    LaTotals = new QLabel(p);
    LaTotals->setObjectName(QStringLiteral("LaTotals"));
    LaTotals->setWordWrap(true);
    QFont bold = LaTotals->font();
    bold.setBold(true);
    LaTotals->setFont(bold);
    LaTotals->setStyleSheet(QStringLiteral("color: #c00000;"));

    auto *numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("编号"), p));
    EdtNumbers = new QLineEdit(p);
    EdtNumbers->setObjectName(QStringLiteral("EdtNumbers"));
    EdtNumbers->setPlaceholderText(
        QStringLiteral("按编号确收或取消确收时填写，多个编号用空格或逗号分开"));
    numbers->addWidget(EdtNumbers, 1);

    bsSkinSpbtnAffirm = makeButton(p, QStringLiteral("bsSkinSpbtnAffirm"), QStringLiteral("确收"));
    bsSkinSpbtnAffirm->setToolTip(QStringLiteral("确收列表中的全部记录"));
    bsSkinSpbtnAffirmNumbers =
        makeButton(p, QStringLiteral("bsSkinSpbtnAffirmNumbers"), QStringLiteral("按编号确收"));
    bsSkinSpbtnUndo = makeButton(p, QStringLiteral("bsSkinSpbtnUndo"), QStringLiteral("取消确收"));
    bsSkinSpbtnPrint = makeButton(p, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExit = makeButton(p, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    // Undoing finance's work is for the top level only.
    bsSkinSpbtnUndo->setVisible(UserManagement::isSuper(CurrentUser::level()));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinSpbtnAffirm);
    buttons->addWidget(bsSkinSpbtnAffirmNumbers);
    buttons->addWidget(bsSkinSpbtnUndo);
    buttons->addWidget(bsSkinSpbtnPrint);
    buttons->addStretch();
    buttons->addWidget(bsSkinSpbtnExit);

    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(filter);
    layout->addWidget(DbgEhAffirm, 1);
    layout->addWidget(LaTotals);
    layout->addLayout(numbers);
    layout->addLayout(buttons);

    auto *entry = new FieldEntry(this);
    // Only the filter boxes are grouped here; the number box belongs to the confirm and undo
    // buttons and stays out.
    entry->install({EdtCashier, EdtDateFrom, EdtDateTo});

    connect(bsSkinSpbtnQuery, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnQueryClick(); }));
    connect(bsSkinSpbtnAffirm, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnAffirmClick(); }));
    connect(bsSkinSpbtnAffirmNumbers, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnAffirmNumbersClick(); }));
    connect(bsSkinSpbtnUndo, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnUndoClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);

    // The window opens on everything the reminder counts.
    Guard::run(this, [this] { bsSkinSpbtnQueryClick(); });
}

// An empty caption, which is also the default, falls back to the application title. The refusal
// messages pass their own.
void TFinanceAffirm::info(const QString &text, const QString &caption)
{
    DialogService::instance()->information(
        text, caption.isEmpty() ? DialogService::applicationTitle() : caption, this);
}

// Copies the filter into members before querying, and the sheet's heading is made from those
// copies. If the list is read up to the 5th and the box is then changed to the 7th without a new
// query, the print still says the 5th, matching its rows.
void TFinanceAffirm::bsSkinSpbtnQueryClick()
{
    m_cashier = EdtCashier->text().trimmed();
    m_from = EdtDateFrom->text().trimmed();
    m_to = EdtDateTo->text().trimmed();
    const Money::Query q =
        Money::awaitingConfirmation(CurrentUser::branch(), m_cashier, m_from, m_to);
    CdsFinanceAffirm->open(q.sql, q.params);
    // Totals are worked out from the rows just loaded, not by a second query, so the label and the
    // grid describe the same consignments.
    LaTotals->setText(MoneyDesk::totalsText(Money::totalsByPayType(*CdsFinanceAffirm)));
}

// The list is read again after every change, so what is shown is what is left.
void TFinanceAffirm::changed()
{
    // Reads the boxes as they are now, so a filter edited since the last query takes effect here.
    bsSkinSpbtnQueryClick();
    // The window can exist without a host, in which case there is nothing to refresh.
    if (MainHost *main = host())
        main->refreshResult();
}

// Shared end of both confirming buttons. The branch check comes first, then Money::confirm(),
// whose status decides the rest; only Done goes past the switch to the print offer and the new
// reading of the list.
void TFinanceAffirm::confirm(const QList<qint64> &ids)
{
    const QString caption = QStringLiteral("以下记录不能确收：");
    // One number of another branch stops the whole request: with two own numbers and one foreign,
    // Money::confirm() is not called and none of the three is confirmed.
    const QStringList foreign = MoneyDesk::otherBranchLines(ids, CurrentUser::branch());
    if (!foreign.isEmpty()) {
        info(Dispatch::listText(foreign), caption);
        return;
    }
    const Money::Result r = Money::confirm(ids, CurrentUser::name());
    switch (r.status) {
    case Money::Result::NoneFound:
        info(kNoneFound);
        return;
    case Money::Result::NotAllowed:
        info(r.message);
        return;
    case Money::Result::Refused:
        // Nothing was confirmed; the list shows what is still waiting.
        info(Dispatch::listText(r.refusedLines), caption);
        bsSkinSpbtnQueryClick();
        return;
    case Money::Result::Done:
        break;
    }
    // Reached only on success, so after a refusal the typed numbers are still there to correct. It
    // also empties the box when the ids came from the whole list.
    EdtNumbers->clear();
    // The list is read again below and no longer holds what was confirmed:
    // its sheet is offered now, from the rows just confirmed.
    const bool print = DialogService::instance()->askYesNo(
        QStringLiteral("确收成功！共%1票。\n要打印这些记录的确收单吗？").arg(r.changed.size()),
        DialogService::applicationTitle(), this);
    if (print) {
        // A separate dataset, so the window's own list stays as it is until changed() reads it
        // again.
        DataSet confirmed;
        MoneyDesk::prepare(confirmed);
        // Looks up r.changed, the ids the confirmation reports back, rather than the ids asked
        // for.
        const Money::Query q = Money::numbered(CurrentUser::branch(), r.changed);
        confirmed.open(q.sql, q.params);
        const QString title = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
        showReport(MoneyDesk::confirmationSheet(confirmed, title, CurrentUser::name(), m_cashier,
                                                m_from, m_to),
                   this);
    }
    // Runs whether or not the sheet was wanted. It must follow the sheet, because the query
    // overwrites the filter members used in its heading.
    changed();
}

// Takes every loaded row, whatever is selected in the grid. The ids are collected before the
// question, so the number the user agrees to is the number passed on.
void TFinanceAffirm::bsSkinSpbtnAffirmClick()
{
    if (!CdsFinanceAffirm->isOpen() || CdsFinanceAffirm->isEmpty()) {
        info(QStringLiteral("没有需要确收的记录！"));
        return;
    }
    QList<qint64> ids;
    const int id = CdsFinanceAffirm->fieldIndex(QStringLiteral("NumID"));
    for (int row = 0; row < CdsFinanceAffirm->rowCount(); ++row)
        ids << CdsFinanceAffirm->value(row, id).toLongLong();
    if (!DialogService::instance()->askYesNo(
            QStringLiteral("确定要确收列表中的%1条记录吗？").arg(ids.size()),
            DialogService::applicationTitle(), this))
        return;
    confirm(ids);
}

// Returns the ids in the number box, or nullopt once the user has been told what is wrong and the
// focus is back in the box. Callers just stop on nullopt, without a message of their own.
std::optional<QList<qint64>> TFinanceAffirm::typedNumbers(const QString &emptyText)
{
    // Splits on any run of white space, commas, semicolons or the Chinese enumeration comma, in
    // ASCII or full-width form. "101, 102；；103" gives three entries, and separators at either end
    // add no empty ones.
    const QStringList entries = EdtNumbers->text().split(
        QRegularExpression(QStringLiteral("[\\s,，、;；]+")), Qt::SkipEmptyParts);
    QList<qint64> ids;
    QString bad;
    // A single invalid entry rejects the whole text, so a mistyped number can't be dropped
    // unnoticed while the others go through.
    if (!GuardedChange::parseNumbers(entries, ids, &bad)) {
        info(QStringLiteral("编号“%1”不是有效的编号！").arg(bad));
        EdtNumbers->setFocus();
        return std::nullopt;
    }
    // Catches a box that is blank or holds nothing but separators; the wording comes from the
    // caller, as confirming and undoing ask differently.
    if (ids.isEmpty()) {
        info(emptyText);
        EdtNumbers->setFocus();
        return std::nullopt;
    }
    return ids;
}

// Passes the typed numbers straight to confirm(), without the yes/no question that confirming the
// whole list asks.
void TFinanceAffirm::bsSkinSpbtnAffirmNumbersClick()
{
    if (const std::optional<QList<qint64>> ids =
            typedNumbers(QStringLiteral("请输入要确收的编号！")))
        confirm(*ids);
}

void TFinanceAffirm::bsSkinSpbtnUndoClick()
{
    const std::optional<QList<qint64>> ids =
        typedNumbers(QStringLiteral("请输入要取消确收的编号！"));
    if (!ids)
        return;
    const QString caption = QStringLiteral("以下记录不能取消确收：");
    // Checked before the reason is asked for, so nobody types a reason for a request that would be
    // turned down anyway.
    const QStringList foreign = MoneyDesk::otherBranchLines(*ids, CurrentUser::branch());
    if (!foreign.isEmpty()) {
        info(Dispatch::listText(foreign), caption);
        return;
    }
    // Only the top level is asked why; any other level is refused by Money as it is.
    QString reason;
    if (UserManagement::isSuper(CurrentUser::level())) {
        const std::optional<QString> typed = DialogService::instance()->askText(
            QStringLiteral("请输入取消确收的原因："), QStringLiteral("取消确收"), this);
        // No answer ends the undo with nothing changed. Any text that is returned goes to
        // Money::undoConfirm() as it is, without a check here.
        if (!typed)
            return;
        reason = *typed;
    }
    // The level goes along with the call, so the decision does not rest on the button being hidden
    // in the constructor.
    const Money::Result r =
        Money::undoConfirm(*ids, reason, CurrentUser::name(), CurrentUser::level());
    switch (r.status) {
    case Money::Result::NoneFound:
        info(kNoneFound);
        return;
    case Money::Result::NotAllowed:
        info(r.message);
        return;
    // The list is not read again here, since a refused undo leaves it as it was; the numbers stay
    // in the box.
    case Money::Result::Refused:
        info(Dispatch::listText(r.refusedLines), caption);
        return;
    case Money::Result::Done:
        break;
    }
    EdtNumbers->clear();
    info(QStringLiteral("取消确收成功！共%1票。").arg(r.changed.size()));
    // Consignments whose confirmation was undone are waiting again, so they can reappear in the
    // list if they fit the filter.
    changed();
}

// Prints the rows already loaded, without a new query, together with the filter they were read
// with. An unopened or empty list gets a message instead of a blank sheet.
void TFinanceAffirm::bsSkinSpbtnPrintClick()
{
    if (!CdsFinanceAffirm->isOpen() || CdsFinanceAffirm->isEmpty()) {
        info(kNoneFound);
        return;
    }
    const QString title = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
    showReport(MoneyDesk::confirmationSheet(*CdsFinanceAffirm, title, CurrentUser::name(),
                                            m_cashier, m_from, m_to),
               this);
}

TFinanceAffirm *openFinanceAffirm(MainHost *host)
{
    return openChild<TFinanceAffirm>(OpenMode::NonModal, host);
}
