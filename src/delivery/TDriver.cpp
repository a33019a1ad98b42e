/*
 * Runs the desk where consignments are collected, sent out for delivery, or marked as notified, on
 * the goods dataset shared through DmQuavik. Bound fields show the current row, typed rates and
 * directions drive the fees, and the total is read back from the fee fields. Each action gathers
 * what the fields show, passes it to the Delivery functions, which decide and report the outcome,
 * and shows their message. A successful collection continues with an optional scan, the note
 * preview and the payment panel, whose amounts also go to the customer display. Closing the desk
 * cancels a pending edit and closes the display.
 */
#include "TDriver.h"

#include "DataSet.h"
#include "DeskDevices.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "EventHook.h"
#include "FieldBinder.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NoteReprint.h"
#include "NumberFilter.h"
#include "Public.h"
#include "ReferenceData.h"
#include "ReportPreview.h"
#include "StateLabel.h"
#include "TNavigation.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Delivery::HandOut;

namespace
{

const QString kPayCash = QStringLiteral("现金");

// Fields the desk only shows keep a colour of their own, so the clerk sees
// at a glance what may be changed here.
const QColor kReadOnlyColour(236, 233, 216);

// Accepts both the Return key of the main keyboard and the Enter key of the number pad, which Qt
// reports as different keys.
bool isEnter(const QEvent *event)
{
    // The type test has to come first: the cast to QKeyEvent below is only valid for a key event.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Builds the desk in an order that matters: widgets first, then the direction list, then the
// bindings, then the signal connections, and only then the query. The first row is shown at the
// end, when everything that reacts to it exists.
TDriver::TDriver(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TDriver"));
    setWindowTitle(QStringLiteral("货物配送"));
    setStartMaximized(true);
    DataSet *g = goods();

    auto *outer = new QVBoxLayout(panel());
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);
    auto *gridA = new QGridLayout;
    auto *gridB = new QGridLayout;
    auto *gridC = new QGridLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(gridA, 3);
    columns->addSpacing(12);
    columns->addLayout(gridB, 4);
    columns->addSpacing(12);
    columns->addLayout(gridC, 3);
    columns->addSpacing(12);
    columns->addLayout(right, 3);

    // Created in tab order: the focus chain follows creation.
    FormBuilder a(panel(), gridA);
    DBEtConsign = a.edit(QStringLiteral("DBEtConsign"), QStringLiteral("代理公司"));
    DBEtTransit = a.edit(QStringLiteral("DBEtTransit"), QStringLiteral("运输公司"));
    DBEtScheduledFlight = a.edit(QStringLiteral("DBEtScheduledFlight"), QStringLiteral("航班车次"));
    DBEdtArrivedDate = a.edit(QStringLiteral("DBEdtArrivedDate"), QStringLiteral("到达日期"));
    DBEtWaybill = a.edit(QStringLiteral("DBEtWaybill"), QStringLiteral("运 单 号"));
    DBEtBillID = a.edit(QStringLiteral("DBEtBillID"), QStringLiteral("分 单 号"));
    DbEdtDirection = a.edit(QStringLiteral("DbEdtDirection"), QStringLiteral("去    向"));
    DBEdtInputDate = a.edit(QStringLiteral("DBEdtInputDate"), QStringLiteral("录入日期"));
    DBEdtgoodsname = a.edit(QStringLiteral("DBEdtgoodsname"), QStringLiteral("货品名称"));
    DBEdit1 = a.edit(QStringLiteral("DBEdit1"), QStringLiteral("收货人手机"));
    // The empty row after the last field takes all spare height, so the fields stay packed at the
    // top when the window is maximised. The other two columns do the same.
    gridA->setRowStretch(gridA->rowCount(), 1);

    FormBuilder b(panel(), gridB);
    DBMemConsigneeInfo =
        b.memo(QStringLiteral("DBMemConsigneeInfo"), QStringLiteral("收货人信息"), 90);
    DBCbxDeliverRequest =
        b.combo(QStringLiteral("DBCbxDeliverRequest"), QStringLiteral("送货要求"),
                {QStringLiteral("普通"), QStringLiteral("急"), QStringLiteral("加急")});
    DBCbxLabelState = b.combo(QStringLiteral("DBCbxLabelState"), QStringLiteral("签收单情况"),
                              {QStringLiteral("传真件签收单"), QStringLiteral("随货签收单")});
    DBEdtSignatory = b.edit(QStringLiteral("DBEdtSignatory"), QStringLiteral("签 收 人"));
    DBEdtSignForDate = b.edit(QStringLiteral("DBEdtSignForDate"), QStringLiteral("签收时间"));
    DBEdtRemark = b.edit(QStringLiteral("DBEdtRemark"), QStringLiteral("备    注"));
    DBCbxFactDirection = b.combo(QStringLiteral("DBCbxFactDirection"), QStringLiteral("实际去向"));
    // Filled before it is bound: the first item a list gets becomes its
    // current one, which must not count as the user's choice.
    Guard::run(this, [this] {
        FillDBComboFromQuery(DBCbxFactDirection,
                             ReferenceData::destinationNamesSql(CurrentUser::branch()));
    });
    DBEdtMotorman = b.edit(QStringLiteral("DBEdtMotorman"), QStringLiteral("司机"));
    gridB->setRowStretch(gridB->rowCount(), 1);

    FormBuilder c(panel(), gridC);
    DBEdtGoodsCount = c.edit(QStringLiteral("DBEdtGoodsCount"), QStringLiteral("件    数"));
    DbEdtGoodsWeight = c.edit(QStringLiteral("DbEdtGoodsWeight"), QStringLiteral("重    量"));
    DBEdtArriveFreight = c.edit(QStringLiteral("DBEdtArriveFreight"), QStringLiteral("到付运费"));
    DBEdtForeordainFreight =
        c.edit(QStringLiteral("DBEdtForeordainFreight"), QStringLiteral("预 付 费"));
    DBEdtSPercentage = c.edit(QStringLiteral("DBEdtSPercentage"), QStringLiteral("费    率"));
    DBEdtServiceCharge = c.edit(QStringLiteral("DBEdtServiceCharge"), QStringLiteral("提送货费"));
    DBEdtTPercentage = c.edit(QStringLiteral("DBEdtTPercentage"), QStringLiteral("中转费率"));
    DBEdtTransferCost = c.edit(QStringLiteral("DBEdtTransferCost"), QStringLiteral("中转成本"));
    // The payment type is not bound to a column. Its current text is passed to Delivery::handOut
    // when goods are handed out, and it starts on cash and keeps the clerk's last choice from one
    // consignment to the next.
    cbxpaytype = c.combo(QStringLiteral("cbxpaytype"), QStringLiteral("付款方式"),
                         {kPayCash, QStringLiteral("支票")}, false);
    cbxpaytype->setCurrentIndex(0);
    LaTotalMoney = new QLabel(QStringLiteral("0"), panel());
    LaTotalMoney->setObjectName(QStringLiteral("LaTotalMoney"));
    LaTotalMoney->setStyleSheet(QStringLiteral("color: red; font-size: 22pt; font-weight: bold;"));
    c.row(QStringLiteral("收银合计"), LaTotalMoney);
    c.lastLabel()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridC->setRowStretch(gridC->rowCount(), 1);

    auto *special = new QGroupBox(QStringLiteral("代收及特价"), panel());
    special->setObjectName(QStringLiteral("GbSpecialPrice"));
    auto *specialGrid = new QGridLayout(special);
    FormBuilder s(special, specialGrid);
    DBotherman = s.edit(QStringLiteral("DBotherman"), QStringLiteral("代收信息"));
    DBprice = s.edit(QStringLiteral("DBprice"), QStringLiteral("特价"));
    DBremarke = s.edit(QStringLiteral("DBremarke"), QStringLiteral("说    明"));
    right->addWidget(special);
    auto *stateRow = new QHBoxLayout;
    stateRow->addWidget(new QLabel(QStringLiteral("状态"), panel()));
    LaState = new StateLabel(panel());
    LaState->setObjectName(QStringLiteral("LaState"));
    stateRow->addWidget(LaState, 1);
    right->addLayout(stateRow);
    right->addStretch(1);

    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    bsSkinSpbtnGetGoods =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnGetGoods"), QStringLiteral("提货F1"));
    bsSkinSpbtnDeliver =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnDeliver"), QStringLiteral("配送F2"));
    bsSkinSpbtnInform =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnInform"), QStringLiteral("通知F3"));
    bsSkinSpbtnSave =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnSave"), QStringLiteral("保存"));
    bsSkinSpbtnPrint =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnScan =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnScan"), QStringLiteral("扫描"));
    bsSkinSpbtnImages =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnImages"), QStringLiteral("图像"));
    bsSkinSpbtnCancel =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnCancel"), QStringLiteral("取消"));
    bsSkinSpbtnClose =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnClose"), QStringLiteral("退出"));
    buttons->addStretch(1);
    for (QPushButton *button : {bsSkinSpbtnGetGoods, bsSkinSpbtnDeliver, bsSkinSpbtnInform,
                                bsSkinSpbtnSave, bsSkinSpbtnPrint, bsSkinSpbtnScan,
                                bsSkinSpbtnImages, bsSkinSpbtnCancel, bsSkinSpbtnClose}) {
        button->setMinimumWidth(80);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    // The payment panel floats over the fields while a collection is paid.
    TRzPpay = new QFrame(panel());
    TRzPpay->setObjectName(QStringLiteral("TRzPpay"));
    TRzPpay->setFrameShape(QFrame::Panel);
    TRzPpay->setFrameShadow(QFrame::Raised);
    TRzPpay->setLineWidth(2);
    TRzPpay->setAutoFillBackground(true);
    TRzPpay->setStyleSheet(
        QStringLiteral("QFrame#TRzPpay { background: #fff8dc; border: 2px solid #b08d57; }"
                       "QLineEdit { font-size: 20pt; font-weight: bold; min-width: 180px; }"
                       "QLabel { font-size: 16pt; }"));
    auto *payGrid = new QGridLayout(TRzPpay);
    payGrid->setContentsMargins(24, 18, 24, 18);
    FormBuilder p(TRzPpay, payGrid);
    edt1 = p.edit(QStringLiteral("edt1"), QStringLiteral("应收金额："));
    edt2 = p.edit(QStringLiteral("edt2"), QStringLiteral("客户付款："));
    edt3 = p.edit(QStringLiteral("edt3"), QStringLiteral("应找余额："));
    edt1->setReadOnly(true);
    edt3->setReadOnly(true);
    edt3->setStyleSheet(QStringLiteral("color: red;"));
    TRzB1 = makeButton(TRzPpay, QStringLiteral("TRzB1"), QStringLiteral("确定"));
    TRzB1->setMinimumHeight(36);
    payGrid->addWidget(TRzB1, payGrid->rowCount(), 1);
    // Only the customer's payment can be typed; the amount due and the change are read-only and
    // are filled by the code.
    NumberFilter::install(edt2, NumberFilter::Kind::Digits);
    // One hook sends the events of several widgets to fieldEvent(), which tells them apart by the
    // watched object. It serves the panel's widgets here and the two fee fields further down; a
    // widget that is not watched never reaches the branches written for it.
    auto *events = new EventHook(
        [this](QObject *watched, QEvent *event) { return fieldEvent(watched, event); }, this);
    events->watch({edt2, edt3, TRzB1});
    TRzPpay->hide();

    // Bindings.
    m_binder = new FieldBinder(g, this);
    for (auto [edit, field] : std::initializer_list<std::pair<QLineEdit *, const char *>>{
             {DBEtConsign, "Consign"},
             {DBEtTransit, "Transit"},
             {DBEtScheduledFlight, "ScheduledFlight"},
             {DBEdtArrivedDate, "ArrivedDate"},
             {DBEtWaybill, "Waybill"},
             {DBEtBillID, "BillID"},
             {DbEdtDirection, "Direction"},
             {DBEdtInputDate, "InputDate"},
             {DBEdtgoodsname, "GoodsName"},
             {DBEdit1, "curstel"}})
        m_binder->bind(edit, QLatin1String(field)).readOnly();
    m_binder->bind(DBEdtArriveFreight, QStringLiteral("ArriveFreight"))
        .number(QStringLiteral("到付运费"))
        .readOnly();
    m_binder->bind(DBEdtForeordainFreight, QStringLiteral("ForeordainFreight"))
        .number(QStringLiteral("预付费"))
        .readOnly();
    m_binder->bind(DBMemConsigneeInfo, QStringLiteral("ConsigneeInfo")).maxLength(1000);
    m_binder->bind(DBCbxDeliverRequest, QStringLiteral("DeliverRequest")).maxLength(100);
    m_binder->bind(DBCbxLabelState, QStringLiteral("LabelState")).maxLength(100);
    m_binder->bind(DBEdtSignatory, QStringLiteral("Signatory")).maxLength(100);
    m_binder->bind(DBEdtSignForDate, QStringLiteral("SignForDate")).maxLength(100);
    m_binder->bind(DBEdtRemark, QStringLiteral("Remark"));
    m_binder->bind(DBCbxFactDirection, QStringLiteral("FactDirection")).maxLength(100);
    m_binder->bind(DBEdtMotorman, QStringLiteral("Motorman")).maxLength(100);
    m_binder->bind(DBEdtGoodsCount, QStringLiteral("GoodsCount")).integer(QStringLiteral("件数"));
    m_binder->bind(DbEdtGoodsWeight, QStringLiteral("GoodsWeight"))
        .number(QStringLiteral("重量"), 10, 1);
    m_binder->bind(DBEdtSPercentage, QStringLiteral("SPercentage"))
        .number(QStringLiteral("费率"), 5, 2);
    m_binder->bind(DBEdtServiceCharge, QStringLiteral("ServiceCharge"))
        .number(QStringLiteral("提送货费"), 10, 1);
    m_binder->bind(DBEdtTPercentage, QStringLiteral("TPercentage"))
        .number(QStringLiteral("中转费率"), 5, 2);
    m_binder->bind(DBEdtTransferCost, QStringLiteral("TransferCost"))
        .number(QStringLiteral("中转成本"), 10, 1);
    LaState->watch(g, QStringLiteral("浏览"));

    // These three fields show qryother and not the goods row, so they have a binder of their own.
    // Validation in fieldsValid() goes through m_binder and does not include them.
    m_otherBinder = new FieldBinder(DmQuavik->qryother, this);
    m_otherBinder->bind(DBotherman, QStringLiteral("scac_name")).readOnly();
    m_otherBinder->bind(DBprice, QStringLiteral("price")).number(QStringLiteral("特价")).readOnly();
    m_otherBinder->bind(DBremarke, QStringLiteral("remarke")).readOnly();

    m_entry =
        new FieldEntry(this, FieldEntry::KeepOtherColours | FieldEntry::BoundCombosKeepArrows);
    m_entry->install({DBEtConsign,         DBEtTransit,
                      DBEtScheduledFlight, DBEdtArrivedDate,
                      DBEtWaybill,         DBEtBillID,
                      DbEdtDirection,      DBEdtInputDate,
                      DBEdtgoodsname,      DBEdit1,
                      DBMemConsigneeInfo,  DBCbxDeliverRequest,
                      DBCbxLabelState,     DBEdtSignatory,
                      DBEdtSignForDate,    DBEdtRemark,
                      DBCbxFactDirection,  DBEdtMotorman,
                      DBEdtGoodsCount,     DbEdtGoodsWeight,
                      DBEdtArriveFreight,  DBEdtForeordainFreight,
                      DBEdtSPercentage,    DBEdtServiceCharge,
                      DBEdtTPercentage,    DBEdtTransferCost,
                      cbxpaytype});
    // The payment fields take the entry colour too (and hand it on from the
    // field the collection started in); their keys are the panel's own.
    m_entry->install({edt2, edt3}, FieldEntry::Handling::ColourOnly);
    // This list names the same fields that are bound as read-only above, in both binders. A field
    // whose binding changes has to be added or removed here too, or its colour will tell the clerk
    // the wrong thing.
    for (QWidget *w :
         {static_cast<QWidget *>(DBEtConsign), static_cast<QWidget *>(DBEtTransit),
          static_cast<QWidget *>(DBEtScheduledFlight), static_cast<QWidget *>(DBEdtArrivedDate),
          static_cast<QWidget *>(DBEtWaybill), static_cast<QWidget *>(DBEtBillID),
          static_cast<QWidget *>(DbEdtDirection), static_cast<QWidget *>(DBEdtInputDate),
          static_cast<QWidget *>(DBEdtgoodsname), static_cast<QWidget *>(DBEdit1),
          static_cast<QWidget *>(DBEdtArriveFreight),
          static_cast<QWidget *>(DBEdtForeordainFreight), static_cast<QWidget *>(DBotherman),
          static_cast<QWidget *>(DBprice), static_cast<QWidget *>(DBremarke)})
        FieldEntry::setFieldColour(w, kReadOnlyColour);

    // The fee rules: a changed rate recomputes its fee, a double click
    // recomputes it whatever the rate; every fee change renews the total.
    connect(DBEdtSPercentage, &QLineEdit::textEdited, this, Guard::slot(this, [this] {
                // QLineEdit sends textEdited for the user's typing only, not for text set by the
                // program. Moving to another row therefore fills the rate without recomputing a
                // stored fee.
                rateRule(DBEdtSPercentage, QStringLiteral("SPercentage"),
                         QStringLiteral("ServiceCharge"), false);
            }));
    connect(DBEdtTPercentage, &QLineEdit::textEdited, this, Guard::slot(this, [this] {
                rateRule(DBEdtTPercentage, QStringLiteral("TPercentage"),
                         QStringLiteral("TransferCost"), false);
            }));
    // Shared by picking a direction from the list and typing one. The total is renewed here as
    // well, because rateRule() returns before its own refresh when it finds no fee to write.
    auto directionChanged = Guard::slot(this, [this] {
        rateRule(DBEdtSPercentage, QStringLiteral("SPercentage"), QStringLiteral("ServiceCharge"),
                 false);
        refreshTotal();
    });
    // QComboBox sends activated only when the user picks an item, so showing another row or
    // clearing the box in directionCheck() does not start the fee rule.
    connect(DBCbxFactDirection, qOverload<int>(&QComboBox::activated), this, directionChanged);
    connect(DBCbxFactDirection->lineEdit(), &QLineEdit::textEdited, this, directionChanged);
    // Watched for double clicks, which fieldEvent() turns into a forced recomputation of the fee.
    events->watch({DBEdtServiceCharge, DBEdtTransferCost});
    // Unlike textEdited, textChanged also follows text set by the program, so the total keeps up
    // when a fee is computed or another row is shown. These are the three fields that
    // refreshTotal() reads.
    for (QLineEdit *fee : {DBEdtArriveFreight, DBEdtServiceCharge, DBEdtTransferCost})
        connect(fee, &QLineEdit::textChanged, this, [this] { refreshTotal(); });

    connect(bsSkinSpbtnGetGoods, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnGetGoodsClick(); }));
    connect(bsSkinSpbtnDeliver, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnDeliverClick(); }));
    connect(bsSkinSpbtnInform, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnInformClick(); }));
    connect(bsSkinSpbtnSave, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSaveClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnScan, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnScanClick(); }));
    // The scanned receipts of the consignment: the viewer follows the current row.
    connect(bsSkinSpbtnImages, &QPushButton::clicked, this,
            Guard::slot(this, [this] { DeskDevices::current()->showReceiptImages(this->host()); }));
    connect(bsSkinSpbtnCancel, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancelClick(); }));
    connect(bsSkinSpbtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(TRzB1, &QPushButton::clicked, this, Guard::slot(this, [this] { TRzB1Click(); }));

    // The keys reach the window before any of its fields.
    setFunctionKey(Qt::Key_F1, [this] { bsSkinSpbtnGetGoods->click(); });
    // Going through click() makes a key behave exactly like its button: the same guarded slot
    // runs, and a disabled button ignores its key.
    setFunctionKey(Qt::Key_F2, [this] { bsSkinSpbtnDeliver->click(); });
    setFunctionKey(Qt::Key_F3, [this] { bsSkinSpbtnInform->click(); });

    // The desk follows the shared result list while it is the open desk (not
    // while it is still being built, nor once a close was accepted): the
    // special prices on every change of the current consignment, the total
    // on a move made over the query window.
    connect(DmQuavik, &TDmQuavik::goodsInfoDataChanged, this, [this] {
        if (isOpenDesk() && !goods()->isEmpty())
            DmQuavik->specialPriceLookup();
    });
    connect(DmQuavik, &TDmQuavik::goodsInfoScrolled, this, [this] {
        if (isOpenDesk() && windowRef<TNavigation>())
            refreshTotal();
    });

    Guard::run(this, [this, g] {
        // Without login information the right is not even looked up and the button stays disabled.
        bsSkinSpbtnPrint->setEnabled(LoginInfo &&
                                     HasRight(LoginInfo->UserID, QStringLiteral("PrintData")));
        // The dataset is shared, so a result that is already open, for example one left by a
        // query, is kept. Today's consignments of the branch are loaded only when nothing is open,
        // with the day taken from the server's time.
        if (!g->isOpen())
            g->open(Delivery::todaysConsignmentsSql(CurrentUser::branch(), ServerTimeText()));
    });
    // The shared dataset may arrive with an edit still pending. It is dropped here so the desk
    // does not begin in the middle of a change its clerk did not make.
    if (g->state() == DataSet::Edit || g->state() == DataSet::Insert)
        g->cancel();
    // The row has to be shown first, because the total is computed from the texts in the fields
    // and not from the dataset.
    m_binder->showRow();
    refreshTotal();

    // The goods dataset outlives this window, so an unsaved change is cancelled here and not left
    // pending for the next window that uses it. The dataset itself stays open.
    connect(this, &FormBase::closed, this, [this] {
        DataSet *ds = goods();
        if (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)
            ds->cancel();
        DeskDevices::current()->closeDisplay();
    });
    // Opened as the last step of building and paired with closeDisplay() in the closed handler
    // above.
    DeskDevices::current()->openDisplay();
}

