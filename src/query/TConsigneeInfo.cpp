/*
 * Defines two analysis windows almost entirely as data. Each class has a static setup() that fills
 * a description with conditions, date ranges, choice lists, dataset and grid columns, and its
 * constructor hands that to AnalysisWindow. The parts are tied together by name, so a control name
 * or result column must be spelled the same wherever it occurs. The branch and the data module are
 * read while the description is built, so both must be available before a window is opened.
 */
#include "TConsigneeInfo.h"

#include "DmQuavik.h"
#include "LoginInfo.h"
#include "ReferenceData.h"

namespace
{

// Asks for the branch on each call, so a window lists the destinations of the branch that is
// current when it is opened.
QString destinationsSql()
{
    return ReferenceData::destinationNamesSql(CurrentUser::branch());
}

// Derives four control names from one stem: "InPutDate" gives EdtInPutDateFrom, EdtInPutDateTo,
// DtpInPutDateFrom and DtpInPutDateTo. The values are positional, with the caption first, then the
// two edits, then the two pickers. The stem is read as Latin-1 and must stay ASCII, and object
// names are case-sensitive, so the capital P matters.
AnalysisWindow::DateField range(const char *caption, const char *stem)
{
    const QString s = QLatin1String(stem);
    return {QString::fromUtf8(caption), QStringLiteral("Edt") + s + QStringLiteral("From"),
            QStringLiteral("Edt") + s + QStringLiteral("To"),
            QStringLiteral("Dtp") + s + QStringLiteral("From"),
            QStringLiteral("Dtp") + s + QStringLiteral("To")};
}

} // namespace

