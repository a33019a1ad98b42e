/*
 * Builds a window of two statistics pages and fills their four grids on request. The constructor
 * lays out both pages and binds each grid to a dataset owned by DmQuavik, so a click only reopens
 * datasets and never touches the grids themselves. Each click first checks its fields, then turns
 * them and the user's branch into procedure statements, which run() opens one after the other.
 * Since the datasets live outside the window, the constructor also arranges for them to be closed
 * when the window closes.
 */
#include "TClientTrack.h"

#include "DataSet.h"
#include "Database.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormRoutines.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReferenceData.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

/** One grid column: result column, title (empty: the column's name), footer. */
struct Col {
    // Both texts are pointers to UTF-8 string literals, so a Col owns nothing and can be copied
    // from one list to another, as the consignee page does.
    const char *field;
    const char *title;
    GridFooter::Kind footer;
};

// Short names keep the column tables in the constructor readable, with one letter per row choosing
// the footer cell.
constexpr auto N = GridFooter::Kind::None;
constexpr auto C = GridFooter::Kind::Count;
constexpr auto S = GridFooter::Kind::Sum;

// Builds a grid completely from its column table: columns first, then the dataset, then one footer
// cell per column. The object name is converted as Latin-1 and so must stay ASCII, while the
// column texts are UTF-8.
ProjectGrid *statGrid(QWidget *parent, const char *name, const QList<Col> &cols, DataSet *ds)
{
    auto *g = new ProjectGrid(parent);
    g->setObjectName(QLatin1String(name));
    QList<GridColumn> columns;
    for (const Col &c : cols) {
        const QString f = QString::fromUtf8(c.field);
        // An empty title falls back to the field name: {"件数", ""} is headed 件数, while {"分单号",
        // "子单号"} reads 分单号 from the result but is headed 子单号. The title must not be null, as its
        // first character is read.
        columns.append({f, *c.title ? QString::fromUtf8(c.title) : f, 70});
    }
    g->setColumns(columns);
    g->setDataSet(ds);
    // Footer cells are addressed by position, so this loop must run over cols in the same order as
    // the one that built the columns.
    int i = 0;
    for (const Col &c : cols)
        g->footer()->setCell(i++, c.footer);
    // The totals stand out: bold and red.
    QFont f = g->footer()->font();
    f.setBold(true);
    g->footer()->setFont(f);
    QPalette p = g->footer()->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    p.setColor(QPalette::ButtonText, Qt::red);
    g->footer()->setPalette(p);
    g->setFooterVisible(true);
    GridFindDialog::attach(g);
    return g;
}

// Wraps a widget in a captioned box. The content changes its parent to the box, so it is destroyed
// with the box and no longer directly by the page it was created on.
QWidget *titled(QWidget *parent, const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QVBoxLayout(box);
    content->setParent(box);
    l->addWidget(content);
    return box;
}

// Creates a picker and also hands out the line edit inside it, so the window can read the date
// text directly. The edit belongs to the picker, and editOut must not be null.
DatePicker *range(QWidget *parent, const char *picker, const char *edit, DatePicker::Form form,
                  QLineEdit **editOut)
{
    auto *d = new DatePicker(parent, form);
    d->setObjectName(QLatin1String(picker));
    d->lineEdit()->setObjectName(QLatin1String(edit));
    *editOut = d->lineEdit();
    return d;
}

void info(QWidget *w, const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), w);
}

// Closes the dataset before opening it, so that a repeated click runs the statement again with the
// new parameters instead of meeting an open result.
void run(DataSet *ds, const Procedures::Statement &s)
{
    ds->close();
    ds->open(s.sql, s.params);
}

} // namespace

