/*
 * Looks consignments up by a typed key and shows one consignment's history as step labels, a stage
 * table and a log table. A search fills m_matches: a single match is shown at once, while several
 * go into a pick list whose scroll signal leads to matchChosen. Either way showConsignment fetches
 * a Timeline and showTimeline puts it on the screen. The Timeline kept in m_timeline is the shared
 * state: printing uses it, and matchChosen compares against it to avoid loading the same
 * consignment twice. The opener can also start from the query window's current row.
 */
#include "TFlowTrack.h"

#include "DataSet.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "TNavigation.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// These field lists serve twice: to set the tables up with the window, and to start them afresh
// before each new filling. The names have to agree with the grid columns and the setValue calls
// below. NumID is a 64-bit number because matchChosen reads it back as the consignment's id.
const QList<DataField> kMatchFields = {{QStringLiteral("NumID"), QMetaType::LongLong},
                                       {QStringLiteral("State")},
                                       {QStringLiteral("InputDate")},
                                       {QStringLiteral("Consign")},
                                       {QStringLiteral("Waybill")},
                                       {QStringLiteral("BillID")},
                                       {QStringLiteral("ConsigneeInfo")}};
const QList<DataField> kStepFields = {{QStringLiteral("Step")},
                                      {QStringLiteral("Time")},
                                      {QStringLiteral("UserName")},
                                      {QStringLiteral("Detail")}};
const QList<DataField> kLogFields = {{QStringLiteral("Line"), QMetaType::Int},
                                     {QStringLiteral("Time")},
                                     {QStringLiteral("UserName")},
                                     {QStringLiteral("Action")}};

const QString kNotFound = QStringLiteral("没有找到匹配记录！");

ProjectGrid *grid(QWidget *parent, const char *name, DataSet *ds, const QList<GridColumn> &cols)
{
    auto *g = new ProjectGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setColumns(cols);
    g->setDataSet(ds);
    return g;
}

// Moves the content out of its first parent into a titled box, which owns it from then on.
QWidget *titled(QWidget *parent, const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    content->setParent(box);
    l->addWidget(content);
    return box;
}

// How a step of the row reads: reached in green, the current one bold on
// yellow, the stages still ahead grey.
QString stepStyle(bool reached, bool current)
{
    // Tested before reached, because a stage can be both, and the current one must not come out
    // plain green.
    if (current)
        return QStringLiteral("QLabel { background: #ffd54f; color: #000; font-weight: bold; "
                              "border: 2px solid #c62828; padding: 3px; }");
    if (reached)
        return QStringLiteral("QLabel { background: #c8e6c9; color: #1b5e20; "
                              "border: 1px solid #2e7d32; padding: 3px; }");
    return QStringLiteral("QLabel { background: #eeeeee; color: #9e9e9e; "
                          "border: 1px solid #bdbdbd; padding: 3px; }");
}

} // namespace

