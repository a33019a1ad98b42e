/*
 * Lets the user enter search conditions, runs one of several searches with them and passes the
 * result on to the query window or the bill export. A search click collects the fields into a
 * Conditions value, has it turned into condition text, and runs it on a DmQuavik dataset while a
 * busy bar is shown. The goods searches share one path and differ only in the function they pass
 * to it, while the bill search has its own ending. Construction must build the controls first,
 * since handlers, lists and default dates all use them.
 */
#include "TFind.h"

#include "FormRoutines.h"
#include "NumberFilter.h"
#include "TNavigation.h"

#include "DbError.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "LoginInfo.h"
#include "Public.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using CombinedSearch::FixedSearch;

namespace
{

// Name and value of a dynamic property marking the controls that bsSkinSpbtnClearClick empties. A
// widget without it yields an invalid variant, which converts to 0 and so never matches.
const char kTag[] = "Tag";
constexpr int kClearTag = 100;
const QString kNotFound = QStringLiteral("找不到匹配记录！");

} // namespace

// ---------------------------------------------------------------------------

TFind::TFind(const QString &configFolder, MainHost *host, QWidget *parent)
    : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("Find"));
    setWindowTitle(QStringLiteral("数据查询"));
    buildForm();
    connectHandlers();
    // This window fills the client area instead of the base's narrow column.
    setFrameGeometry(findGeometry(metrics()));

    // SetDefaultDates passes m_delayDays on, so it has to be read before that call.
    m_delayDays = CombinedSearch::readDelayDays(configFolder);
    fillLists();
    SetDefaultDates();
}

TFind::~TFind() = default;

// Takes the full client width but only the height the base geometry would have: a client width of
// 1200 and a base height of 700 give a frame of 1200 by 700 at the top left corner.
QRect TFind::findGeometry(const MainMetrics &m)
{
    return QRect(0, 0, m.clientWidth, childBasic0Geometry(m).height());
}

// --- the form ----------------------------------------------------------------

