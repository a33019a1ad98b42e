/*
 * Takes in consignments one at a time and proposes their fees during typing. Destination, rate and
 * minimum sit in three combo boxes linked by position: a destination shows its rate and minimum,
 * and a new weight or rate sends the figures through WaybillEntry::proposedFee() into the fee
 * boxes. Entering certain fields starts a lookup, the phone box for the agent's contact and the
 * waybill box for a suspended agent. save() gathers the controls through entry(), has them checked
 * and stored, and then clears the form for the next record.
 */
#include "TFaxInPut.h"

#include "FieldBinder.h"

#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberFilter.h"
#include "ReferenceData.h"
#include "TManifestImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WaybillEntry::Field;

namespace
{

// Shows entry \a index of \a combo (none for -1) without it counting as a
// change: choosing a destination shows its rate and minimum, it does not
// recompute a fee.
void showEntry(QComboBox *combo, int index)
{
    // Unblocked, a change of the rate box would run recomputeServiceCharge() and a change of the
    // destination box destinationChosen().
    const QSignalBlocker block(combo);
    // A position past the end counts as no entry: with 5 entries, 7 becomes -1 and the text is
    // emptied. -1 passes the test, as -1 < 5, and ends the same way.
    combo->setCurrentIndex(index < combo->count() ? index : -1);
    if (combo->currentIndex() < 0)
        combo->setEditText(QString());
}

// Red and bold give "color: red; font-weight: bold;"; without bold the second part is empty.
void colourLabel(QLabel *label, const char *colour, bool bold)
{
    label->setStyleSheet(
        QStringLiteral("color: %1;%2")
            .arg(QLatin1String(colour), bold ? QStringLiteral(" font-weight: bold;") : QString()));
}

} // namespace