TDriver::~TDriver() = default;

// Returns the dataset shared through DmQuavik, not a copy. Its current row, its edit state and its
// pending values can change through other windows, which is why the actions check them again each
// time.
DataSet *TDriver::goods() const
{
    return DmQuavik->SmpDsGoodsInfo;
}

// Compares the registered desk window with this object, so handlers of a desk that is not, or no
// longer, the registered one do nothing.
bool TDriver::isOpenDesk() const
{
    return windowRef<TDriver>().get() == this;
}

void TDriver::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

bool TDriver::ask(const QString &text)
{
    return DialogService::instance()->askYesNo(text, DialogService::applicationTitle(), this);
}

void TDriver::showEvent(QShowEvent *event)
{
    TChildBasic0::showEvent(event);
    // A window can get several show events, for instance when it is restored. Only the first sets
    // the focus, so a later one does not pull the clerk out of the field in use.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    DBMemConsigneeInfo->setFocus();
    Guard::run(this, [this] {
        // The data-changed handler ignores rows that arrive while the desk is still being built,
        // so the special prices of the first row are looked up here.
        if (goods()->isOpen() && !goods()->isEmpty())
            DmQuavik->specialPriceLookup();
    });
}

void TDriver::resizeEvent(QResizeEvent *event)
{
    TChildBasic0::resizeEvent(event);
    // Resize events can come before the payment panel has been created, hence the pointer test. A
    // hidden panel needs no placing, since showPaymentPanel() does that each time.
    if (TRzPpay && TRzPpay->isVisible())
        placePaymentPanel();
}

