/*
 * Shows the current consignment result set as a grid, with two totals lines below it and three
 * floating panels for locating or deleting, for signatory entry and for one agent's totals. The
 * rows belong to the data module's SmpDsGoodsInfo, which goods() looks up on each use and which
 * may be null; the grid, the row colours, the locate and save handlers and the export work on its
 * current row. The constructor builds the grid before the rest, because the totals lines join the
 * layout made there and the panels are later centred over the grid. Data set signals hide an
 * emptied grid and enable or disable it, while showing it again is left to callers of showGrid().
 * Function keys mostly pass to the main window through its host.
 */
#include "TNavigation.h"

#include <algorithm>

#include "Guard.h"

#include "MoneyFormat.h"
#include "NumberFilter.h"
#include "QueryDeletion.h"

#include "DS2Excel.h"

#include <QDir>
#include <QFileInfo>
#include "DataSet.h"
#include "Decimal.h"
#include "Database.h"
#include "DbError.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FindPanel.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "ProjectGrid.h"
#include "Public.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

const QString kNumID = QStringLiteral("NumID");
// Shared by the locate panel and the signatory save, so both report a missing consignment in the
// same words.
const QString kNotFound = QStringLiteral("找不到匹配记录！");

// Takes red, green and blue from the low three bytes, so 0x112233 gives red 0x11, green 0x22 and
// blue 0x33; the top byte is forced to opaque.
QColor colour(quint32 rgb)
{
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// A panel whose background answers a click; clicks on its controls (labels
// included) do not count.
class ClickPanel : public QFrame
{
public:
    // The handler is moved in and may be empty, which the release handler checks. The background
    // is filled because the panel floats over the grid, which would otherwise show through.
    ClickPanel(QWidget *parent, std::function<void()> onClick)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        setAutoFillBackground(true);
    }

protected:
    // A label lets mouse presses through to its parent, so a press on one arrives here too;
    // childAt() tells it from a press on the bare background. Accepting the event keeps it from
    // going on to the widget underneath.
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton && !childAt(event->position().toPoint());
        event->accept();
    }
    // A click counts when both the press and the release hit bare background. The release is
    // delivered here even when the pointer has left the panel, hence the test against rect().
    // m_pressed is reset before the handler runs, as the handler may hide the panel.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = m_pressed && event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint()) &&
                           !childAt(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (click && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    // True between a left press on the background and the next release.
    bool m_pressed = false;
};

// Like the speed buttons of the other windows: clicked, never tabbed to.
void speedButtons(std::initializer_list<QPushButton *> buttons)
{
    // Without focus the buttons leave the cursor in the field being edited when they are clicked.
    for (QPushButton *b : buttons)
        b->setFocusPolicy(Qt::NoFocus);
}

// The columns of the result list: field, title and initial width.
QList<GridColumn> goodsColumns()
{
    // A plain literal type, so that the table below can be static constant data; the strings
    // become QString only in the loop.
    struct C {
        const char *field;
        const char *title;
        int width;
    };
    // The order here is the order in which the columns are handed to the grid. Field names must
    // match those of SmpDsGoodsInfo, since they tie a column to its data.
    static const C columns[] = {
        {"NumID", "编号", 23},
        {"Consign", "代理名称", 100},
        {"Transit", "运输公司", 10},
        {"ConsigneeInfo", "收货人信息", 96},
        {"ScheduledFlight", "航班号", 10},
        {"Waybill", "运单号", 55},
        {"BillID", "分单号", 48},
        {"FactDirection", "实际去向", 40},
        {"Direction", "去向", 35},
        {"GoodsCount", "件数", 40},
        {"ArrivedCount", "实到件数", 50},
        {"ComeInCount", "进仓件数", 50},
        {"GoodsWeight", "重量", 40},
        {"PPercentage", "提货费率", 40},
        {"PickUpCost", "提货成本", 40},
        {"SPercentage", "费率", 20},
        {"ServiceCharge", "提送费", 40},
        {"ArriveFreight", "到付费", 40},
        {"ForeordainFreight", "预付费", 40},
        {"TPercentage", "中转费率", 20},
        {"TransferCost", "中转成本", 40},
        {"GetMoneyTotal", "收银合计", 0},
        {"Gain", "毛利", 0},
        {"InputDate", "录入日期", 20},
        {"LabelState", "签收单情况", 20},
        {"DeliverRequest", "送货要求", 20},
        {"ArrivedState", "到达情况", 20},
        {"ArrivedDate", "到达日期", 20},
        {"InformState", "通知情况", 20},
        {"DeliverDate", "送货日期", 56},
        {"Motorman", "司机", 58},
        {"MatchCarDate", "配车时间", 56},
        {"Signatory", "签收人", 59},
        {"SignForDate", "签收日期", 61},
        {"GetMoneyMan", "收银员", 20},
        {"GetMoneyDate", "收银时间", 20},
        {"PrintMan", "打单人", 20},
        {"PrintCount", "打单次数", 20},
        {"ConfirmMan", "确收员", 20},
        {"ConfirmDate", "确收时间", 20},
        {"SettleAccountsMan", "结账人", 20},
        {"SettleAccountsDate", "结账时间", 20},
    };
    QList<GridColumn> result;
    for (const C &c : columns) {
        GridColumn g;
        g.field = QLatin1String(c.field);
        // The titles are Chinese and need UTF-8 decoding, while the field names are plain ASCII
        // and Latin-1 is enough for them.
        g.title = QString::fromUtf8(c.title);
        g.width = c.width;
        result.append(g);
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TNavigation::TNavigation(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("Navigation"));
    setWindowTitle(QStringLiteral("数据导航"));
    // Must exist before the panels are built, because each panel builder installs its edits in it.
    m_entry = new FieldEntry(this, FieldEntry::KeepOtherColours);

    // buildGrid() comes first: it creates the panel's layout, to which buildTotals() appends its
    // two lines. The three panels stay outside that layout and are positioned when shown.
    buildGrid();
    buildTotals();
    buildLocatePanel();
    buildSignatoryPanel();
    buildConsignPanel();

    // "确定" of the panel in its delete mode deletes the current consignment.
    connect(this, &TNavigation::deleteRequested, this, [this] { confirmQueryDeletion(this); });

    // Function keys reach the window before any of its controls.
    for (int key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F8})
        setFunctionKey(key, [this, key] { FormKeyDown(key); });

    auto *closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence::Close);
    // With this context the close shortcut works while the focus is on the window or on one of its
    // child controls.
    closeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);

    // The grid's enabled state follows the data set's state. Having this window as context ends
    // the connection when the window is destroyed, though the data module may live on.
    if (DmQuavik) {
        connect(DmQuavik, &TDmQuavik::goodsInfoStateChanged, this, [this](DataSet::State state) {
            dbgrdgoodsinfo->setEnabled(TDmQuavik::goodsGridEnabled(state));
        });
    }
    // Also when created directly rather than through openChild().
    if (!windowRef<TNavigation>().get())
        windowRef<TNavigation>().set(this);

    // Runs last because it uses the grid and the date picker created by the builders above.
    FormCreate();
}

