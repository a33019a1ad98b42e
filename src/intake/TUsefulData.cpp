/*
 * Builds one window with six maintenance pages over the branch's reference datasets and runs the
 * clerk filter of the agents' page. pageDefs() holds what differs between the pages; addPage()
 * turns an entry into a tab, binds its fields and finishes its setup. The constructor adds the
 * tabs first and only then gives each dataset its statement and opens it. Table order, tab order
 * and the numeric value of Page have to agree, because they serve as one index. The datasets are
 * shared through DmQuavik, and five of them are closed with the window.
 */
#include "TUsefulData.h"

#include "DataSet.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldBinder.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "Public.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using Page = ReferenceData::Page;
using Branch = MaintenanceSetup::Branch;

namespace
{

// What differs between the pages.
struct PageDef {
    Page page;
    QString caption;
    QString suffix;
    // A pointer to a member, applied to DmQuavik only when a page is built or opened, so the table
    // itself holds no dataset and needs no live data module.
    DataSet *TDmQuavik::*dataSet;
    QString requiredMessage;
    Branch branch;
    QList<GridColumn> columns;
    QString findLabel;
    QString findField;
    QString stateInitial;
};

// The entries stand in the numeric order of Page: addPage() reads entry int(which), and page()
// reads m_pages by the same number. An entry moved here without the enum would give a page the
// columns and dataset of another. The list is built on the first call and kept.
const QList<PageDef> &pageDefs()
{
    static const QList<PageDef> defs = {
        {Page::Agents,
         "发货商",
         "_C",
         &TDmQuavik::SmpDsConsignInfo,
         "请输入 代理名称 ！",
         Branch::NewRows,
         {{"Company", "名称", 200}},
         "名称",
         "Company",
         "浏览..."},
        {Page::Carriers,
         "运输商",
         "_T",
         &TDmQuavik::SmpDsTransitInfo,
         "请输入 名称 ！",
         Branch::NewRows,
         {{"Company", "名称", 200}},
         "名称",
         "Company",
         "浏览。。"},
        {Page::TransferAgents,
         "中转商",
         "_G",
         &TDmQuavik::SmpDsGDConsignInfo,
         "请输入名称 ！",
         Branch::NewRows,
         {{"Company", "名称", 200}},
         "名称",
         "Company",
         "浏览。。"},
        {Page::Employees,
         "内部员工",
         "_E",
         &TDmQuavik::SmpDsEmployInfo,
         "请输入 员工名称 ！",
         Branch::Never,
         {{"EName", "名称", 90}, {"Department", "部门", 80}, {"Job", "职位", 80}},
         "名称",
         "EName",
         "浏览。。"},
        {Page::Destinations,
         "去向价格",
         "_D",
         &TDmQuavik::SmpDsDeliverMode,
         "请输入 名称 ！",
         Branch::NewRows,
         {{"DeliverName", "去向", 80},
          {"OrderID", "序号", 40},
          {"Addr", "地址", 60},
          {"DeliverType", "类型", 50},
          {"Percentage", "费率", 50},
          {"LowestPrice", "最低票", 55},
          {"FPercentage", "预付费率", 60},
          {"TPercentage", "中转费率", 60}},
         "去向",
         "DeliverName",
         "浏览。。"},
        {Page::CompanyInfo,
         "公司信息",
         "_A",
         &TDmQuavik::SmpDsArrivedInfo,
         "请输入 标题 ！",
         Branch::EverySave,
         {{"Addr", "地址", 120}},
         "地址",
         "Addr",
         "浏览。。"},
    };
    return defs;
}

// The fields of the three company lists; the agents' list alone has a mobile number.
void companyFields(MaintenancePage *p, const QString &s, bool agents)
{
    // The suffix goes into the object names, so three lists can share this code: the phone field
    // is DBEdtLinkPhone_C for agents and DBEdtLinkPhone_T for carriers. The columns bound are the
    // same, except for the agents' extra one.
    FormBuilder &f = p->form();
    FieldBinder *b = p->binder();
    b->bind(f.edit("DBEdtName" + s, "名    称"), "Company");
    b->bind(f.edit("DBEdtClientID" + s, agents ? "代理编码" : "客户编码"), "ClientID");
    b->bind(f.edit("DBEdtLinkPhone" + s, "联系电话"), "LinkPhone");
    b->bind(f.edit("DBEdtLinkman" + s, "联 系 人"), "Linkman");
    b->bind(f.edit("DBEdtCompanyAddr" + s, "地    址"), "CompanyAddr");
    b->bind(f.edit("DBEdtCompanyKind" + s, "公司性质"), "CompanyKind");
    b->bind(f.date("DBDtpTruckDate" + s, "建交时间"), "TruckDate");
    b->bind(f.edit("DBEdtPrincipal" + s, agents ? "客 服 员" : "负 责 人"), "Principal");
    b->bind(f.combo("DBCbxCreditStanding" + s, "诚信程度", {"好", "中", "一般"}), "CreditStanding");
    b->bind(f.combo("DBCbxBargain" + s, "合    同", {"已经签定合同"}), "Bargain");
    if (agents)
        b->bind(f.edit("DBEdtsmstel" + s, "手机号码"), "smstel");
    b->bind(f.memo("DBMemRemark" + s, "备    注"), "Remark");
}

} // namespace