void TFind::buildForm()
{
    QWidget *p = panel();
    m_entry = new FieldEntry(this);

    // Creates an edit and stores it through a reference to the member pointer, so a single lambda
    // serves all the edit members. Object names set here are also lookup keys: buildCondition
    // finds the field to focus by them.
    auto edit = [this, p](QLineEdit *&member, const char *name, bool tagged = true) {
        member = makeEdit(p, QLatin1String(name));
        if (tagged)
            member->setProperty(kTag, kClearTag);
        m_entry->install(member);
        return member;
    };
    // Adds a digits-only filter to a normal edit; used for the four count ranges and for the
    // number range.
    auto countEdit = [this, &edit](QLineEdit *&member, const char *name) {
        edit(member, name);
        NumberFilter::install(member, NumberFilter::Kind::Digits);
        return member;
    };
    // Like edit, but for combo boxes. A box that is not editable keeps the selection that addItems
    // gives it until the caller sets an index.
    auto combo = [this, p](QComboBox *&member, const char *name, const QStringList &items,
                           bool editable) {
        member = new QComboBox(p);
        member->setObjectName(QLatin1String(name));
        member->setProperty(kTag, kClearTag);
        member->setEditable(editable);
        member->addItems(items);
        if (editable) {
            // What the user types is what is searched for: no completion and
            // no typed text added to the list.
            member->setInsertPolicy(QComboBox::NoInsert);
            member->setCompleter(nullptr);
            // Adding items to an empty box makes the first one current, so the arrival state would
            // start as 未到 and limit the search before anything was chosen. An empty text is the
            // starting state of all the editable boxes.
            member->setCurrentIndex(-1);
            member->clearEditText();
        }
        m_entry->install(member);
        return member;
    };
    // Makes the calendar button beside a date edit and copies a chosen day into that edit as text,
    // such as 2024-03-05. The edit is the context object of the connections, so they end when it
    // is destroyed.
    auto picker = [this, p](QLineEdit *target, const char *name) {
        auto *d = new QDateEdit(p);
        d->setObjectName(QLatin1String(name));
        // Needed before calendarWidget() is asked for below, which returns null while the popup is
        // switched off.
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Only the drop-down button shows; the edit beside it holds the text.
        d->setFixedWidth(20);
        d->setFocusPolicy(Qt::ClickFocus);
        const auto write = [target](QDate date) {
            target->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
        };
        connect(d, &QDateEdit::dateChanged, target, write);
        // Picking the date the picker already shows changes nothing, but the
        // user still wants it in the edit.
        if (QCalendarWidget *cal = d->calendarWidget()) {
            // Choosing a different day may run write more than once, through dateChanged and again
            // through the calendar; it sets the same text each time.
            connect(cal, &QCalendarWidget::clicked, target, write);
            connect(cal, &QCalendarWidget::activated, target, write);
        }
        // Kept so that SetDefaultDates can move all the pickers together.
        m_pickers << d;
        return d;
    };

    auto *outer = new QVBoxLayout(p);
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns);

    // Rows 1-13.
    auto *g1 = new QGridLayout;
    columns->addLayout(g1);
    int r = 0;
    // Places caption, lower and upper field in columns 0 to 2 and moves on to the next row. It
    // captures r by reference, as do the other row lambdas, so the order of the calls is the order
    // on screen.
    auto countRow = [&](const QString &caption, QLineEdit *&from, const char *fromName,
                        QLineEdit *&to, const char *toName) {
        g1->addWidget(makeLabel(p, {}, caption), r, 0);
        g1->addWidget(countEdit(from, fromName), r, 1);
        g1->addWidget(countEdit(to, toName), r, 2);
        ++r;
    };
    countRow(QStringLiteral("应到件数"), EdtGoodsCountFrom, "EdtGoodsCountFrom", EdtGoodsCountTo,
             "EdtGoodsCountTo");
    countRow(QStringLiteral("实到件数"), EdtArrivedCountFrom, "EdtArrivedCountFrom",
             EdtArrivedCountTo, "EdtArrivedCountTo");
    countRow(QStringLiteral("进库件数"), EdtComeInCountFrom, "EdtComeInCountFrom", EdtComeInCountTo,
             "EdtComeInCountTo");
    countRow(QStringLiteral("打印次数"), EdtPrintCountFrom, "EdtPrintCountFrom", EdtPrintCountTo,
             "EdtPrintCountTo");
    countRow(QStringLiteral("编    号"), EdtNumIDFrom, "EdtNumIDFrom", EdtNumIDTo, "EdtNumIDTo");

    g1->addWidget(makeLabel(p, {}, QStringLiteral("提送费率")), r, 0);
    // The operator box takes part in clearing, unlike the rate value beside it. It may therefore
    // be left with no selection, which conditions() allows for.
    g1->addWidget(combo(cbxratetype, "cbxratetype", CombinedSearch::rateOperators(), false), r, 1);
    cbxratetype->setCurrentIndex(0);
    // The rate value keeps its contents when the conditions are cleared.
    g1->addWidget(edit(edtrate, "edtrate", false), r, 2);
    NumberFilter::install(edtrate, NumberFilter::Kind::Price);
    ++r;

    auto comboRow = [&](const QString &caption, QComboBox *&member, const char *name,
                        const QStringList &items, bool editable) {
        g1->addWidget(makeLabel(p, {}, caption), r, 0);
        g1->addWidget(combo(member, name, items, editable), r, 1, 1, 2);
        ++r;
    };
    comboRow(QStringLiteral("到达情况"), CbxArrivedState, "CbxArrivedState",
             {QStringLiteral("未到"), QStringLiteral("已到")}, true);
    comboRow(QStringLiteral("通知情况"), CbxInformState, "CbxInformState",
             {QStringLiteral("未通知"), QStringLiteral("已通知")}, true);
    comboRow(QStringLiteral("送货方式"), CbxDeliverMode, "CbxDeliverMode",
             {QStringLiteral("提货"), QStringLiteral("送货"), QStringLiteral("中转"),
              QStringLiteral("未填写")},
             true);
    comboRow(QStringLiteral("送货要求"), CbxDeliverRequest, "CbxDeliverRequest",
             {QStringLiteral("一般"), QStringLiteral("较急"), QStringLiteral("很急"),
              QStringLiteral("加急")},
             true);
    comboRow(QStringLiteral("签收单情况"), CbxLabelState, "CbxLabelState",
             {QStringLiteral("原件签收"), QStringLiteral("传真返回")}, true);

    bsSkinChbTotalMoney = new QCheckBox(QStringLiteral("无款收"), p);
    bsSkinChbTotalMoney->setObjectName(QStringLiteral("bsSkinChbTotalMoney"));
    g1->addWidget(bsSkinChbTotalMoney, r, 1, 1, 2);
    ++r;

    comboRow(QStringLiteral("操作时间"), CbxUpdateTime, "CbxUpdateTime",
             CombinedSearch::updateTimeCaptions(), false);
    CbxUpdateTime->setCurrentIndex(0);
    // After 13 rows r is 13, the first free row. Giving that empty row the stretch lets it take
    // the spare height and keeps the filled rows together at the top.
    g1->setRowStretch(r, 1);

    // Rows 14-20.
    auto *g2 = new QGridLayout;
    columns->addLayout(g2);
    // The row counter is shared, so each new grid starts it again at 0. From here on countRow and
    // comboRow must not be called, because they would still add to g1 but with the row number of
    // another grid.
    r = 0;
    // Lays out one range as five cells: caption, start edit, its picker, end edit, its picker.
    // Each picker is given the edit created just before it, so the edit member must be set first;
    // the separate statements ensure that.
    auto dateRow = [&](const QString &caption, QLineEdit *&from, const char *fromName,
                       const char *fromPicker, QLineEdit *&to, const char *toName,
                       const char *toPicker) {
        g2->addWidget(makeLabel(p, {}, caption), r, 0);
        g2->addWidget(edit(from, fromName), r, 1);
        g2->addWidget(picker(from, fromPicker), r, 2);
        g2->addWidget(edit(to, toName), r, 3);
        g2->addWidget(picker(to, toPicker), r, 4);
        ++r;
    };
    dateRow(QStringLiteral("输单日期"), EdtInputDateFrom, "EdtInputDateFrom", "DtpInputDateFrom",
            EdtInputDateTo, "EdtInputDateTo", "DtpInputDateTo");
    dateRow(QStringLiteral("到达日期"), EdtArrivedDateFrom, "EdtArrivedDateFrom",
            "DtpArrivedDateFrom", EdtArrivedDateTo, "EdtArrivedDateTo", "DtpArrivedDateTo");
    dateRow(QStringLiteral("送货日期"), EdtDeliverDateFrom, "EdtDeliverDateFrom",
            "DtpDeliverDateFrom", EdtDeliverDateTo, "EdtDeliverDateTo", "DtpDeliverDateTo");
    dateRow(QStringLiteral("配车时间"), EdtMatchCarDateFrom, "EdtMatchCarDateFrom",
            "DtpMatchCarDateFrom", EdtMatchCarDateTo, "EdtMatchCarDateTo", "DtpMatchCarDateTo");
    dateRow(QStringLiteral("收银日期"), EdtGetMoneyDateFrom, "EdtGetMoneyDateFrom",
            "DtpGetMoneyDateFrom", EdtGetMoneyDateTo, "EdtGetMoneyDateTo", "DtpGetMoneyDateTo");
    dateRow(QStringLiteral("确收日期"), EdtConfirmDateFrom, "EdtConfirmDateFrom",
            "DtpConfirmDateFrom", EdtConfirmDateTo, "EdtConfirmDateTo", "DtpConfirmDateTo");
    dateRow(QStringLiteral("结帐日期"), EdtSettleAccountsDateFrom, "EdtSettleAccountsDateFrom",
            "DtpSettleAccountsDateFrom", EdtSettleAccountsDateTo, "EdtSettleAccountsDateTo",
            "DtpSettleAccountsDateTo");
    g2->setRowStretch(r, 1);

    // Rows 21-35.
    auto *g3 = new QGridLayout;
    columns->addLayout(g3);
    r = 0;
    auto textRow = [&](const QString &caption, QLineEdit *&member, const char *name) {
        g3->addWidget(makeLabel(p, {}, caption), r, 0);
        g3->addWidget(edit(member, name), r, 1);
        ++r;
    };
    // Starts with no items, because these lists come from the login data and are filled later by
    // fillLists.
    auto listRow = [&](const QString &caption, QComboBox *&member, const char *name) {
        g3->addWidget(makeLabel(p, {}, caption), r, 0);
        g3->addWidget(combo(member, name, {}, true), r, 1);
        ++r;
    };
    textRow(QStringLiteral("主 单 号"), EdtWaybill, "EdtWaybill");
    textRow(QStringLiteral("子 单 号"), EdtBillID, "EdtBillID");
    listRow(QStringLiteral("发货代理"), CbxConsign, "CbxConsign");
    textRow(QStringLiteral("运输公司"), EdtTransit, "EdtTransit");
    textRow(QStringLiteral("航班车次"), EdtScheduledFlight, "EdtScheduledFlight");
    textRow(QStringLiteral("收货人信息"), EdtConsigneeInfo, "EdtConsigneeInfo");
    listRow(QStringLiteral("预计去向"), CbxDirection, "CbxDirection");
    listRow(QStringLiteral("实际去向"), CbxFactDirection, "CbxFactDirection");
    textRow(QStringLiteral("配送司机"), EdtMotorman, "EdtMotorman");
    textRow(QStringLiteral("签 收 人"), EdtSignatory, "EdtSignatory");
    textRow(QStringLiteral("打 单 人"), EdtPrintMan, "EdtPrintMan");
    textRow(QStringLiteral("收 银 员"), EdtGetMoneyMan, "EdtGetMoneyMan");
    textRow(QStringLiteral("确 收 员"), EdtConfirmMan, "EdtConfirmMan");
    textRow(QStringLiteral("结 帐 员"), EdtSettleAccountsMan, "EdtSettleAccountsMan");
    textRow(QStringLiteral("客服人员"), edtdutyman, "edtdutyman");
    g3->setRowStretch(r, 1);

    // Row 36 and the match mode.
    auto *bottom = new QHBoxLayout;
    outer->addLayout(bottom);
    bottom->addWidget(makeLabel(p, {}, QStringLiteral("流程记录")));
    MemFlowNote = new QPlainTextEdit(p);
    MemFlowNote->setObjectName(QStringLiteral("MemFlowNote"));
    MemFlowNote->setTabChangesFocus(true);
    MemFlowNote->setMaximumHeight(60);
    // Enter starts a new line in the memo.
    m_entry->install(MemFlowNote, FieldEntry::Handling::ColourOnly);
    bottom->addWidget(MemFlowNote, 1);

    bsSkinRgCondition = new QGroupBox(QStringLiteral("查找方式"), p);
    bsSkinRgCondition->setObjectName(QStringLiteral("bsSkinRgCondition"));
    auto *modes = new QHBoxLayout(bsSkinRgCondition);
    m_matchGroup = new QButtonGroup(bsSkinRgCondition);
    // The position becomes the button id, so 模糊 is 0 and 精确 is 1. conditions() tests for 1 and
    // clearing returns to 0, so the order must not change without them.
    const QStringList modeCaptions = {QStringLiteral("模糊"), QStringLiteral("精确")};
    for (int i = 0; i < modeCaptions.size(); ++i) {
        auto *rb = new QRadioButton(modeCaptions.at(i), bsSkinRgCondition);
        rb->setObjectName(QStringLiteral("bsSkinRgCondition%1").arg(i));
        m_matchGroup->addButton(rb, i);
        modes->addWidget(rb);
    }
    m_matchGroup->button(0)->setChecked(true);
    bottom->addWidget(bsSkinRgCondition);

    // The buttons: speed buttons, which never take the focus from a field.
    auto *buttons = new QGridLayout;
    outer->addLayout(buttons);
    int column = 0;
    // Fills the grid eight to a row: the eighth button has index 7 and lands in row 0, column 7,
    // and the ninth has index 8 and starts row 1.
    auto button = [&](QToolButton *&member, const char *name, const QString &caption) {
        member = new QToolButton(p);
        member->setObjectName(QLatin1String(name));
        member->setText(caption);
        member->setToolButtonStyle(Qt::ToolButtonTextOnly);
        member->setFocusPolicy(Qt::NoFocus);
        member->setMinimumWidth(80);
        buttons->addWidget(member, column / 8, column % 8);
        ++column;
    };
    button(bsSkinSpbtnFilter, "bsSkinSpbtnFilter", QStringLiteral("查询"));
    button(bsSkinSpbtnMerchandise, "bsSkinSpbtnMerchandise", QStringLiteral("查存货"));
    button(bsSkinSpbtnInformState, "bsSkinSpbtnInformState", QStringLiteral("未通知单"));
    button(bsSkinSpbtnOvertime, "bsSkinSpbtnOvertime", QStringLiteral("超时未到"));
    button(bsSkinSpbtnMatchCar, "bsSkinSpbtnMatchCar", QStringLiteral("未配车单"));
    button(bsSkinSpbtnArrivedCount, "bsSkinSpbtnArrivedCount", QStringLiteral("实到异常"));
    button(bsSkinSpbtnReckoningFilter, "bsSkinSpbtnReckoningFilter", QStringLiteral("帐单查询"));
    button(bsSkinSpbtnConfirm, "bsSkinSpbtnConfirm", QStringLiteral("查应交帐"));
    button(bstbtnnosingle, "bstbtnnosingle", QStringLiteral("签收单未返"));
    button(bsSkinSpbtnShouldSA, "bsSkinSpbtnShouldSA", QStringLiteral("查应收款"));
    button(bstbtnsingleok, "bstbtnsingleok", QStringLiteral("签收单确认"));
    button(bsSkinSpbtnSettleAccounts, "bsSkinSpbtnSettleAccounts", QStringLiteral("查欠款"));
    button(bsSkinSpbtnArrearage, "bsSkinSpbtnArrearage", QStringLiteral("挂帐查询"));
    button(bsSkinSpbtnClear, "bsSkinSpbtnClear", QStringLiteral("取消"));
    button(bsSkinSpbtnClose, "bsSkinSpbtnClose", QStringLiteral("退出"));

    Aim = new QProgressBar(p);
    Aim->setObjectName(QStringLiteral("Aim"));
    Aim->setRange(0, 0); // a busy indicator that keeps moving
    Aim->setTextVisible(false);
    Aim->setFixedSize(80, 16);
    Aim->hide();
    // With 15 buttons placed, column is 15, so the bar takes row 1, column 7, the last cell of the
    // second row. One more button would push it down to a third row.
    buttons->addWidget(Aim, column / 8, column % 8);

    // F1 and F2 act whichever control has the focus.
    setFunctionKey(Qt::Key_F1, [this] { bsSkinSpbtnFilterClick(); });
    setFunctionKey(Qt::Key_F2, [this] { bsSkinSpbtnClearClick(); });
}

