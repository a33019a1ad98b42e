/*
 * Finds customers whose consignments fell off between two periods and lists them by agent on one
 * page and by consignee on the other. The constructor builds the settings row and two grids of the
 * same layout, each bound to its own data set. A search reads the settings once, runs
 * LostCustomers::find() for each page and fills the data sets that the grids show. The export
 * works on the page in front, so it writes what the last search left there.
 */
#include "TLostCurs.h"

#include "DS2Excel.h"
#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "FormBuilder.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "Public.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int kWidth = 920;

// Both pages share this layout and differ only in the object name, the title of the first column
// and the data set, so a column changed here changes on both.
ProjectGrid *lostGrid(QWidget *parent, const char *name, const QString &nameTitle, DataSet *ds)
{
    auto *g = new ProjectGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setColumns({{QStringLiteral("Name"), nameTitle, 160},
                   {QStringLiteral("LastDate"), QStringLiteral("最后发货日期"), 100},
                   {QStringLiteral("EarlierCount"), QStringLiteral("前期票数"), 70},
                   {QStringLiteral("RecentCount"), QStringLiteral("近期票数"), 70},
                   {QStringLiteral("EarlierWeight"), QStringLiteral("前期重量"), 80},
                   {QStringLiteral("RecentWeight"), QStringLiteral("近期重量"), 80},
                   {QStringLiteral("Drop"), QStringLiteral("减少票数"), 70},
                   {QStringLiteral("DropPercent"), QStringLiteral("减少比例(%)"), 80}});
    g->setDataSet(ds);
    g->footer()->setCell(0, GridFooter::Kind::Count);
    // Cell numbers are column positions and must follow any reordering of the columns above. The
    // date (1) and the percentage (7) get no sum: drops of 50% and 90% do not make 140%.
    for (int c : {2, 3, 4, 5, 6})
        g->footer()->setCell(c, GridFooter::Kind::Sum);
    g->setFooterVisible(true);
    GridFindDialog::attach(g);
    return g;
}

QSpinBox *spin(QWidget *parent, const char *name, int min, int max, int value,
               const QString &suffix)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    // The range comes first because setValue() clamps to the range in force, 0 to 99 by default: a
    // start value of 120 set before it would become 99.
    s->setRange(min, max);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
}

} // namespace

TLostCurs::TLostCurs(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("lostcurs"));
    setWindowTitle(QStringLiteral("流失客户"));
    m_agents = new DataSet(QStringLiteral("LostAgents"), this);
    m_consignees = new DataSet(QStringLiteral("LostConsignees"), this);
    // The empty results pass through the same fill() as a search's, before lostGrid() binds the
    // grids to the data sets.
    LostCustomers::fill(*m_agents, {});
    LostCustomers::fill(*m_consignees, {});

    auto *outer = new QVBoxLayout(panel());
    auto *row = new QHBoxLayout;
    row->addWidget(makeLabel(panel(), QStringLiteral("LaEnd"), QStringLiteral("截止日期")));
    DtpEnd = makeDatePicker(panel(), QStringLiteral("DtpEnd"), QStringLiteral("EdtEnd"));
    row->addWidget(DtpEnd);
    row->addWidget(makeLabel(panel(), QStringLiteral("LaDays"), QStringLiteral("比较周期")));
    SpnDays = spin(panel(), "SpnDays", 1, 366, 30, QStringLiteral(" 天"));
    row->addWidget(SpnDays);
    row->addWidget(makeLabel(panel(), QStringLiteral("LaShare"), QStringLiteral("近期低于前期")));
    SpnShare = spin(panel(), "SpnShare", 1, 100, 50, QStringLiteral(" %"));
    row->addWidget(SpnShare);
    row->addWidget(makeLabel(panel(), QStringLiteral("LaStopped"), QStringLiteral("或停发")));
    SpnStopped = spin(panel(), "SpnStopped", 0, 366, 15, QStringLiteral(" 天"));
    // At its minimum, 0, the box shows this text instead of the number; value() still returns 0,
    // which settings() passes on.
    SpnStopped->setSpecialValueText(QStringLiteral("不限"));
    row->addWidget(SpnStopped);
    SpbtnFind = makeButton(panel(), QStringLiteral("SpbtnFind"), QStringLiteral("查询"));
    SpbtnExport = makeButton(panel(), QStringLiteral("SpbtnExport"), QStringLiteral("导出"));
    SpbtnClose = makeButton(panel(), QStringLiteral("SpbtnClose"), QStringLiteral("退出"));
    row->addWidget(SpbtnFind);
    row->addWidget(SpbtnExport);
    row->addWidget(SpbtnClose);
    row->addStretch();
    outer->addLayout(row);

    PcLost = new QTabWidget(panel());
    PcLost->setObjectName(QStringLiteral("PcLost"));
    DbgEhAgents = lostGrid(PcLost, "DbgEhAgents", QStringLiteral("发货代理"), m_agents);
    DbgEhConsignees = lostGrid(PcLost, "DbgEhConsignees", QStringLiteral("收货人"), m_consignees);
    // The order of the tabs matters: list() and SpbtnExportClick() take index 0 for the agents and
    // anything else for the consignees.
    PcLost->addTab(DbgEhAgents, QStringLiteral("发货代理"));
    PcLost->addTab(DbgEhConsignees, QStringLiteral("收货人"));
    outer->addWidget(PcLost, 1);

    connect(SpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { SpbtnFindClick(); }));
    connect(SpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { SpbtnExportClick(); }));
    connect(SpbtnClose, &QPushButton::clicked, this, &QWidget::close);

    // Wider than the usual child window: the settings and the eight columns
    // fit side by side.
    const MainMetrics m = metrics();
    QRect place = childBasic0Geometry(m);
    // With a usual width of 700, a client area of 1280 gives 920 and a left edge of 180; a client
    // area of 800 gives 800 and a left edge of 0.
    const int width = std::min(kWidth, std::max(place.width(), m.clientWidth));
    // setLeft() moves only the left edge and so changes the width; the width has to be set after
    // it.
    place.setLeft((m.clientWidth - width) / 2);
    place.setWidth(width);
    setFrameGeometry(place);

    // The periods count by the server's days.
    Guard::run(this, [this] {
        // The first ten characters of the server's time are its date; text of another form gives
        // an invalid QDate.
        const QDate today =
            QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
        DtpEnd->setPickerDate(today);
        DtpEnd->setText(DatePicker::textFor(today, DatePicker::Form::Day));
    });
}