TNavigation::~TNavigation() = default;

// Fills the client area from its origin at full width. With a client height of 700, a status bar
// of 20, a menu bar of 25 and docks of 30 and 30, the height is 700 - 20 - 25 - 30 - 30 = 595.
QRect TNavigation::navigationGeometry(const MainMetrics &m)
{
    return QRect(0, 0, m.clientWidth,
                 m.clientHeight - m.statusBarHeight - m.menuBarHeight - m.dock1Height -
                     m.dock2Height);
}

// Null when there is no data module, so callers test the result before using it. The data set
// belongs to the module, not to this window.
DataSet *TNavigation::goods() const
{
    return DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr;
}

// The window fills the main window's client area without a title bar, and
// keeps filling it when the main window changes size.
void TNavigation::FormCreate()
{
    // Inside an MDI area the window loses its frame and watches the area, whose resize events lead
    // to followArea() through eventFilter(). Outside one it is marked to start maximized instead.
    if (QMdiSubWindow *sub = subWindow()) {
        sub->setWindowFlags(sub->windowFlags() | Qt::FramelessWindowHint);
        if (QMdiArea *area = sub->mdiArea())
            area->installEventFilter(this);
    } else {
        setStartMaximized(true);
    }
    setFrameGeometry(navigationGeometry(metrics()));

    // With signals on, setting the date would run dtpSignForDateChange() and write a time into
    // EdtSignForDate. The field would then hold text nobody entered, and the check for empty input
    // in SpbtnSaveClick() would pass.
    DtpSignForDate->blockSignals(true);
    DtpSignForDate->setDate(QDate::currentDate());
    DtpSignForDate->blockSignals(false);

    dbgrdgoodsinfo->clearSort();

    // The grid shows only once a search or refresh finds rows.
    dbgrdgoodsinfo->hide();
    // The state signal connected in the constructor reports later changes, so the state at
    // creation has to be read here.
    if (DataSet *ds = goods())
        dbgrdgoodsinfo->setEnabled(TDmQuavik::goodsGridEnabled(ds->state()));
}

// Recomputes the place from the current metrics; does nothing for a window outside an MDI area.
void TNavigation::followArea()
{
    if (subWindow())
        setFrameGeometry(navigationGeometry(metrics()));
}