// Handles double clicks on the two fee fields and the keyboard path through the payment panel:
// Enter leads from the payment to the change, from there to the button, and then presses it. Those
// Enter keys return true, as dealt with; focus changes and double clicks return false so that the
// widget still gets its normal handling.
bool TDriver::fieldEvent(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == DBEdtServiceCharge)
            Guard::run(this, [this] {
                rateRule(DBEdtSPercentage, QStringLiteral("SPercentage"),
                         QStringLiteral("ServiceCharge"), true);
            });
        else if (watched == DBEdtTransferCost)
            Guard::run(this, [this] {
                rateRule(DBEdtTPercentage, QStringLiteral("TPercentage"),
                         QStringLiteral("TransferCost"), true);
            });
    } else if (watched == edt2) {
        if (isEnter(event)) {
            edt3->setFocus();
            return true;
        }
        if (event->type() == QEvent::FocusOut)
            paidLeft();
    } else if (watched == edt3) {
        if (isEnter(event)) {
            TRzB1->setFocus();
            return true;
        }
        if (event->type() == QEvent::FocusIn)
            computeChange();
    } else if (watched == TRzB1 && isEnter(event)) {
        TRzB1->click();
        return true;
    }
    return false;
}

// --- the total and the fees ----------------------------------------------------------