void TFind::fillLists()
{
    // Without login data the three boxes simply stay empty; as they are editable, names can still
    // be typed.
    if (!LoginInfo)
        return;
    // Replaces the items and then removes the selection that adding them creates, so a filled list
    // does not become a search condition by itself.
    const auto fill = [](QComboBox *c, const QStringList &items) {
        c->clear();
        c->addItems(items);
        c->setCurrentIndex(-1);
        c->clearEditText();
    };
    fill(CbxConsign, LoginInfo->ConsignList);
    // The expected and the actual destination offer the same list of names.
    fill(CbxDirection, LoginInfo->DeliverList);
    fill(CbxFactDirection, LoginInfo->DeliverList);
}

void TFind::connectHandlers()
{
    connect(bsSkinSpbtnFilter, &QToolButton::clicked, this, &TFind::bsSkinSpbtnFilterClick);
    // Ties each preset button to its search. They all go through fixedSearchClick, so another
    // preset needs only a button and a row here.
    const std::pair<QToolButton *, FixedSearch> fixed[] = {
        {bsSkinSpbtnMerchandise, FixedSearch::Merchandise},
        {bsSkinSpbtnInformState, FixedSearch::InformState},
        {bsSkinSpbtnOvertime, FixedSearch::Overtime},
        {bsSkinSpbtnMatchCar, FixedSearch::MatchCar},
        {bsSkinSpbtnArrivedCount, FixedSearch::ArrivedCount},
        {bsSkinSpbtnConfirm, FixedSearch::Confirm},
        {bstbtnnosingle, FixedSearch::NoSingle},
        {bsSkinSpbtnShouldSA, FixedSearch::ShouldSA},
        {bstbtnsingleok, FixedSearch::SingleOk},
        {bsSkinSpbtnSettleAccounts, FixedSearch::SettleAccounts},
        {bsSkinSpbtnArrearage, FixedSearch::Arrearage},
    };
    for (const auto &[button, which] : fixed) {
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        // It is captured by value, because the loop variable is gone by the time of the click.
        const FixedSearch w = which;
        connect(button, &QToolButton::clicked, this, [this, w] { fixedSearchClick(w); });
    }
    connect(bsSkinSpbtnReckoningFilter, &QToolButton::clicked, this,
            &TFind::bsSkinSpbtnReckoningFilterClick);
    connect(bsSkinSpbtnClear, &QToolButton::clicked, this, &TFind::bsSkinSpbtnClearClick);
    connect(bsSkinSpbtnClose, &QToolButton::clicked, this, &QWidget::close);
}