TUsefulData::TUsefulData(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TUsefulData"));
    setWindowTitle(QStringLiteral("常用数据"));

    bsSkinPageControl = new QTabWidget(panel());
    bsSkinPageControl->setObjectName(QStringLiteral("bsSkinPageControl"));
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(bsSkinPageControl);
    // addPage() parents each page to bsSkinPageControl, so the tab widget has to exist by now.
    // Appending in table order is what lets page() index m_pages.
    for (const PageDef &def : pageDefs())
        m_pages.append(addPage(def.page));

    // The window spans the main window's client area below the bars.
    const MainMetrics m = metrics();
    // With a client height of 700, a status bar of 20, a menu bar of 25 and two docks of 30 each,
    // the window is 595 high.
    setFrameGeometry(QRect(0, 0, m.clientWidth,
                           m.clientHeight - m.statusBarHeight - m.menuBarHeight - m.dock1Height -
                               m.dock2Height));

    // Starts as false, so the company tab stays disabled when the rights check ends without an
    // answer.
    bool mayEditCompany = false;
    Guard::run(
        this, [&] { mayEditCompany = HasRight(CurrentUser::id(), QStringLiteral("ArrivedInfo")); });
    bsSkinPageControl->setTabEnabled(int(Page::CompanyInfo), mayEditCompany);

    // The company texts stay open after the window: the login opened them and
    // the delivery note reads them.
    connect(this, &FormBase::closed, this, [] {
        if (!DmQuavik)
            return;
        for (DataSet *ds :
             {DmQuavik->SmpDsConsignInfo, DmQuavik->SmpDsTransitInfo, DmQuavik->SmpDsDeliverMode,
              DmQuavik->SmpDsGDConsignInfo, DmQuavik->SmpDsEmployInfo})
            ds->close();
    });

    Guard::run(this, [this] {
        for (const PageDef &def : pageDefs()) {
            DataSet *ds = DmQuavik->*def.dataSet;
            // Closed first because the dataset may still be open, as the company texts are after
            // the login. Setting the statement anew also drops a clerk filter that an earlier
            // window left on the agents' dataset.
            ds->close();
            ds->setSql(ReferenceData::pageSql(def.page, CurrentUser::branch()));
            ds->open();
        }
    });
}

TUsefulData::~TUsefulData() = default;

// value() gives null for a number outside the list instead of failing.
MaintenancePage *TUsefulData::page(Page which) const
{
    return m_pages.value(int(which));
}

