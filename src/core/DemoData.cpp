/*
 * Builds demo content in two parts: fixed reference rows for one branch, and consignments drawn
 * from a seeded random generator. For each consignment it draws an input time, an agent, a
 * destination and weights, then a stage from 0 to 8 that is cut back until its last step fits
 * before the latest allowed time. The stage blocks then run in rising order, each filling its
 * columns and appending to one log text, before the row is bound to a prepared insert. The
 * constant lists at the top are shared by both parts, so names, rates and phone numbers in
 * consignments match the reference rows. Settlement numbers are counted in memory across batches
 * and saved at the end.
 */
#include "DemoData.h"

#include "BulkWrites.h"

#include "Consignment.h"
#include "DbError.h"
#include "Decimal.h"
#include "Lifecycle.h"
#include "Sql.h"

#include <QDateTime>
#include <QSqlError>

#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariantList>

#include <cmath>

namespace DemoData
{

namespace
{

// Order matters. An agent's position gives its client number and message phone in the reference
// data and the tel column of its consignments, and the last two entries are the agents whose
// recent volume is cut.
const QStringList kAgents = {QStringLiteral("华南快运"),     QStringLiteral("东方航空货运"),
                             QStringLiteral("顺达物流"),     QStringLiteral("远成快运"),
                             QStringLiteral("长江航运代理"), QStringLiteral("中铁快运"),
                             QStringLiteral("联合速递"),     QStringLiteral("海天国际货代")};
const QStringList kCarriers = {QStringLiteral("南方航空"), QStringLiteral("中国国航"),
                               QStringLiteral("东方航空"), QStringLiteral("中铁快运"),
                               QStringLiteral("德邦汽运")};
const QStringList kTransfer = {QStringLiteral("城际中转"), QStringLiteral("郊县联运")};
// Runs parallel to kDestTypes, so an entry added or moved here needs the same change there.
// Position also sets the rate, the lowest price and, at index 3, the transfer rate.
const QStringList kDestinations = {QStringLiteral("市区送货"), QStringLiteral("机场自提"),
                                   QStringLiteral("开发区"), QStringLiteral("郊县中转"),
                                   QStringLiteral("柜台自提")};
// The type at index d belongs to destination d. Consignments test only for 提货, which means
// collected at the counter; both 送货 and 中转 go out with a driver.
const QStringList kDestTypes = {QStringLiteral("送货"), QStringLiteral("提货"),
                                QStringLiteral("送货"), QStringLiteral("中转"),
                                QStringLiteral("提货")};
const QStringList kGoods = {QStringLiteral("配件"), QStringLiteral("手机"), QStringLiteral("食品"),
                            QStringLiteral("药品"), QStringLiteral("海鲜"), QStringLiteral("快件")};
const QStringList kModes = {QStringLiteral("空运"), QStringLiteral("铁运"), QStringLiteral("汽运"),
                            QStringLiteral("海运")};
const QStringList kPay = {QStringLiteral("月结"), QStringLiteral("现金"), QStringLiteral("支票"),
                          QStringLiteral("短欠")};
const QStringList kSurnames = {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"),
                               QStringLiteral("刘"), QStringLiteral("陈"), QStringLiteral("杨"),
                               QStringLiteral("赵"), QStringLiteral("黄")};
const QStringList kGiven = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"),
                            QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("强"),
                            QStringLiteral("磊"), QStringLiteral("洋")};
const QStringList kDrivers = {QStringLiteral("司机老周"), QStringLiteral("司机小孙"),
                              QStringLiteral("司机老吴"), QStringLiteral("司机小郑")};

// Columns written for every consignment, in insert order.
const QStringList kColumns = {QStringLiteral("Addr"),
                              QStringLiteral("Consign"),
                              QStringLiteral("ConsignPayFor"),
                              QStringLiteral("ConveyanceMode"),
                              QStringLiteral("Transit"),
                              QStringLiteral("ScheduledFlight"),
                              QStringLiteral("Waybill"),
                              QStringLiteral("BillID"),
                              QStringLiteral("Direction"),
                              QStringLiteral("ConsigneeInfo"),
                              QStringLiteral("GoodsName"),
                              QStringLiteral("GoodsCount"),
                              QStringLiteral("GoodsWeight"),
                              QStringLiteral("SPercentage"),
                              QStringLiteral("ServiceCharge"),
                              QStringLiteral("ArriveFreight"),
                              QStringLiteral("FPercentage"),
                              QStringLiteral("ForeordainFreight"),
                              QStringLiteral("TPercentage"),
                              QStringLiteral("TransferCost"),
                              QStringLiteral("PPercentage"),
                              QStringLiteral("PickUpCost"),
                              QStringLiteral("InputDate"),
                              QStringLiteral("LabelState"),
                              QStringLiteral("DeliverRequest"),
                              QStringLiteral("Remark"),
                              QStringLiteral("goodno"),
                              QStringLiteral("tel"),
                              QStringLiteral("dutyman"),
                              QStringLiteral("curstel"),
                              QStringLiteral("ArrivedState"),
                              QStringLiteral("ArrivedDate"),
                              QStringLiteral("ArrivedCount"),
                              QStringLiteral("ComeInCount"),
                              QStringLiteral("InformState"),
                              QStringLiteral("FactDirection"),
                              QStringLiteral("DeliverMode"),
                              QStringLiteral("DeliverDate"),
                              QStringLiteral("Motorman"),
                              QStringLiteral("MatchCarDate"),
                              QStringLiteral("PrintMan"),
                              QStringLiteral("PrintCount"),
                              QStringLiteral("GetMoneyMan"),
                              QStringLiteral("GetMoneyDate"),
                              QStringLiteral("paytype"),
                              QStringLiteral("Signatory"),
                              QStringLiteral("SignForDate"),
                              QStringLiteral("ConfirmMan"),
                              QStringLiteral("ConfirmDate"),
                              QStringLiteral("SettleAccountsMan"),
                              QStringLiteral("SettleAccountsDate"),
                              QStringLiteral("SettleAccountsID"),
                              QStringLiteral("FlowNote"),
                              QStringLiteral("UpdateTime"),
                              QStringLiteral("singleman"),
                              QStringLiteral("singlenum"),
                              QStringLiteral("singletime")};

// Date parts run from largest to smallest at fixed width, so the stored texts sort in time order.
QString stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
// A random amount to one place, as the exact decimal text a clerk would type.
QString tenth(double v)
{
    // fromScaled takes ten-thousandths, so a count of tenths is multiplied by 1000: 12.34 rounds
    // to 123 tenths, becomes 123000 and reads as 12.3.
    return Decimal::fromScaled(qint64(std::round(v * 10.0)) * 1000).toString();
}
// The rate of the d-th destination, 0.8 + 0.1 × d, exactly.
QString destinationRate(int d)
{
    // In ten-thousandths again: destination 3 gives 8000 + 3000 = 11000, which is 1.1. Integer
    // arithmetic avoids the binary rounding a double would bring in.
    return Decimal::fromScaled(8000 + 1000 * qint64(d)).toString();
}

// Draws one entry with equal chance, using up one step of the generator. The list must not be
// empty, and the result is a reference into it, so the list has to outlive its use.
template <typename T> const T &pick(QRandomGenerator &r, const QList<T> &l)
{
    return l.at(int(r.bounded(quint32(l.size()))));
}

// Inserts one row with bound values. Table and column names are pasted into the statement text, so
// they must come from the code, and vals must follow the order and number of cols.
void insertRow(const QSqlDatabase &db, const QString &table, const QStringList &cols,
               const QVariantList &vals)
{
    QStringList marks;
    // One placeholder per column: three columns give ?,?,? in the statement.
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    Sql::exec(db,
              QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              vals);
}

} // namespace

