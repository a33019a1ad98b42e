/*
 * Collects six typed values and hands them to Arrival as one Entry, together with the data
 * module's SmpDsGoodsInfo, which goods() fetches anew for each action. The result that comes back
 * decides the follow-up. The two single-row handlers reset the fields and rerun the data module's
 * scroll step only when the outcome is Done, while the two downward handlers leave the fields
 * alone and report only problems. The fee is kept in step with the rate through a change signal,
 * and a double-click on the fee computes it again.
 */
#include "TGoodsLand.h"

#include "Arrival.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberFilter.h"
#include "Public.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The width also enters the top edge in placement(), so changing it moves the window vertically as
// well as sideways.
constexpr int kWidth = 250;
constexpr int kHeight = 350;

// Works on a copy of the palette and font and sets it back, so the other colours and font
// attributes of the field stay as they were.
void paintRed(QLineEdit *e, bool bold)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Text, Qt::red);
    e->setPalette(p);
    if (bold) {
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
    }
}

} // namespace

TGoodsLand::TGoodsLand(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TGoodsLand"));
    setWindowTitle(QStringLiteral("点到"));
    QWidget *p = panel();

    LaArriveDate = makeLabel(p, QStringLiteral("LaArriveDate"), QStringLiteral("到达日期"));
    DtpArriveDate = new DatePicker(p, DatePicker::Form::DayAndTime);
    DtpArriveDate->setObjectName(QStringLiteral("DtpArriveDate"));
    // The picker supplies this line edit; the window keeps a shortcut to it, so setting or reading
    // the arrival date goes through the text shown in the picker.
    EdtArriveDate = DtpArriveDate->lineEdit();
    EdtArriveDate->setObjectName(QStringLiteral("EdtArriveDate"));
    LaFactDirection = makeLabel(p, QStringLiteral("LaFactDirection"), QStringLiteral("实际去向"));
    EdtFactDirection = makeEdit(p, QStringLiteral("EdtFactDirection"));
    LaArrivedCount = makeLabel(p, QStringLiteral("LaArrivedCount"), QStringLiteral("实到件数"));
    EdtArrivedCount = makeEdit(p, QStringLiteral("EdtArrivedCount"));
    LaComeInCount = makeLabel(p, QStringLiteral("LaComeInCount"), QStringLiteral("进库件数"));
    EdtComeInCount = makeEdit(p, QStringLiteral("EdtComeInCount"));
    LaPPercentage = makeLabel(p, QStringLiteral("LaPPercentage"), QStringLiteral("提货费率"));
    EdtPPercentage = makeEdit(p, QStringLiteral("EdtPPercentage"));
    LaPickUpCost = makeLabel(p, QStringLiteral("LaPickUpCost"), QStringLiteral("提货费用"));
    EdtPickUpCost = makeEdit(p, QStringLiteral("EdtPickUpCost"));

    // The counts take digits only, while the rate and the fee may have a fraction. The filters sit
    // on the fields; entry() still passes all four on as text.
    NumberFilter::install(EdtArrivedCount, NumberFilter::Kind::Digits);
    NumberFilter::install(EdtComeInCount, NumberFilter::Kind::Digits);
    NumberFilter::install(EdtPPercentage, NumberFilter::Kind::Decimal);
    NumberFilter::install(EdtPickUpCost, NumberFilter::Kind::Decimal);
    paintRed(EdtPPercentage, false);
    paintRed(EdtPickUpCost, true);

    bsSkinSpbtnSignArrived =
        makeButton(p, QStringLiteral("bsSkinSpbtnSignArrived"), QStringLiteral("单条到货"));
    bsSkinSpbtnMuitArrived =
        makeButton(p, QStringLiteral("bsSkinSpbtnMuitArrived"), QStringLiteral("向下全部"));
    bsSkinSpbtnCancelSign =
        makeButton(p, QStringLiteral("bsSkinSpbtnCancelSign"), QStringLiteral("撤消单条"));
    bsSkinSpbtnCancelMuit =
        makeButton(p, QStringLiteral("bsSkinSpbtnCancelMuit"), QStringLiteral("向下撤消"));
    bsSkinSpbtnCancel = makeButton(p, QStringLiteral("bsSkinSpbtnCancel"), QStringLiteral("取消"));

    // The position in the list below is the row in the grid. A new field needs an entry there, and
    // also in the tab chain, in the FieldEntry list and in entry().
    auto *fields = new QGridLayout;
    fields->setVerticalSpacing(8);
    const QList<QPair<QLabel *, QWidget *>> rows = {
        {LaArriveDate, DtpArriveDate},     {LaFactDirection, EdtFactDirection},
        {LaArrivedCount, EdtArrivedCount}, {LaComeInCount, EdtComeInCount},
        {LaPPercentage, EdtPPercentage},   {LaPickUpCost, EdtPickUpCost}};
    for (int i = 0; i < rows.size(); ++i) {
        fields->addWidget(rows[i].first, i, 0);
        fields->addWidget(rows[i].second, i, 1);
    }
    auto *buttons = new QGridLayout;
    buttons->addWidget(bsSkinSpbtnSignArrived, 0, 0);
    buttons->addWidget(bsSkinSpbtnMuitArrived, 0, 1);
    buttons->addWidget(bsSkinSpbtnCancelSign, 1, 0);
    buttons->addWidget(bsSkinSpbtnCancelMuit, 1, 1);
    buttons->addWidget(bsSkinSpbtnCancel, 2, 0, 1, 2);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(10, 12, 10, 10);
    layout->addLayout(fields);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // Each call puts its second widget directly after its first, so the chain has to be built from
    // front to back; a new field is linked in by changing the calls on both sides of it.
    QWidget::setTabOrder(EdtArriveDate, EdtFactDirection);
    QWidget::setTabOrder(EdtFactDirection, EdtArrivedCount);
    QWidget::setTabOrder(EdtArrivedCount, EdtComeInCount);
    QWidget::setTabOrder(EdtComeInCount, EdtPPercentage);
    QWidget::setTabOrder(EdtPPercentage, EdtPickUpCost);
    QWidget::setTabOrder(EdtPickUpCost, bsSkinSpbtnSignArrived);
    QWidget::setTabOrder(bsSkinSpbtnSignArrived, bsSkinSpbtnMuitArrived);
    QWidget::setTabOrder(bsSkinSpbtnMuitArrived, bsSkinSpbtnCancelSign);
    QWidget::setTabOrder(bsSkinSpbtnCancelSign, bsSkinSpbtnCancelMuit);
    QWidget::setTabOrder(bsSkinSpbtnCancelMuit, bsSkinSpbtnCancel);

    m_entry = new FieldEntry(this);
    m_entry->install({EdtArriveDate, EdtFactDirection, EdtArrivedCount, EdtComeInCount,
                      EdtPPercentage, EdtPickUpCost});

    connect(bsSkinSpbtnSignArrived, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnSignArrivedClick(); }));
    connect(bsSkinSpbtnMuitArrived, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnMuitArrivedClick(); }));
    connect(bsSkinSpbtnCancelSign, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancelSignClick(); }));
    connect(bsSkinSpbtnCancelMuit, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnCancelMuitClick(); }));
    // "取消" leaves the check-in: the fields go with the window.
    connect(bsSkinSpbtnCancel, &QPushButton::clicked, this, [this] {
        // The handler itself only resets the fields, because the Done paths use it too and must
        // keep the window open. Closing is therefore added here, for the button alone.
        bsSkinSpbtnCancelClick();
        close();
    });
    // The signal textChanged is also emitted when code changes the text, so emptying a filled rate
    // field recomputes the fee just as typing does.
    connect(EdtPPercentage, &QLineEdit::textChanged, this, [this] { EdtPPercentageChange(); });
    // QLineEdit has no double-click signal, so the event is caught in eventFilter().
    EdtPickUpCost->installEventFilter(this);

    // Kept in front of the query window, so the list under it can be
    // followed and its rows chosen while checking in; any other window the
    // user brings forward goes over it as usual.
    setFrameGeometry(placement(metrics()));
    if (QMdiArea *area = host ? host->mdiArea() : nullptr) {
        // The signal passes null when no subwindow is active, which is why the pointer is tested
        // first. With this window as the context object, the connection ends when the window is
        // destroyed.
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *active) {
            // After the click that chose the query window has raised it.
            if (active && active != frame() && active->widget() &&
                active->widget()->objectName() == QLatin1String("Navigation"))
                QTimer::singleShot(0, this, [this] { frame()->raise(); });
        });
    }
    EdtArriveDate->setText(ServerTimeText());
}