void TDriver::refreshTotal()
{
    // Adds up what the fields show, so a fee still being typed counts before it is saved. The
    // arrival freight, the service charge and the transfer cost go in; the prepaid freight does
    // not.
    LaTotalMoney->setText(QString::number(Delivery::totalOfTexts(
        DBEdtArriveFreight->text(), DBEdtServiceCharge->text(), DBEdtTransferCost->text())));
}

// Writes a fee derived from a rate and the weight, both read as shown in their fields. With always
// set, the fee is computed in any case; otherwise the typed rate is compared with the row's old
// value, and Delivery::feeOnRateChange may answer that there is nothing to do. The fee goes into
// the dataset and not into the field, so the change becomes part of the pending edit.
void TDriver::rateRule(QLineEdit *rate, const QString &rateField, const QString &feeField,
                       bool always)
{
    DataSet *g = goods();
    if (!g->isOpen() || g->currentRow() < 0)
        return;
    const std::optional<qint64> fee =
        always
            ? std::optional<qint64>(Delivery::feeFromRate(rate->text(), DbEdtGoodsWeight->text()))
            : Delivery::feeOnRateChange(rate->text(), g->oldValue(rateField),
                                        DbEdtGoodsWeight->text());
    // Tests whether there is a fee at all, not whether it is zero: a computed fee of 0 is still
    // written.
    if (!fee)
        return;
    // Only a row in Browse is switched to Edit. One already being edited or inserted stays as it
    // is, together with its other pending changes.
    if (g->state() == DataSet::Browse)
        g->edit();
    g->setValue(feeField, *fee);
    refreshTotal();
}