void TNavigation::buildGrid()
{
    // buildTotals() later appends to this same layout through panel()->layout().
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The grid sits at the top left of the panel, so a panel centred on it
    // is centred by the grid's size alone.
    auto *area = new QWidget(panel());
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    dbgrdgoodsinfo = new ProjectGrid(area);
    dbgrdgoodsinfo->setObjectName(QStringLiteral("dbgrdgoodsinfo"));
    dbgrdgoodsinfo->setColumns(goodsColumns());
    dbgrdgoodsinfo->setGridColour(colour(NavigationRules::kGridColour));
    dbgrdgoodsinfo->setDataSet(goods());
    areaLayout->addWidget(dbgrdgoodsinfo);
    // The stretch gives spare height to the area, not to the totals lines. The area itself stays
    // visible when the grid in it is hidden, so the totals keep their place at the bottom.
    layout->addWidget(area, 1);

    // Only the current row gets colours of its own: a background chosen by its state and a fixed
    // text colour. The other rows return an empty RowColours. The data set is fetched on each
    // call, so none is held by the function.
    dbgrdgoodsinfo->setRowColourFunction([this](int row) {
        DataSet *ds = goods();
        if (!ds || row != ds->currentRow())
            return ProjectGrid::RowColours{};
        return ProjectGrid::RowColours{
            colour(NavigationRules::rowState(NavigationRules::rowValues(*ds, row)).background),
            colour(NavigationRules::kCurrentRowText)};
    });
    // The cell under the pointer is ignored: the hint describes the current row wherever the mouse
    // is.
    dbgrdgoodsinfo->setHintFunction([this](int, int) { return gridHint(); });
    dbgrdgoodsinfo->setSortHandler([this](int column) { dbgrdgoodsinfoTitleClick(column); });
    connect(dbgrdgoodsinfo, &ProjectGrid::gridDoubleClicked, this,
            [this] { dbgrdgoodsinfoDblClick(); });

    PmNvg = new QMenu(this);
    PmNvg->setObjectName(QStringLiteral("PmNvg"));
    MiCopy = PmNvg->addAction(QStringLiteral("复制"));
    MiCopy->setObjectName(QStringLiteral("MiCopy"));
    PmSignatoryInfo = PmNvg->addAction(QStringLiteral("签收信息"));
    PmSignatoryInfo->setObjectName(QStringLiteral("PmSignatoryInfo"));
    connect(MiCopy, &QAction::triggered, this, [this] { MiCopyClick(); });
    connect(PmSignatoryInfo, &QAction::triggered, this, [this] { PmSignatoryInfoClick(); });
    dbgrdgoodsinfo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the grid's viewport, so it is mapped to the screen from there
    // and not from the grid's outer frame.
    connect(dbgrdgoodsinfo, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PmNvg->popup(dbgrdgoodsinfo->viewport()->mapToGlobal(pos));
    });

    // Catches the data set being emptied or closed by other windows too, since they work on the
    // same SmpDsGoodsInfo.
    if (DataSet *ds = goods())
        connect(ds, &DataSet::reset, this, [this] { onGoodsReset(); });
}

void TNavigation::onGoodsReset()
{
    // An emptied or closed result set is not shown; showing rows again is the
    // business of the search and the refresh.
    DataSet *ds = goods();
    // Hides only. A reset that brings rows leaves the grid as it was, so a caller that loads rows
    // must also show it.
    if (!ds || !ds->isOpen() || ds->isEmpty())
        dbgrdgoodsinfo->hide();
}

void TNavigation::buildTotals()
{
    // Each line is five groups of three panels: caption, value, unit. The empty strings are the
    // values, at indexes 1, 4, 7, 10 and 13, which totalsValue() computes.
    static const char *const texts[2][kTotalsPanels] = {
        {"票数", "", "票", "件数", "", "件", "重量", "", "KG", "到付", "", "元", "预付", "", "元"},
        {"中转", "", "元", "提送", "", "元", "运费", "", "元", "收银", "", "元", "毛利", "", "元"},
    };
    QFrame *lines[2];
    for (int line = 0; line < 2; ++line) {
        auto *bar = new QFrame(panel());
        bar->setObjectName(line == 0 ? QStringLiteral("total1") : QStringLiteral("total2"));
        bar->setFrameShape(QFrame::StyledPanel);
        bar->setAutoFillBackground(true);
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, colour(NavigationRules::kTotalsColour));
        bar->setPalette(p);
        auto *h = new QHBoxLayout(bar);
        h->setContentsMargins(2, 1, 2, 1);
        h->setSpacing(2);
        for (int i = 0; i < kTotalsPanels; ++i) {
            auto *l = new QLabel(QString::fromUtf8(texts[line][i]), bar);
            l->setObjectName(QStringLiteral("total%1_%2").arg(line + 1).arg(i));
            // The place within a group: 0 for the caption, 1 for the value, 2 for the unit.
            const int kind = i % 3;
            // Minimum widths: 30 for a caption, 100 for a value, 20 for a unit and 50 for the last
            // unit of the line.
            const int base = kind == 0 ? 30 : kind == 1 ? 100 : (i == kTotalsPanels - 1 ? 50 : 20);
            // A caption or unit is never cut ("KG" is wider than "元"); the
            // two lines keep their panels under each other.
            int text = 0;
            // Measures the text at this index in both lines and keeps the wider one. At index 8
            // that is \"KG\" above and \"元\" below, so both panels become wide enough for \"KG\"
            // and stay aligned.
            for (const auto &lineTexts : texts)
                text = std::max(text, l->fontMetrics().horizontalAdvance(
                                          QString::fromUtf8(lineTexts[i])));
            l->setFixedWidth(std::max(base, text + 2 * l->frameWidth() + 6));
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            if (kind == 1)
                l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(l);
            m_totals[line][i] = l;
        }
        h->addStretch(1);
        panel()->layout()->addWidget(bar);
        lines[line] = bar;
    }
    total1 = lines[0];
    total2 = lines[1];
}