TGoodsLand::~TGoodsLand() = default;

// In an area of 1000 × 700 with a menu bar of 20, the left edge is (1000 − 250) / 2 = 375 and the
// top is (700 − 250) / 2 − 20 = 205. With a height of 260 the top would be 5 − 20 = −15 and is
// raised to 0.
QRect TGoodsLand::placement(const MainMetrics &m)
{
    const int top = (m.clientHeight - kWidth) / 2 - m.menuBarHeight;
    return QRect((m.clientWidth - kWidth) / 2, qMax(0, top), kWidth, kHeight);
}

// Returns null as long as there is no data module, so callers test the pointer before they use it.
// The dataset belongs to the data module and is shared with the query window.
DataSet *TGoodsLand::goods() const
{
    return DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr;
}

// Takes a snapshot of the texts exactly as they stand, without trimming or converting, so Arrival
// receives what the user sees.
Arrival::Entry TGoodsLand::entry() const
{
    Arrival::Entry e;
    e.arriveDate = EdtArriveDate->text();
    e.factDirection = EdtFactDirection->text();
    e.arrivedCount = EdtArrivedCount->text();
    e.comeInCount = EdtComeInCount->text();
    e.pPercentage = EdtPPercentage->text();
    e.pickUpCost = EdtPickUpCost->text();
    return e;
}