QStringList agentNames()
{
    return kAgents;
}
// The order is also that of the OrderID values in DeliverMode, where index 0 has OrderID 1.
QStringList destinationNames()
{
    return kDestinations;
}

// Writes all reference rows of one branch in a single transaction, committed after the last
// insert. It does not look for rows that already exist, so it is meant to run once per branch.
void insertReferenceData(const QSqlDatabase &db, const QString &addr, const QString &companyTitle)
{
    Transaction t(db);
    insertRow(db, QStringLiteral("depart"),
              {QStringLiteral("depname"), QStringLiteral("manager"), QStringLiteral("tel"),
               QStringLiteral("remark")},
              {addr, QStringLiteral("李经理"), QStringLiteral("020-88886666"), QString()});
    // The branch's departments; the demo's drivers belong to its 配送部.
    const QStringList departments = {QStringLiteral("配送部"), QStringLiteral("仓储部"),
                                     QStringLiteral("财务部")};
    // Parallel to departments: the head at index d leads the department at index d.
    const QStringList heads = {QStringLiteral("王主管"), QStringLiteral("赵主管"),
                               QStringLiteral("钱会计")};
    for (int d = 0; d < departments.size(); ++d)
        insertRow(db, QStringLiteral("DepartInfo"),
                  {QStringLiteral("DepName"), QStringLiteral("Manager"), QStringLiteral("Tel"),
                   QStringLiteral("OrderID"), QStringLiteral("Addr")},
                  {departments.at(d), heads.at(d),
                   QStringLiteral("020-8888%1").arg(6601 + d), d + 1, addr});
    // Counts agents from 1, so the first gets client number A001. The phone numbers built from it
    // use the same count.
    int i = 0;
    for (const QString &a : kAgents) {
        ++i;
        // The contact's surname comes from the global generator, not from a seed, so it differs
        // from run to run. The eighth agent wraps round to the first given name, since 8 % 8 is 0.
        insertRow(db, QStringLiteral("ConsignInfo"),
                  {QStringLiteral("Company"), QStringLiteral("ClientID"),
                   QStringLiteral("LinkPhone"), QStringLiteral("Linkman"),
                   QStringLiteral("Principal"), QStringLiteral("CreditStanding"),
                   QStringLiteral("smstel"), QStringLiteral("Addr")},
                  {a, QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')),
                   QStringLiteral("010-6000%1").arg(1000 + i),
                   pick(*QRandomGenerator::global(), kSurnames) + QStringLiteral("先生"),
                   QStringLiteral("客服小%1").arg(kGiven.at(i % kGiven.size())),
                   QStringLiteral("好"), QStringLiteral("1380000%1").arg(1000 + i), addr});
    }
    for (const QString &c : kCarriers)
        insertRow(db, QStringLiteral("TransitInfo"),
                  {QStringLiteral("Company"), QStringLiteral("Addr")}, {c, addr});
    for (const QString &c : kTransfer)
        insertRow(db, QStringLiteral("GDConsignInfo"),
                  {QStringLiteral("Company"), QStringLiteral("Addr")}, {c, addr});
    // The rates written here are the ones insertConsignments charges: destinationRate(d), 0.5, and
    // 0.6 for index 3 only. Change them in both places, or the fees of the consignments will no
    // longer match the list. The lowest price climbs from 20 to 40 in steps of 5.
    for (int d = 0; d < kDestinations.size(); ++d)
        insertRow(db, QStringLiteral("DeliverMode"),
                  {QStringLiteral("DeliverName"), QStringLiteral("DeliverType"),
                   QStringLiteral("OrderID"), QStringLiteral("Percentage"),
                   QStringLiteral("FPercentage"), QStringLiteral("TPercentage"),
                   QStringLiteral("LowestPrice"), QStringLiteral("Addr")},
                  {kDestinations.at(d), kDestTypes.at(d), d + 1, destinationRate(d),
                   QStringLiteral("0.5"), d == 3 ? QStringLiteral("0.6") : QStringLiteral("0"),
                   20 + 5 * d, addr});
    insertRow(
        db, QStringLiteral("ArrivedInfo"),
        {QStringLiteral("Addr"), QStringLiteral("TitleText"), QStringLiteral("TouchInfo"),
         QStringLiteral("Info")},
        {addr, companyTitle + QStringLiteral("（") + addr + QStringLiteral("）提货单"),
         QStringLiteral("提货电话：020-88886666  地址：") + addr + QStringLiteral("货运站一号仓"),
         QStringLiteral("今日到货请及时通知收货人。")});
    t.commit();
}