TFaxInPut::TFaxInPut(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TFaxInPut"));
    setWindowTitle(QStringLiteral("传真录入"));

    auto *row = new QHBoxLayout(panel());
    auto *leftGrid = new QGridLayout;
    auto *rightGrid = new QGridLayout;
    auto *buttons = new QVBoxLayout;
    row->addLayout(leftGrid, 1);
    row->addLayout(rightGrid, 1);
    row->addLayout(buttons);

    // Created in tab order: the focus chain follows creation.
    FormBuilder l(panel(), leftGrid);
    CbxConsign = l.combo(QStringLiteral("CbxConsign"), QStringLiteral("发货代理"));
    cbxtel = l.combo(QStringLiteral("cbxtel"), QStringLiteral("代理手机"));
    CbxConsignPayFor = l.combo(QStringLiteral("CbxConsignPayFor"), QStringLiteral("付款方式"),
                               {QStringLiteral("月结"), QStringLiteral("现金"),
                                QStringLiteral("支票"), QStringLiteral("短欠")});
    CbxConveyanceMode = l.combo(QStringLiteral("CbxConveyanceMode"), QStringLiteral("运输方式"),
                                {QStringLiteral("空运"), QStringLiteral("铁运"),
                                 QStringLiteral("汽运"), QStringLiteral("海运")});
    CbxTransit = l.combo(QStringLiteral("CbxTransit"), QStringLiteral("运输公司"));
    EdtScheduledFlight = l.edit(QStringLiteral("EdtScheduledFlight"), QStringLiteral("航班车次"));
    EdtWaybill = l.edit(QStringLiteral("EdtWaybill"), QStringLiteral("主 单 号"));
    EdtBillID = l.edit(QStringLiteral("EdtBillID"), QStringLiteral("子 单 号"));
    CbxDirection = l.combo(QStringLiteral("CbxDirection"), QStringLiteral("预计去向"));
    EdtGoodsName =
        l.combo(QStringLiteral("EdtGoodsName"), QStringLiteral("货物名称"),
                {QStringLiteral("配件"), QStringLiteral("手机"), QStringLiteral("食品"),
                 QStringLiteral("药品"), QStringLiteral("海鲜"), QStringLiteral("快件")});
    EdtGoodsCount = l.edit(QStringLiteral("EdtGoodsCount"), QStringLiteral("件数"));
    EdtGoodsWeight = l.edit(QStringLiteral("EdtGoodsWeight"), QStringLiteral("重量"));
    CbxSPercentage = l.combo(QStringLiteral("CbxSPercentage"), QStringLiteral("提送费率"));

    // The right side is begun only after the left is finished, so the tab order runs down the left
    // column and then down the right.
    FormBuilder r(panel(), rightGrid);
    CbxServiceCharge = r.combo(QStringLiteral("CbxServiceCharge"), QStringLiteral("提送费"));
    EdtArriveFreight = r.edit(QStringLiteral("EdtArriveFreight"), QStringLiteral("到付运费"));
    // lastLabel() means the field built just before, so the colouring has to follow it directly.
    colourLabel(r.lastLabel(), "red", true);
    EdtFPercentage = r.edit(QStringLiteral("EdtFPercentage"), QStringLiteral("预付费率"));
    EdtForeordainFreight =
        r.edit(QStringLiteral("EdtForeordainFreight"), QStringLiteral("预付费用"));
    colourLabel(r.lastLabel(), "maroon", true);
    EdtTPercentage = r.edit(QStringLiteral("EdtTPercentage"), QStringLiteral("中转费率"));
    EdtTransferCost = r.edit(QStringLiteral("EdtTransferCost"), QStringLiteral("中转成本"));
    colourLabel(r.lastLabel(), "blue", true);
    MemConsigneeInfo = r.memo(QStringLiteral("MemConsigneeInfo"), QStringLiteral("收货人信息"), 50);
    edtcurstel = r.edit(QStringLiteral("edtcurstel"), QStringLiteral("收货人手机"));
    auto *hint = new QLabel(QStringLiteral("***单个号码***"), panel());
    hint->setObjectName(QStringLiteral("lblcurstelhint"));
    colourLabel(hint, "red", false);
    // The last row is the one edtcurstel has just been given, so the hint must be placed before
    // the next field is built.
    rightGrid->addWidget(hint, rightGrid->rowCount() - 1, 2);
    CbxDeliverRequest = r.combo(QStringLiteral("CbxDeliverRequest"), QStringLiteral("派送要求"),
                                {QStringLiteral("一般"), QStringLiteral("较急"),
                                 QStringLiteral("很急"), QStringLiteral("加急")});
    CbxLabelState = r.combo(QStringLiteral("CbxLabelState"), QStringLiteral("签 收 单"),
                            {QStringLiteral("原件签收"), QStringLiteral("传真返回")});
    MemRemark = r.memo(QStringLiteral("MemRemark"), QStringLiteral("备    注"), 40);
    chkgoodno = r.check(QStringLiteral("chkgoodno"), QStringLiteral("包装完好"));
    bsSkinChbSameGoods =
        r.check(QStringLiteral("bsSkinChbSameGoods"), QStringLiteral("同一票货物"));
    // Both ticks start set. The second one decides in clearEntry() how much of a record is kept
    // for the next.
    chkgoodno->setChecked(true);
    bsSkinChbSameGoods->setChecked(true);

    bsSkinSpbtnSave =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnSave"), QStringLiteral("保存"));
    bsSkinSpbtnClear =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnClear"), QStringLiteral("取消"));
    bsSkinSpbtnClose =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnClose"), QStringLiteral("退出"));
    bsSkinSpbtnImport =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnImport"), QStringLiteral("导入"));
    bsSkinSpbtnImport->setToolTip(QStringLiteral("导入代理的清单文件（.xlsx 或 .csv）"));
    buttons->addWidget(bsSkinSpbtnSave);
    buttons->addWidget(bsSkinSpbtnClear);
    buttons->addWidget(bsSkinSpbtnClose);
    buttons->addSpacing(16);
    buttons->addWidget(bsSkinSpbtnImport);
    buttons->addStretch(1);

    // Presets 月结, 空运 and 一般, the first entries of their lists. clearEntry() uses the same
    // positions, so a new first entry changes the preset there too.
    CbxConsignPayFor->setCurrentIndex(0);
    CbxConveyanceMode->setCurrentIndex(0);
    CbxDeliverRequest->setCurrentIndex(0);

    NumberFilter::install(EdtGoodsCount, NumberFilter::Kind::Digits);
    // The casts give the braced list a single element type; line edits and combo boxes mixed would
    // not compile.
    for (QWidget *w :
         {static_cast<QWidget *>(EdtGoodsWeight), static_cast<QWidget *>(CbxSPercentage),
          static_cast<QWidget *>(CbxServiceCharge), static_cast<QWidget *>(EdtArriveFreight),
          static_cast<QWidget *>(EdtFPercentage), static_cast<QWidget *>(EdtForeordainFreight),
          static_cast<QWidget *>(EdtTPercentage), static_cast<QWidget *>(EdtTransferCost)})
        NumberFilter::install(w, NumberFilter::Kind::Decimal);

    m_entry = new FieldEntry(this);
    // This repeats the order in which the fields were created above; a new field belongs at the
    // same place in both.
    m_entry->install({CbxConsign,
                      cbxtel,
                      CbxConsignPayFor,
                      CbxConveyanceMode,
                      CbxTransit,
                      EdtScheduledFlight,
                      EdtWaybill,
                      EdtBillID,
                      CbxDirection,
                      EdtGoodsName,
                      EdtGoodsCount,
                      EdtGoodsWeight,
                      CbxSPercentage,
                      CbxServiceCharge,
                      EdtArriveFreight,
                      EdtFPercentage,
                      EdtForeordainFreight,
                      EdtTPercentage,
                      EdtTransferCost,
                      MemConsigneeInfo,
                      edtcurstel,
                      CbxDeliverRequest,
                      CbxLabelState,
                      MemRemark,
                      chkgoodno,
                      bsSkinChbSameGoods});
    // The remark is the last field to be typed, the ticks after it being preset, so Enter there
    // saves the record.
    m_entry->setEnterAction(MemRemark, Guard::slot(this, [this] { save(); }));
    // The agent comes before the phone box, so its name has been entered by the time this lookup
    // runs.
    m_entry->setFocusAction(cbxtel, Guard::slot(this, [this] { telEntered(); }));
    m_entry->setFocusAction(EdtWaybill, Guard::slot(this, [this] { waybillEntered(); }));
    m_entry->setFocusAction(EdtGoodsWeight, [this] { selectRateIfEmpty(true); });
    // selectRateIfEmpty() fills the rate with signals blocked, so the fee has to be recomputed
    // explicitly.
    m_entry->setFocusAction(CbxServiceCharge, [this] {
        selectRateIfEmpty(true);
        recomputeServiceCharge();
    });
    m_entry->setFocusAction(CbxSPercentage, [this] {
        selectRateIfEmpty(true);
        // Still empty means that the destination has no rate to offer, and the default steps in.
        // Setting it signals a change and already recomputes the fee; the call below serves a rate
        // that was filled in silently.
        if (CbxSPercentage->currentText().isEmpty())
            showEntry(CbxSPercentage, -1), CbxSPercentage->setEditText(WaybillEntry::kDefaultRate);
        recomputeServiceCharge();
    });

    // Text fields stop at what their column holds, instead of refusing at the save.
    for (int f = int(Field::Consign); f <= int(Field::Remark); ++f)
        if (const int limit = WaybillEntry::textLimit(Field(f)); limit > 0)
            limitTextLength(control(Field(f)), limit);

    connect(CbxDirection, &QComboBox::currentTextChanged, this, [this] { destinationChosen(); });
    // A new goods name shows the destination's rate and minimum again, in place of a rate typed by
    // hand.
    connect(EdtGoodsName, &QComboBox::currentTextChanged, this, [this] { destinationChosen(); });
    connect(CbxSPercentage, &QComboBox::currentTextChanged, this,
            [this] { recomputeServiceCharge(); });
    connect(EdtGoodsWeight, &QLineEdit::textChanged, this, [this] { weightChanged(); });
    connect(EdtFPercentage, &QLineEdit::textChanged, this, [this] { recomputeForeordain(); });
    connect(EdtTPercentage, &QLineEdit::textChanged, this, [this] { recomputeTransferCost(); });
    // The double click lands on the line edit inside the combo box, not on the combo box itself,
    // so the filter goes there.
    CbxServiceCharge->lineEdit()->installEventFilter(this);
    EdtForeordainFreight->installEventFilter(this);
    EdtTransferCost->installEventFilter(this);

    connect(bsSkinSpbtnSave, &QPushButton::clicked, this, Guard::slot(this, [this] { save(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { clearEntry(); }));
    connect(bsSkinSpbtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(bsSkinSpbtnImport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { openImport(); }));

    Guard::run(this, [this] { loadLists(); });
    setClientSize(kSize);
}

// Meant to run once, from the constructor: the three destination lists are added to without being
// cleared, so a second call would double them.
void TFaxInPut::loadLists()
{
    reloadAgents();
    reloadCarriers();
    const QList<WaybillEntry::Destination> list = WaybillEntry::destinations(CurrentUser::branch());
    // Adding to an empty combo box selects its first entry, which would pass for a chosen
    // destination. The signals are blocked for that reason, and the selection is taken back below.
    const QSignalBlocker b1(CbxDirection), b2(CbxSPercentage), b3(CbxServiceCharge);
    // The position is the only link between the three lists: the destination at 2 has its rate at
    // 2 and its minimum at 2. Each destination therefore adds one entry to each list, even if its
    // rate is blank or repeated; sorting or skipping in one list would pair destinations with the
    // wrong rates.
    for (const WaybillEntry::Destination &d : list) {
        CbxDirection->addItem(d.name);
        CbxSPercentage->addItem(d.rate);
        CbxServiceCharge->addItem(d.minimum);
    }
    for (QComboBox *c : {CbxDirection, CbxSPercentage, CbxServiceCharge}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
}

// The text is taken before clear() and put back as free text with no entry selected. save()
// depends on this, because the agent may be kept for the next record.
void TFaxInPut::reloadAgents()
{
    const QString text = CbxConsign->currentText();
    const QSignalBlocker block(CbxConsign);
    CbxConsign->clear();
    CbxConsign->addItems(WaybillEntry::agents(CurrentUser::branch()));
    CbxConsign->setCurrentIndex(-1);
    CbxConsign->setEditText(text);
}

// Keeps the text of the box in the same way as reloadAgents().
void TFaxInPut::reloadCarriers()
{
    const QString text = CbxTransit->currentText();
    const QSignalBlocker block(CbxTransit);
    CbxTransit->clear();
    CbxTransit->addItems(WaybillEntry::carriers(CurrentUser::branch()));
    CbxTransit->setCurrentIndex(-1);
    CbxTransit->setEditText(text);
}

// Gives the position shared by the three lists, or -1. The match is exact and case-sensitive, so a
// half-typed name finds nothing. A listed name typed with a blank after it is found only if
// trimmed is set.
int TFaxInPut::destinationIndex(bool trimmed) const
{
    const QString text =
        trimmed ? CbxDirection->currentText().trimmed() : CbxDirection->currentText();
    return CbxDirection->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Also runs while a destination is still being typed; until the text equals a listed name the
// position is -1, and rate and minimum are emptied.
void TFaxInPut::destinationChosen()
{
    const int p = destinationIndex(false);
    showEntry(CbxSPercentage, p);
    showEntry(CbxServiceCharge, p);
}

QString TFaxInPut::minimum() const
{
    // A destination typed that is none of the listed ones has no minimum.
    const int p = destinationIndex(false);
    if (p < 0 || p >= CbxServiceCharge->count())
        return QString();
    // Read from the list entry and not from the box, whose text is the computed fee once
    // recomputeServiceCharge() has run.
    const QString m = CbxServiceCharge->itemText(p);
    // Null is kept for a destination that is not listed. A listed one with a blank minimum gives
    // an empty string that is not null, so the two cases stay distinct for proposedFee().
    return m.isNull() ? QStringLiteral("") : m;
}

// A rate that is already there, typed or chosen, is left alone. The signals are blocked, so the
// caller must recompute the fee itself.
void TFaxInPut::selectRateIfEmpty(bool trimmed)
{
    if (CbxSPercentage->currentText().isEmpty()) {
        const int p = destinationIndex(trimmed);
        const QSignalBlocker block(CbxSPercentage);
        CbxSPercentage->setCurrentIndex(p < CbxSPercentage->count() ? p : -1);
        if (CbxSPercentage->currentIndex() < 0)
            CbxSPercentage->setEditText(QString());
    }
}

// Changes only the text of the box. The list entries keep the minimums, which minimum() reads the
// next time. An amount typed by hand is replaced.
void TFaxInPut::recomputeServiceCharge()
{
    CbxServiceCharge->setEditText(WaybillEntry::proposedFee(
        EdtGoodsWeight->text(), CbxSPercentage->currentText(), minimum()));
}

// Takes its own rate, but the same weight and the same destination minimum as the service charge.
void TFaxInPut::recomputeForeordain()
{
    EdtForeordainFreight->setText(
        WaybillEntry::proposedFee(EdtGoodsWeight->text(), EdtFPercentage->text(), minimum()));
}

// Differs from recomputeForeordain() only in the rate it reads and the box it fills; the
// destination's minimum applies here too.
void TFaxInPut::recomputeTransferCost()
{
    EdtTransferCost->setText(
        WaybillEntry::proposedFee(EdtGoodsWeight->text(), EdtTPercentage->text(), minimum()));
}

// The rate comes first because the service charge is calculated from it. The other two fees have
// rates of their own, which are not filled in here. A new weight replaces amounts typed by hand in
// all three fee boxes.
void TFaxInPut::weightChanged()
{
    selectRateIfEmpty(false);
    recomputeServiceCharge();
    recomputeForeordain();
    recomputeTransferCost();
}

// A double click on a fee box brings back a proposed amount after it was overtyped. Only the
// service charge leaves out the minimum; the other two go through their usual calculation.
bool TFaxInPut::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == CbxServiceCharge->lineEdit()) {
            // Without the minimum: what the weight alone comes to.
            CbxServiceCharge->setEditText(WaybillEntry::proposedFee(
                EdtGoodsWeight->text(), CbxSPercentage->currentText(), QString()));
        } else if (watched == EdtForeordainFreight) {
            recomputeForeordain();
        } else if (watched == EdtTransferCost) {
            recomputeTransferCost();
        }
    }
    // The event is not swallowed here but handed on, double clicks included.
    return TChildBasic0::eventFilter(watched, event);
}

// Looks up the agent in the user's branch. A hit replaces the phone number, even one typed by
// hand. The principal has no control of its own and waits in m_dutyman until entry() puts it into
// the record.
void TFaxInPut::telEntered()
{
    const std::optional<WaybillEntry::AgentContact> found =
        WaybillEntry::agentContact(CbxConsign->currentText(), CurrentUser::branch());
    if (found) {
        cbxtel->setEditText(found->smstel);
        m_dutyman = found->principal;
        return;
    }
    // Otherwise the principal of the agent entered before would be saved with this one.
    m_dutyman.clear();
    // In this one branch an agent without a record is refused: the name is emptied and the focus
    // goes back to it. Elsewhere the name stands and the phone box is left blank for typing.
    if (CurrentUser::branch() == WaybillEntry::kListedAgentsOnlyAddr) {
        CbxConsign->setCurrentIndex(-1);
        CbxConsign->setEditText(QString());
        CbxConsign->setFocus();
        DialogService::instance()->critical(QStringLiteral("此代理的资料没有，不能录入！"),
                                            QStringLiteral("错误提示！"), this);
        return;
    }
    cbxtel->setEditText(QString());
}

// A question and not a bar: OK lets the entry go on, and Cancel returns to the agent box with its
// text unchanged. The answer is not kept.
void TFaxInPut::waybillEntered()
{
    const QString agent = CbxConsign->currentText().trimmed();
    if (agent.isEmpty() || !ReferenceData::isSuspended(agent, CurrentUser::branch()))
        return;
    const DialogService::Answer a = DialogService::instance()->message(
        QStringLiteral("该发货代理以被暂停使用，是否要继续！"), QStringLiteral("提示"),
        DialogService::Icon::Question, DialogService::Buttons::OkCancel, this);
    if (a == DialogService::Answer::Cancel)
        CbxConsign->setFocus();
}

// Copies the controls as they stand. Numbers remain text and nothing is trimmed, so judging them
// is left to WaybillEntry::check().
WaybillEntry::Entry TFaxInPut::entry() const
{
    WaybillEntry::Entry e;
    e.consign = CbxConsign->currentText();
    e.tel = cbxtel->currentText();
    e.consignPayFor = CbxConsignPayFor->currentText();
    e.conveyanceMode = CbxConveyanceMode->currentText();
    e.transit = CbxTransit->currentText();
    e.scheduledFlight = EdtScheduledFlight->text();
    e.waybill = EdtWaybill->text();
    e.billId = EdtBillID->text();
    e.direction = CbxDirection->currentText();
    e.goodsName = EdtGoodsName->currentText();
    e.goodsCount = EdtGoodsCount->text();
    e.goodsWeight = EdtGoodsWeight->text();
    e.sPercentage = CbxSPercentage->currentText();
    e.serviceCharge = CbxServiceCharge->currentText();
    e.arriveFreight = EdtArriveFreight->text();
    e.fPercentage = EdtFPercentage->text();
    e.foreordainFreight = EdtForeordainFreight->text();
    e.tPercentage = EdtTPercentage->text();
    e.transferCost = EdtTransferCost->text();
    e.consigneeInfo = MemConsigneeInfo->toPlainText();
    e.curstel = edtcurstel->text();
    e.deliverRequest = CbxDeliverRequest->currentText();
    e.labelState = CbxLabelState->currentText();
    e.remark = MemRemark->toPlainText();
    e.goodno = chkgoodno->isChecked();
    e.dutyman = m_dutyman;
    return e;
}

// Serves the focus after a failed check and the text limits in the constructor. The constructor
// passes the result on untested, so a field with a text limit must have a case here.
QWidget *TFaxInPut::control(Field field) const
{
    // There is no default, so the compiler can warn when a new field lacks a case.
    switch (field) {
    case Field::Consign:
        return CbxConsign;
    case Field::Tel:
        return cbxtel;
    case Field::ConsignPayFor:
        return CbxConsignPayFor;
    case Field::ConveyanceMode:
        return CbxConveyanceMode;
    case Field::Transit:
        return CbxTransit;
    case Field::ScheduledFlight:
        return EdtScheduledFlight;
    case Field::Waybill:
        return EdtWaybill;
    case Field::BillID:
        return EdtBillID;
    case Field::Direction:
        return CbxDirection;
    case Field::GoodsName:
        return EdtGoodsName;
    case Field::GoodsCount:
        return EdtGoodsCount;
    case Field::GoodsWeight:
        return EdtGoodsWeight;
    case Field::SPercentage:
        return CbxSPercentage;
    case Field::ServiceCharge:
        return CbxServiceCharge;
    case Field::ArriveFreight:
        return EdtArriveFreight;
    case Field::FPercentage:
        return EdtFPercentage;
    case Field::ForeordainFreight:
        return EdtForeordainFreight;
    case Field::TPercentage:
        return EdtTPercentage;
    case Field::TransferCost:
        return EdtTransferCost;
    case Field::ConsigneeInfo:
        return MemConsigneeInfo;
    case Field::Curstel:
        return edtcurstel;
    case Field::DeliverRequest:
        return CbxDeliverRequest;
    case Field::LabelState:
        return CbxLabelState;
    case Field::Remark:
        return MemRemark;
    }
    // save() tests for this null and then leaves the focus where it is.
    return nullptr;
}

// Returns true once the record is stored and the form cleared, false if the check found a problem.
// An exception from the saving leaves before the clearing, so the typed values are still there.
bool TFaxInPut::save()
{
    const WaybillEntry::Entry e = entry();
    if (const std::optional<WaybillEntry::Problem> problem = WaybillEntry::check(e)) {
        DialogService::instance()->information(problem->message, DialogService::applicationTitle(),
                                               this);
        if (QWidget *w = control(problem->field))
            w->setFocus();
        return false;
    }
    // Both tests must come before the saving, against the lists as they were during entry;
    // afterwards they decide which list is read again. Case counts: "abc" is not listed if the
    // list has "ABC".
    const bool agentListed =
        CbxConsign->findText(e.consign, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    const bool carrierListed =
        CbxTransit->findText(e.transit, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    const WaybillEntry::Saved saved = WaybillEntry::save(
        e, CurrentUser::branch(), CurrentUser::name(), agentListed, carrierListed);
    if (!agentListed)
        reloadAgents();
    if (!carrierListed)
        reloadCarriers();
    DialogService::instance()->information(QStringLiteral("恭喜你，传真记录添加成功！"),
                                           DialogService::applicationTitle(), this);
    // clearEntry() keeps these two fields while 同一票货物 is ticked, so they are emptied here; 取消
    // alone leaves them. Emptying the goods name runs destinationChosen(), and clearEntry() then
    // removes the rate and minimum it shows.
    EdtGoodsName->setCurrentIndex(-1);
    EdtGoodsName->setEditText(QString());
    edtcurstel->clear();
    clearEntry();
    return true;
}

// With 同一票货物 ticked, the agent, carrier, flight and main number stay for the next record, and
// m_dutyman stays with the agent. Without the tick the whole form starts over.
void TFaxInPut::clearEntry()
{
    if (bsSkinChbSameGoods->isChecked()) {
        // The order matters. Clearing the weight or a rate recomputes fees and may write into
        // their boxes, so the weight and each rate come before the fee they feed, and the service
        // charge is emptied after this loop.
        for (QLineEdit *e : {EdtBillID, EdtGoodsCount, EdtGoodsWeight, EdtArriveFreight,
                             EdtFPercentage, EdtForeordainFreight, EdtTPercentage, EdtTransferCost})
            e->clear();
        for (QComboBox *c : {CbxDirection, CbxSPercentage, CbxServiceCharge})
            showEntry(c, -1);
        MemConsigneeInfo->clear();
        MemRemark->clear();
        CbxDeliverRequest->setCurrentIndex(0);
        showEntry(CbxLabelState, -1);
        EdtBillID->setFocus();
        return;
    }
    // ClearInputs() works on the whole panel, so both ticks are read before it and put back after
    // it. The second is false here, as the ticked case has returned above.
    const bool goodno = chkgoodno->isChecked();
    const bool same = bsSkinChbSameGoods->isChecked();
    ClearInputs(panel());
    chkgoodno->setChecked(goodno);
    bsSkinChbSameGoods->setChecked(same);
    // The principal belongs to the agent that has just been cleared.
    m_dutyman.clear();
    CbxConveyanceMode->setCurrentIndex(0);
    CbxConsignPayFor->setCurrentIndex(0);
    CbxDeliverRequest->setCurrentIndex(0);
    CbxConsign->setFocus();
}

// Made on the first call and shown again afterwards, so an entry window has one import window.
// Raising and activating bring it forward if it is already open behind others.
TManifestImport *TFaxInPut::openImport()
{
    if (!m_import)
        m_import = new TManifestImport(this);
    m_import->show();
    m_import->raise();
    m_import->activateWindow();
    return m_import;
}

TFaxInPut *openFaxInPut(MainHost *host)
{
    return openChild<TFaxInPut>(OpenMode::NonModal, host);
}