QList<QDateEdit *> TFind::datePickers() const
{
    return m_pickers;
}

// checkedId() is -1 when no button is checked; qMax turns that into 0, the fuzzy mode.
int TFind::matchMode() const
{
    return qMax(0, m_matchGroup->checkedId());
}

// An index without a button is ignored and the present mode stays.
void TFind::setMatchMode(int index)
{
    if (QAbstractButton *b = m_matchGroup->button(index))
        b->setChecked(true);
}

// Takes a snapshot of the form without checking or converting the texts; values that cannot be
// used are reported later, when BuildCondition throws InputError. Ranges are pairs of start and
// end, so 5 and 10 in the first row give goodsCount {"5", "10"}, and a field left blank is passed
// as an empty text.
CombinedSearch::Conditions TFind::conditions() const
{
    CombinedSearch::Conditions c;
    c.goodsCount = {EdtGoodsCountFrom->text(), EdtGoodsCountTo->text()};
    c.arrivedCount = {EdtArrivedCountFrom->text(), EdtArrivedCountTo->text()};
    c.comeInCount = {EdtComeInCountFrom->text(), EdtComeInCountTo->text()};
    c.printCount = {EdtPrintCountFrom->text(), EdtPrintCountTo->text()};
    c.numId = {EdtNumIDFrom->text(), EdtNumIDTo->text()};
    // With nothing selected, the operator is passed as an empty text.
    c.rateOperator = cbxratetype->currentIndex() < 0 ? QString() : cbxratetype->currentText();
    c.rate = edtrate->text();
    c.arrivedState = CbxArrivedState->currentText();
    c.informState = CbxInformState->currentText();
    c.deliverMode = CbxDeliverMode->currentText();
    c.deliverRequest = CbxDeliverRequest->currentText();
    c.labelState = CbxLabelState->currentText();
    c.noCharge = bsSkinChbTotalMoney->isChecked();
    // Passed as a position and not as text, so its meaning depends on the order of
    // updateTimeCaptions().
    c.updateTime = CbxUpdateTime->currentIndex();
    c.inputDate = {EdtInputDateFrom->text(), EdtInputDateTo->text()};
    c.arrivedDate = {EdtArrivedDateFrom->text(), EdtArrivedDateTo->text()};
    c.deliverDate = {EdtDeliverDateFrom->text(), EdtDeliverDateTo->text()};
    c.matchCarDate = {EdtMatchCarDateFrom->text(), EdtMatchCarDateTo->text()};
    c.getMoneyDate = {EdtGetMoneyDateFrom->text(), EdtGetMoneyDateTo->text()};
    c.confirmDate = {EdtConfirmDateFrom->text(), EdtConfirmDateTo->text()};
    c.settleAccountsDate = {EdtSettleAccountsDateFrom->text(), EdtSettleAccountsDateTo->text()};
    c.waybill = EdtWaybill->text();
    c.billId = EdtBillID->text();
    c.consign = CbxConsign->currentText();
    c.transit = EdtTransit->text();
    c.scheduledFlight = EdtScheduledFlight->text();
    c.consigneeInfo = EdtConsigneeInfo->text();
    c.direction = CbxDirection->currentText();
    c.factDirection = CbxFactDirection->currentText();
    c.motorman = EdtMotorman->text();
    c.signatory = EdtSignatory->text();
    c.printMan = EdtPrintMan->text();
    c.getMoneyMan = EdtGetMoneyMan->text();
    c.confirmMan = EdtConfirmMan->text();
    c.settleAccountsMan = EdtSettleAccountsMan->text();
    c.dutyman = edtdutyman->text();
    c.flowNote = MemFlowNote->toPlainText();
    c.exact = matchMode() == 1;
    return c;
}