// --- what the fields show --------------------------------------------------------------

Delivery::SignOff TDriver::shownSignOff() const
{
    // The values are matched to the members of SignOff by position. All three are strings, so
    // swapping two of them would still compile and would store them in the wrong places.
    return {DBEdtRemark->text(), DBEdtSignatory->text(), DBEdtSignForDate->text()};
}

Delivery::Notice TDriver::shownNotice() const
{
    // Matched by position like shownSignOff(), which supplies the nested last member. The texts
    // come from the controls, so they are what the clerk sees at this moment.
    return {DBMemConsigneeInfo->toPlainText(), DBCbxDeliverRequest->currentText(),
            DBCbxLabelState->currentText(), shownSignOff()};
}

// Returns true when the bound fields pass. Otherwise it shows the message of the failing check and
// then moves the focus to the control concerned, if one was reported, so the clerk lands there
// once the message is closed.
bool TDriver::fieldsValid()
{
    QString message;
    QWidget *control = nullptr;
    if (m_binder->validate(&message, &control))
        return true;
    info(message);
    if (control)
        control->setFocus();
    return false;
}

// Makes sure an actual direction is chosen, and asks for confirmation when it differs from the
// booked one. It puts the row into Edit before checking, and a false result leaves it there, with
// the focus on the direction box.
bool TDriver::directionCheck(HandOut how)
{
    DataSet *g = goods();
    if (g->state() == DataSet::Browse)
        g->edit();
    const QString chosen = DBCbxFactDirection->currentText();
    if (chosen.isEmpty()) {
        info(Delivery::directionMissingText(how));
        DBCbxFactDirection->setFocus();
        return false;
    }
    g->setValue(QStringLiteral("FactDirection"), chosen);
    const QString direction = g->text(QStringLiteral("Direction"));
    // The comparison is exact and the question comes only on a difference: booked A and chosen A
    // passes silently, booked A and chosen B has to be confirmed.
    if (chosen != direction && !ask(Delivery::directionQuestion(direction, chosen))) {
        DBCbxFactDirection->setCurrentIndex(-1);
        DBCbxFactDirection->setEditText(QString());
        // A declined direction is emptied in the row too, not just in the box. A column that was
        // null before the edit goes back to null; one that held text becomes an empty string.
        g->setValue(QStringLiteral("FactDirection"),
                    DataSet::isNullValue(g->oldValue(QStringLiteral("FactDirection")))
                        ? QVariant()
                        : QVariant(QString()));
        DBCbxFactDirection->setFocus();
        return false;
    }
    return true;
}