AnalysisWindow::Setup TConsigneeInfo::setup()
{
    Setup s;
    s.objectName = QStringLiteral("TConsigneeInfo");
    s.caption = QStringLiteral("收货人信息");
    s.matchCaption = QStringLiteral("查找条件");
    s.layout = &Analysis::consignee();
    // The flag is true for the Cbx entry and false for the Edt entries. The entry marked true
    // needs a list of the same name in s.lists below.
    s.texts = {{QStringLiteral("EdtConsigneeInfo"), QStringLiteral("收货人"), false},
               {QStringLiteral("CbxFactDirection"), QStringLiteral("实际去向"), true},
               {QStringLiteral("EdtSignatory"), QStringLiteral("签收人"), false}};
    s.dates = {range("录入日期", "InPutDate"), range("送货日期", "DeliverDate"),
               range("收银日期", "GetMoneyDate")};
    s.lists = {{QStringLiteral("CbxFactDirection"), destinationsSql()}};
    // The dataset stays with DmQuavik, which is dereferenced here and so must already exist.
    s.dataSet = DmQuavik->SmpDsConsigneeInfo;
    s.columns = {{QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息"), 150},
                 {QStringLiteral("GoodsWeight"), QStringLiteral("重量"), 60},
                 {QStringLiteral("FactDirection"), QStringLiteral("实际去向"), 80},
                 {QStringLiteral("ArrivedDate"), QStringLiteral("到达日期"), 120},
                 {QStringLiteral("Signatory"), QStringLiteral("签收人"), 80},
                 {QStringLiteral("Consign"), QStringLiteral("发货代理"), 100},
                 {QStringLiteral("BillID"), QStringLiteral("子单号"), 80}};
    // The counted and summed names repeat field names from s.columns, so renaming a column there
    // means changing it here as well.
    s.countColumns = {QStringLiteral("ConsigneeInfo")};
    s.sumColumns = {QStringLiteral("GoodsWeight")};
    // The locate field's name ends in _Ex because the condition for the same caption is already
    // called EdtConsigneeInfo; a lookup by object name can then tell them apart.
    s.locateCaption = QStringLiteral("收货人");
    s.locateName = QStringLiteral("EdtConsigneeInfo_Ex");
    return s;
}

// setup() is evaluated before the base class is constructed, which is why it is static and must
// not depend on any member of the window.
TConsigneeInfo::TConsigneeInfo(MainHost *host) : AnalysisWindow(setup(), host) {}

AnalysisWindow::Setup TSignatoryInfo::setup()
{
    Setup s;
    s.objectName = QStringLiteral("TSignatoryInfo");
    s.caption = QStringLiteral("签收人信息");
    s.matchCaption = QStringLiteral("筛选条件");
    s.layout = &Analysis::signatory();
    s.texts = {{QStringLiteral("EdtConsigneeInfo"), QStringLiteral("收 货 人"), false},
               {QStringLiteral("CbxConsign"), QStringLiteral("发货代理"), true},
               {QStringLiteral("CbxFactDirection"), QStringLiteral("实际去向"), true},
               {QStringLiteral("EdtSignatory"), QStringLiteral("签 收 人"), false},
               {QStringLiteral("EdtScheduledFlight"), QStringLiteral("航班车次"), false},
               {QStringLiteral("EdtDirection"), QStringLiteral("去  向"), false},
               {QStringLiteral("EdtWaybill"), QStringLiteral("运单号"), false},
               {QStringLiteral("EdtBillID"), QStringLiteral("分单号"), false}};
    s.dates = {range("录入日期", "InPutDate"), range("送货日期", "DeliverDate"),
               range("收银时间", "GetMoneyDate"), range("签收日期", "SignForDate")};
    // The lists stand in a different order from the entries in s.texts, so the control name is
    // what links them, not the position.
    s.lists = {{QStringLiteral("CbxFactDirection"), destinationsSql()},
               {QStringLiteral("CbxConsign"), ReferenceData::agentNamesSql(CurrentUser::branch())}};
    s.dataSet = DmQuavik->SmpDsSignatoryInfo;
    // Pairs of result field and title; the grid shows them in this order. Unlike the consignee
    // window, the 26 columns all get the same width of 80, so a table of two texts is enough.
    const char *cols[][2] = {{"NumID", "编号"},
                             {"Consign", "发货代理"},
                             {"ScheduledFlight", "航班车次"},
                             {"Waybill", "主单号"},
                             {"BillID", "分单号"},
                             {"Direction", "去向"},
                             {"ConsigneeInfo", "收货人"},
                             {"GoodsCount", "件数"},
                             {"GoodsWeight", "重量"},
                             {"ServiceCharge", "提送费"},
                             {"ArriveFreight", "到付运费"},
                             {"ForeordainFreight", "预付费"},
                             {"InputDate", "录入日期"},
                             {"LabelState", "签收单"},
                             {"FactDirection", "实际去向"},
                             {"DeliverRequest", "送货要求"},
                             {"ArrivedState", "到达状态"},
                             {"ArrivedCount", "到达件数"},
                             {"ComeInCount", "进库件数"},
                             {"ArrivedDate", "到达日期"},
                             {"DeliverDate", "送货日期"},
                             {"TransferCost", "中转成本"},
                             {"Signatory", "签收人"},
                             {"SignForDate", "签收日期"},
                             {"GetMoneyDate", "收银日期"},
                             {"Remark", "备注"}};
    // Field names are plain ASCII and fit Latin-1, but the titles hold multi-byte UTF-8 and would
    // be garbled by the same conversion.
    for (const auto &c : cols)
        s.columns.append({QLatin1String(c[0]), QString::fromUtf8(c[1]), 80});
    // Only a count is set here; no column is named for summing, so sumColumns stays as Setup
    // initialises it.
    s.countColumns = {QStringLiteral("ConsigneeInfo")};
    s.locateCaption = QStringLiteral("编号");
    s.locateName = QStringLiteral("EdtGoodsID");
    return s;
}

TSignatoryInfo::TSignatoryInfo(MainHost *host) : AnalysisWindow(setup(), host) {}

TConsigneeInfo *openConsigneeInfo(MainHost *host)
{
    return openChild<TConsigneeInfo>(OpenMode::NonModal, host);
}

TSignatoryInfo *openSignatoryInfo(MainHost *host)
{
    return openChild<TSignatoryInfo>(OpenMode::NonModal, host);
}
