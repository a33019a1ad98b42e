/*
 * Keeps the fixed table of rights and answers lookups on it. The first call of all() turns the raw
 * table into a list of Right values, and names(), isRightName() and caption() each walk that list,
 * so they cannot disagree. Schema.cpp also builds the UserPower columns from all(), in its version
 * 1 step: a row added here reaches a new database that way, but one already past version 1 does
 * not run that step again.
 */
#include "Rights.h"

#include <iterator>

namespace Rights
{

namespace
{

struct Raw {
    // Goes unquoted into the DDL as a column name, so it must be a plain SQL identifier, unique
    // even when case is ignored.
    const char *name;
    const char *caption;
    // True derives the command from the name: "FaxInPut" gives "MiFaxInPut", while "gomothedit"
    // has false and gets an empty command.
    bool hasCommand;
};

// The order is that of the UserPower columns, which is also the order of the
// check boxes in the rights window (three columns, top to bottom).
const Raw kRights[] = {
    {"FaxInPut", "单据录入", true},
    {"UsefulData", "初始数据", true},
    {"ArrivedMsg", "交接信息", true},
    {"GoodsLand", "货物进仓", true},
    {"MatchCar", "配车派送", true},
    {"Driver", "货物配送", true},
    {"FlowTrack", "全程跟踪", true},
    {"AbnormityTrack", "异常分析", true},
    {"DataChange", "数据更改", true},
    {"BackTrack", "配车返货", true},
    {"Cancellation", "收银取消", true},
    {"Msg", "内部通信", true},
    {"MoneyAffirm", "柜台收银", true},
    {"FinanceAffirm", "财务确认", true},
    {"SettleAccounts", "欠款结账", true},
    {"RepPrint", "报表打印", true},
    {"setother", "代收特价", true},
    {"depart", "部门管理", true},
    {"configtotal", "帐务分析", true},
    {"goodslist", "提货清单", true},
    {"ReckoningExport", "帐单导出", true},
    {"ConsigneeInfo", "收货人分析", true},
    {"SignatoryInfo", "签收分析", true},
    {"ColligateSelect", "万能查询", true},
    {"DataStat", "数据统计分析", true},
    {"ClientTrack", "代理跟踪", true},
    {"SuperSelect", "超级查询", true},
    {"SuperStat", "超级统计", true},
    {"SuperRework", "超级修改", true},
    {"DeleteRed", "删除记录", true},
    {"PrintData", "打印", true},
    {"DeleteSelect", "删除查询", true},
    {"SysBackup", "系统备份", true},
    {"SysRestore", "系统恢复", true},
    {"ReworkPw", "修改密码", true},
    {"UserManage", "用户管理", true},
    {"PowerSetting", "权限分配", true},
    {"gomothedit", "跨月修改", false},
    {"TimeHint", "定时提示", true},
    {"SysUpdate", "手动升级", true},
    {"SysHelp", "系统帮助", false},
    {"SysSynopsis", "系统简介", false},
    {"MainExport", "数据导出", false},
    {"ChargeRework", "主管级修改", false},
    {"ManagerRework", "经理级修改", false},
    {"MoneyAffirmExport", "收银导出", false},
    {"Broadcast", "群发消息", false},
    {"RepPrintExport", "报表数据导出", false},
    {"DeleteEmployInfo", "删除员工信息", false},
    {"ArrivedInfo", "配送信息修改", false},
    {"stop", "代理暂时停用", true},
    {"checkconfig", "配送单据交接", true},
    {"single", "签收单录入", true},
    {"inputsay", "投诉录入", true},
    {"sayedit", "投诉处理", true},
    {"findsay", "投诉查询", true},
    {"curscode", "帐务代码", true},
    {"lostcurs", "流失客户", true},
};

} // namespace

const QList<Right> &all()
{
    // Built once, on first use, so callers may keep the returned reference and no other static's
    // initialisation can find it unfilled.
    static const QList<Right> list = [] {
        QList<Right> l;
        l.reserve(int(std::size(kRights)));
        for (const Raw &r : kRights) {
            // Names are plain ASCII, but captions are Chinese and need the UTF-8 conversion below.
            const QString name = QString::fromLatin1(r.name);
            l.append({name, QString::fromUtf8(r.caption),
                      r.hasCommand ? QStringLiteral("Mi") + name : QString()});
        }
        return l;
    }();
    return list;
}

QStringList names()
{
    QStringList n;
    for (const Right &r : all())
        n.append(r.name);
    return n;
}

// PostgreSQL folds unquoted column names to lower case, so "faxinput" read back from there does
// not match "FaxInPut".
bool isRightName(const QString &name)
{
    for (const Right &r : all())
        if (r.name == name)
            return true;
    return false;
}

QString caption(const QString &name)
{
    for (const Right &r : all())
        if (r.name == name)
            return r.caption;
    // No caption in the table is empty, so an empty result means an unknown name.
    return {};
}

} // namespace Rights
