/*
 * Turns rows of field, operator and typed text into one SQL condition with bound values, runs it
 * into a DataSet, and stores such row lists as JSON per user. buildFilter appends a row's values
 * while it writes that row's placeholders, so the SQL text and the parameter list must grow in the
 * same order. searchSql puts the branch test in front; run cuts the where part back out of that
 * statement to look for a first hit and, if needed, to sum the totals. Stored searches pass the
 * same column and operator tables again when they are decoded.
 */
#include "SuperSearch.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Decimal.h"
#include "Dialect.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Sql.h"
#include "UserManagement.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace SuperSearch
{

namespace
{

// Both parses the typed day and writes it back. The result has ten characters, as many as
// compared() cuts from the column, so text order is date order.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// The field names are pasted into the SQL text as they stand, so an entry must be a plain column
// name of GoodsInfoSubView. The kind decides which operators the column takes and how its values
// are read.
QList<Column> makeColumns()
{
    struct C {
        const char *field;
        const char *title;
        Kind kind;
    };
    // The query window's columns and titles, in its order; its two
    // calculated columns exist only in the client and cannot be asked about.
    static const C list[] = {
        {"NumID", "编号", Kind::Integer},
        {"Consign", "代理名称", Kind::Text},
        {"Transit", "运输公司", Kind::Text},
        {"ConsigneeInfo", "收货人信息", Kind::Text},
        {"ScheduledFlight", "航班号", Kind::Text},
        {"Waybill", "运单号", Kind::Text},
        {"BillID", "分单号", Kind::Text},
        {"FactDirection", "实际去向", Kind::Text},
        {"Direction", "去向", Kind::Text},
        {"GoodsCount", "件数", Kind::Integer},
        {"ArrivedCount", "实到件数", Kind::Integer},
        {"ComeInCount", "进仓件数", Kind::Integer},
        {"GoodsWeight", "重量", Kind::Decimal},
        {"PPercentage", "提货费率", Kind::Decimal},
        {"PickUpCost", "提货成本", Kind::Decimal},
        {"SPercentage", "费率", Kind::Decimal},
        {"ServiceCharge", "提送费", Kind::Decimal},
        {"ArriveFreight", "到付费", Kind::Decimal},
        {"ForeordainFreight", "预付费", Kind::Decimal},
        {"TPercentage", "中转费率", Kind::Decimal},
        {"TransferCost", "中转成本", Kind::Decimal},
        {"InputDate", "录入日期", Kind::Date},
        {"LabelState", "签收单情况", Kind::Text},
        {"DeliverRequest", "送货要求", Kind::Text},
        {"ArrivedState", "到达情况", Kind::Text},
        {"ArrivedDate", "到达日期", Kind::Date},
        {"InformState", "通知情况", Kind::Text},
        {"DeliverDate", "送货日期", Kind::Date},
        {"Motorman", "司机", Kind::Text},
        {"MatchCarDate", "配车时间", Kind::Date},
        {"Signatory", "签收人", Kind::Text},
        {"SignForDate", "签收日期", Kind::Date},
        {"GetMoneyMan", "收银员", Kind::Text},
        {"GetMoneyDate", "收银时间", Kind::Date},
        {"PrintMan", "打单人", Kind::Text},
        {"PrintCount", "打单次数", Kind::Integer},
        {"ConfirmMan", "确收员", Kind::Text},
        {"ConfirmDate", "确收时间", Kind::Date},
        {"SettleAccountsMan", "结账人", Kind::Text},
        {"SettleAccountsDate", "结账时间", Kind::Date},
    };
    QList<Column> out;
    for (const C &c : list)
        out.append({QLatin1String(c.field), QString::fromUtf8(c.title), c.kind});
    return out;
}

// The caption is only for display, but the name is written into saved searches: renaming one makes
// decode refuse the searches that use it.
struct OpInfo {
    Op op;
    const char *caption;
    const char *name;
};

const OpInfo kOps[] = {
    {Op::Equal, "=", "eq"},
    {Op::NotEqual, "≠", "ne"},
    {Op::Less, "<", "lt"},
    {Op::LessEqual, "≤", "le"},
    {Op::Greater, ">", "gt"},
    {Op::GreaterEqual, "≥", "ge"},
    {Op::Contains, "包含", "contains"},
    {Op::StartsWith, "开头是", "starts"},
    {Op::Empty, "为空", "empty"},
    {Op::NotEmpty, "不为空", "notempty"},
    {Op::Between, "介于", "between"},
};

// Rows count from 0 in the code and from 1 on screen: row 0 gives "第1行：".
QString rowText(int row)
{
    return QStringLiteral("第%1行：").arg(row + 1);
}

// The value of one bound, checked against the column's kind and made the
// value the statement binds.
QVariant boundValue(const Column &c, const QString &typed, int row)
{
    const QString t = typed.trimmed();
    switch (c.kind) {
    // Only a wholly empty text is refused; a single blank passes and is searched for.
    case Kind::Text:
        // Texts are searched as typed: blanks inside a consignee's text count.
        if (typed.isEmpty())
            throw InputError(row, rowText(row) + QStringLiteral("请填写%1的查询值！").arg(c.title));
        return typed;
    case Kind::Integer: {
        bool ok = false;
        // An empty field, "3.5" and a number beyond 64 bits all fail here and get the same
        // message.
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            throw InputError(row, rowText(row) + QStringLiteral("%1必须填写整数！").arg(c.title));
        return n;
    }
    case Kind::Decimal: {
        bool ok = false;
        // Emptiness is tested besides ok, so a blank field is refused whatever the parser reports
        // for it.
        const Decimal d = Decimal::fromText(t, &ok);
        if (!ok || t.isEmpty())
            throw InputError(row, rowText(row) + QStringLiteral("%1必须填写数字！").arg(c.title));
        // Bound as text rather than as a double, so no digit is lost to binary rounding;
        // placeholder() casts it back to a number.
        return d.toString();
    }
    case Kind::Date: {
        // A day the calendar does not have, such as 2024-02-30, is invalid and refused as well.
        const QDate day = QDate::fromString(t, kDayFormat);
        if (!day.isValid())
            throw InputError(row,
                             rowText(row) +
                                 QStringLiteral("%1必须填写日期（如 2024-05-01）！").arg(c.title));
        return day.toString(kDayFormat);
    }
    }
    return {};
}

// The expression a value is compared with: dates by their day, decimals as
// exact numbers on both backends.
QString compared(const Column &c)
{
    // "2024-05-01 13:20:00" becomes "2024-05-01", so "=" finds the whole day and the upper bound
    // of "between" includes all of its last day.
    if (c.kind == Kind::Date)
        return QStringLiteral("substring(%1,1,10)").arg(c.field);
    return c.field;
}

QString placeholder(const Column &c)
{
    return c.kind == Kind::Decimal ? QStringLiteral("cast(? as numeric)") : QStringLiteral("?");
}

QString emptyTest(const Column &c)
{
    // Texts and dates are kept as text, where an empty string counts as empty too. Numbers are
    // tested for null only: 0 is a value, and PostgreSQL refuses to compare a number with ''.
    if (c.kind == Kind::Text || c.kind == Kind::Date)
        return QStringLiteral("(%1 is null or %1 = '')").arg(c.field);
    return QStringLiteral("%1 is null").arg(c.field);
}

// Returns the SQL of one row and appends its values to params. A case must bind exactly as many
// values as it writes placeholders; one too many or too few would shift the values of the rows
// after it.
QString conditionSql(const Condition &cond, int row, const Dialect &dialect, QVariantList &params)
{
    // The SQL is built from the table's own field name, never from the string in the condition.
    const Column *c = column(cond.field);
    if (!c)
        throw InputError(row, rowText(row) + QStringLiteral("请选择查询项目！"));
    // Checked before anything is bound, so "contains" never reaches a number or a date, nor "<" a
    // text.
    if (!operatorsFor(c->kind).contains(cond.op))
        throw InputError(
            row,
            rowText(row) + QStringLiteral("%1不能用“%2”查询！").arg(c->title, opCaption(cond.op)));
    const QString lhs = compared(*c);
    const QString ph = placeholder(*c);
    auto bind = [&](const QString &v) { params << boundValue(*c, v, row); };
    switch (cond.op) {
    case Op::Empty:
        return emptyTest(*c);
    // "not" binds weaker than "is null", so the number form without parentheses still reads not (x
    // is null); the text form needs the parentheses emptyTest() gives it.
    case Op::NotEmpty:
        return QStringLiteral("not ") + emptyTest(*c);
    case Op::Equal:
        bind(cond.value);
        return lhs + QStringLiteral(" = ") + ph;
    case Op::NotEqual:
        // "Not this value" also means the rows that hold none.
        bind(cond.value);
        // In SQL a null compared by "<>" gives null, not true, so those rows need their own test.
        // The parentheses keep this "or" from splitting the "and" group around it.
        return QStringLiteral("(%1 is null or %2 <> %3)").arg(c->field, lhs, ph);
    case Op::Less:
        bind(cond.value);
        return lhs + QStringLiteral(" < ") + ph;
    case Op::LessEqual:
        bind(cond.value);
        return lhs + QStringLiteral(" <= ") + ph;
    case Op::Greater:
        bind(cond.value);
        return lhs + QStringLiteral(" > ") + ph;
    case Op::GreaterEqual:
        bind(cond.value);
        return lhs + QStringLiteral(" >= ") + ph;
    // Both ends are included and the lower one is bound first. The bounds are not swapped: between
    // 10 and 5 finds nothing.
    case Op::Between:
        bind(cond.value);
        bind(cond.value2);
        return lhs + QStringLiteral(" between ") + ph + QStringLiteral(" and ") + ph;
    case Op::Contains:
        // A position, not a pattern: "%", "_" and the escape characters of
        // LIKE are found as the characters they are.
        bind(cond.value);
        // One value is bound, so the dialect's expression must use the placeholder once. Positions
        // count from 1, and 0 means not found.
        return dialect.textPosition(c->field, ph) + QStringLiteral(" > 0");
    case Op::StartsWith:
        bind(cond.value);
        // The first occurrence must be at the start: "AB" in "ABCAB" is at 1 and matches, in "CAB"
        // it is at 2 and does not.
        return dialect.textPosition(c->field, ph) + QStringLiteral(" = 1");
    }
    return {};
}

const QString kNoCondition = QStringLiteral("请至少填写一个查询条件！");

} // namespace

// The base class gets a UTF-8 copy for what(); the QString is kept apart for display.
InputError::InputError(int row, const QString &message)
    : std::runtime_error(message.toStdString()), m_row(row), m_message(message)
{
}

const QList<Column> &columns()
{
    // Built on the first call and never changed afterwards, so the pointers column() hands out
    // stay valid.
    static const QList<Column> all = makeColumns();
    return all;
}

const Column *column(const QString &field)
{
    for (const Column &c : columns())
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString opCaption(Op op)
{
    for (const OpInfo &o : kOps)
        if (o.op == op)
            return QString::fromUtf8(o.caption);
    return {};
}

QString opName(Op op)
{
    for (const OpInfo &o : kOps)
        if (o.op == op)
            return QLatin1String(o.name);
    return {};
}

// Names are compared exactly, case included; op is left untouched when none matches.
bool opFromName(const QString &name, Op *op)
{
    for (const OpInfo &o : kOps)
        if (name == QLatin1String(o.name)) {
            *op = o.op;
            return true;
        }
    return false;
}

QList<Op> operatorsFor(Kind kind)
{
    if (kind == Kind::Text)
        return {Op::Equal, Op::NotEqual, Op::Contains, Op::StartsWith, Op::Empty, Op::NotEmpty};
    // Integers, decimals and dates share this list; only texts go without order and range.
    return {Op::Equal,        Op::NotEqual, Op::Less,  Op::LessEqual, Op::Greater,
            Op::GreaterEqual, Op::Between,  Op::Empty, Op::NotEmpty};
}

// conditionSql binds by its own cases and does not ask this count, so a new operator must be added
// to both.
int valueCount(Op op)
{
    if (op == Op::Empty || op == Op::NotEmpty)
        return 0;
    return op == Op::Between ? 2 : 1;
}

Filter buildFilter(const QList<Condition> &rows, const QSqlDatabase &db)
{
    // Without this the result would be "(())", which is not valid SQL.
    if (rows.isEmpty())
        throw InputError(-1, kNoCondition);
    const Dialect &dialect = Dialect::of(db);
    Filter f;
    QStringList groups;
    QStringList current;
    for (int i = 0; i < rows.size(); ++i) {
        // An "or" closes the group collected so far; on the first row the flag has no effect. Rows
        // a, b and "or" c become ((a and b) or (c)).
        if (i > 0 && rows.at(i).orWithPrevious) {
            groups << current.join(QLatin1String(" and "));
            current.clear();
        }
        current << conditionSql(rows.at(i), i, dialect, f.params);
    }
    // No "or" follows the last group, so it is closed here.
    groups << current.join(QLatin1String(" and "));
    for (QString &g : groups)
        g = QLatin1Char('(') + g + QLatin1Char(')');
    // The outer parentheses make the branch test in searchSql apply to all groups. Without them,
    // Addr = ? and (a) or (b) would find b's rows in other branches too.
    f.sql = QLatin1Char('(') + groups.join(QLatin1String(" or ")) + QLatin1Char(')');
    return f;
}

bool canChooseBranch()
{
    return UserManagement::isSuper(CurrentUser::level());
}

QString effectiveBranch(const QString &requested)
{
    const QString own = CurrentUser::branch();
    if (requested.isEmpty() || requested == own)
        return own;
    // kAllBranches gets no exception here: it is tested like any foreign branch.
    if (!canChooseBranch())
        throw InputError(-1, QStringLiteral("只有系统管理员（Super）才能查询其他网点的数据！"));
    return requested;
}

QStringList branches(const QSqlDatabase &db)
{
    // The list comes from the users' branches, not from the goods, so a branch without a user does
    // not appear.
    QSqlQuery q = Sql::exec(db, QStringLiteral("select distinct Addr from UserInfo where Addr is "
                                               "not null and Addr <> '' order by Addr"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

Filter searchSql(const QString &branch, const Filter &filter)
{
    Filter s;
    // run() finds the where part by " where " and " order by " with their blanks, so both must
    // keep this spelling.
    s.sql = QStringLiteral("select * from GoodsInfoSubView where ");
    if (branch != kAllBranches) {
        s.sql += QStringLiteral("Addr = ? and ");
        // The branch's placeholder stands before the filter's, so its value must come first.
        s.params << branch;
    }
    s.sql += filter.sql + QStringLiteral(" order by Consign,InputDate");
    s.params += filter.params;
    return s;
}

CombinedSearch::Outcome run(DataSet &goods, const QList<Condition> &rows,
                            const QString &requestedBranch)
{
    // The branch is settled before anything is queried, so a refused choice leaves the result list
    // alone.
    const QString branch = effectiveBranch(requestedBranch);
    const QSqlDatabase db = Database::main();
    const Filter s = searchSql(branch, buildFilter(rows, db));
    // Cuts from the first " where ", blank included, so the part can follow a table name directly.
    // Typed values are bound and never in this text, so a search for " order by " cannot mislead
    // the cut.
    QString where = s.sql.mid(s.sql.indexOf(QStringLiteral(" where ")));
    where.truncate(where.lastIndexOf(QStringLiteral(" order by ")));
    // A search that finds nothing leaves the result list as it was: the rows
    // the user works on stay, and the window says nothing was found.
    CombinedSearch::Outcome out;
    {
        // This raised bound ends with the block; the dataset's own connection gets one further
        // down.
        LongStatement longer(db);
        // One row is enough to know that there is a hit, so neither the order nor the columns are
        // asked for.
        if (!Sql::exec(db,
                       QStringLiteral("select 1 from GoodsInfoSubView") + where +
                           QStringLiteral(" limit 1"),
                       s.params)
                 .next())
            return out;
    }
    // An unsaved edit is given up only now that a hit is known, and before the dataset is closed.
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.cancel();
    if (goods.isOpen())
        goods.close();
    // The values stay with the dataset: the query window's refresh runs the
    // same search again. A search over a whole branch may run longer than an
    // ordinary statement.
    LongStatement longer(QSqlDatabase::database(goods.connectionName(), false));
    goods.setSql(s.sql);
    // Set before open(): rows may then still be unread afterwards, which is why isComplete() is
    // asked below.
    goods.setIncremental(true);
    goods.open(s.params);
    // Asked of the dataset and not taken from the first query, since rows can disappear between
    // the two statements.
    out.found = !goods.isEmpty();
    if (goods.isComplete()) {
        out.totals = CombinedSearch::loadedTotals(goods);
    } else {
        // A result still being read gets its totals from their own statement.
        QSqlQuery q = Sql::exec(db,
                                QStringLiteral("select ") + totalsSelectList() +
                                    QStringLiteral(" from GoodsInfoSubView") + where,
                                s.params);
        // The select list must yield eight columns in the order totalsLine() expects. The sums
        // stay 0 if no row comes back.
        double t[8] = {};
        if (q.next())
            for (int i = 0; i < 8; ++i)
                t[i] = Decimal::fromVariant(q.value(i)).toDouble();
        out.totals = CombinedSearch::totalsLine(t);
    }
    return out;
}

// --- saved searches ---------------------------------------------------------

QString encode(const Saved &saved)
{
    // Operators are stored by name, not by number, so the enum can be reordered without changing
    // the meaning of stored searches.
    QJsonArray rows;
    for (const Condition &c : saved.rows) {
        QJsonObject o;
        o.insert(QStringLiteral("field"), c.field);
        o.insert(QStringLiteral("op"), opName(c.op));
        o.insert(QStringLiteral("value"), c.value);
        o.insert(QStringLiteral("value2"), c.value2);
        o.insert(QStringLiteral("or"), c.orWithPrevious);
        rows.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("rows"), rows);
    root.insert(QStringLiteral("branch"), saved.branch);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

bool decode(const QString &text, Saved *out)
{
    // Text that is not JSON gives a null document, which fails the object test.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return false;
    Saved s;
    s.branch = doc.object().value(QStringLiteral("branch")).toString();
    // A missing "rows" gives an empty list and still succeeds; buildFilter refuses it once it is
    // run.
    for (const QJsonValue &v : doc.object().value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = v.toObject();
        Condition c;
        const Column *col = column(o.value(QStringLiteral("field")).toString());
        // The column is tested first because its kind is read last. One bad row refuses the whole
        // search, as leaving it out would change what is found. Values are not checked until the
        // search runs.
        if (!col || !opFromName(o.value(QStringLiteral("op")).toString(), &c.op) ||
            !operatorsFor(col->kind).contains(c.op))
            return false;
        // Takes the table's spelling, so a stored "numid" comes back as "NumID".
        c.field = col->field;
        c.value = o.value(QStringLiteral("value")).toString();
        c.value2 = o.value(QStringLiteral("value2")).toString();
        c.orWithPrevious = o.value(QStringLiteral("or")).toBool();
        s.rows << c;
    }
    *out = s;
    return true;
}

QStringList savedNames(const QSqlDatabase &db, int userId)
{
    QSqlQuery q =
        Sql::exec(db, QStringLiteral("select Name from SavedSearch where UserID = ? order by Name"),
                  {userId});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void save(const QSqlDatabase &db, int userId, const QString &name, const Saved &saved)
{
    // load() and remove() trim the name too, so all three meet the same row.
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw InputError(-1, QStringLiteral("请填写查询名称！"));
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (n.size() > kNameMax)
        throw InputError(-1, QStringLiteral("查询名称不能超过%1个字！").arg(kNameMax));
    // One statement that inserts or replaces: two desks keeping the same name
    // at once leave one row, the later one's.
    Sql::exec(db,
              QStringLiteral("insert into SavedSearch (UserID, Name, Body) values (?, ?, ?) "
                             "on conflict (UserID, Name) do update set Body = excluded.Body"),
              {userId, n, encode(saved)});
}

bool load(const QSqlDatabase &db, int userId, const QString &name, Saved *out)
{
    const QVariant body = Sql::scalar(
        db, QStringLiteral("select Body from SavedSearch where UserID = ? and Name = ?"),
        {userId, name.trimmed()});
    // No row gives an invalid value. The caller sees false for this as for a body decode()
    // refuses, while a database failure throws.
    if (!body.isValid())
        return false;
    return decode(body.toString(), out);
}

void remove(const QSqlDatabase &db, int userId, const QString &name)
{
    // Removing a name that is not there deletes no row and is no error.
    Sql::exec(db, QStringLiteral("delete from SavedSearch where UserID = ? and Name = ?"),
              {userId, name.trimmed()});
}

} // namespace SuperSearch