// --- handlers ----------------------------------------------------------------

void TFind::SetDefaultDates()
{
    // Based on the server's time and the delay read at construction, not on the clock of this
    // computer.
    const CombinedSearch::DefaultDates d =
        CombinedSearch::defaultDates(ServerTimeText(), m_delayDays);
    // Without the blocker, dateChanged would reach the write lambda of each of the 14 pickers, and
    // all seven date ranges would turn into conditions.
    for (QDateEdit *picker : std::as_const(m_pickers)) {
        // Setting a picker is not choosing a date: its edit stays as it is.
        const QSignalBlocker block(picker);
        picker->setDateTime(d.pickerTime);
    }
    // Of the seven ranges only the input date gets default texts, so it is the only one that
    // limits a search unless the user fills in others.
    EdtInputDateFrom->setText(d.inputFrom);
    EdtInputDateTo->setText(d.inputTo);
}

// Turns the form into condition text for the current branch. On an input error it shows the
// message, moves the focus to the field concerned and returns false with *condition unassigned, so
// callers must stop there.
bool TFind::buildCondition(QString *condition)
{
    try {
        *condition = CombinedSearch::BuildCondition(conditions(), CurrentUser::branch());
        return true;
    } catch (const CombinedSearch::InputError &e) {
        DialogService::instance()->information(e.message(), DialogService::applicationTitle(),
                                               this);
        // The exception carries an object name. If a control is renamed without changing the name
        // thrown, nothing is found and the focus just stays where it was.
        if (auto *field = findChild<QWidget *>(e.field()))
            field->setFocus();
        return false;
    }
}