LostCustomers::Settings TLostCurs::settings() const
{
    // Nothing is checked here: the end date can be invalid, and SpbtnFindClick() tests it before
    // searching.
    LostCustomers::Settings s;
    s.end = DtpEnd->date();
    s.periodDays = SpnDays->value();
    s.sharePercent = SpnShare->value();
    s.stoppedDays = SpnStopped->value();
    return s;
}

void TLostCurs::SpbtnFindClick()
{
    const LostCustomers::Settings s = settings();
    if (!s.end.isValid()) {
        DialogService::instance()->information(QStringLiteral("请填写正确的截止日期！"),
                                               DialogService::applicationTitle(), this);
        DtpEnd->lineEdit()->setFocus();
        return;
    }
    BusyIndicator busy;
    const QSqlDatabase db = Database::main();
    const QString branch = CurrentUser::branch();
    // Both pages are searched with the same settings and branch, so their figures cover the same
    // periods.
    LostCustomers::fill(*m_agents, LostCustomers::find(db, branch, LostCustomers::By::Agent, s));
    LostCustomers::fill(*m_consignees,
                        LostCustomers::find(db, branch, LostCustomers::By::Consignee, s));
    // The message needs both lists to be empty; when only one is, its page just stays blank.
    if (m_agents->isEmpty() && m_consignees->isEmpty())
        DialogService::instance()->information(QStringLiteral("没有符合条件的流失客户！"),
                                               DialogService::applicationTitle(), this);
}

void TLostCurs::SpbtnExportClick()
{
    // Read once, before the file dialog, so that data set, title and grid belong to the same page.
    const int page = PcLost->currentIndex();
    DataSet *ds = list(page);
    if (!ds->isOpen() || ds->isEmpty()) {
        DialogService::instance()->information(QStringLiteral("没有可以导出的数据，请先查询！"),
                                               DialogService::applicationTitle(), this);
        return;
    }
    const QString title = page == 0 ? QStringLiteral("流失代理") : QStringLiteral("流失收货人");
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Excel 文件(*.xls)|*.xls");
    request.defaultSuffix = QStringLiteral(".xls");
    request.defaultName = title;
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    if (path.isEmpty())
        return;
    ProjectGrid *grid = page == 0 ? DbgEhAgents : DbgEhConsignees;
    TDS2Excel exporter(ds, grid->exportColumns());
    if (!exporter.ExportToFile(path, title, true))
        DialogService::instance()->warning(exporter.errorString(),
                                           DialogService::applicationTitle(), this);
}

TLostCurs *openLostCurs(MainHost *host)
{
    return openChild<TLostCurs>(OpenMode::NonModal, host);
}