TClientTrack::TClientTrack(MainHost *host) : TChildBasic0(host)
{
    setObjectName(QStringLiteral("TClientTrack"));
    setWindowTitle(QStringLiteral("客户跟踪"));
    auto *outer = new QVBoxLayout(panel());
    bsSkinPageControl1 = new QTabWidget(panel());
    bsSkinPageControl1->setObjectName(QStringLiteral("bsSkinPageControl1"));
    outer->addWidget(bsSkinPageControl1);

    // The agent page.
    bsSkinTabConsignCompany = new QWidget;
    bsSkinTabConsignCompany->setObjectName(QStringLiteral("bsSkinTabConsignCompany"));
    bsSkinPageControl1->addTab(bsSkinTabConsignCompany, QStringLiteral("按发货代理分析"));
    auto *p1 = new QVBoxLayout(bsSkinTabConsignCompany);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("发货代理"), bsSkinTabConsignCompany));
    CbxConsign = new QComboBox(bsSkinTabConsignCompany);
    CbxConsign->setObjectName(QStringLiteral("CbxConsign"));
    // The agent may be typed as well as picked; NoInsert keeps typed names from being added to the
    // list.
    CbxConsign->setEditable(true);
    CbxConsign->setInsertPolicy(QComboBox::NoInsert);
    CbxConsign->setMinimumWidth(140);
    row1->addWidget(CbxConsign);
    row1->addWidget(new QLabel(QStringLiteral("录单日期"), bsSkinTabConsignCompany));
    DtpInputDateFrom = range(bsSkinTabConsignCompany, "DtpInputDateFrom", "EdtInputDateFrom",
                             DatePicker::Form::Month, &EdtInputDateFrom);
    DtpInputDateTo = range(bsSkinTabConsignCompany, "DtpInputDateTo", "EdtInputDateTo",
                           DatePicker::Form::Month, &EdtInputDateTo);
    // Seven characters hold a month such as 2024-03 but not a full date of ten characters. The
    // consignee page works with days and sets no such limit.
    EdtInputDateFrom->setMaxLength(7);
    EdtInputDateTo->setMaxLength(7);
    row1->addWidget(DtpInputDateFrom);
    row1->addWidget(new QLabel(QStringLiteral("至"), bsSkinTabConsignCompany));
    row1->addWidget(DtpInputDateTo);
    bsSkinSpbtnStat = new QPushButton(QStringLiteral("统计"), bsSkinTabConsignCompany);
    bsSkinSpbtnStat->setObjectName(QStringLiteral("bsSkinSpbtnStat"));
    bsSkinSpbtnExit = new QPushButton(QStringLiteral("退出"), bsSkinTabConsignCompany);
    bsSkinSpbtnExit->setObjectName(QStringLiteral("bsSkinSpbtnExit"));
    row1->addWidget(bsSkinSpbtnStat);
    row1->addWidget(bsSkinSpbtnExit);
    row1->addStretch();
    p1->addLayout(row1);
    DbgEhConsignMonStat = statGrid(bsSkinTabConsignCompany, "DbgEhConsignMonStat",
                                   {{"发货代理", "", N},
                                    {"统计月份", "", C},
                                    {"件数", "", S},
                                    {"重量", "", S},
                                    {"提送费", "", S},
                                    {"到付运费", "", S},
                                    {"预付费", "预付费用", S},
                                    {"中转成本", "", S},
                                    {"利润", "毛利润", S}},
                                   DmQuavik->SmpDsConsignMonStat);
    DbgEhConsignArrearageList = statGrid(bsSkinTabConsignCompany, "DbgEhConsignArrearageList",
                                         {{"编号", "", C},
                                          {"录入日期", "", N},
                                          {"收货人信息", "", N},
                                          {"主单号", "", N},
                                          {"分单号", "子单号", N},
                                          {"实际去向", "", N},
                                          {"件数", "", S},
                                          {"重量", "", S},
                                          {"提送费", "配送费", S},
                                          {"到付运费", "", S},
                                          {"预付费", "预付费用", S},
                                          {"应收款", "应收帐款", S},
                                          {"利润", "毛利润", S}},
                                         DmQuavik->SmpDsConsignArrearageList);
    // The stretch factors 1 and 2 give the detail list about twice the spare height of the monthly
    // summary above it.
    p1->addWidget(titled(bsSkinTabConsignCompany, QStringLiteral("按月汇总"), DbgEhConsignMonStat),
                  1);
    p1->addWidget(titled(bsSkinTabConsignCompany, QStringLiteral("往来款明细帐分析"),
                         DbgEhConsignArrearageList),
                  2);

    // The consignee page.
    BsSkinTabConsignee = new QWidget;
    BsSkinTabConsignee->setObjectName(QStringLiteral("BsSkinTabConsignee"));
    bsSkinPageControl1->addTab(BsSkinTabConsignee, QStringLiteral("按收货人分析"));
    auto *p2 = new QVBoxLayout(BsSkinTabConsignee);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("录入日期"), BsSkinTabConsignee));
    DtpDateFrom_C = range(BsSkinTabConsignee, "DtpDateFrom_C", "EdtDateFrom_C",
                          DatePicker::Form::Day, &EdtDateFrom_C);
    DtpDateTo_C = range(BsSkinTabConsignee, "DtpDateTo_C", "EdtDateTo_C", DatePicker::Form::Day,
                        &EdtDateTo_C);
    row2->addWidget(DtpDateFrom_C);
    row2->addWidget(new QLabel(QStringLiteral("至"), BsSkinTabConsignee));
    row2->addWidget(DtpDateTo_C);
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("统计"), BsSkinTabConsignee);
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    row2->addWidget(bsSkinSpeedButton1);
    row2->addStretch();
    p2->addLayout(row2);
    // Both consignee grids share these seven summed columns. The loop below appends them after the
    // grouping columns, giving 1 + 7 = 8 columns by name and 2 + 7 = 9 by name and destination, so
    // a new sum added here appears in both.
    const QList<Col> sums = {{"件数", "", S},     {"重量", "", S},   {"提送费", "", S},
                             {"到付运费", "", S}, {"预付费", "", S}, {"中转成本", "", S},
                             {"利润", "", S}};
    QList<Col> byName = {{"收货人", "", C}};
    QList<Col> byAddr = {{"收货人", "", C}, {"实际去向", "", N}};
    for (const Col &c : sums) {
        byName.append(c);
        byAddr.append(c);
    }
    auto gridOf = [this](const char *name, const QList<Col> &cols, DataSet *ds) {
        return statGrid(BsSkinTabConsignee, name, cols, ds);
    };
    DbgEhConsigneeInfo = gridOf("DbgEhConsigneeInfo", byName, DmQuavik->SmpDsConsigneeStatForName);
    DbgEhConsigneeInfo_Addr =
        gridOf("DbgEhConsigneeInfo_Addr", byAddr, DmQuavik->SmpDsConsigneeStatForFactDirection);
    p2->addWidget(titled(BsSkinTabConsignee, QStringLiteral("按 名称 统计"), DbgEhConsigneeInfo),
                  1);
    p2->addWidget(titled(BsSkinTabConsignee, QStringLiteral("按 名称+实际去向 分类统计"),
                         DbgEhConsigneeInfo_Addr),
                  1);

    // Each page has its own FieldEntry with its own fields, listed in the order in which they
    // stand on the page.
    auto *entry = new FieldEntry(this);
    entry->install({CbxConsign, EdtInputDateFrom, EdtInputDateTo});
    auto *entry2 = new FieldEntry(BsSkinTabConsignee);
    entry2->install({EdtDateFrom_C, EdtDateTo_C});

    connect(bsSkinSpbtnStat, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnStatClick(); }));
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpeedButton1Click(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, [this] { close(); });
    // The datasets outlive this window, so without this their last results would stay open after
    // it has gone. The lambda captures nothing and reaches them through the global DmQuavik.
    connect(this, &FormBase::closed, this, [] {
        DmQuavik->SmpDsConsignMonStat->close();
        DmQuavik->SmpDsConsignArrearageList->close();
        DmQuavik->SmpDsConsigneeStatForName->close();
        DmQuavik->SmpDsConsigneeStatForFactDirection->close();
    });

    // The first queries run only after all controls exist and are connected, and under Guard like
    // the statistics clicks.
    Guard::run(this, [this] {
        FillComboFromQuery(CbxConsign, ReferenceData::allAgentNamesSql());
        // Adding items to an empty combo box makes the first one current. Without these two lines
        // the window would open with an agent nobody chose, and the empty check in
        // bsSkinSpbtnStatClick would let it through.
        CbxConsign->setCurrentIndex(-1);
        CbxConsign->clearEditText();
        // The statistics count by the server's days, so the calendars open
        // on the server's date rather than the desk's.
        const QDate today =
            QDate::fromString(ServerTimeText().left(10), QStringLiteral("yyyy-MM-dd"));
        for (DatePicker *d : {DtpInputDateFrom, DtpInputDateTo, DtpDateFrom_C, DtpDateTo_C})
            d->setPickerDate(today);
    });
}