// The line counts from 1, as in total1 and total2, while the index counts from 0. Anything outside
// gives null.
QLabel *TNavigation::totalsPanel(int line, int index) const
{
    if (line < 1 || line > 2 || index < 0 || index >= kTotalsPanels)
        return nullptr;
    return m_totals[line - 1][index];
}

QLabel *TNavigation::totalsValue(int i) const
{
    if (i < 0 || i >= kTotalsValues)
        return nullptr;
    return totalsPanel(i < 5 ? 1 : 2, (i % 5) * 3 + 1);
}

// The array must hold kTotalsValues numbers in the order of totalsValue(). The numbers are kept
// unrounded in m_totalsShown beside the displayed text, so subtractTotals() need not parse the
// labels.
void TNavigation::setTotals(const double values[kTotalsValues])
{
    m_totalsShown.emplace();
    for (int i = 0; i < kTotalsValues; ++i) {
        (*m_totalsShown)[i] = values[i];
        // The counts are whole; weight and money read as in the grid.
        totalsValue(i)->setText(i < 2 ? FloatText(values[i]) : MoneyFormat::text(values[i]));
    }
}

void TNavigation::subtractTotals(const double share[kTotalsValues])
{
    // With no totals on display there is nothing to reduce, and the line stays blank.
    if (!m_totalsShown)
        return;
    // A copy is needed: setTotals() creates m_totalsShown anew before it reads its argument, so
    // passing the stored array itself would lose the values.
    std::array<double, kTotalsValues> left = *m_totalsShown;
    // Subtracted at four places, as the amounts are kept: no binary residue
    // ("200.20000000000002") shows up in the line.
    for (int i = 0; i < kTotalsValues; ++i)
        left[i] = (Decimal::fromVariant(left[i]) - Decimal::fromVariant(share[i])).toDouble();
    // Goes through setTotals() so the stored numbers and the labels change together. For example,
    // 300.3 less a share of 100.1 is stored and shown from 200.2.
    setTotals(left.data());
}

void TNavigation::clearTotals()
{
    // Forgetting the numbers along with the labels makes a later subtractTotals() do nothing,
    // where it would otherwise bring old totals back.
    m_totalsShown.reset();
    for (int i = 0; i < kTotalsValues; ++i)
        totalsValue(i)->clear();
}

// Builds one panel holding the controls of both the locate and the delete mode; showLocateDel()
// chooses which of them are visible. It starts hidden and has no place in the panel's layout.
void TNavigation::buildLocatePanel()
{
    auto *pa = new ClickPanel(panel(), [this] { PaLocateDelClick(); });
    PaLocateDel = pa;
    pa->setObjectName(QStringLiteral("PaLocateDel"));
    QPalette p = pa->palette();
    p.setColor(QPalette::Window, colour(NavigationRules::kGridColour));
    pa->setPalette(p);

    LaID = makeLabel(pa, QStringLiteral("LaID"), QStringLiteral("编号"));
    EdtId = makeEdit(pa, QStringLiteral("EdtId"));
    NumberFilter::install(EdtId, NumberFilter::Kind::Digits);
    LaInfo = makeLabel(pa, QStringLiteral("LaInfo"), QStringLiteral("收货人信息"));
    EdtInfo = makeEdit(pa, QStringLiteral("EdtInfo"));
    LaDelete = makeLabel(pa, QStringLiteral("LaDelete"), QStringLiteral("请填入删除原因"));
    MemDelete = new QPlainTextEdit(pa);
    MemDelete->setObjectName(QStringLiteral("MemDelete"));
    // Tab leaves the memo for the next control, where a text edit would by default insert a tab
    // character.
    MemDelete->setTabChangesFocus(true);
    SpbtnOk = makeButton(pa, QStringLiteral("SpbtnOk"), QStringLiteral("确定"));
    SpbtnCancel = makeButton(pa, QStringLiteral("SpbtnCancel"), QStringLiteral("取消"));
    speedButtons({SpbtnOk, SpbtnCancel});

    auto *g = new QGridLayout(pa);
    g->setContentsMargins(12, 12, 12, 12);
    g->addWidget(LaID, 0, 0);
    g->addWidget(EdtId, 0, 1);
    g->addWidget(LaInfo, 1, 0);
    g->addWidget(EdtInfo, 1, 1);
    g->addWidget(LaDelete, 2, 0, 1, 2);
    g->addWidget(MemDelete, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpbtnOk);
    buttons->addWidget(SpbtnCancel);
    g->addLayout(buttons, 4, 0, 1, 2);
    pa->setFixedSize(300, 190);

    // The panel starts out in locate mode. SpbtnOkClick() reads the mode from the visibility of
    // MemDelete, so these hidden flags are state and not mere appearance.
    LaDelete->hide();
    MemDelete->hide();
    pa->hide();

    setTabOrder(EdtId, EdtInfo);
    setTabOrder(EdtInfo, MemDelete);
    m_entry->install({EdtId, EdtInfo, MemDelete});
    // A scanned number arrives as digits and Enter: with a number typed,
    // Enter locates at once; an empty number field still moves on.
    m_entry->setEnterAction(EdtId, [this] {
        if (EdtId->text().isEmpty())
            EdtInfo->setFocus();
        else
            Guard::run(this, [this] { SpbtnOkClick(); });
    });
    connect(SpbtnOk, &QPushButton::clicked, this, [this] { SpbtnOkClick(); });
    connect(SpbtnCancel, &QPushButton::clicked, this, [this] { SpbtnCancelClick(); });
}