void TFind::beginSearch()
{
    // show() only schedules painting for when events are next handled. repaint() draws the bar at
    // once, before the search call is entered.
    Aim->show();
    Aim->repaint();
}

void TFind::endSearch()
{
    // Also after a failure: a moving animation would claim a search still runs.
    Aim->hide();
}

// Used by both kinds of search. The focus moves after the message has been dismissed, so the user
// can change the condition right away.
void TFind::notFound()
{
    DialogService::instance()->information(kNotFound, DialogService::applicationTitle(), this);
    EdtConsigneeInfo->setFocus();
}

void TFind::finishGoodsSearch(const CombinedSearch::Outcome &outcome)
{
    // Looked up at each use: the query window may be closed while the
    // not-found message is up.
    auto query = [] { return windowRef<TNavigation>().get(); };
    // The totals are handed over whether or not anything was found, so the query window does not
    // keep those of the previous search.
    if (TNavigation *w = query())
        w->setTotals(outcome.totals.data());
    if (outcome.found) {
        // On success the grid is shown before this window closes, and the method returns at once
        // so that nothing below uses a closed window.
        if (TNavigation *w = query())
            w->showGrid(true);
        close();
        return;
    }
    notFound();
    // The emptied result is not shown.
    if (TNavigation *w = query())
        w->showGrid(false);
}