void TGoodsLand::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Any answer other than Yes returns false. The downward handlers pass this to Arrival as a
// callback, which keeps the dialog out of the batch code.
bool TGoodsLand::askToGoOn(const QString &question)
{
    return DialogService::instance()->message(
               question, DialogService::applicationTitle(), DialogService::Icon::Information,
               DialogService::Buttons::YesNo, this) == DialogService::Answer::Yes;
}

void TGoodsLand::bsSkinSpbtnSignArrivedClick()
{
    DataSet *ds = goods();
    if (!ds)
        return;
    // The fields are read here, before the reset further down can empty them.
    const Arrival::Result r = Arrival::arriveCurrent(*ds, entry(), CurrentUser::name());
    // Nothing ends the action silently. Done resets the fields and then shows the message; any
    // other outcome shows the message and leaves the typed values in place for another try.
    if (r.outcome == Arrival::Result::Nothing)
        return;
    if (r.outcome == Arrival::Result::Done) {
        bsSkinSpbtnCancelClick();
        // Runs the after-scroll step explicitly, so that it does not depend on the cursor moving
        // to another row.
        DmQuavik->SmpDsGoodsInfoAfterScroll();
    }
    info(r.message);
}

void TGoodsLand::bsSkinSpbtnCancelSignClick()
{
    DataSet *ds = goods();
    if (!ds)
        return;
    // Undoing needs no typed values, only the row and the user. On Done the fields are still
    // reset, so anything typed for the next arrival is lost.
    const Arrival::Result r = Arrival::undoCurrent(*ds, CurrentUser::name());
    if (r.outcome == Arrival::Result::Nothing)
        return;
    if (r.outcome == Arrival::Result::Done) {
        bsSkinSpbtnCancelClick();
        DmQuavik->SmpDsGoodsInfoAfterScroll();
    }
    info(r.message);
}

void TGoodsLand::bsSkinSpbtnMuitArrivedClick()
{
    DataSet *ds = goods();
    if (!ds)
        return;
    // The entry is built once, before the run, so the whole batch works from the same typed
    // values.
    const Arrival::BatchResult r = Arrival::arriveFromCurrent(
        *ds, entry(), CurrentUser::name(), [this](const QString &q) { return askToGoOn(q); });
    // At most one message appears: an invalid entry takes precedence over missing rows, and with
    // neither the run ends without a word.
    if (!r.invalid.isEmpty())
        info(r.invalid);
    else if (!r.missing.isEmpty())
        info(Arrival::missingText());
}

void TGoodsLand::bsSkinSpbtnCancelMuitClick()
{
    DataSet *ds = goods();
    if (!ds)
        return;
    // No entry is passed, so unlike the downward arrival there is no invalid input to report, only
    // missing rows.
    const Arrival::BatchResult r = Arrival::undoFromCurrent(
        *ds, CurrentUser::name(), [this](const QString &q) { return askToGoOn(q); });
    if (!r.missing.isEmpty())
        info(Arrival::missingText());
}

void TGoodsLand::bsSkinSpbtnCancelClick()
{
    // The date has to be set after the clearing, which would otherwise empty it again.
    ClearInputs(panel());
    EdtArriveDate->setText(ServerTimeText());
}

void TGoodsLand::EdtPPercentageChange()
{
    // Without an open, non-empty list the weight stays an invalid QVariant, and feeText() is
    // called with that. The result replaces whatever is in the fee field, so a fee typed by hand
    // lasts only until the rate changes.
    DataSet *ds = goods();
    const QVariant weight = ds && ds->isOpen() && !ds->isEmpty()
                                ? ds->value(QStringLiteral("GoodsWeight"))
                                : QVariant();
    EdtPickUpCost->setText(Arrival::feeText(EdtPPercentage->text(), weight));
}

void TGoodsLand::EdtPickUpCostDblClick()
{
    EdtPPercentageChange();
}

bool TGoodsLand::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdtPickUpCost && event->type() == QEvent::MouseButtonDblClick) {
        EdtPickUpCostDblClick();
        // Returning true swallows the double-click, so the line edit does not also select the word
        // under the mouse. Everything else goes on to the base class.
        return true;
    }
    return TChildBasic1::eventFilter(watched, event);
}

void openGoodsLand(MainHost *host)
{
    openChild<TGoodsLand>(OpenMode::NonModal, host);
}