// Builds the entry panel for signatory, time and remark. EdtNumID may stay empty, in which case
// the save applies to the current row.
void TNavigation::buildSignatoryPanel()
{
    auto *pa = new ClickPanel(panel(), [this] { PaSignatoryClick(); });
    PaSignatory = pa;
    pa->setObjectName(QStringLiteral("PaSignatory"));

    EdtNumID = makeEdit(pa, QStringLiteral("EdtNumID"));
    NumberFilter::install(EdtNumID, NumberFilter::Kind::Digits);
    EdtSignatory = makeEdit(pa, QStringLiteral("EdtSignatory"));
    EdtSignForDate = makeEdit(pa, QStringLiteral("EdtSignForDate"));
    DtpSignForDate = new QDateEdit(pa);
    DtpSignForDate->setObjectName(QStringLiteral("DtpSignForDate"));
    DtpSignForDate->setCalendarPopup(true);
    DtpSignForDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    MemRemark = new QPlainTextEdit(pa);
    MemRemark->setObjectName(QStringLiteral("MemRemark"));
    MemRemark->setTabChangesFocus(true);
    SpbtnSave = makeButton(pa, QStringLiteral("SpbtnSave"), QStringLiteral("保存"));
    SpbtnCancelSave = makeButton(pa, QStringLiteral("SpbtnCancelSave"), QStringLiteral("取消"));
    speedButtons({SpbtnSave, SpbtnCancelSave});

    auto *g = new QGridLayout(pa);
    g->setContentsMargins(12, 12, 12, 12);
    g->addWidget(makeLabel(pa, {}, QStringLiteral("编号")), 0, 0);
    g->addWidget(EdtNumID, 0, 1, 1, 2);
    g->addWidget(makeLabel(pa, {}, QStringLiteral("签 收 人")), 1, 0);
    g->addWidget(EdtSignatory, 1, 1, 1, 2);
    g->addWidget(makeLabel(pa, {}, QStringLiteral("签收时间")), 2, 0);
    g->addWidget(EdtSignForDate, 2, 1);
    g->addWidget(DtpSignForDate, 2, 2);
    g->addWidget(makeLabel(pa, {}, QStringLiteral("备    注")), 3, 0, Qt::AlignTop);
    g->addWidget(MemRemark, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpbtnSave);
    buttons->addWidget(SpbtnCancelSave);
    g->addLayout(buttons, 4, 0, 1, 3);
    pa->setFixedSize(360, 230);
    pa->hide();

    setTabOrder(EdtNumID, EdtSignatory);
    setTabOrder(EdtSignatory, EdtSignForDate);
    setTabOrder(EdtSignForDate, MemRemark);
    // The picker comes after the remark, so Tab passes through the text fields first; it is also
    // left out of the field entry handling installed below.
    setTabOrder(MemRemark, DtpSignForDate);
    m_entry->install({EdtNumID, EdtSignatory, EdtSignForDate, MemRemark});
    // Picking a date rewrites EdtSignForDate; the save reads that edit and not the picker.
    connect(DtpSignForDate, &QDateEdit::dateChanged, this, [this] { dtpSignForDateChange(); });
    connect(SpbtnSave, &QPushButton::clicked, this, [this] { SpbtnSaveClick(); });
    connect(SpbtnCancelSave, &QPushButton::clicked, this, [this] { SpbtnCancelSaveClick(); });
}

void TNavigation::buildConsignPanel()
{
    auto *pa = new ClickPanel(panel(), [this] { PaConsignDateClick(); });
    PaConsignDate = pa;
    pa->setObjectName(QStringLiteral("PaConsignDate"));

    LaConsign = makeLabel(pa, QStringLiteral("LaConsign"), QString());
    LaConsign->setAlignment(Qt::AlignCenter);
    QFont f = LaConsign->font();
    f.setBold(true);
    LaConsign->setFont(f);

    auto *g = new QGridLayout(pa);
    g->setContentsMargins(12, 12, 12, 12);
    g->addWidget(LaConsign, 0, 0, 1, 2);
    // The edit member points at the window's own pointer, so the loop can create each control and
    // store it in the matching field.
    struct Row {
        const char *caption;
        const char *name;
        QLineEdit **edit;
    };
    const Row rows[] = {
        {"票  数：", "EdtRedCount", &EdtRedCount},
        {"件  数：", "EdtGoodCount", &EdtGoodCount},
        {"重  量：", "EdtGoodWeight", &EdtGoodWeight},
        {"到付费：", "EdtArriveFreight", &EdtArriveFreight},
        {"预付费：", "EdtForeordainFreight", &EdtForeordainFreight},
        {"提送费：", "EdtCharge", &EdtCharge},
        {"收入：", "EdtTotal", &EdtTotal},
    };
    // Row 0 holds the agent's name, so the captions and edits start at row 1.
    int r = 1;
    // Read-only fields wear the panel's colour, which the entry colour leaves alone.
    const QColor readOnly = colour(NavigationRules::kGridColour);
    for (const Row &row : rows) {
        QLineEdit *e = makeEdit(pa, QLatin1String(row.name));
        e->setReadOnly(true);
        FieldEntry::setFieldColour(e, readOnly);
        *row.edit = e;
        g->addWidget(makeLabel(pa, {}, QString::fromUtf8(row.caption)), r, 0, Qt::AlignRight);
        g->addWidget(e, r, 1);
        m_entry->install(e);
        ++r;
    }
    pa->setFixedSize(260, 250);
    pa->hide();
}

