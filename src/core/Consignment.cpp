/*
 * Holds the field lists of a consignment and the arithmetic on its money columns.
 * goodsInfoFields() is the single table behind caption() and lengthProblem(), so a column added or
 * resized there changes both. Two sets of calculated values exist: fillCalcFields() subtracts the
 * pick-up cost, while fillReportCalcFields() leaves it out, and both write to the same two field
 * names. The sums for the lists are made in Decimal and turned into double at the end. The
 * remaining functions work out fees, cut the consignee's name from a longer text and label the
 * state of a dataset.
 */
#include "Consignment.h"

#include <QHash>

namespace Consignment
{

namespace
{

// Text fields carry their length in size and leave the scale at 0. The length is not just for
// display: lengthProblem() refuses values that exceed it. Fields without a caption show no name
// through caption().
FieldInfo text(const char *name, int size, const QString &caption = {}, const QString &alt = {})
{
    return {QLatin1String(name), QMetaType::QString, size, 0, caption, alt, false};
}

FieldInfo integer(const char *name, const QString &caption, const QString &alt = {})
{
    return {QLatin1String(name), QMetaType::Int, 0, 0, caption, alt, false};
}

// Precision and scale follow the usual decimal notation: 10 and 1 leave nine digits before the
// point and one after it, 5 and 2 leave three and two. lengthProblem() does not check them, as it
// looks at text fields only.
FieldInfo decimal(const char *name, int precision, int scale, const QString &caption,
                  const QString &alt = {})
{
    return {QLatin1String(name), QMetaType::Double, precision, scale, caption, alt, false};
}

QList<FieldInfo> makeGoodsInfoFields()
{
    // Columns without a fixed size (payment way, conveyance, prepaid rate,
    // settlement number, sign-off columns, the log) are not carried: statements
    // may return them, but the lists never rely on them.
    return {
        integer("NumID", QStringLiteral("编号")),
        text("Addr", 100),
        text("Consign", 100, QStringLiteral("发货代理"), QStringLiteral("代理名称")),
        text("Transit", 100, QStringLiteral("运输公司")),
        text("ScheduledFlight", 100, QStringLiteral("航班车次"), QStringLiteral("航班号")),
        text("Waybill", 100, QStringLiteral("运单号"), QStringLiteral("主 单 号")),
        text("BillID", 100, QStringLiteral("分单号"), QStringLiteral("子 单 号")),
        text("Direction", 100, QStringLiteral("去向"), QStringLiteral("预计去向")),
        text("ConsigneeInfo", 1000, QStringLiteral("收货人信息")),
        text("GoodsName", 100, QStringLiteral("货物名称")),
        integer("GoodsCount", QStringLiteral("件数")),
        decimal("GoodsWeight", 10, 1, QStringLiteral("重量"), QStringLiteral("重量(KG)")),
        decimal("SPercentage", 5, 2, QStringLiteral("费率"), QStringLiteral("提送费率")),
        decimal("ServiceCharge", 10, 1, QStringLiteral("提送费"), QStringLiteral("提货费")),
        decimal("ArriveFreight", 10, 1, QStringLiteral("到付费"), QStringLiteral("到付运费")),
        decimal("ForeordainFreight", 10, 1, QStringLiteral("预付费"), QStringLiteral("预付费用")),
        decimal("TPercentage", 5, 2, QStringLiteral("中转费率")),
        decimal("TransferCost", 10, 1, QStringLiteral("中转成本")),
        decimal("PPercentage", 5, 2, QStringLiteral("提货费率")),
        decimal("PickUpCost", 10, 1, QStringLiteral("提货成本")),
        text("InputDate", 100, QStringLiteral("录入日期")),
        text("LabelState", 100, QStringLiteral("签收单情况"), QStringLiteral("签 收 单")),
        text("DeliverRequest", 100, QStringLiteral("送货要求"), QStringLiteral("派送要求")),
        text("Remark", 1000, QStringLiteral("备注")),
        text("goodno", 1, QStringLiteral("包装完好")),
        text("tel", 50, QStringLiteral("代理手机")),
        text("dutyman", 50),
        text("curstel", 50, QStringLiteral("收货人手机")),
        text("ArrivedState", 100, QStringLiteral("到达情况")),
        text("ArrivedDate", 100, QStringLiteral("到达日期")),
        integer("ArrivedCount", QStringLiteral("实到件数")),
        integer("ComeInCount", QStringLiteral("进仓件数"), QStringLiteral("进库件数")),
        text("InformState", 100, QStringLiteral("通知情况")),
        text("FactDirection", 100, QStringLiteral("实际去向")),
        text("DeliverMode", 100, QStringLiteral("送货方式")),
        text("DeliverDate", 100, QStringLiteral("送货日期")),
        text("Motorman", 100, QStringLiteral("司机")),
        text("MatchCarDate", 100, QStringLiteral("配车时间")),
        text("PrintMan", 100, QStringLiteral("打单人")),
        integer("PrintCount", QStringLiteral("打单次数"), QStringLiteral("打印次数")),
        text("GetMoneyMan", 100, QStringLiteral("收银员")),
        text("GetMoneyDate", 100, QStringLiteral("收银时间")),
        text("paytype", 10),
        text("Signatory", 100, QStringLiteral("签收人")),
        text("SignForDate", 100, QStringLiteral("签收日期")),
        text("ConfirmMan", 100, QStringLiteral("确收员")),
        text("ConfirmDate", 100, QStringLiteral("确收时间")),
        text("SettleAccountsMan", 100, QStringLiteral("结账人")),
        text("SettleAccountsDate", 100, QStringLiteral("结账时间"), QStringLiteral("结账日期")),
        text("UpdateTime", 100),
        {kGetMoneyTotal, QMetaType::Double, 0, 0, QStringLiteral("收银合计"), {}, true},
        {kGain, QMetaType::Double, 0, 0, QStringLiteral("毛利"), {}, true},
    };
}

// Reads several fields of a row once each.
QVariant get(const DataRow &row, const char *name)
{
    return row.value(QLatin1String(name));
}

// Null, empty text and text that is not a number all count as 0, so one missing amount does not
// spoil a sum.
double num(const QVariant &v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

} // namespace

const QList<FieldInfo> &goodsInfoFields()
{
    // Built once on first use and never changed afterwards. The lookup table in lengthProblem()
    // keeps pointers into this list, so it must stay constant for the life of the program.
    static const QList<FieldInfo> fields = makeGoodsInfoFields();
    return fields;
}

QString caption(const QString &field)
{
    // Keys are stored in lower case and the lookup lowers its argument too, so "waybill" and
    // "Waybill" find the same caption. An unknown field gives an empty text, just like a known
    // field without a caption; the alternative caption is not looked at.
    static const QHash<QString, QString> byName = [] {
        QHash<QString, QString> h;
        for (const FieldInfo &f : goodsInfoFields())
            h.insert(f.name.toLower(), f.caption);
        return h;
    }();
    return byName.value(field.toLower());
}

QString lengthProblem(const QString &field, const QString &value)
{
    // The table holds addresses of the entries, not copies. That works because goodsInfoFields()
    // returns a reference to its static list; if it returned by value, the pointers would dangle
    // as soon as the loop ended.
    static const QHash<QString, const FieldInfo *> byName = [] {
        QHash<QString, const FieldInfo *> h;
        for (const FieldInfo &f : goodsInfoFields())
            h.insert(f.name.toLower(), &f);
        return h;
    }();
    const FieldInfo *f = byName.value(field.toLower());
    // Unknown fields, numbers and fields without a declared size pass unchecked, as does a value
    // of exactly the full length. For goodno, with size 1, one character passes and two are
    // refused.
    if (!f || f->type != QMetaType::QString || f->size <= 0 || value.size() <= f->size)
        return {};
    // Fields such as Addr or paytype have no caption, so the message falls back to the column
    // name.
    const QString name = f->caption.isEmpty() ? f->name : f->caption;
    return QStringLiteral("“%1”最多 %2 个字，现在是 %3 个字，没有保存。请缩短后重试。")
        .arg(name)
        .arg(f->size)
        .arg(value.size());
}

// This list is separate from goodsInfoFields() and differs from it: it has ConsignPayFor and
// ConveyanceMode but no PickUpCost. That is why reports use reportGetMoneyTotal() and
// reportGain(), which do without that cost. The two entries marked true at the end are filled by
// fillReportCalcFields().
QList<DataField> reportFields()
{
    auto t = [](const char *n, int size = 100) {
        return DataField{QLatin1String(n), QMetaType::QString, false, size};
    };
    auto i = [](const char *n) { return DataField{QLatin1String(n), QMetaType::Int, false, 0}; };
    auto f = [](const char *n) { return DataField{QLatin1String(n), QMetaType::Double, false, 0}; };
    return {
        i("NumID"),
        t("Consign"),
        t("ConsignPayFor"),
        t("ConveyanceMode"),
        t("Transit"),
        t("ScheduledFlight"),
        t("Waybill"),
        t("BillID"),
        t("Direction"),
        t("ConsigneeInfo", 1000),
        t("GoodsName"),
        i("GoodsCount"),
        f("GoodsWeight"),
        f("SPercentage"),
        f("ServiceCharge"),
        f("ArriveFreight"),
        f("ForeordainFreight"),
        t("InputDate"),
        t("LabelState"),
        t("ArrivedState"),
        i("ArrivedCount"),
        i("ComeInCount"),
        t("ArrivedDate"),
        t("DeliverDate"),
        t("FactDirection"),
        f("TransferCost"),
        t("Motorman"),
        t("MatchCarDate"),
        t("Signatory"),
        t("SignForDate"),
        t("GetMoneyMan"),
        t("GetMoneyDate"),
        t("PrintMan"),
        i("PrintCount"),
        t("ConfirmMan"),
        t("ConfirmDate"),
        DataField{kGetMoneyTotal, QMetaType::Double, true, 0},
        DataField{kGain, QMetaType::Double, true, 0},
    };
}

Decimal moneyTotal(const QVariant &serviceCharge, const QVariant &arriveFreight,
                   const QVariant &transferCost, const QVariant &pickUpCost)
{
    // Charge plus freight to collect, less both costs. With charge 100.5, freight 200, transfer 80
    // and pick-up 20.5 the result is 200.
    return Decimal::fromVariant(serviceCharge) + Decimal::fromVariant(arriveFreight) -
           Decimal::fromVariant(transferCost) - Decimal::fromVariant(pickUpCost);
}

double getMoneyTotal(const QVariant &serviceCharge, const QVariant &arriveFreight,
                     const QVariant &transferCost, const QVariant &pickUpCost)
{
    return moneyTotal(serviceCharge, arriveFreight, transferCost, pickUpCost).toDouble();
}

// The same sum as moneyTotal() with the prepaid freight in place of the freight to collect. With
// charge 100.5, prepaid 60, transfer 80 and pick-up 20.5 the gain is 60.
Decimal exactGain(const QVariant &serviceCharge, const QVariant &foreordainFreight,
                  const QVariant &transferCost, const QVariant &pickUpCost)
{
    return Decimal::fromVariant(serviceCharge) + Decimal::fromVariant(foreordainFreight) -
           Decimal::fromVariant(transferCost) - Decimal::fromVariant(pickUpCost);
}

double gain(const QVariant &serviceCharge, const QVariant &foreordainFreight,
            const QVariant &transferCost, const QVariant &pickUpCost)
{
    return exactGain(serviceCharge, foreordainFreight, transferCost, pickUpCost).toDouble();
}

// moneyTotal() without the pick-up cost: charge 100.5, freight 200 and transfer 80 give 220.5.
Decimal collected(const QVariant &serviceCharge, const QVariant &arriveFreight,
                  const QVariant &transferCost)
{
    return Decimal::fromVariant(serviceCharge) + Decimal::fromVariant(arriveFreight) -
           Decimal::fromVariant(transferCost);
}

double reportGetMoneyTotal(const QVariant &serviceCharge, const QVariant &arriveFreight,
                           const QVariant &transferCost)
{
    return collected(serviceCharge, arriveFreight, transferCost).toDouble();
}

// Adds doubles through num(), so a missing amount counts as 0 here as well; the pick-up cost is
// not part of it.
double reportGain(const QVariant &serviceCharge, const QVariant &foreordainFreight,
                  const QVariant &transferCost)
{
    return num(serviceCharge) + num(foreordainFreight) - num(transferCost);
}

// The rounding up makes the number type matter. In double, 100 times 0.07 comes out slightly above
// 7 and would round up to 8, so weight and rate are handed over as Decimal.
qint64 feeFor(const QVariant &weight, const QVariant &rate)
{
    // Decimal reads what is not a number as 0.
    return Decimal::ceilOfProduct(Decimal::fromVariant(weight), Decimal::fromVariant(rate));
}

bool minimumApplies(const QVariant &weight, const QVariant &rate, const QVariant &minimum)
{
    // No minimum means that none applies. This has to be tested first, because Decimal would read
    // the null as 0 and an empty weight or rate would then match it.
    if (!minimum.isValid() || minimum.isNull())
        return false;
    // The product is compared before any rounding, and equality counts: weight 10 at rate 0.5 with
    // minimum 5 applies the minimum. An empty weight makes the product 0, so a positive minimum
    // applies then too.
    return Decimal::compareProduct(Decimal::fromVariant(weight), Decimal::fromVariant(rate),
                                   Decimal::fromVariant(minimum)) <= 0;
}

QString consigneeName(const QString &consigneeInfo)
{
    const qsizetype slash = consigneeInfo.indexOf(QLatin1Char('/'));
    // Only the first slash counts: "A/B/C" gives "A". A text that starts with a slash gives an
    // empty name, one without a slash is returned whole.
    return slash < 0 ? consigneeInfo : consigneeInfo.left(slash);
}

QByteArray consigneeNameGbk(const QByteArray &consigneeInfo)
{
    // A GBK lead byte (0x81-0xFE) always takes the next byte with it; trail
    // bytes never fall in the ASCII range of "/", so only a single-byte "/"
    // standing on a character boundary ends the name.
    const qsizetype n = consigneeInfo.size();
    qsizetype i = 0;
    while (i < n) {
        // The cast is needed because char may be signed; a lead byte such as 0xB0 would then be
        // negative and fail the range test below.
        const uchar c = uchar(consigneeInfo.at(i));
        if (c == '/')
            break;
        // A lead byte at the very end has no partner and counts as one byte, so the index cannot
        // run past the end. For the bytes B0 A1 2F 31 it goes from 0 to 2, stops at the slash and
        // the first two bytes are returned.
        i += (c >= 0x81 && c <= 0xFE && i + 1 < n) ? 2 : 1;
    }
    return consigneeInfo.left(qMin(i, n));
}

// Stores both results in the row as plain values, so they do not follow later edits. After a
// change to the charge, either freight, the transfer cost or the pick-up cost this must run again.
void fillCalcFields(DataRow &row)
{
    const QVariant sc = get(row, "ServiceCharge");
    const QVariant tc = get(row, "TransferCost");
    const QVariant pc = get(row, "PickUpCost");
    row.set(kGetMoneyTotal, getMoneyTotal(sc, get(row, "ArriveFreight"), tc, pc));
    row.set(kGain, gain(sc, get(row, "ForeordainFreight"), tc, pc));
}

// Writes the same two fields as fillCalcFields() but by the report rules, so the function that ran
// last on a row decides what they mean. Use this one for rows with the columns of reportFields().
void fillReportCalcFields(DataRow &row)
{
    const QVariant sc = get(row, "ServiceCharge");
    const QVariant tc = get(row, "TransferCost");
    row.set(kGetMoneyTotal, reportGetMoneyTotal(sc, get(row, "ArriveFreight"), tc));
    row.set(kGain, reportGain(sc, get(row, "ForeordainFreight"), tc));
}

StateLabel stateLabel(DataSet::State state)
{
    switch (state) {
    case DataSet::Browse:
        return {QStringLiteral("浏览。。"), kBrowseColour, true};
    case DataSet::Edit:
        return {QStringLiteral("编辑状态"), kEditColour, true};
    case DataSet::Insert:
        return {QStringLiteral("正在添加"), kEditColour, true};
    // An inactive dataset leaves the switch and gets a default StateLabel. The switch has no
    // default branch, so compilers that check enum switches can point out a newly added state.
    case DataSet::Inactive:
        break;
    }
    return {};
}

} // namespace Consignment