void TDriver::showResultMessage(const Delivery::Result &result)
{
    if (!result.message.isEmpty())
        info(result.message);
}

// --- the actions ---------------------------------------------------------------------------

void TDriver::handOut(HandOut how)
{
    DataSet *g = goods();
    if (!g->isOpen() || g->isEmpty())
        return;
    const QString refusal = Delivery::handOutRefusal(how, Lifecycle::fromDataSet(*g));
    if (!refusal.isEmpty()) {
        // Pending changes are dropped before the message appears: a consignment that may not be
        // handed out keeps none of what was typed for it here.
        g->cancel();
        info(refusal);
        return;
    }
    if (!ask(Delivery::handOutQuestion(how)))
        return;
    // Only a collection asks this extra question, when the row still says the goods have not
    // arrived. The clerk may go on; a dispatch is not asked.
    if (how == HandOut::Collect &&
        g->text(QStringLiteral("ArrivedState")) == QStringLiteral("未到") &&
        !ask(Delivery::notArrivedQuestion()))
        return;
    // The direction comes first, because its answer changes the row and the fields that are
    // validated next.
    if (!directionCheck(how) || !fieldsValid())
        return;

    // Read before the hand-out, so the scan further down names this consignment whatever row is
    // current by then.
    const qint64 numId = g->value(QStringLiteral("NumID")).toLongLong();
    const Delivery::Result result =
        Delivery::handOut(how, *g, CurrentUser::name(), cbxpaytype->currentText(), shownSignOff());
    if (result.outcome != Delivery::Result::Done) {
        // Handed out, paid or confirmed at another desk meanwhile: no note
        // and no payment for this one.
        showResultMessage(result);
        return;
    }
    // Renewed before the payment panel can open, since showPaymentPanel() copies its amount due
    // from this label.
    refreshTotal();
    if (how == HandOut::Collect) {
        info(QStringLiteral("提货成功！"));
        // Here the scan is offered first and the scanner looked for only after a yes, so a desk
        // without one sees the warning only if the clerk wanted to scan. The collection is already
        // done, and neither answer stops the note or the payment.
        if (ask(QStringLiteral("请放入客户证件！是否进行扫描？"))) {
            if (DeskDevices::current()->hasScanner())
                DeskDevices::current()->scanReceipt(numId, this);
            else
                info(QStringLiteral("找不到扫描仪？"));
        }
        // The note comes before the payment panel, so the panel is not opened until the preview
        // call has returned. A dispatch gets the note only, since no money is taken at the desk.
        previewPickUpNote();
        showPaymentPanel();
    } else {
        info(QStringLiteral("送货配载成功！"));
        previewPickUpNote();
    }
}