// --- state of the current row -------------------------------------------------------------------

NavigationRules::RowState TNavigation::currentRowState() const
{
    DataSet *ds = goods();
    if (!ds || ds->currentRow() < 0)
        return NavigationRules::rowState({});
    return NavigationRules::rowState(NavigationRules::rowValues(*ds, ds->currentRow()));
}

// Checks for a row itself, so that without one no hint appears, whatever the state of empty values
// would say.
QString TNavigation::gridHint() const
{
    DataSet *ds = goods();
    if (!ds || ds->currentRow() < 0)
        return QString();
    return currentRowState().hint;
}

// --- helpers ---------------------------------------------------------------------------------

void TNavigation::cancelPending()
{
    // Drops an unfinished edit or insert without posting it. The locate and the signatory save
    // call this first, so they start from stored rows.
    DataSet *ds = goods();
    if (ds && (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert))
        ds->cancel();
}

void TNavigation::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

bool TNavigation::eventFilter(QObject *watched, QEvent *event)
{
    // The area is looked up anew at each event, so only the one now holding the window counts. The
    // event then goes on to the base class, and the area still handles its own resize.
    if (event->type() == QEvent::Resize && subWindow() && watched == subWindow()->mdiArea()) {
        followArea();
    }
    return TChildBasic1::eventFilter(watched, event);
}

// --- function keys ---------------------------------------------------------------------------

bool TNavigation::FormKeyDown(int key)
{
    // The commands are the main window's, with its rights and conditions;
    // without a main window the keys are still the window's and do nothing.
    MainHost *main = host();
    auto run = [main](const char *item) {
        if (main)
            main->runCommand(QLatin1String(item));
    };
    // The cases are the same six keys that the constructor registers; a new key has to be added in
    // both places. The result says whether the key belongs to this window, not whether a command
    // ran.
    switch (key) {
    case Qt::Key_F1:
        if (main)
            main->openSearch();
        return true;
    case Qt::Key_F2:
        run("MiDriver");
        return true;
    case Qt::Key_F3:
        run("MiFaxInPut");
        return true;
    case Qt::Key_F4:
        if (main)
            main->lockScreen();
        return true;
    case Qt::Key_F5:
        if (main)
            main->refreshResult();
        return true;
    case Qt::Key_F8:
        run("MiFlowTrack");
        return true;
    default:
        return false;
    }
}

// --- sorting ---------------------------------------------------------------------------------

void TNavigation::dbgrdgoodsinfoTitleClick(int column)
{
    // The grid keeps the sort memory and drops its arrow when the rows are
    // read again, so a refresh or a new search never shows a stale order.
    dbgrdgoodsinfo->sortByTitle(column);
}

QString TNavigation::lastSortedField() const
{
    return dbgrdgoodsinfo->lastSortedField();
}

int TNavigation::sortClickCount() const
{
    return dbgrdgoodsinfo->sortClickCount();
}

// --- agent totals ------------------------------------------------------------------------------

void TNavigation::dbgrdgoodsinfoDblClick()
{
    ShowConsignTotals();
}

// Returns true only when the panel has been filled and shown. Without a data set, without totals
// for the current row or after a database error, which is reported, the panel keeps its former
// contents.
bool TNavigation::ShowConsignTotals()
{
    DataSet *ds = goods();
    if (!ds)
        return false;
    QString consign;
    ConsignTotals t;
    // Both results arrive in local variables, so the controls are touched only after the whole
    // calculation has succeeded.
    try {
        if (!currentConsignTotals(*ds, &consign, &t))
            return false;
    } catch (const DbError &e) {
        DialogService::instance()->showError(e, this);
        return false;
    }
    LaConsign->setText(consign);
    EdtRedCount->setText(FloatText(t.count));
    EdtGoodCount->setText(FloatText(t.goodsCount));
    EdtGoodWeight->setText(MoneyFormat::text(t.goodsWeight));
    EdtCharge->setText(MoneyFormat::text(t.serviceCharge));
    EdtArriveFreight->setText(MoneyFormat::text(t.arriveFreight));
    EdtForeordainFreight->setText(MoneyFormat::text(t.foreordainFreight));
    EdtTotal->setText(MoneyFormat::text(t.total));
    // Centred at each showing, because the grid may have changed size since the last time.
    centreOver(PaConsignDate, dbgrdgoodsinfo);
    PaConsignDate->show();
    PaConsignDate->raise();
    return true;
}

