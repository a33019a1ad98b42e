#include "Schema.h"

#include "DbError.h"
#include "Dialect.h"
#include "Generation.h"
#include "Lifecycle.h"
#include "Rights.h"
#include "ServerRoles.h"
#include "Sql.h"

#include <QCryptographicHash>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace Schema
{

namespace
{

// ---------------------------------------------------------------------------
// Column lists. Tables are written once here and turned into DDL through the
// dialect, so SQLite and PostgreSQL get the same names, order and defaults.
// Names stay unquoted: PostgreSQL folds them to lower case, which lets plain
// SQL such as "select * from GoodsInfo where Addr = ?" work on every backend.
// ---------------------------------------------------------------------------

enum class Kind { Text, LongText, Int, Dec, Char, Bool };

struct Col {
    const char *name;
    Kind kind;
    int size = 0;              // text length, or decimal precision
    int scale = 0;             // decimal scale
    const char *def = nullptr; // default as SQL literal (UTF-8)
};

QString typeOf(const Dialect &d, const Col &c)
{
    switch (c.kind) {
    case Kind::Text:
        return d.textType(c.size);
    case Kind::LongText:
        return d.longTextType();
    case Kind::Int:
        return QStringLiteral("integer");
    case Kind::Dec:
        return d.decimalType(c.size, c.scale);
    case Kind::Char:
        return QStringLiteral("char(%1)").arg(c.size);
    case Kind::Bool:
        return d.boolType();
    }
    return {};
}

QString columnDef(const Dialect &d, const Col &c)
{
    QString s = QString::fromLatin1(c.name) + QLatin1Char(' ') + typeOf(d, c);
    if (c.def)
        s += QStringLiteral(" default ") + QString::fromUtf8(c.def);
    return s;
}

constexpr Kind T = Kind::Text;
constexpr Kind L = Kind::LongText;
constexpr Kind I = Kind::Int;
constexpr Kind D = Kind::Dec;

// GoodsInfo after its key NumID, in table order. DeleteInfo repeats them.
const QList<Col> &goodsInfoColumns()
{
    static const QList<Col> cols = {
        {"Addr", T, 100},
        {"Consign", T, 100},
        {"ConsignPayFor", T, 100},
        {"ConveyanceMode", T, 100},
        {"Transit", T, 100},
        {"ScheduledFlight", T, 100},
        {"Waybill", T, 100},
        {"BillID", T, 100},
        {"Direction", T, 100},
        {"ConsigneeInfo", T, 1000},
        {"GoodsName", T, 100},
        {"GoodsCount", I},
        {"GoodsWeight", D, 10, 1},
        {"SPercentage", D, 5, 2},
        {"ServiceCharge", D, 10, 1},
        {"ArriveFreight", D, 10, 1},
        {"FPercentage", D, 5, 2},
        {"ForeordainFreight", D, 10, 1},
        {"TPercentage", D, 5, 2},
        {"TransferCost", D, 10, 1},
        {"PPercentage", D, 5, 2},
        {"PickUpCost", D, 10, 1},
        {"InputDate", T, 100},
        {"LabelState", T, 100},
        {"DeliverRequest", T, 100},
        {"Remark", T, 1000},
        {"goodno", Kind::Char, 1},
        {"tel", T, 50},
        {"dutyman", T, 50},
        {"curstel", T, 50},
        {"ArrivedState", T, 100, 0, "'未到'"},
        {"ArrivedDate", T, 100},
        {"ArrivedCount", I},
        {"ComeInCount", I},
        {"InformState", T, 100, 0, "'未通知'"},
        {"FactDirection", T, 100},
        {"DeliverMode", T, 100},
        {"DeliverDate", T, 100},
        {"Motorman", T, 100},
        {"MatchCarDate", T, 100},
        {"PrintMan", T, 100},
        {"PrintCount", I, 0, 0, "0"},
        {"GetMoneyMan", T, 100},
        {"GetMoneyDate", T, 100},
        {"paytype", T, 10},
        {"Signatory", T, 100},
        {"SignForDate", T, 100},
        {"ConfirmMan", T, 100},
        {"ConfirmDate", T, 100},
        {"SettleAccountsMan", T, 100},
        {"SettleAccountsDate", T, 100},
        {"SettleAccountsID", T, 100},
        {"singleman", T, 100},
        {"singlenum", I},
        {"singletime", T, 100},
        {"FlowNote", L},
        {"UpdateTime", T, 100},
    };
    return cols;
}

// Columns every agent-like reference table shares (agents, carriers, transfer agents).
QList<Col> companyColumns(bool withSmsTel)
{
    QList<Col> c = {
        {"Company", T, 100},   {"ClientID", T, 100},    {"LinkPhone", T, 100},
        {"Linkman", T, 100},   {"CompanyAddr", T, 200}, {"CompanyKind", T, 100},
        {"TruckDate", T, 100}, {"Principal", T, 100},   {"CreditStanding", T, 100},
        {"Bargain", T, 100},
    };
    if (withSmsTel)
        c.append({"smstel", T, 50});
    c.append({"Remark", T, 1000});
    c.append({"Addr", T, 100});
    return c;
}

/** A table: optional identity key (first, or last for Message), then columns. */
QString createTable(const Dialect &d, const QString &name, const QString &identity,
                    const QList<Col> &cols, bool identityLast = false,
                    const QStringList &extra = {})
{
    QStringList defs;
    if (!identity.isEmpty() && !identityLast)
        defs.append(d.identityKey(identity));
    for (const Col &c : cols)
        defs.append(columnDef(d, c));
    defs += extra;
    if (!identity.isEmpty() && identityLast)
        defs.append(d.identityKey(identity));
    return QStringLiteral("create table %1 (%2)").arg(name, defs.join(QLatin1String(", ")));
}

QString createIndex(const QString &table, const QStringList &cols)
{
    return QStringLiteral("create index ix_%1_%2 on %1 (%3)")
        .arg(table, cols.join(QLatin1Char('_')), cols.join(QLatin1String(", ")));
}

QStringList names(const QList<Col> &cols, const QString &prefix = {})
{
    QStringList n;
    for (const Col &c : cols)
        n.append(prefix + QString::fromLatin1(c.name));
    return n;
}

QStringList signatoryInfoColumns()
{
    return {QStringLiteral("NumID"),
            QStringLiteral("Consign"),
            QStringLiteral("ScheduledFlight"),
            QStringLiteral("Waybill"),
            QStringLiteral("BillID"),
            QStringLiteral("Direction"),
            QStringLiteral("ConsigneeInfo"),
            QStringLiteral("GoodsCount"),
            QStringLiteral("GoodsWeight"),
            QStringLiteral("ServiceCharge"),
            QStringLiteral("ArriveFreight"),
            QStringLiteral("ForeordainFreight"),
            QStringLiteral("InputDate"),
            QStringLiteral("LabelState"),
            QStringLiteral("FactDirection"),
            QStringLiteral("DeliverRequest"),
            QStringLiteral("ArrivedState"),
            QStringLiteral("ArrivedCount"),
            QStringLiteral("ComeInCount"),
            QStringLiteral("ArrivedDate"),
            QStringLiteral("DeliverDate"),
            QStringLiteral("TransferCost"),
            QStringLiteral("Signatory"),
            QStringLiteral("SignForDate"),
            QStringLiteral("GetMoneyDate"),
            QStringLiteral("Remark"),
            QStringLiteral("Addr"),
            QStringLiteral("ConfirmDate")};
}

// ---------------------------------------------------------------------------
// Version 1 of the main schema.
// ---------------------------------------------------------------------------
QStringList mainV1(Backend b)
{
    const Dialect &d = Dialect::of(b);
    QStringList s;

    // Consignments. The defaults give a new row the states the lists and
    // checks look for ("未到", "未通知", print count 0), whoever inserts it.
    s << createTable(d, QStringLiteral("GoodsInfo"), QStringLiteral("NumID"), goodsInfoColumns());
    s << createIndex(QStringLiteral("GoodsInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("InputDate")})
      << createIndex(QStringLiteral("GoodsInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("ArrivedDate")})
      << createIndex(QStringLiteral("GoodsInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("Consign")})
      << createIndex(QStringLiteral("GoodsInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("ConfirmMan")})
      << createIndex(QStringLiteral("GoodsInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("GetMoneyDate")})
      << createIndex(QStringLiteral("GoodsInfo"), {QStringLiteral("Waybill")})
      << createIndex(QStringLiteral("GoodsInfo"), {QStringLiteral("BillID")});

    // Deleted consignments: every GoodsInfo column as it was at deletion
    // (NumID is the consignment's number, not a key of its own), then the
    // state and time of the deletion.
    {
        QList<Col> cols = {{"NumID", I}};
        cols += goodsInfoColumns();
        for (Col &c : cols)
            c.def = nullptr;
        cols.append({"GoodsState", T, 100});
        cols.append({"DeleteDate", T, 100});
        s << createTable(d, QStringLiteral("DeleteInfo"), QString(), cols);
        s << createIndex(QStringLiteral("DeleteInfo"), {QStringLiteral("NumID")})
          << createIndex(QStringLiteral("DeleteInfo"), {QStringLiteral("InputDate")});

        const QStringList goodsCols =
            QStringList{QStringLiteral("NumID")} + names(goodsInfoColumns());
        QStringList values;
        for (const QString &c : goodsCols)
            values.append(QStringLiteral("old.") + c);
        const QString body = QStringLiteral("insert into DeleteInfo (%1, GoodsState, DeleteDate) "
                                            "values (%2, '已删除', %3);")
                                 .arg(goodsCols.join(QLatin1String(", ")),
                                      values.join(QLatin1String(", ")), d.nowText());
        s << d.rowTrigger(QStringLiteral("GoodsInfo_KeepDeleted"), QStringLiteral("after delete"),
                          QStringLiteral("GoodsInfo"), body, QStringLiteral("old"));
    }

    // Views over the consignments. They list every column (select *); a
    // later version that adds GoodsInfo columns recreates them, as
    // PostgreSQL fixes a view's columns when it is created.
    s << QStringLiteral("create view GoodsInfoSubView as select * from GoodsInfo");
    s << QStringLiteral("create view GoodsInfoView as select * from GoodsInfo");
    s << QStringLiteral("create view SignatoryInfo as select %1 from GoodsInfo")
             .arg(signatoryInfoColumns().join(QLatin1String(", ")));

    // Reference data per address.
    s << createTable(d, QStringLiteral("ConsignInfo"), QStringLiteral("ID"), companyColumns(true));
    s << createTable(d, QStringLiteral("TransitInfo"), QStringLiteral("ID"), companyColumns(false));
    s << createTable(d, QStringLiteral("GDConsignInfo"), QStringLiteral("ID"),
                     companyColumns(false));
    s << createIndex(QStringLiteral("ConsignInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("Company")})
      << createIndex(QStringLiteral("TransitInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("Company")})
      << createIndex(QStringLiteral("GDConsignInfo"),
                     {QStringLiteral("Addr"), QStringLiteral("Company")});
    s << createTable(
        d, QStringLiteral("EmployInfo"), QStringLiteral("ID"),
        {{"EName", T, 100}, {"Department", T, 100}, {"Job", T, 100}, {"Details", T, 1000}});
    s << createTable(d, QStringLiteral("DeliverMode"), QStringLiteral("ID"),
                     {{"DeliverName", T, 100},
                      {"DeliverType", T, 100},
                      {"OrderID", I},
                      {"Percentage", D, 5, 2},
                      {"FPercentage", D, 5, 2},
                      {"TPercentage", D, 5, 2},
                      {"LowestPrice", D, 10, 1},
                      {"Remark", T, 1000},
                      {"Addr", T, 100}});
    s << createIndex(QStringLiteral("DeliverMode"),
                     {QStringLiteral("Addr"), QStringLiteral("OrderID")});
    s << createTable(
        d, QStringLiteral("ArrivedInfo"), QStringLiteral("ID"),
        {{"TitleText", T, 200}, {"TouchInfo", T, 1000}, {"Info", L}, {"Addr", T, 100}});
    s << createIndex(QStringLiteral("ArrivedInfo"), {QStringLiteral("Addr")});

    // Users, branches and rights.
    s << createTable(d, QStringLiteral("UserInfo"), QStringLiteral("NumID"),
                     {{"LoginName", T, 100},
                      {"Department", T, 100},
                      {"Job", T, 100},
                      {"UserLevel", T, 100},
                      {"UserName", T, 100},
                      {"Pw", T, 255}, // an argon2id hash string, never the password
                      {"Addr", T, 100}});
    s << createIndex(QStringLiteral("UserInfo"), {QStringLiteral("LoginName")})
      << createIndex(QStringLiteral("UserInfo"), {QStringLiteral("Addr")});
    {
        QStringList defs = {QStringLiteral("NumID integer primary key"),
                            QStringLiteral("UserName ") + d.textType(100)};
        for (const Rights::Right &r : Rights::all())
            defs.append(r.name + QLatin1Char(' ') + d.boolType() + QStringLiteral(" default 0"));
        s << QStringLiteral("create table UserPower (%1)").arg(defs.join(QLatin1String(", ")));
    }
    // Every user has exactly one rights row, all rights off until granted;
    // it follows the user's name and goes with the user.
    s << d.rowTrigger(
        QStringLiteral("UserInfo_AddPower"), QStringLiteral("after insert"),
        QStringLiteral("UserInfo"),
        QStringLiteral("insert into UserPower (NumID, UserName) values (new.NumID, new.UserName);"),
        QStringLiteral("new"));
    s << d.rowTrigger(
        QStringLiteral("UserInfo_RenamePower"), QStringLiteral("after update"),
        QStringLiteral("UserInfo"),
        QStringLiteral("update UserPower set NumID = new.NumID, UserName = new.UserName "
                       "where NumID = old.NumID;"),
        QStringLiteral("new"));
    s << d.rowTrigger(QStringLiteral("UserInfo_DropPower"), QStringLiteral("after delete"),
                      QStringLiteral("UserInfo"),
                      QStringLiteral("delete from UserPower where NumID = old.NumID;"),
                      QStringLiteral("old"));
    // A program that writes a user's rights row itself right after adding the
    // user (the administration command does) replaces the automatic one
    // instead of failing on the key.
    s << d.rowTrigger(QStringLiteral("UserPower_Replace"), QStringLiteral("before insert"),
                      QStringLiteral("UserPower"),
                      QStringLiteral("delete from UserPower where NumID = new.NumID;"),
                      QStringLiteral("new"));
    // The user list for messages; it leaves the password hash out.
    s << QStringLiteral(
        "create view UserInfoview as select NumID, LoginName, UserName, Department, Addr, "
        "Job, UserLevel from UserInfo");
    s << createTable(
        d, QStringLiteral("depart"), QStringLiteral("ID"),
        {{"depname", T, 100}, {"manager", T, 100}, {"tel", T, 100}, {"remark", T, 1000}});

    // Short messages: the five message columns come first and in this order,
    // so that an insert naming no columns fills them (the key comes last).
    s << createTable(d, QStringLiteral("Message"), QStringLiteral("ID"),
                     {{"Sender", T, 100},
                      {"Addressee", T, 100},
                      {"Content", L},
                      {"SendDate", T, 100},
                      {"LookState", I, 0, 0, "0"}},
                     true);
    s << createIndex(QStringLiteral("Message"),
                     {QStringLiteral("Addressee"), QStringLiteral("LookState")});

    // Complaints. saydate holds the day of entry as yyyy-MM-dd, so that the
    // query window's day equality and day ranges compare as they should.
    s << createTable(d, QStringLiteral("querimony"), QStringLiteral("ID"),
                     {{"sayman", T, 1000},
                      {"saydate", T, 100},
                      {"NUM", T, 50},
                      {"sendstation", T, 100},
                      {"inputman", T, 50},
                      {"content", T, 2000},
                      {"party", L},
                      {"satrap", L},
                      {"mgr", L},
                      {"principal", L},
                      {"addr", T, 100}});
    s << createIndex(QStringLiteral("querimony"),
                     {QStringLiteral("addr"), QStringLiteral("saydate")});

    // Agent special prices, suspensions and account codes.
    s << createTable(d, QStringLiteral("setother"), QStringLiteral("ID"),
                     {{"send_company", T, 100},
                      {"frac_name", T, 100},
                      {"scac_name", T, 1000},
                      {"price", D, 10, 2},
                      {"remarke", T, 1000},
                      {"addr", T, 100}});
    s << createIndex(
        QStringLiteral("setother"),
        {QStringLiteral("addr"), QStringLiteral("send_company"), QStringLiteral("frac_name")});
    s << createTable(d, QStringLiteral("stopcompany"), QStringLiteral("ID"),
                     {{"name", T, 200}, {"memo", L}, {"addr", T, 100}});
    s << createIndex(QStringLiteral("stopcompany"),
                     {QStringLiteral("addr"), QStringLiteral("name")});
    s << createTable(d, QStringLiteral("curscode"), QStringLiteral("ID"),
                     {{"code", T, 100}, {"curs", T, 100}, {"addr", T, 100}});
    s << createIndex(QStringLiteral("curscode"), {QStringLiteral("addr"), QStringLiteral("curs")});

    // Change notices: a transcript of a paper form, every field kept as typed.
    s << createTable(d, QStringLiteral("UnuserfulInfo"), QStringLiteral("ID"),
                     {{"NumID", T, 50},          {"GoodsNumID", T, 50}, {"TransitMode", T, 100},
                      {"Department", T, 100},    {"OldBillID", T, 100}, {"NewBillID", T, 100},
                      {"TicketID", T, 100},      {"GoodsCount", T, 50}, {"Weight", T, 50},
                      {"GoodsWeigth", T, 50},    {"Percentage", T, 50}, {"Cost", T, 50},
                      {"Profit", T, 50},         {"TotalMoney", T, 50}, {"OldOpenDate", T, 100},
                      {"OldPayForMode", T, 100}, {"Shipper", T, 200},   {"Content", T, 2000},
                      {"Remark", T, 1000},       {"Writer", T, 100},    {"WriteDate", T, 100},
                      {"Addr", T, 100}});
    s << createIndex(QStringLiteral("UnuserfulInfo"), {QStringLiteral("Addr")});

    // Daily totals of confirmed consignments per agent account code.
    s << QStringLiteral(
        "create view viewfinaceconfigtotal as "
        "select c.code as code, g.Consign as Consign, g.Addr as Addr, "
        "substring(g.ConfirmDate,1,10) as ConfirmDay, count(g.NumID) as Tickets, "
        "sum(g.GoodsCount) as GoodsCount, sum(g.GoodsWeight) as GoodsWeight, "
        "sum(g.ServiceCharge) as ServiceCharge, sum(g.ArriveFreight) as ArriveFreight, "
        "sum(g.ForeordainFreight) as ForeordainFreight, sum(g.TransferCost) as TransferCost, "
        "sum(g.PickUpCost) as PickUpCost "
        "from GoodsInfo g left join curscode c on c.curs = g.Consign and c.addr = g.Addr "
        "where g.ConfirmMan is not null and g.ConfirmMan <> '' "
        "group by c.code, g.Consign, g.Addr, substring(g.ConfirmDate,1,10)");
    return s;
}

// ---------------------------------------------------------------------------
// Version 1 of the image schema.
// ---------------------------------------------------------------------------
QStringList imagesV1(Backend b)
{
    const Dialect &d = Dialect::of(b);
    return {
        QStringLiteral("create table SignatoryImg (%1, NumID integer not null, Img %2, AddDate %3)")
            .arg(d.identityKey(QStringLiteral("ID")), d.blobType(), d.textType(100)),
        createIndex(QStringLiteral("SignatoryImg"), {QStringLiteral("NumID")})};
}

// Steps per target: step i (1-based) leads version i-1 to version i.
using Step = std::function<QStringList(Backend)>;

// Version 2: the searches compare the day part of the input date
// ("substring(InputDate,1,10) >= ..."); an index on that very expression lets
// both backends answer a branch's date range without scanning the branch.
QStringList mainV2(Backend)
{
    return {QStringLiteral(
        "create index ix_GoodsInfo_Addr_InputDay on GoodsInfo (Addr, substring(InputDate,1,10))")};
}

// Version 3: the columns the program appends log lines to take any length,
// so that an append is never refused, and login names are unique.
// Widens \a column of GoodsInfo and DeleteInfo to any length. PostgreSQL
// fixes a view's column types when the view is made, so the views over the
// consignments are made again around the change. SQLite never enforces a
// declared length: there the type change has nothing to do.
QStringList widenConsignmentColumn(Backend b, const QString &column)
{
    const Dialect &d = Dialect::of(b);
    QStringList widen;
    for (const char *table : {"GoodsInfo", "DeleteInfo"})
        widen << d.widenColumn(QLatin1String(table), column, d.longTextType());
    QStringList s;
    if (widen.isEmpty())
        return s;
    s << QStringLiteral("drop view if exists SignatoryInfo")
      << QStringLiteral("drop view if exists GoodsInfoView")
      << QStringLiteral("drop view if exists GoodsInfoSubView");
    s << widen;
    s << QStringLiteral("create view GoodsInfoSubView as select * from GoodsInfo");
    s << QStringLiteral("create view GoodsInfoView as select * from GoodsInfo");
    s << QStringLiteral("create view SignatoryInfo as select %1 from GoodsInfo")
             .arg(signatoryInfoColumns().join(QLatin1String(", ")));
    return s;
}

QStringList mainV3(Backend b)
{
    QStringList s = widenConsignmentColumn(b, QStringLiteral("Remark"));
    s << QStringLiteral(
        "create unique index if not exists ux_UserInfo_LoginName on UserInfo (LoginName)");
    return s;
}
constexpr int kUniqueLoginsVersion = 3;

// Two users with one login name cannot be told apart at the login; which of
// them to rename or remove is the administrator's decision, so the migration
// names them and stops instead of dropping one.
void checkUniqueLogins(const QSqlDatabase &db)
{
    QSqlQuery q =
        Sql::exec(db, QStringLiteral("select LoginName, NumID from UserInfo where LoginName in "
                                     "(select LoginName from UserInfo group by LoginName "
                                     "having count(*) > 1) order by LoginName, NumID"));
    QMap<QString, QStringList> dup;
    while (q.next())
        dup[q.value(0).toString()] << q.value(1).toString();
    if (dup.isEmpty())
        return;
    QStringList lines;
    for (auto it = dup.cbegin(); it != dup.cend(); ++it)
        lines << QStringLiteral("%1（用户编号 %2）")
                     .arg(it.key(), it.value().join(QLatin1String(", ")));
    throw DbError(QStringLiteral("登录名重复，无法升级数据库结构：%1。\n"
                                 "请先为重复的用户改名或删除多余的用户，再运行 quavik-admin init；"
                                 "本程序不会自行删除用户。")
                      .arg(lines.join(QLatin1String("; "))));
}

// Version 4: an agent's consignments of a branch in input order. The agent
// statistics and the arrearage list ask for one agent over a range of months
// in that order; with the branch and agent alone the planner preferred to walk
// the whole branch in input order (seconds on a large branch). The new index
// answers every lookup the (Addr, Consign) index did, which it replaces.
QStringList mainV4(Backend)
{
    return {QStringLiteral("create index if not exists ix_GoodsInfo_Addr_Consign_InputDate "
                           "on GoodsInfo (Addr, Consign, InputDate)"),
            QStringLiteral("drop index if exists ix_GoodsInfo_Addr_Consign")};
}

// Version 5: the settlement numbers of each day. Two desks settling at the
// same moment each take the next number of the day from this row, which the
// database hands out one at a time.
QStringList mainV5(Backend)
{
    return {QStringLiteral("create table if not exists SettleNumber "
                           "(Day varchar(8) primary key, LastNo integer not null)")};
}

// Version 6: each arrival with a direction puts it before the directions
// already recorded ("C--B--A"), so the actual destination grows with every
// arrival and undo; bounded, it would one day refuse the arrival itself.
QStringList mainV6(Backend b)
{
    return widenConsignmentColumn(b, QStringLiteral("FactDirection"));
}

// Version 7: the searches each user keeps by name in the super search.
QStringList mainV7(Backend b)
{
    return {QStringLiteral("create table if not exists SavedSearch (UserID integer not null, "
                           "Name varchar(50) not null, Body %1 not null, "
                           "primary key (UserID, Name))")
                .arg(Dialect::of(b).longTextType())};
}

// Version 8: the departments of each branch, with their heads, telephones
// and order (an employee belongs to one by its name in EmployInfo.Department),
// and the record of the backups and restores the administration command and
// the desk make, so that a desk on a shared server can say when the last
// backup was taken.
QStringList mainV8(Backend b)
{
    const Dialect &d = Dialect::of(b);
    // A database that had this version once and was set back (a restored
    // copy, a test) may hold the tables already.
    auto ifNew = [](QString sql) {
        return sql.replace(QLatin1String("create table "),
                           QLatin1String("create table if not exists "));
    };
    return {ifNew(createTable(d, QStringLiteral("DepartInfo"), QStringLiteral("ID"),
                              {{"DepName", T, 100},
                               {"Manager", T, 100},
                               {"Tel", T, 100},
                               {"OrderID", I},
                               {"Remark", T, 1000},
                               {"Addr", T, 100}})),
            QStringLiteral("create unique index if not exists ux_DepartInfo_Addr_DepName "
                           "on DepartInfo (Addr, DepName)"),
            ifNew(createTable(
                d, QStringLiteral("BackupLog"), QStringLiteral("ID"),
                {{"Kind", T, 20}, {"MadeAt", T, 100}, {"FileName", T, 1000}, {"MadeBy", T, 100}}))};
}

// Version 9: the full tracking finds a consignment by the consignee's
// mobile within a branch, and deleted ones by their waybill, from an index.
QStringList mainV9(Backend)
{
    return {QStringLiteral("create index if not exists ix_GoodsInfo_Addr_curstel "
                           "on GoodsInfo (Addr, curstel)"),
            QStringLiteral("create index if not exists ix_DeleteInfo_Waybill on DeleteInfo (Waybill)")};
}

// Version 10: a whole branch's list in the query window's order streams from
// an index, so that its first rows show before the last one is found.
QStringList mainV10(Backend b)
{
    QStringList out = {QStringLiteral("create index if not exists "
                                      "ix_GoodsInfo_Addr_Consign_InputDate "
                                      "on GoodsInfo (Addr, Consign, InputDate)")};
    // SQLite's planner knows an index only from its statistics; without them
    // it would take any index on the branch and sort.
    if (b == Backend::Sqlite)
        out << QStringLiteral("analyze ix_GoodsInfo_Addr_Consign_InputDate")
            << QStringLiteral("analyze ix_GoodsInfo_Addr_curstel");
    return out;
}

// Version 11: the reminder every desk runs every half minute counts a
// branch's consignments paid and not yet confirmed. Over a branch of years
// that is a scan of every row of the branch; the index holds those rows
// alone, under the very condition the count is written with, so the count
// reads it and nothing else.
QStringList mainV11(Backend)
{
    return {QStringLiteral("create index if not exists ix_GoodsInfo_Addr_unconfirmed_paid "
                           "on GoodsInfo (Addr) where ") +
            Lifecycle::sql(Lifecycle::State::Paid) + QStringLiteral(" and ") +
            Lifecycle::sql(Lifecycle::State::Unconfirmed)};
}

// ---------------------------------------------------------------------------
// The table of a consignment's life, kept by the database: whatever writes
// GoodsInfo (a desk's own code, the query window, another program on the
// same file or server) meets the rules the guarded change runs.
// ---------------------------------------------------------------------------

// The columns of GoodsInfo some change of the table writes, and the others.
QStringList writtenColumns()
{
    QStringList out;
    for (const Lifecycle::ChangeDef &d : Lifecycle::changes())
        for (const QString &c : d.writes)
            if (!out.contains(c, Qt::CaseInsensitive))
                out.append(c);
    return out;
}

QStringList neverWrittenColumns()
{
    const QStringList written = writtenColumns();
    QStringList out = {QStringLiteral("NumID")};
    for (const QString &c : names(goodsInfoColumns()))
        if (!written.contains(c, Qt::CaseInsensitive) &&
            c.compare(QLatin1String("FlowNote"), Qt::CaseInsensitive) != 0)
            out.append(c);
    return out;
}

bool isLog(const QString &column)
{
    return column.compare(QLatin1String("FlowNote"), Qt::CaseInsensitive) == 0 ||
           column.compare(QLatin1String("Remark"), Qt::CaseInsensitive) == 0;
}


// True when \a column is the same or only grew at its end: a log keeps every
// line it had.
QString grewOnly(Backend b, const QString &column)
{
    const QString o = QStringLiteral("old.") + column, n = QStringLiteral("new.") + column;
    // SQLite: instr() finds the old text at the start with one comparison of
    // its bytes and no copy.
    if (b == Backend::Sqlite)
        return QStringLiteral("((%2 is null and %1 is null) or coalesce(instr(%2, coalesce(%1, '')), "
                              "0) = 1)")
            .arg(o, n);
    return QStringLiteral("(%2 is not distinct from %1 or (%2 is not null and "
                          "starts_with(%2, coalesce(%1, ''))))")
        .arg(o, n);
}

// A state's condition on \a row as true or false, never null: a trigger's
// "not" of a null would let the write through.
QString holdsOn(Lifecycle::State state, const QString &row)
{
    return QStringLiteral("coalesce((%1), false)").arg(Lifecycle::sql(state, row));
}

QString rulesOn(const QList<Lifecycle::Rule> &rules, const QString &row)
{
    QStringList parts;
    for (const Lifecycle::Rule &r : rules)
        parts.append(holdsOn(r.needs, row));
    return parts.isEmpty() ? QStringLiteral("true") : parts.join(QStringLiteral(" and "));
}

// The states a change leaves the row in, on the new row (" and ..."; empty
// for a change that names none).
QString leavesOn(const Lifecycle::ChangeDef &d)
{
    QString out;
    for (Lifecycle::State st : d.leaves)
        out += QStringLiteral(" and ") + holdsOn(st, QStringLiteral("new"));
    return out;
}

// PostgreSQL: true when no column outside \a writes changed (the logs only grew).
QString pgUnchangedBut(const QStringList &writes)
{
    QStringList olds, news, logs;
    for (const QString &c : writtenColumns() + QStringList{QStringLiteral("FlowNote")}) {
        if (writes.contains(c, Qt::CaseInsensitive))
            continue;
        if (isLog(c)) {
            logs.append(grewOnly(Backend::Postgres, c));
            continue;
        }
        olds.append(QStringLiteral("old.") + c);
        news.append(QStringLiteral("new.") + c);
    }
    QStringList parts = logs;
    if (!olds.isEmpty())
        parts.prepend(QStringLiteral("(%1) is not distinct from (%2)")
                          .arg(olds.join(QLatin1String(", ")), news.join(QLatin1String(", "))));
    return parts.join(QStringLiteral(" and "));
}

QString pgRaise(const QString &text)
{
    return QStringLiteral("raise exception using message = %1, errcode = 'QV001';").arg(quoted(text));
}

QStringList lifecycleRulesSqlite()
{
    // The columns some change writes get a bit each in a mask of what the
    // update changed (the logs: changed otherwise than by growing); a change
    // allows the update when the update changed no bit outside its columns
    // (one integer test, made first) and its states hold on the row as it
    // stood. The columns no change writes have a trigger of their own that
    // only a statement setting one of them carries.
    const QStringList written = writtenColumns();
    QStringList bits;
    QStringList mask;
    for (const QString &c : written + QStringList{QStringLiteral("FlowNote")}) {
        const QString changed = isLog(c) ? QStringLiteral("not ") + grewOnly(Backend::Sqlite, c)
                                         : QStringLiteral("old.%1 is not new.%1").arg(c);
        mask.append(QStringLiteral("((%1) << %2)").arg(changed).arg(bits.size()));
        bits.append(c);
    }
    Q_ASSERT(bits.size() < 63);
    const QString maskSql =
        QStringLiteral("(select ") + mask.join(QStringLiteral(" | ")) + QStringLiteral(" as m)");
    auto outside = [&](const QStringList &writes) {
        qint64 m = 0;
        for (int i = 0; i < bits.size(); ++i)
            if (!writes.contains(bits.at(i), Qt::CaseInsensitive))
                m |= qint64(1) << i;
        return QStringLiteral("(m & %1) = 0").arg(m);
    };
    QStringList allowed, refusals;
    for (const Lifecycle::ChangeDef &d : Lifecycle::changes()) {
        allowed.append(QLatin1Char('(') + outside(d.writes) + QStringLiteral(" and ") +
                       rulesOn(d.rules, QStringLiteral("old")) + leavesOn(d) + QLatin1Char(')'));
        for (const Lifecycle::Rule &r : d.rules)
            refusals.append(QStringLiteral("when %1 and not %2 then raise(abort, %3)")
                                .arg(outside(d.writes), holdsOn(r.needs, QStringLiteral("old")),
                                     quoted(r.refusal)));
    }
    QStringList never, neverChanged;
    for (const QString &c : neverWrittenColumns()) {
        never.append(c);
        neverChanged.append(QStringLiteral("old.%1 is not new.%1").arg(c));
    }
    QStringList s;
    s << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Update")
      << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Fixed")
      << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Insert")
      << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Delete");
    s << QStringLiteral("create trigger GoodsInfo_Rules_Update before update of %1 on GoodsInfo "
                        "for each row when not (select %2 from %3) begin select case %4 else "
                        "raise(abort, %5) end from %3; end")
             .arg((bits).join(QStringLiteral(", ")), allowed.join(QStringLiteral(" or ")),
                  maskSql, refusals.join(QLatin1Char(' ')),
                  quoted(Lifecycle::unlistedRefusal()));
    s << QStringLiteral("create trigger GoodsInfo_Rules_Fixed before update of %1 on GoodsInfo "
                        "for each row when %2 begin select raise(abort, %3); end")
             .arg(never.join(QStringLiteral(", ")), neverChanged.join(QStringLiteral(" or ")),
                  quoted(Lifecycle::unlistedRefusal()));
    QStringList insertCases;
    for (const Lifecycle::Rule &r : Lifecycle::newRowRules())
        insertCases.append(QStringLiteral("when not (%1) then raise(abort, %2)")
                               .arg(holdsOn(r.needs, QStringLiteral("new")), quoted(r.refusal)));
    // "replace into" takes the old row away without its delete triggers and
    // enters the new one: a row of that number may not be entered again.
    const QString exists = QStringLiteral(
        "(new.NumID is not null and exists (select 1 from GoodsInfo where NumID = new.NumID))");
    s << QStringLiteral("create trigger GoodsInfo_Rules_Insert before insert on GoodsInfo "
                        "for each row when %1 or not (%2) begin select case when %1 then "
                        "raise(abort, %3) %4 end; end")
             .arg(exists, rulesOn(Lifecycle::newRowRules(), QStringLiteral("new")),
                  quoted(Lifecycle::existingRefusal()), insertCases.join(QLatin1Char(' ')));
    s << QStringLiteral("create trigger GoodsInfo_Rules_Delete before delete on GoodsInfo "
                        "for each row when coalesce(old.FlowNote, '') not like %1 "
                        "begin select raise(abort, %2); end")
             .arg(quoted(QLatin1Char('%') + Lifecycle::deleteMark() + QLatin1Char('%')),
                  quoted(Lifecycle::deleteRefusal()));
    return s;
}

QStringList lifecycleRulesPostgres()
{
    QStringList allowed;
    QString body = QStringLiteral("if quavik_bulk_allowed() then if tg_op = 'DELETE' then return old; "
                                  "end if; return new; end if; if tg_op = 'INSERT' then ");
    for (const Lifecycle::Rule &r : Lifecycle::newRowRules())
        body += QStringLiteral("if not (%1) then %2 end if; ")
                    .arg(holdsOn(r.needs, QStringLiteral("new")), pgRaise(r.refusal));
    QStringList never;
    for (const QString &c : neverWrittenColumns())
        never.append(c);
    const QString neverSame =
        QStringLiteral("(old.%1) is not distinct from (new.%2)")
            .arg(never.join(QLatin1String(", old.")), never.join(QLatin1String(", new.")));
    body += QStringLiteral("elsif tg_op = 'DELETE' then ") + pgRaise(Lifecycle::deleteRefusal()) +
            QStringLiteral(" elsif not (") + neverSame + QStringLiteral(") then ") +
            pgRaise(Lifecycle::unlistedRefusal()) + QStringLiteral(" else ");
    for (const Lifecycle::ChangeDef &d : Lifecycle::changes()) {
        const QString unchanged = pgUnchangedBut(d.writes);
        allowed.append(QLatin1Char('(') + rulesOn(d.rules, QStringLiteral("old")) +
                       QStringLiteral(" and ") + unchanged + leavesOn(d) + QLatin1Char(')'));
        if (d.rules.isEmpty())
            continue;
        body += QStringLiteral("if ") + unchanged + QStringLiteral(" then ");
        for (const Lifecycle::Rule &r : d.rules)
            body += QStringLiteral("if not (%1) then %2 end if; ")
                        .arg(holdsOn(r.needs, QStringLiteral("old")), pgRaise(r.refusal));
        body += QStringLiteral("end if; ");
    }
    body += pgRaise(Lifecycle::unlistedRefusal()) +
            QStringLiteral(" end if; if tg_op = 'DELETE' then return old; end if; return new;");
    QStringList s;
    // The one way around the rules, for the administration's bulk writes (the
    // demo data, the server loader, a restore): a session setting, honoured
    // for a role that owns the consignments' table. Tighten it here alone.
    s << QStringLiteral(
        "create or replace function quavik_bulk_allowed() returns boolean language sql stable as "
        "$$ select coalesce(current_setting('quavik.bulk', true), '') = 'on' and "
        "pg_has_role(current_user, (select relowner from pg_class where oid = "
        "'goodsinfo'::regclass), 'MEMBER') $$");
    s << QStringLiteral("create or replace function goodsinfo_rules_fn() returns trigger "
                        "language plpgsql as $$ begin %1 end $$")
             .arg(body);
    s << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Update on GoodsInfo")
      << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Insert on GoodsInfo")
      << QStringLiteral("drop trigger if exists GoodsInfo_Rules_Delete on GoodsInfo");
    s << QStringLiteral("create trigger GoodsInfo_Rules_Update before update on GoodsInfo for each "
                        "row when (not (%1 and (%2))) execute function goodsinfo_rules_fn()")
             .arg(neverSame, allowed.join(QStringLiteral(" or ")));
    s << QStringLiteral("create trigger GoodsInfo_Rules_Insert before insert on GoodsInfo for each "
                        "row when (not (%1)) execute function goodsinfo_rules_fn()")
             .arg(rulesOn(Lifecycle::newRowRules(), QStringLiteral("new")));
    s << QStringLiteral("create trigger GoodsInfo_Rules_Delete before delete on GoodsInfo for each "
                        "row when (coalesce(old.FlowNote, '') not like %1) "
                        "execute function goodsinfo_rules_fn()")
             .arg(quoted(QLatin1Char('%') + Lifecycle::deleteMark() + QLatin1Char('%')));
    return s;
}

// Version 12: the table of a consignment's life as triggers on GoodsInfo.
QStringList mainV12(Backend b)
{
    return b == Backend::Sqlite ? lifecycleRulesSqlite() : lifecycleRulesPostgres();
}
constexpr int kRulesVersion = 12;

// Version 13: the database's generation, raised by every restore, so that a
// desk that logged in before a restore writes nothing into the database it
// no longer shows.
QStringList mainV13(Backend)
{
    return Generation::createStatements();
}

// Server roles: on PostgreSQL each user may sign in as a role of their own.
// The functions that tell who is asking and what they may do, the triggers
// that keep the money columns, the log, the rights and the users' roles,
// and the row policies of every branch table, left off until the
// administration command moves the installation to per-user roles
// (ServerRoles::enable). Nothing on SQLite, one desk's own file.
QStringList mainServerRoles(Backend b)
{
    return ServerRoles::schemaStatements(b);
}

// Version 15: what an update of a consignment pays on a server. Every
// update that is not "HOT" writes an entry into every index of the table,
// and an update is HOT only when it changes no indexed column and its new
// version finds room on the row's page.
// - Three indexes no statement is answered from go: the dates of arrival
//   and of the cash are searched by their day (substring(...,1,10)), which
//   a plain index on the column cannot serve, and the unconfirmed state is
//   "coalesce(ConfirmMan,'') = ''", which an index on ConfirmMan cannot
//   serve either (the reminder's partial index of version 11 does). Each of
//   them kept the arrival, the cash and the confirmation from ever being HOT.
// - The money lists of a day (a cashier's takings, the money awaiting
//   confirmation) compare the day of the cash, as the searches compare the
//   input day: an index on that very expression answers them from the
//   day's rows instead of the whole branch. The cash changes the columns of
//   the reminder's partial index anyway, so it costs the cash nothing more.
// - On PostgreSQL the consignments' pages keep a fifth of their room free for
//   new versions of their rows (pages written from now on; a consignment is
//   changed in its first days, while it is on the newest pages): a car
//   matching, a sign-off or an arrival then stays on the page.
QStringList mainV15(Backend b)
{
    QStringList out = {QStringLiteral("drop index if exists ix_GoodsInfo_Addr_ArrivedDate"),
                       QStringLiteral("drop index if exists ix_GoodsInfo_Addr_ConfirmMan"),
                       QStringLiteral("drop index if exists ix_GoodsInfo_Addr_GetMoneyDate"),
                       QStringLiteral("create index if not exists ix_GoodsInfo_Addr_MoneyDay "
                                      "on GoodsInfo (Addr, substring(GetMoneyDate,1,10))")};
    // SQLite's planner knows an index only from its statistics.
    if (b == Backend::Sqlite)
        out << QStringLiteral("analyze ix_GoodsInfo_Addr_MoneyDay");
    if (b == Backend::Postgres)
        out << QStringLiteral("alter table GoodsInfo set (fillfactor = 80)");
    return out;
}

const QList<Step> &steps(Target t)
{
    static const QList<Step> mainSteps = {mainV1,  mainV2,  mainV3,  mainV4,  mainV5,
                                          mainV6,  mainV7,  mainV8,  mainV9,  mainV10,
                                          mainV11, mainV12, mainV13, mainServerRoles, mainV15};
    static const QList<Step> imageSteps = {imagesV1};
    return t == Target::Main ? mainSteps : imageSteps;
}

QString targetKey(Target t)
{
    return t == Target::Main ? QStringLiteral("main") : QStringLiteral("images");
}

bool hasVersionTable(const QSqlDatabase &db)
{
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &t : tables)
        if (t.compare(QLatin1String("SchemaVersion"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int versionOf(const QSqlDatabase &db, Target t)
{
    if (!hasVersionTable(db))
        return 0;
    const QVariant v = Sql::scalar(
        db, QStringLiteral("select Version from SchemaVersion where Target = ?"), {targetKey(t)});
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

/**
 * The transaction a schema change runs in, taken so that two clients starting
 * against a new database at once do not both create it: the write lock from
 * the start where there is one for all writers, otherwise a lock held for
 * the transaction.
 */
class SchemaLock
{
public:
    explicit SchemaLock(QSqlDatabase db) : m_db(std::move(db)), m_dialect(Dialect::of(m_db))
    {
        m_dialect.beginWriting(m_db);
        try {
            m_dialect.lockKey(m_db, kSchemaLockKey);
        } catch (...) {
            m_dialect.rollbackWriting(m_db); // no destructor runs for a constructor that throws
            throw;
        }
        m_open = true;
    }
    ~SchemaLock()
    {
        if (m_open)
            m_dialect.rollbackWriting(m_db);
    }
    void commit()
    {
        m_dialect.commitWriting(m_db); // on failure the destructor rolls back
        m_open = false;
    }

private:
    // The key every version of the program has taken for its schema changes.
    static constexpr qint64 kSchemaLockKey = 7262135;
    QSqlDatabase m_db;
    const Dialect &m_dialect;
    bool m_open = false;
};

} // namespace

int currentVersion(Target target)
{
    return int(steps(target).size());
}

int version(const QSqlDatabase &db, Target target)
{
    try {
        return versionOf(db, target);
    } catch (const DbError &) {
        return 0; // not a database at all, or not one of ours
    }
}

int version(const QSqlDatabase &db)
{
    const int main = versionOf(db, Target::Main);
    return main > 0 ? main : versionOf(db, Target::Images);
}

QStringList createStatements(Backend backend, Target target)
{
    QStringList all;
    for (const Step &step : steps(target))
        all += step(backend);
    return all;
}

bool ensure(const QSqlDatabase &db, Target target, QString *error)
{
    const int current = currentVersion(target);
    try {
        if (!db.isOpen())
            throw DbError(QStringLiteral("数据库未连接。"));
        // The usual case, a database already up to date, writes nothing.
        if (versionOf(db, target) == current)
            return true;

        SchemaLock lock(db);
        if (!hasVersionTable(db))
            Sql::exec(db,
                      QStringLiteral("create table if not exists SchemaVersion "
                                     "(Target varchar(20) primary key, Version integer not null)"));
        // Read again under the lock: another client may have done the work meanwhile.
        const int found = versionOf(db, target);
        if (found > current)
            throw DbError(
                QStringLiteral("数据库结构版本 %1 比本程序支持的版本 %2 新，请使用新版本的程序。")
                    .arg(found)
                    .arg(current));
        const Backend backend = Dialect::of(db).backend();
        // The rules' triggers read GoodsInfo's columns, which a step may
        // change (PostgreSQL refuses to retype a column a trigger reads): a
        // database set back to an older version (a restored copy) loses them
        // here, and they are made again from the table below.
        if (target == Target::Main && found > 0)
            for (const QString &sql : mainV12(backend))
                if (sql.startsWith(QLatin1String("drop trigger")))
                    Sql::exec(db, sql);
        for (int v = found; v < current; ++v) {
            if (target == Target::Main && v + 1 == kUniqueLoginsVersion)
                checkUniqueLogins(db);
            for (const QString &sql : steps(target).at(v)(backend))
                Sql::exec(db, sql);
        }
        // The triggers follow the table of the program that brings the
        // schema up: any later step made them anew, so a database never keeps
        // the rules of an older table.
        if (target == Target::Main && found >= kRulesVersion)
            for (const QString &sql : mainV12(backend))
                Sql::exec(db, sql);
        if (found == 0)
            Sql::exec(db,
                      QStringLiteral("insert into SchemaVersion (Target, Version) values (?, ?)"),
                      {targetKey(target), current});
        else
            Sql::exec(db, QStringLiteral("update SchemaVersion set Version = ? where Target = ?"),
                      {current, targetKey(target)});
        lock.commit();
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

QStringList lifecycleRules(Backend backend)
{
    return mainV12(backend);
}

quint32 lifecycleRulesFingerprint()
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (Backend b : {Backend::Sqlite, Backend::Postgres})
        h.addData(lifecycleRules(b).join(QLatin1Char('\n')).toUtf8());
    const QByteArray d = h.result();
    return (quint32(quint8(d[0])) << 24) | (quint32(quint8(d[1])) << 16) |
           (quint32(quint8(d[2])) << 8) | quint32(quint8(d[3]));
}

} // namespace Schema