void TDriver::bsSkinSpbtnGetGoodsClick()
{
    handOut(HandOut::Collect);
}

void TDriver::bsSkinSpbtnDeliverClick()
{
    handOut(HandOut::Dispatch);
}

void TDriver::bsSkinSpbtnInformClick()
{
    DataSet *g = goods();
    if (!g->isOpen() || g->isEmpty())
        return;
    // The row is in an edit state before Delivery::notify receives it, even when the clerk has
    // changed nothing.
    if (g->state() == DataSet::Browse)
        g->edit();
    const Delivery::Result result = Delivery::notify(*g, CurrentUser::name(), shownNotice());
    if (result.outcome == Delivery::Result::Done) {
        refreshTotal();
        info(QStringLiteral("通知客户成功！"));
    } else {
        showResultMessage(result);
    }
}

void TDriver::bsSkinSpbtnSaveClick()
{
    // The notice texts are taken from the controls and passed along with the dataset. An outcome
    // other than Done may carry no message, in which case showResultMessage() stays silent.
    const Delivery::Result result = Delivery::save(*goods(), CurrentUser::name(), shownNotice());
    if (result.outcome == Delivery::Result::Done)
        info(QStringLiteral("数据保存成功！"));
    else
        showResultMessage(result);
}

void TDriver::bsSkinSpbtnPrintClick()
{
    // The total is renewed whether or not a note was printed, while the preview follows only a
    // successful reprint.
    const bool printed = reprintNote(this, *goods(), Reprint::Caller::DeliveryDesk);
    refreshTotal();
    if (printed)
        previewPickUpNote();
}