// The common path of the goods searches: build the condition, show the bar, search, hide the bar,
// pass on the outcome. The search function is called at most once, and only after DmQuavik was
// found to exist, so the functions passed in may dereference it unchecked.
void TFind::runGoodsSearch(
    const std::function<CombinedSearch::Outcome(const QString &condition)> &search)
{
    if (!DmQuavik)
        return;
    QString condition;
    if (!buildCondition(&condition))
        return;
    beginSearch();
    CombinedSearch::Outcome outcome;
    try {
        outcome = search(condition);
    } catch (const DbError &e) {
        // The bar is hidden before the error is shown, so it does not run behind the dialog.
        // Returning here also keeps an empty outcome from being reported as not found.
        endSearch();
        DialogService::instance()->showError(e, this);
        return;
    }
    endSearch();
    finishGoodsSearch(outcome);
}

void TFind::bsSkinSpbtnFilterClick()
{
    // The plain search also takes the delay in days, which the preset searches do not get.
    runGoodsSearch([this](const QString &condition) {
        return CombinedSearch::runPlainSearch(*DmQuavik->SmpDsGoodsInfo, condition, m_delayDays);
    });
}

void TFind::fixedSearchClick(FixedSearch which)
{
    // The preset is combined with whatever is entered in the form, since the condition text is
    // passed along with it. Both searches fill the same dataset, so the latest one replaces the
    // result of the one before.
    runGoodsSearch([which](const QString &condition) {
        return CombinedSearch::runFixedSearch(*DmQuavik->SmpDsGoodsInfo, which, condition);
    });
}