// Works in a fixed order: layout, tab, bound fields, then finish(). The fields have to be bound
// before the setup is filled, because the setup finds its first field through the bindings.
MaintenancePage *TUsefulData::addPage(Page which)
{
    const PageDef &def = pageDefs().at(int(which));
    const QString &s = def.suffix;
    MaintenancePage::Layout layout;
    layout.suffix = s;
    layout.gridName = QStringLiteral("DBGridEh") + s;
    layout.columns = def.columns;
    layout.countFooter = which != Page::Employees;
    layout.buttons = MaintenancePage::standardButtons();
    layout.findLabel = def.findLabel;
    layout.findNames = {"bsSkinPa" + s, "EdtName" + s, "bsSkinSpbtnOk" + s};
    layout.stateName = "LaState" + s;
    layout.stateInitial = def.stateInitial;
    auto *p = new MaintenancePage(bsSkinPageControl, DmQuavik->*def.dataSet, layout);
    p->setObjectName("bsSkinPa" + s + "_Page");
    bsSkinPageControl->addTab(p, def.caption);

    FieldBinder *b = p->binder();
    FormBuilder &f = p->form();
    switch (which) {
    case Page::Agents:
    case Page::Carriers:
    case Page::TransferAgents:
        companyFields(p, s, which == Page::Agents);
        break;
    case Page::Employees:
        b->bind(f.edit("DBEdtName" + s, "名    称"), "EName");
        b->bind(f.edit("DBEdtDepartment" + s, "部    门"), "Department");
        b->bind(f.edit("DBEdtJob" + s, "职    位"), "Job");
        b->bind(f.memo("DBMemDetails" + s, "详细信息", 120), "Details");
        break;
    case Page::Destinations:
        b->bind(f.edit("DBEdtName" + s, "去向"), "DeliverName");
        b->bind(f.combo("DBCbxDeliverType" + s, "类型", {"提货", "送货", "中转"}), "DeliverType");
        b->bind(f.edit("DBEdtOrderID" + s, "次序"), "OrderID").integer("次序");
        b->bind(f.edit("DBEdtPercentage" + s, "费率"), "Percentage")
            .number("费率", 5, 2)
            .maxLength(3);
        b->bind(f.edit("DBEdtFPercentage" + s, "预付费率"), "FPercentage")
            .number("预付费率", 5, 2)
            .maxLength(3);
        b->bind(f.edit("DBEdtTPercentage" + s, "中转费率"), "TPercentage")
            .number("中转费率", 5, 2)
            .maxLength(3);
        b->bind(f.edit("DBEdtLowestPrice" + s, "最 低 票"), "LowestPrice").number("最低票", 10, 1);
        b->bind(f.memo("DBMemRemark" + s, "备    注"), "Remark");
        break;
    case Page::CompanyInfo:
        // The page sits behind its own right, and nothing else sets the
        // delivery note's heading and contact texts: the fields are editable.
        b->bind(f.edit("DBEdtName" + s, "公司名称"), "TitleText");
        b->bind(f.memo("DBMemTouchInfo" + s, "联系方式及其它"), "TouchInfo");
        b->bind(f.memo("DBMemInfo" + s, "内部信息", 120), "Info");
        break;
    }

    MaintenanceSetup setup;
    // controlOf() looks the control up by the column bound in the switch above, so a column named
    // here must be one that the page binds. The three company lists share the last case, Company.
    // The same control is also the page's one required field.
    setup.firstField = b->controlOf(which == Page::Employees      ? "EName"
                                    : which == Page::Destinations ? "DeliverName"
                                    : which == Page::CompanyInfo  ? "TitleText"
                                                                  : "Company");
    setup.required = {setup.firstField};
    setup.requiredMessage = def.requiredMessage;
    // The column is the same for every page; the rule beside it comes from the table: Never for
    // employees, EverySave for the company texts, NewRows for the others.
    setup.branchColumn = QStringLiteral("Addr");
    setup.branch = def.branch;
    if (which == Page::Employees)
        setup.deleteRight = QStringLiteral("DeleteEmployInfo");
    setup.findField = def.findField;
    p->finish(setup);

    // edtman and bsSkinSpbtnQuery exist once per window and stay null until this page is built.
    // Index 1 puts their row second in the side column, after its first item.
    if (which == Page::Agents) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("客服员："), p));
        edtman = new QLineEdit(p);
        edtman->setObjectName(QStringLiteral("edtman"));
        row->addWidget(edtman, 1);
        bsSkinSpbtnQuery =
            makeButton(p, QStringLiteral("bsSkinSpbtnQuery"), QStringLiteral("查询"));
        row->addWidget(bsSkinSpbtnQuery);
        p->sideLayout()->insertLayout(1, row);
        connect(bsSkinSpbtnQuery, &QPushButton::clicked, this,
                Guard::slot(this, [this] { bsSkinSpbtnQueryClick(); }));
    }
    return p;
}

// Narrows the agents' list to one clerk by replacing the dataset's statement. Spaces around the
// name are cut, and a name of spaces only is refused with a warning and leaves the list as it is.
// The statement for the full list is set in the constructor alone.
void TUsefulData::bsSkinSpbtnQueryClick()
{
    const QString man = edtman->text().trimmed();
    if (man.isEmpty()) {
        DialogService::instance()->warning(QStringLiteral("负责人为空不能执行查询！"),
                                           DialogService::applicationTitle(), this);
        edtman->setFocus();
        return;
    }
    // The filtered statement stays in force: refresh reloads the filtered list.
    DataSet *ds = DmQuavik->SmpDsConsignInfo;
    // Ends an open edit before the close, so a half-typed row is dropped and not carried into the
    // filtered list.
    if (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)
        ds->cancel();
    ds->close();
    ds->setSql(ReferenceData::agentsOfClerkSql(CurrentUser::branch(), man));
    ds->open();
}

TUsefulData *openUsefulData(MainHost *host)
{
    return openChild<TUsefulData>(OpenMode::NonModal, host);
}