void TDriver::bsSkinSpbtnScanClick()
{
    DeskDevices *devices = DeskDevices::current();
    // The button looks for the scanner before anything else, so the clerk is not asked to insert
    // papers that cannot be scanned.
    if (!devices->hasScanner()) {
        info(QStringLiteral("找不到扫描仪？"));
        return;
    }
    DataSet *g = goods();
    if (!g->isOpen() || g->currentRow() < 0)
        return;
    if (ask(QStringLiteral("请放入客户证件！是否进行扫描？")))
        devices->scanReceipt(g->value(QStringLiteral("NumID")).toLongLong(), this);
}

void TDriver::bsSkinSpbtnCancelClick()
{
    DataSet *g = goods();
    if (g->state() == DataSet::Edit || g->state() == DataSet::Insert)
        g->cancel();
    // The fees in the fields may have gone back to their stored values, so the total is read
    // again.
    refreshTotal();
    DBCbxFactDirection->setFocus();
}

// --- the payment panel -------------------------------------------------------------------

void TDriver::placePaymentPanel()
{
    // The size is adjusted first, because the position below is worked out from the panel's width
    // and height.
    TRzPpay->adjustSize();
    const QSize size = TRzPpay->sizeHint();
    // Below the fields, so the cashier still sees the consignment and its total.
    const int below = DBEdtMotorman->geometry().bottom() + 24;
    // The panel must also end 12 pixels above the buttons. With the driver field ending at 500,
    // buttons starting at 700 and a panel 200 high, 524 would be wanted but 488 is the lowest
    // place allowed, so 488 is used. In a very small window the outer bound keeps it from going
    // above 0.
    const int lowest = bsSkinSpbtnGetGoods->geometry().top() - size.height() - 12;
    TRzPpay->setGeometry((panel()->width() - size.width()) / 2, qMax(0, qMin(below, lowest)),
                         size.width(), size.height());
}

void TDriver::showPaymentPanel()
{
    // The amount due is a copy taken now; later changes to the total do not reach an open panel.
    edt1->setText(LaTotalMoney->text());
    // A new customer starts from nothing: the last customer's payment and
    // change must never reach the display.
    edt2->clear();
    edt3->clear();
    placePaymentPanel();
    TRzPpay->show();
    TRzPpay->raise();
    // Focus is set after the panel is shown. It also starts the panel's key path, in which leaving
    // this field reports the payment to the display.
    edt2->setFocus();
    DeskDevices::current()->showAmount(DeskDevices::Amount::Due, edt1->text().trimmed());
}

// Fills the change field from the payment and the amount due. It runs when the payment is left,
// when the change field is entered and again on confirmation, so it only depends on the two texts
// and can be repeated freely.
void TDriver::computeChange()
{
    // A payment short of what is due is said plainly, not as a negative change.
    if (const std::optional<QString> missing =
            Delivery::shortfallText(edt2->text(), edt1->text())) {
        edt3->setText(QStringLiteral("客户付款不足 ") + *missing);
        return;
    }
    const std::optional<QString> change = Delivery::changeText(edt2->text(), edt1->text());
    // When no change can be worked out the field is left empty; TRzB1Click() later turns that into
    // 0.
    edt3->setText(change.value_or(QString()));
}

void TDriver::paidLeft()
{
    const QString paid = edt2->text().trimmed();
    // Focus can also leave the field when the panel is not visible; the display must not show a
    // payment then.
    if (!TRzPpay->isVisible())
        return;
    // An empty payment is not sent to the display, but the change is still recomputed so that no
    // older result stays in the field.
    if (!paid.isEmpty())
        DeskDevices::current()->showAmount(DeskDevices::Amount::Paid, paid);
    computeChange();
}

// Closes the payment: recomputes the change, has a short payment confirmed, sends the change to
// the display and hides the panel. It writes nothing to the consignment, whose hand-out was
// recorded before the panel opened.
void TDriver::TRzB1Click()
{
    // The button can be pressed without passing through the change field, so its text may be out
    // of date until this call.
    computeChange();
    if (const std::optional<QString> missing =
            Delivery::shortfallText(edt2->text(), edt1->text())) {
        if (!ask(QStringLiteral("客户付款不足，还差 ") + *missing +
                 QStringLiteral(" 元，真的要收下这笔付款吗？"))) {
            // A declined short payment keeps the panel open with the old amount selected, so the
            // next digits typed replace it.
            edt2->setFocus();
            edt2->selectAll();
            return;
        }
        // Accepted short: there is no change to give.
        edt3->setText(QStringLiteral("0"));
    }
    // An empty change becomes 0, so the display is given a figure in this case too.
    if (edt3->text().trimmed().isEmpty())
        edt3->setText(QStringLiteral("0"));
    DeskDevices::current()->showAmount(DeskDevices::Amount::Change, edt3->text().trimmed());
    TRzPpay->hide();
}

TDriver *openDriver(MainHost *host)
{
    // Non-modal, so the query window can be used beside the desk; the desk's scroll handler relies
    // on that to follow the row chosen there.
    return openChild<TDriver>(OpenMode::NonModal, host);
}