// Follows the same steps as runGoodsSearch but fills the bill dataset and gets back only a yes or
// no. There are no totals to hand over and no goods grid to switch, which is why it does not use
// finishGoodsSearch.
void TFind::bsSkinSpbtnReckoningFilterClick()
{
    if (!DmQuavik)
        return;
    QString condition;
    if (!buildCondition(&condition))
        return;
    beginSearch();
    bool found = false;
    try {
        found = CombinedSearch::runBillSearch(*DmQuavik->SmpDsReckoning, condition, m_delayDays);
    } catch (const DbError &e) {
        endSearch();
        DialogService::instance()->showError(e, this);
        return;
    }
    endSearch();
    // Nothing found leaves the window open with its conditions intact, so they can be adjusted;
    // they are cleared only after a hit.
    if (!found) {
        notFound();
        return;
    }
    bsSkinSpbtnClearClick();
    // The host is fetched before close(), so that starting the export afterwards needs nothing
    // from this window.
    MainHost *main = host();
    close();
    if (main)
        main->runCommand(QStringLiteral("MiReckoningExport"));
}

void TFind::bsSkinSpbtnClearClick()
{
    // Back to fuzzy matching, the mode the form starts with.
    setMatchMode(0);
    // findChildren also reaches nested widgets, so the property test decides what is emptied. A
    // new condition control created through edit or combo is included automatically, unless edit
    // is called with tagged set to false.
    for (QWidget *w : panel()->findChildren<QWidget *>()) {
        if (w->property(kTag).toInt() == kClearTag)
            ClearInput(w);
    }
    // Has to come last: the input date edits are tagged too, so the loop has just emptied them and
    // this call puts their default range back.
    SetDefaultDates();
}

// --- keys and showing ----------------------------------------------------------

void TFind::showEvent(QShowEvent *event)
{
    TChildBasic0::showEvent(event);
    // Set on each show and not just once in the constructor, so the cursor is in the consignee
    // field whenever the window appears.
    EdtConsigneeInfo->setFocus();
}

TFind *openFind(MainHost *host, const QString &configFolder)
{
    // The arguments after the mode follow the constructor's order, with the folder before the
    // host. The folder matters only when a window is constructed, since that is where the delay is
    // read.
    return openChild<TFind>(OpenMode::NonModal, configFolder, host);
}