void TNavigation::PaConsignDateClick()
{
    PaConsignDate->hide();
}

// --- copy --------------------------------------------------------------------------------------

void TNavigation::MiCopyClick()
{
    DataSet *ds = goods();
    const int column = dbgrdgoodsinfo->currentColumn();
    // Without a current cell the clipboard keeps what it holds.
    if (!ds || ds->currentRow() < 0 || column < 0)
        return;
    // Takes the text from the grid's model, so the copy reads as the cell does and not as the raw
    // field value.
    QApplication::clipboard()->setText(
        dbgrdgoodsinfo->dataModel()->valueText(ds->currentRow(), column));
}

// --- locate panel ------------------------------------------------------------------------------

bool TNavigation::isGridShown() const
{
    // Asks whether the grid would be visible if this window were, so the answer does not depend on
    // the window itself being hidden.
    return dbgrdgoodsinfo->isVisibleTo(this);
}

void TNavigation::showGrid(bool visible)
{
    dbgrdgoodsinfo->setVisible(visible);
}

void TNavigation::showLocatePanel()
{
    showLocateDel(false);
}

void TNavigation::showDeletePanel()
{
    showLocateDel(true);
}

// One panel, two modes: which controls show tells "确定" what to do.
void TNavigation::showLocateDel(bool deleting)
{
    // The casts give the list a single element type; the loop could not deduce one from labels and
    // edits mixed.
    for (QWidget *w : {static_cast<QWidget *>(LaInfo), static_cast<QWidget *>(LaID),
                       static_cast<QWidget *>(EdtId), static_cast<QWidget *>(EdtInfo)})
        w->setVisible(!deleting);
    LaDelete->setVisible(deleting);
    MemDelete->setVisible(deleting);
    // Fetched, centred and raised anew each time, since the panel overlaps the grid and has no
    // layout to place it.
    centreOver(PaLocateDel, dbgrdgoodsinfo);
    PaLocateDel->show();
    PaLocateDel->raise();
    if (deleting)
        MemDelete->setFocus();
    else
        EdtId->setFocus();
}

// In delete mode it only emits deleteRequested(), and the handler connected in the constructor
// takes over. In locate mode a number, a consignee or both may be given; both must then match the
// same row.
void TNavigation::SpbtnOkClick()
{
    if (MemDelete->isVisibleTo(PaLocateDel)) {
        emit deleteRequested();
        return;
    }
    const QString id = EdtId->text();
    const QString consignee = EdtInfo->text();
    // An empty number is allowed here, since the consignee alone can be the condition. A bad
    // number is cleared and asked for again, and TextToFloat() below is reached only with text
    // that passed this test.
    if (!id.isEmpty() && !IsNumber(id)) {
        info(QStringLiteral("非法编号！"));
        EdtId->clear();
        EdtId->setFocus();
        return;
    }
    if (id.isEmpty() && consignee.isEmpty()) {
        info(QStringLiteral("请填写条件！"));
        EdtId->setFocus();
        return;
    }
    DataSet *ds = goods();
    // Stays false when the data set is missing or closed, which the user sees as the ordinary
    // message for no match.
    bool found = false;
    if (ds && ds->isOpen()) {
        cancelPending();
        // The two lists run in parallel: each value belongs to the field at the same position.
        QStringList fields;
        QVariantList values;
        if (!id.isEmpty()) {
            fields << kNumID;
            values << TextToFloat(id);
        }
        if (!consignee.isEmpty()) {
            fields << QStringLiteral("ConsigneeInfo");
            values << consignee;
        }
        // The consignee is matched as a case-sensitive prefix; the number exactly.
        found = ds->locate(fields, values,
                           consignee.isEmpty() ? DataSet::NoOptions : DataSet::PartialKey);
    }
    // A hit hides the panel but leaves the text in its fields; a miss leaves the panel open so
    // that the condition can be corrected. The fields are emptied by SpbtnCancelClick().
    if (found)
        PaLocateDel->hide();
    else
        info(kNotFound);
}

// Clears the fields of both modes, so no old reason or number is left when the panel opens in the
// other mode.
void TNavigation::SpbtnCancelClick()
{
    EdtId->clear();
    EdtInfo->clear();
    MemDelete->clear();
    PaLocateDel->hide();
}

void TNavigation::PaLocateDelClick()
{
    SpbtnCancelClick();
}

// --- signatory panel ---------------------------------------------------------------------------

void TNavigation::PmSignatoryInfoClick()
{
    // Opens with whatever the fields hold from before; they are emptied on cancelling, not here.
    centreOver(PaSignatory, dbgrdgoodsinfo);
    PaSignatory->show();
    PaSignatory->raise();
    EdtNumID->setFocus();
}

// Joins the picked date and the present local time with a space, replacing whatever was in the
// edit, typed text included.
void TNavigation::dtpSignForDateChange()
{
    EdtSignForDate->setText(DtpSignForDate->date().toString(QStringLiteral("yyyy-MM-dd")) +
                            QLatin1Char(' ') + LocalTimeText());
}