// The names come from kDrivers, the same list the consignments draw from, so every driver named on
// a consignment is also an employee. The department name must match the one insertReferenceData
// creates.
void insertEmployees(const QSqlDatabase &db)
{
    Transaction t(db);
    for (int i = 0; i < kDrivers.size(); ++i)
        insertRow(db, QStringLiteral("EmployInfo"),
                  {QStringLiteral("EName"), QStringLiteral("Department"), QStringLiteral("Job")},
                  {kDrivers.at(i), QStringLiteral("配送部"), QStringLiteral("司机")});
    t.commit();
}

// Writes in batches of 5000, each in its own transaction, and throws DbError when a statement
// cannot be prepared or executed. The result counts the requested consignments only; duplicates
// that are entered and deleted again are not included. A count of zero or less inserts none.
int insertConsignments(const QSqlDatabase &db, const QString &addr, int count, const Spread &spread,
                       const std::function<void(int)> &progress)
{
    // To repeat a data set, the same latest is needed as well as the same seed: latest can lower a
    // stage, and later draws happen only at certain stages. Adding, removing or moving a draw from
    // r changes all that follows it.
    QRandomGenerator r(spread.seed);
    // The turns of a consignment's life the tracking screens look for
    // (receipts back, reprints, goods brought back, voids, deletions) draw
    // from a generator of their own, so the rest of a seed's data stays as it was.
    QRandomGenerator extra(spread.seed ^ 0x5bd1e995u);
    // Both end days count, so from equal to to gives 1. A reversed range is also raised to 1,
    // which puts everything on the from day.
    const qint64 days = qMax<qint64>(1, spread.from.daysTo(spread.to) + 1);
    // A growth below 1 is treated as level volume.
    const double g = qMax(1.0, spread.growth);
    QStringList marks;
    for (int i = 0; i < kColumns.size(); ++i)
        marks << QStringLiteral("?");
    // Built once from kColumns; the values of each row are bound by position, so vals further down
    // must keep exactly this column order.
    const QString sql = QStringLiteral("insert into GoodsInfo (%1) values (%2)")
                            .arg(kColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // A demo shows what has happened so far: nothing is stamped in the future.
    const QDateTime latest = spread.latest.isValid() ? spread.latest : QDateTime::currentDateTime();
    // Hours after input at which each stage's last step is stamped.
    static constexpr int kStageHours[9] = {0, 6, 8, 26, 27, 30, 24 * 3, 24 * 5, 24 * 30};
    int written = 0;
    const int batch = 5000;
    // The settlement numbers handed out per day, carried into SettleNumber at
    // the end so that the desks' own settlements follow them.
    QHash<QString, int> settleNumbers;
    // Starting from the numbers already stored lets a second call on the same database go on
    // counting instead of giving out -001 again for a day that has settlements.
    for (QSqlQuery n = Sql::exec(db, QStringLiteral("select Day, LastNo from SettleNumber"));
         n.next();)
        settleNumbers.insert(n.value(0).toString(), n.value(1).toInt());
    // Demo consignments are written in every state of their life at once:
    // the administration's way around the rules the database keeps.
    BulkWrites bulk(db);
    // One pass is one transaction: with a count of 12000 the passes end at 5000, 10000 and 12000.
    while (written < count) {
        Transaction t(db);
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw DbError(q.lastError());
        const int end = qMin(count, written + batch);
        for (int n = written; n < end; ++n) {
            // Volume grows linearly from 1 to g: invert the cumulative share to pick the day.
            const double u = r.generateDouble();
            // With growth g the share of volume up to pos is (pos + (g - 1) × pos² / 2) / ((1 + g)
            // / 2), solved here for pos. For g = 3 and u = 0.5 this gives (√5 - 1) / 2 = 0.618, so
            // half of the volume falls in the last 38% of the period. Level volume needs its own
            // case, as g - 1 would be a zero divisor.
            double pos = (g == 1.0) ? u : (std::sqrt(1.0 + (g * g - 1.0) * u) - 1.0) / (g - 1.0);
            // The cap guards against pos rounding up to 1, which would land one day past the end.
            const qint64 dayIndex = qMin<qint64>(days - 1, qint64(pos * double(days)));
            const QDate day = spread.from.addDays(dayIndex);
            // Input falls in the working day, from 07:00:00 to 18:59:59.
            QDateTime input(day,
                            QTime(7 + int(r.bounded(12)), int(r.bounded(60)), int(r.bounded(60))));
            // Today's consignments are entered before now: within the hour before it.
            if (input > latest)
                input = latest.addSecs(-60 - input.time().msecsSinceStartOfDay() / 1000 % 3540);
            // Measured to the end of the period, not to latest; 0 means the last day.
            const qint64 age = day.daysTo(spread.to);

            QString agent = pick(r, kAgents);
            // Two agents the branch is losing, so the lost-customer list has
            // something to show with its usual settings: the last one sent
            // nothing these three weeks, the one before it a quarter of its
            // usual these thirty days. Their consignments go to another
            // agent; nothing else of the seed's data moves.
            const qsizetype agentIndex = kAgents.indexOf(agent);
            // Moving two places on and wrapping sends the last agent's consignments to index 1 and
            // those of the one before it to index 0, so neither lands on the other. No draw is
            // made here; n % 4 keeps every fourth row.
            if ((agentIndex == kAgents.size() - 1 && age < 21) ||
                (agentIndex == kAgents.size() - 2 && age < 30 && n % 4 != 0))
                agent = kAgents.at((agentIndex + 2) % kAgents.size());
            // This index decides the rate, the transfer fee and whether the goods are collected or
            // delivered, so all three agree with the destination's reference row.
            const int destIndex = int(r.bounded(quint32(kDestinations.size())));
            const QString dest = kDestinations.at(destIndex);
            const int pieces = 1 + int(r.bounded(20));
            // Weights, rates and fees as waybill entry stores them: exact
            // decimals, fees rounded up from the exact product.
            const QString weight = tenth(0.5 + r.generateDouble() * 300.0);
            const QString sRate = destinationRate(destIndex);
            const qint64 service = Consignment::feeFor(weight, sRate);
            const QString arrive =
                r.bounded(3) == 0 ? tenth(r.generateDouble() * 400.0) : QStringLiteral("0");
            const QString fRate = QStringLiteral("0.5");
            const qint64 foreordain = Consignment::feeFor(weight, fRate);
            const QString tRate = destIndex == 3 ? QStringLiteral("0.6") : QStringLiteral("0");
            const qint64 transfer = Consignment::feeFor(weight, tRate);
            const QString person =
                pick(r, kSurnames) + pick(r, kGiven) + (r.bounded(2) ? pick(r, kGiven) : QString());
            // Eight drawn digits after the prefix make an eleven-digit number. It is kept because
            // both the consignee text and the curstel column use it.
            const QString mobile = QStringLiteral("139%1").arg(r.bounded(10000000, 99999999));
            const QString clerk = QStringLiteral("录入员");

            // Older consignments have gone further through their life.
            int stage; // 0 entered .. 8 settled
            // Over 60 days old gives stages 6 to 8, 8 to 60 days gives 3 to 8, and the last week
            // anything from 0 to 8.
            if (age > 60)
                stage = 6 + int(r.bounded(3));
            else if (age > 7)
                stage = 3 + int(r.bounded(6));
            else
                stage = int(r.bounded(9));
            // Steps back until the stage's last stamp is no later than latest. A consignment
            // entered 10 hours before latest and drawn at stage 5 (30 hours) passes 27 and 26 and
            // stops at stage 2 (8 hours). A later stamp added to a stage block must be covered by
            // kStageHours too.
            while (stage > 0 && input.addSecs(3600LL * kStageHours[stage]) > latest)
                --stage;
            const bool counter = kDestTypes.at(destIndex) == QStringLiteral("提货");
            // Every step is stamped as an offset in hours from input, which keeps the log in time
            // order as long as blocks are added in order of their offsets.
            auto at = [&](int hours) { return stamp(input.addSecs(3600LL * hours)); };

            QString flow = QStringLiteral("(@)%1 %2 录入传真").arg(clerk, stamp(input));
            // Values that no stage sets stay as empty variants and are stored as null, which is
            // how a step not yet reached is shown.
            QVariant arrivedDate, arrivedCount, comeIn, pRate, pickUp, fact, mode, deliverDate,
                driver, matchDate, printMan, getMoneyMan, getMoneyDate, paytype, signer, signDate,
                confirmMan, confirmDate, settleMan, settleDate, settleId;
            QString arrived = QStringLiteral("未到"), informed = QStringLiteral("未通知");
            int printCount = 0;
            QString updated = stamp(input);
            QVariant remark, receiptMan, receiptCount, receiptTime;
            // Taken out and brought back (or collected and voided) before the
            // customer was told: arrived, not handed out now.
            const bool cameBack = (stage == 1 || stage == 2) && extra.bounded(6) == 0 &&
                                  input.addSecs(3600LL * 7) <= latest;
            if (stage >= 1) {
                arrived = QStringLiteral("已到");
                arrivedDate = at(6);
                // About one in fifty arrives a piece short; a consignment of a single piece then
                // arrives with a count of 0.
                const int got = r.bounded(50) == 0 ? qMax(0, pieces - 1) : pieces;
                arrivedCount = got;
                comeIn = got;
                pRate = QStringLiteral("0.2");
                pickUp = Consignment::feeFor(weight, QStringLiteral("0.2"));
                fact = dest;
                flow += QStringLiteral("(@)仓管员 %1 货物点到").arg(at(6));
                updated = at(6);
            }
            if (cameBack && counter) {
                remark = QStringLiteral("客户改期提货");
                // The one argument fills both %1 places, so the payment and its voiding carry the
                // same time. The payment columns stay null because the money was given back.
                flow += QStringLiteral("(@)收银员 %1 打印单据并收银(@)收银员 %1 "
                                       "收银作废并修改了数据，添加了备注：{客户改期提货}")
                            .arg(at(7));
                updated = at(7);
            } else if (cameBack) {
                remark = QStringLiteral("收货人不在");
                // The driver appears in the log only. The Motorman column stays null, since the
                // goods are back and not assigned to anyone.
                flow +=
                    QStringLiteral("(@)调度员 %1 配车，司机是：%2(@)调度员 %1 打印单据(@)调度员 %1 "
                                   "配送返货，原因：收货人不在")
                        .arg(at(7), kDrivers.at(int(extra.bounded(quint32(kDrivers.size())))));
                updated = at(7);
            }
            if (stage >= 2) {
                informed = QStringLiteral("已通知");
                flow += QStringLiteral("(@)客服员 %1 通知收货人").arg(at(8));
                updated = at(8);
            }
            if (stage >= 3) {
                // Collected goods are paid for on the spot, while delivered goods only get a
                // driver here; their payment follows in the stage 6 block.
                if (counter) {
                    mode = QStringLiteral("提货");
                    getMoneyMan = Lifecycle::paymentText(QStringLiteral("收银员"), QStringLiteral("现金"));
                    getMoneyDate = at(26);
                    paytype = r.bounded(5) == 0 ? QStringLiteral("支票") : QStringLiteral("现金");
                    flow += QStringLiteral("(@)收银员 %1 柜台提货").arg(at(26));
                } else {
                    mode = QStringLiteral("送货");
                    driver = pick(r, kDrivers);
                    matchDate = at(24);
                    flow += QStringLiteral("(@)调度员 %1 配车").arg(at(24));
                }
                updated = at(26);
            }
            if (stage >= 4) {
                deliverDate = at(27);
                printMan = counter ? QStringLiteral("收银员") : QStringLiteral("调度员");
                // One in ten is printed twice.
                printCount = 1 + (r.bounded(10) == 0 ? 1 : 0);
                flow += QStringLiteral("(@)%1 %2 打印单据").arg(printMan.toString(), at(27));
                updated = at(27);
                // A note lost twice over: printed a third time.
                if (extra.bounded(20) == 0) {
                    // Logs the second and third print so that the log agrees with the count of 3
                    // set below. This n hides the row counter of the outer loop.
                    for (int n = 2; n <= 3; ++n)
                        flow += QStringLiteral("(@)%1 %2 重打印单据，本次打印是第 %3 次;")
                                    .arg(printMan.toString(), at(27))
                                    .arg(n);
                    printCount = 3;
                }
            }
            if (stage >= 5) {
                signer = person;
                signDate = at(30);
                updated = at(30);
            }
            // Most signed receipts come back within two days; some never do.
            if (stage >= 6 && extra.bounded(4) != 0) {
                receiptMan = QStringLiteral("单证员");
                receiptCount = 1 + int(extra.bounded(2));
                receiptTime = at(48);
                flow += QStringLiteral("(@):单证员%1对签收单确收共:%2张")
                            .arg(at(48))
                            .arg(receiptCount.toInt());
            }
            // The money's way: a counter collection is paid at once; a
            // dispatched consignment's money comes back with the driver a
            // few days later, a monthly customer's goes on account. Finance
            // confirms the money taken and settles what was on account.
            const bool monthly = !counter && stage >= 6 && r.bounded(4) == 0;
            if (stage >= 6 && !counter) {
                getMoneyMan =
                    Lifecycle::paymentText(QStringLiteral("收银员"),
                                        monthly ? QStringLiteral("挂帐") : QStringLiteral("现金"));
                getMoneyDate = at(24 * 3);
                if (!monthly)
                    paytype = r.bounded(5) == 0 ? QStringLiteral("支票") : QStringLiteral("现金");
                flow += QStringLiteral("(@)收银员 %1 柜台收银(%2)")
                            .arg(at(24 * 3), monthly ? QStringLiteral("挂帐") : paytype.toString());
                updated = at(24 * 3);
            }
            // Goods on account skip this step and are confirmed at settlement, so at stage 7 they
            // are still open.
            if (stage >= 7 && !monthly) {
                confirmMan = QStringLiteral("财务");
                confirmDate = at(24 * 5);
                flow += QStringLiteral("(@)财务 %1 财务确收").arg(at(24 * 5));
                updated = at(24 * 5);
            }
            // Only goods on account have a settlement. A consignment paid directly that was drawn
            // at stage 8 ends exactly like one at stage 7.
            if (stage >= 8 && monthly) {
                const QString settleDay =
                    input.addSecs(3600LL * 24 * 30).toString(QStringLiteral("yyyyMMdd"));
                // A day not yet in the table starts at 0, so its first number is 1. Padding to
                // three digits makes the seventh settlement of a day end in -007.
                const int seq = ++settleNumbers[settleDay];
                settleMan = QStringLiteral("会计");
                settleDate = at(24 * 30);
                settleId =
                    QStringLiteral("JZ%1-%2").arg(settleDay).arg(seq, 3, 10, QLatin1Char('0'));
                confirmMan = QStringLiteral("会计");
                confirmDate = at(24 * 30);
                flow += QStringLiteral("(@)会计 %1 欠款结账，结账编号：%2")
                            .arg(at(24 * 30), settleId.toString());
                updated = at(24 * 30);
            }

            // One value per entry of kColumns, in the same order; nothing checks this, so a
            // swapped pair would land silently in the wrong columns. A braced list is evaluated
            // from left to right, so moving an entry that draws from r also changes the data of a
            // seed.
            const QVariantList vals = {
                addr,
                agent,
                pick(r, kPay),
                pick(r, kModes),
                pick(r, kCarriers),
                QStringLiteral("CZ%1").arg(3000 + r.bounded(900)),
                QStringLiteral("784-%1").arg(r.bounded(10000000, 99999999)),
                QStringLiteral("%1").arg(r.bounded(100000, 999999)),
                dest,
                person + QStringLiteral("/") + mobile + QStringLiteral("/") + addr +
                    QStringLiteral("路%1号").arg(1 + r.bounded(300)),
                pick(r, kGoods),
                pieces,
                weight,
                sRate,
                service,
                arrive,
                fRate,
                foreordain,
                tRate,
                transfer,
                pRate,
                pickUp,
                stamp(input),
                r.bounded(2) ? QStringLiteral("原件签收") : QStringLiteral("传真返回"),
                QStringLiteral("一般"),
                remark,
                QStringLiteral("1"),
                QStringLiteral("1380000%1").arg(1000 + kAgents.indexOf(agent) + 1),
                QStringLiteral("客服"),
                mobile,
                arrived,
                arrivedDate,
                arrivedCount,
                comeIn,
                informed,
                fact,
                mode,
                deliverDate,
                driver,
                matchDate,
                printMan,
                printCount,
                getMoneyMan,
                getMoneyDate,
                paytype,
                signer,
                signDate,
                confirmMan,
                confirmDate,
                settleMan,
                settleDate,
                settleId,
                flow,
                updated,
                receiptMan,
                receiptCount,
                receiptTime};
            // The prepared statement is reused, so every position is bound anew, nulls included;
            // otherwise a value of the previous row would remain.
            for (int i = 0; i < vals.size(); ++i)
                q.bindValue(i, vals.at(i));
            if (!q.exec())
                throw DbError(q.lastError());
            // Now and then the same waybill was entered twice and the copy
            // deleted: the deletion keeps it among the deleted consignments.
            if (extra.bounded(100) == 0) {
                // The copy differs from the row just stored only in its log, which gains the
                // deletion line. Its time is that of the last step, so it cannot be later than
                // latest.
                QVariantList twin = vals;
                twin[kColumns.indexOf(QStringLiteral("FlowNote"))] =
                    flow + QStringLiteral("(@)主管 %1 删除记录，原因是：重复录入").arg(updated);
                for (int i = 0; i < twin.size(); ++i)
                    q.bindValue(i, twin.at(i));
                if (!q.exec())
                    throw DbError(q.lastError());
                // Relies on the copy just inserted having the highest NumID. It must be read
                // before the delete, because afterwards the maximum would belong to another row.
                const QVariant twinId =
                    Sql::scalar(db, QStringLiteral("select max(NumID) from GoodsInfo"));
                // Deleted as a desk deletes: the line in its log lets the row
                // go, and the database keeps its copy.
                Sql::exec(db, QStringLiteral("delete from GoodsInfo where NumID = "
                                             "(select max(NumID) from GoodsInfo)"));
                // Deleted when its log says, not when the demo was built.
                Sql::exec(db,
                          QStringLiteral("update DeleteInfo set DeleteDate = ? where NumID = ?"),
                          {updated, twinId});
            }
        }
        t.commit();
        written = end;
        // Called after the commit, so the number reported is already stored. An empty function is
        // skipped.
        if (progress)
            progress(written);
    }
    // Writes back every day held in memory, including those loaded at the start and not used,
    // whose number stays the same. The conflict clause replaces the number of a day that already
    // has a row instead of failing.
    Transaction t(db);
    for (auto it = settleNumbers.cbegin(); it != settleNumbers.cend(); ++it)
        Sql::exec(db,
                  QStringLiteral("insert into SettleNumber (Day, LastNo) values (?, ?) "
                                 "on conflict (Day) do update set LastNo = excluded.LastNo"),
                  {it.key(), it.value()});
    t.commit();
    return written;
}

} // namespace DemoData