namespace
{
// Both statistics need a full date range; the first empty field gets the focus.
bool datesFilled(QWidget *window, QLineEdit *from, QLineEdit *to)
{
    // The start field is tested before the end field, and one message is shown at most per click.
    // Only emptiness is tested here; the texts go on to the procedures as they were entered.
    for (QLineEdit *e : {from, to})
        if (e->text().isEmpty()) {
            info(window, QStringLiteral("请填写录入日期！"));
            e->setFocus();
            return false;
        }
    return true;
}
} // namespace

// Checks the agent first and the dates second, and leaves at the first gap, so the grids keep
// their earlier results until all three inputs are there.
void TClientTrack::bsSkinSpbtnStatClick()
{
    if (CbxConsign->currentText().isEmpty()) {
        info(this, QStringLiteral("请选择发货代理！"));
        CbxConsign->setFocus();
        return;
    }
    if (!datesFilled(this, EdtInputDateFrom, EdtInputDateTo))
        return;
    const QString addr = CurrentUser::branch();
    // Created after the checks, so it is not active while a message waits for an answer. As a
    // local object it lasts until the method is left, also by an exception, and so covers both
    // statements.
    BusyIndicator busy;
    const QSqlDatabase db = Database::main();
    run(DmQuavik->SmpDsConsignMonStat,
        Procedures::ConsignMonStat(db, CbxConsign->currentText(), EdtInputDateFrom->text(),
                                   EdtInputDateTo->text(), addr));
    // Takes the same agent, months and branch as the summary above, so both grids describe the
    // same selection. The summary is opened first; an exception there skips this statement and
    // passes on to the Guard::slot wrapper.
    run(DmQuavik->SmpDsConsignArrearageList,
        Procedures::ConsignArrearageList(db, CbxConsign->currentText(), EdtInputDateFrom->text(),
                                         EdtInputDateTo->text(), addr));
}

// Works like the agent page's click but without an agent: the same two dates and branch feed both
// groupings, once by consignee alone and once by consignee with destination.
void TClientTrack::bsSkinSpeedButton1Click()
{
    if (!datesFilled(this, EdtDateFrom_C, EdtDateTo_C))
        return;
    const QString addr = CurrentUser::branch();
    BusyIndicator busy;
    const QSqlDatabase db = Database::main();
    run(DmQuavik->SmpDsConsigneeStatForName,
        Procedures::ConsigneeStatForName(db, EdtDateFrom_C->text(), EdtDateTo_C->text(), addr));
    run(DmQuavik->SmpDsConsigneeStatForFactDirection,
        Procedures::ConsigneeStatForFactDirection(db, EdtDateFrom_C->text(), EdtDateTo_C->text(),
                                                  addr));
}

TClientTrack *openClientTrack(MainHost *host)
{
    return openChild<TClientTrack>(OpenMode::NonModal, host);
}