TFlowTrack::TFlowTrack(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TFlowTrack"));
    setWindowTitle(QStringLiteral("全程跟踪"));

    // The window is the parent of the three tables, so they are destroyed with it and the empty
    // destructor has nothing to free.
    m_matchSet = new DataSet(QStringLiteral("CdsFlowMatch"), this);
    m_matchSet->createInMemory(kMatchFields);
    m_stepSet = new DataSet(QStringLiteral("CdsFlowSteps"), this);
    m_stepSet->createInMemory(kStepFields);
    m_logSet = new DataSet(QStringLiteral("CdsFlowLog"), this);
    m_logSet->createInMemory(kLogFields);

    auto *outer = new QVBoxLayout(panel());
    auto *top = new QHBoxLayout;
    top->addWidget(makeLabel(panel(), QString(), QStringLiteral("编号/主单号/分单号/收货人手机")));
    EdtKey = makeEdit(panel(), QStringLiteral("EdtKey"));
    EdtKey->setMaxLength(100);
    top->addWidget(EdtKey, 1);
    bsSkinSpbtnFind =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查询"));
    bsSkinSpbtnPrint =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExit =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    top->addWidget(bsSkinSpbtnFind);
    top->addWidget(bsSkinSpbtnPrint);
    top->addWidget(bsSkinSpbtnExit);
    outer->addLayout(top);

    DbgEhMatch = grid(panel(), "DbgEhMatch", m_matchSet,
                      {{QStringLiteral("NumID"), QStringLiteral("编号"), 60},
                       {QStringLiteral("State"), QStringLiteral("状态"), 50},
                       {QStringLiteral("InputDate"), QStringLiteral("录入日期"), 120},
                       {QStringLiteral("Consign"), QStringLiteral("发货代理"), 80},
                       {QStringLiteral("Waybill"), QStringLiteral("主单号"), 90},
                       {QStringLiteral("BillID"), QStringLiteral("分单号"), 80},
                       {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息"), 160}});
    DbgEhMatch->setMaximumHeight(110);
    // Hidden until a search finds several matches. The hidden state also matters to matchChosen,
    // which does nothing while the list is out of use.
    DbgEhMatch->hide();
    outer->addWidget(DbgEhMatch);

    LblInfo = makeLabel(panel(), QStringLiteral("LblInfo"), QString());
    LblInfo->setWordWrap(true);
    outer->addWidget(LblInfo);
    LblDeleted = makeLabel(panel(), QStringLiteral("LblDeleted"), QString());
    LblDeleted->setStyleSheet(QStringLiteral("QLabel { color: #c62828; font-weight: bold; }"));
    LblDeleted->hide();
    outer->addWidget(LblDeleted);

    auto *steps = new QHBoxLayout;
    steps->setSpacing(2);
    // The size is read before the append, so the labels are named LblStep0, LblStep1 and so on.
    // The same position is the index by which showTimeline pairs a label with a stage.
    for (const QString &name : FlowTrack::stepNames()) {
        QLabel *l = makeLabel(panel(),
                              QStringLiteral("LblStep") + QString::number(stepLabels.size()), name);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(stepStyle(false, false));
        stepLabels.append(l);
        steps->addWidget(l, 1);
    }
    outer->addLayout(steps);

    DbgEhSteps = grid(panel(), "DbgEhSteps", m_stepSet,
                      {{QStringLiteral("Step"), QStringLiteral("阶段"), 60},
                       {QStringLiteral("Time"), QStringLiteral("时间"), 150},
                       {QStringLiteral("UserName"), QStringLiteral("操作人"), 70},
                       {QStringLiteral("Detail"), QStringLiteral("说明"), 300}});
    DbgEhLog = grid(panel(), "DbgEhLog", m_logSet,
                    {{QStringLiteral("Line"), QStringLiteral("序号"), 40},
                     {QStringLiteral("Time"), QStringLiteral("时间"), 150},
                     {QStringLiteral("UserName"), QStringLiteral("操作人"), 70},
                     {QStringLiteral("Action"), QStringLiteral("操作"), 340}});
    // Every stage in sight without scrolling (confirmation and settlement
    // are the last rows); the log takes the height left and scrolls.
    const int stepRows = int(FlowTrack::stepNames().size());
    // The header, one default row per stage, the frame at top and bottom and 2 spare pixels. With
    // 7 stages, rows of 24, a header of 26 and a frame of 1 that makes 26 + 168 + 2 + 2 = 198
    // pixels.
    DbgEhSteps->setMinimumHeight(DbgEhSteps->horizontalHeader()->sizeHint().height() +
                                 stepRows * DbgEhSteps->verticalHeader()->defaultSectionSize() +
                                 2 * DbgEhSteps->frameWidth() + 2);
    DbgEhLog->setMinimumHeight(4 * DbgEhLog->verticalHeader()->defaultSectionSize());
    outer->addWidget(titled(panel(), QStringLiteral("业务阶段"), DbgEhSteps), 0);
    outer->addWidget(titled(panel(), QStringLiteral("操作日志"), DbgEhLog), 1);

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(EdtKey, &QLineEdit::returnPressed, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    // The signal can come from the code moving the cursor as well as from the user, so matchChosen
    // decides whether a move counts.
    connect(m_matchSet, &DataSet::afterScroll, this, Guard::slot(this, [this] { matchChosen(); }));
}

TFlowTrack::~TFlowTrack() = default;

void TFlowTrack::bsSkinSpbtnFindClick()
{
    const QString key = EdtKey->text().trimmed();
    if (key.isEmpty()) {
        DialogService::instance()->information(QStringLiteral("请输入编号、单号或收货人手机！"),
                                               DialogService::applicationTitle(), this);
        EdtKey->setFocus();
        return;
    }
    // The user's branch goes with the key, here as in showConsignment, so the search and the
    // display work for the same branch.
    m_matches = FlowTrack::find(key, CurrentUser::branch());
    // Done before the outcomes part, so that no rows of the previous search remain whether none,
    // one or several are found.
    m_matchSet->createInMemory(kMatchFields);
    if (m_matches.isEmpty()) {
        DbgEhMatch->hide();
        // A default Timeline stands for nothing found: it empties the labels and tables and takes
        // the previous consignment away from printing.
        showTimeline(FlowTrack::Timeline());
        DialogService::instance()->information(kNotFound, DialogService::applicationTitle(), this);
        EdtKey->selectAll();
        EdtKey->setFocus();
        return;
    }
    if (m_matches.size() == 1) {
        DbgEhMatch->hide();
        showConsignment(m_matches.first().id);
        return;
    }
    // Several: the list to pick from; the first is shown until another is chosen.
    m_filling = true;
    // While m_filling is set, matchChosen ignores the cursor moves made by the appends and by
    // first(); otherwise half-filled rows could set off look-ups.
    for (const FlowTrack::Match &m : m_matches) {
        m_matchSet->append();
        m_matchSet->setValue(QStringLiteral("NumID"), m.id);
        m_matchSet->setValue(QStringLiteral("State"),
                             m.deleted ? QStringLiteral("已删除") : QStringLiteral("正常"));
        m_matchSet->setValue(QStringLiteral("InputDate"), m.inputDate);
        m_matchSet->setValue(QStringLiteral("Consign"), m.consign);
        m_matchSet->setValue(QStringLiteral("Waybill"), m.waybill);
        m_matchSet->setValue(QStringLiteral("BillID"), m.billId);
        m_matchSet->setValue(QStringLiteral("ConsigneeInfo"), m.consignee);
        m_matchSet->post();
    }
    m_matchSet->first();
    m_filling = false;
    DbgEhMatch->show();
    // Called by hand because the move to the first row was ignored during filling. The flag has to
    // be down and the list shown before this, or matchChosen would return at once.
    matchChosen();
}

void TFlowTrack::matchChosen()
{
    // isHidden tells whether the list itself was hidden, not whether it is on the screen, so the
    // test also holds while the window is not yet shown.
    if (m_filling || !m_matchSet->isOpen() || m_matchSet->isEmpty() || DbgEhMatch->isHidden())
        return;
    const qint64 id = m_matchSet->value(QStringLiteral("NumID")).toLongLong();
    // A signal for the consignment already shown causes no second fetch. If nothing was found last
    // time, the id alone does not count and the look-up is made.
    if (id != m_timeline.id || !m_timeline.found)
        showConsignment(id);
}

bool TFlowTrack::showConsignment(qint64 id)
{
    const FlowTrack::Timeline t = FlowTrack::timeline(id, CurrentUser::branch());
    // Shown even when not found, so a false result also means that the previous consignment is
    // gone from the window.
    showTimeline(t);
    return t.found;
}

void TFlowTrack::showTimeline(const FlowTrack::Timeline &t)
{
    // The copy is taken before the found test, so printing and matchChosen see the failed look-up
    // too. Both tables are emptied next for the same reason: the early return below must not leave
    // old rows.
    m_timeline = t;
    m_stepSet->createInMemory(kStepFields);
    m_logSet->createInMemory(kLogFields);
    LblDeleted->setVisible(t.found && t.deleted);
    LblDeleted->setText(t.deleted ? FlowTrack::deletedText(t) : QString());
    if (!t.found) {
        LblInfo->clear();
        for (QLabel *l : stepLabels)
            l->setStyleSheet(stepStyle(false, false));
        return;
    }
    // The five texts go in through one arg call, which replaces their places in a single pass. A
    // text that itself contains something like %3 is therefore shown as it is, which chained calls
    // would not ensure.
    LblInfo->setText(
        QStringLiteral("编号：%1　发货代理：%2　主单号：%3　分单号：%4\n收货人：%5　货物：%6")
            .arg(t.id)
            .arg(t.consign, t.waybill, t.billId, t.consignee, t.goods));
    // The labels come from stepNames and the stages from the timeline, so the loop stops at the
    // shorter of the two. With current at 2, the third label is the marked one.
    for (int i = 0; i < stepLabels.size() && i < t.steps.size(); ++i) {
        stepLabels.at(i)->setStyleSheet(stepStyle(t.steps.at(i).reached, i == t.current));
        stepLabels.at(i)->setToolTip(t.steps.at(i).time);
    }
    for (const FlowTrack::Step &s : t.steps) {
        m_stepSet->append();
        // As the printed page marks them: reached or still ahead.
        m_stepSet->setValue(QStringLiteral("Step"),
                            (s.reached ? QStringLiteral("● ") : QStringLiteral("○ ")) + s.name);
        m_stepSet->setValue(QStringLiteral("Time"), s.time);
        m_stepSet->setValue(QStringLiteral("UserName"), s.user);
        m_stepSet->setValue(QStringLiteral("Detail"), s.detail);
        m_stepSet->post();
    }
    m_stepSet->first();
    int line = 0;
    for (const FlowTrack::LogEntry &e : t.log) {
        m_logSet->append();
        // Raised before use, so the numbering starts at 1: three entries read 1, 2, 3 in the order
        // the timeline gives them.
        m_logSet->setValue(QStringLiteral("Line"), ++line);
        m_logSet->setValue(QStringLiteral("Time"), e.time);
        m_logSet->setValue(QStringLiteral("UserName"), e.user);
        m_logSet->setValue(QStringLiteral("Action"), e.action.trimmed());
        m_logSet->post();
    }
    // Newest last, and in sight.
    m_logSet->last();
}

void TFlowTrack::bsSkinSpbtnPrintClick()
{
    if (!m_timeline.found) {
        DialogService::instance()->information(QStringLiteral("请先查询要打印的货物！"),
                                               DialogService::applicationTitle(), this);
        return;
    }
    // Prints the timeline held from the last display without fetching it again, so the page
    // matches the screen and not the text now in the search box.
    showReport(FlowTrack::report(m_timeline), this);
}

TFlowTrack *openFlowTrack(MainHost *host)
{
    TFlowTrack *w = openChild<TFlowTrack>(OpenMode::NonModal, host);
    // From the query window (F8, or the menu while it is open): its current consignment.
    const DataSet *goods = DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr;
    // The data set belongs to DmQuavik and not to the query window, so the window is tested for
    // separately: without it, a row still in the set is not taken as the user's choice.
    if (w && windowRef<TNavigation>().get() && goods && goods->isOpen() && !goods->isEmpty()) {
        const qint64 id = goods->value(QStringLiteral("NumID")).toLongLong();
        // An empty or non-numeric value converts to 0 and is passed over. The number goes into the
        // box only once the consignment was found, so for 1234 the box reads 1234 and Enter
        // repeats the look-up.
        if (id > 0 && w->showConsignment(id))
            w->EdtKey->setText(QString::number(id));
    }
    return w;
}