// Checks the input, finds the consignment number, writes through UpdateSignatory and then rereads
// the row if it is in the result. Each failure returns before the success message and leaves the
// panel open with its entries.
void TNavigation::SpbtnSaveClick()
{
    const QString signatory = EdtSignatory->text();
    const QString time = EdtSignForDate->text();
    const QString remark = MemRemark->toPlainText();
    // One filled field of the three is enough; blanks alone do not count. The number is left out
    // of the test, since it only names the target.
    if ((signatory + time + remark).trimmed().isEmpty()) {
        info(QStringLiteral("请填写签收信息！"));
        EdtSignatory->setFocus();
        return;
    }
    DataSet *ds = goods();
    if (!ds || !ds->isOpen())
        return;
    cancelPending();

    // The log line records the signatory, time and remark as typed, in braces and separated by
    // commas, with the user's name and the server's time in front. The signatory and the remark
    // are trimmed only for the update itself.
    const QString line = QStringLiteral("(@)") + CurrentUser::name() + QLatin1Char(' ') +
                         ServerTimeText() +
                         QStringLiteral(" 对签收人信息进行了修改，修改内容为：{") + signatory +
                         QLatin1Char(',') + time + QLatin1Char(',') + remark + QLatin1Char('}');

    // The target: the current consignment, or the one numbered, which becomes
    // current when the result set holds it.
    int numId = 0;
    // Tells whether the target is the data set's current row, and so whether reloadCurrent() would
    // read the right one.
    bool inResult = false;
    const QString numText = EdtNumID->text();
    if (numText.isEmpty()) {
        if (ds->currentRow() < 0) {
            info(kNotFound);
            EdtNumID->setFocus();
            return;
        }
        numId = ds->value(kNumID).toInt();
        inResult = true;
    } else {
        // Text that does not convert to an integer is reported here, before anything is written.
        try {
            numId = TextToInt(numText);
        } catch (const ConversionError &e) {
            DialogService::instance()->showError(e.message(), this);
            return;
        }
        // A number absent from the result is no error: the update still goes to the database, and
        // only the reload is skipped.
        inResult = ds->locate(kNumID, numId);
    }

    try {
        // One guarded update writes the signatory, appends the remark and the
        // log line inside the database, so that lines another desk appended
        // meanwhile are kept; the result row is then read back as stored.
        const bool exists = Procedures::UpdateSignatory(
            Database::main(), numId, signatory.trimmed(), time, line, remark.trimmed());
        // False means that no consignment has this number; the focus returns to the number field
        // for another try.
        if (!exists) {
            info(kNotFound);
            EdtNumID->setFocus();
            return;
        }
        if (inResult)
            ds->reloadCurrent();
    } catch (const DbError &e) {
        DialogService::instance()->showError(e, this);
        return;
    }
    info(QStringLiteral("签收信息保存成功！"));
}

// Empties the inputs before hiding, so the next opening starts blank. A click on the panel's
// background ends here as well.
void TNavigation::SpbtnCancelSaveClick()
{
    ClearInputs(PaSignatory);
    PaSignatory->hide();
}

void TNavigation::PaSignatoryClick()
{
    SpbtnCancelSaveClick();
}

// --- functions for the main window ----------------------------------------------------------

TNavigation *openNavigation(MainHost *host)
{
    return openChild<TNavigation>(OpenMode::NonModal, host);
}

// Writes the rows of the open query window to path. Returns false without a message when there is
// no window or no open data set, or when the user declines the other format; a failed export is
// reported first.
bool exportQueryGrid(const QString &path)
{
    TNavigation *w = windowRef<TNavigation>().get();
    if (!w)
        return false;
    DataSet *ds = w->dbgrdgoodsinfo->dataSet();
    if (!ds || !ds->isOpen())
        return false;
    // Uses the grid's export columns together with the data set, so the file follows the grid's
    // column setup and not the raw field list.
    TDS2Excel exporter(ds, w->dbgrdgoodsinfo->exportColumns());
    QString target = path;
    if (TDS2Excel::formatOf(path) == TDS2Excel::Format::Xls && exporter.exceedsXls(true)) {
        // Rather than cut the result, the workbook format that holds it is offered.
        const bool xlsx = DialogService::instance()->askYesNo(
            QStringLiteral("查询结果共 %1 行，超过 .xls 文件最多能容纳的 %2 行。\n"
                           "是否改存为 .xlsx 文件（Excel 2007 及以后版本，不限行数）？")
                .arg(ds->rowCount())
                .arg(TDS2Excel::maxDataRows(true)),
            DialogService::applicationTitle(), w);
        if (!xlsx)
            return false;
        // Keeps the folder and swaps only the last suffix: \"may.north.xls\" becomes
        // \"may.north.xlsx\", because completeBaseName() keeps the earlier dots.
        const QFileInfo info(path);
        target = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xlsx"));
    }
    if (exporter.ExportToFile(target, QString(), true))
        return true;
    DialogService::instance()->information(exporter.errorString(),
                                           DialogService::applicationTitle(), w);
    return false;
}
