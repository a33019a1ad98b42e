/*
 * Finds the consignments of one address and input period that are overdue or irregular, one
 * category at a time. The table kDefs ties each category to its texts and to the Thresholds member
 * that limits it, and the settings and descriptions are derived from it. condition() writes a
 * category's where clause and adds the parameters in placeholder order; the count and the list
 * both wrap that clause, so they select the same rows. Limits are kept per user in an ini file and
 * forced into the range kMinLimit to kMaxLimit before use.
 */
#include "Exceptions.h"

#include "DataSet.h"
#include "Database.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "Public.h"
#include "Sql.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace Exceptions
{

namespace
{

using Lifecycle::State;

// One category's fixed data; the texts are UTF-8 literals.
struct Def {
    Category category;
    const char *name;
    // Points to the member of Thresholds holding this category's limit; null for a category
    // without one, whose description then has no %1.
    int Thresholds::*limit;
    // Also the key under which the limit is saved, so changing a caption orphans the values users
    // have stored.
    const char *limitCaption;
    const char *description; ///< %1: the limit
};

// The order here is the order in which categories() lists them.
const Def kDefs[] = {
    {Category::NotArrived, "超期未到", &Thresholds::notArrivedDays, "未到天数",
     "录单%1天后仍未到货"},
    {Category::CountDiffers, "件数不符", nullptr, "", "实到件数与发货件数不同"},
    {Category::NotHandedOut, "到货未出", &Thresholds::notHandedOutDays, "未出天数",
     "到货%1天后仍未提货或配送"},
    {Category::ReceiptNotReturned, "回单未返", &Thresholds::receiptDays, "回单天数",
     "出库%1天后签收单仍未返回"},
    {Category::Unconfirmed, "收银未确收", &Thresholds::unconfirmedDays, "确收天数",
     "收银%1天后财务仍未确收"},
    {Category::Unsettled, "挂帐未结", &Thresholds::unsettledDays, "结帐天数", "挂帐%1天后仍未结帐"},
    {Category::Reprinted, "多次打印", &Thresholds::printCount, "打印次数", "单据打印%1次及以上"},
    {Category::VoidedOrReturned, "作废返货", nullptr, "", "收银作废或配送返货的货物"},
};

// Falls back to the first entry so that a reference can always be returned; a category without an
// entry would therefore appear under the texts of NotArrived.
const Def &def(Category c)
{
    for (const Def &d : kDefs)
        if (d.category == c)
            return d;
    return kDefs[0];
}

// The brackets keep an "or" inside the state's SQL from reaching the conditions around it. The
// leading "and" means a condition must already stand before it.
QString is(State s)
{
    return QStringLiteral(" and (") + Lifecycle::sql(s) + QLatin1Char(')');
}

// Dated on the day \a days back from \a today or earlier: the column's text
// sorts before the following day. A missing date is no date.
QString dayLimit(const QString &column, int days, const QDate &today, QVariantList &params)
{
    // With 3 days and today the 10th this gives the 8th, so "before the 8th" takes in the whole of
    // the 7th, whatever time of day follows the date.
    params << today.addDays(-days + 1).toString(QStringLiteral("yyyy-MM-dd"));
    // An empty text sorts before every date and would pass the first test, hence the second; a
    // null fails both.
    return QStringLiteral(" and ") + column + QStringLiteral(" < ? and ") + column +
           QStringLiteral(" <> ''");
}

// Limits also arrive from callers and not just from the file, so they are clamped where they are
// used and where they are saved.
int bounded(int value)
{
    return qBound(kMinLimit, value, kMaxLimit);
}

// NumID has to stay among these columns, because open() sorts by it.
const char *const kListColumns =
    "NumID, InputDate, Consign, Waybill, BillID, ConsigneeInfo, GoodsCount, ArrivedCount, "
    "ArrivedDate, DeliverDate, Motorman, PrintCount, GetMoneyMan, GetMoneyDate, ConfirmMan, "
    "Remark";

} // namespace

const QList<Category> &categories()
{
    // Built once, on the first call; the returned reference stays valid while the program runs.
    static const QList<Category> all = [] {
        QList<Category> l;
        for (const Def &d : kDefs)
            l.append(d.category);
        return l;
    }();
    return all;
}

QString name(Category c)
{
    return QString::fromUtf8(def(c).name);
}

QString description(Category c, const Thresholds &t)
{
    const Def &d = def(c);
    const QString text = QString::fromUtf8(d.description);
    // A limit of 3 for NotArrived gives "录单3天后仍未到货"; a category without a limit returns its text
    // as it is.
    return d.limit ? text.arg(t.*(d.limit)) : text;
}

int Thresholds::*limit(Category c)
{
    return def(c).limit;
}

QString limitCaption(Category c)
{
    return QString::fromUtf8(def(c).limitCaption);
}

QString settingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("abnormity.ini"));
}

// A group per desk user; QSettings escapes the name, whatever it holds.
Thresholds readThresholds(const QString &user, const QString &file)
{
    // Starts with the default limits; only good entries replace them below.
    Thresholds t;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("limits"));
    s.beginGroup(user);
    for (Category c : categories()) {
        int Thresholds::*member = limit(c);
        if (!member)
            continue;
        bool ok = false;
        const int v = s.value(QString::fromUtf8(def(c).limitCaption)).toInt(&ok);
        // A missing or non-numeric entry clears ok, and one out of range is ignored instead of
        // clamped; either way the default stays.
        if (ok && v >= kMinLimit && v <= kMaxLimit)
            t.*member = v;
    }
    return t;
}

// Uses the same groups and keys as readThresholds(). The clamped values always pass its range
// test, so what is saved is what is read back.
void saveThresholds(const QString &user, const Thresholds &t, const QString &file)
{
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("limits"));
    s.beginGroup(user);
    for (Category c : categories())
        if (int Thresholds::*member = limit(c))
            s.setValue(QString::fromUtf8(def(c).limitCaption), bounded(t.*member));
    s.endGroup();
    s.endGroup();
    // Writes the file now instead of leaving it to the destructor.
    s.sync();
}

// Appends to params in the order of the placeholders: the address, the bounds of the input day,
// then the category's own values. A new condition must add its text and its parameter at the same
// place.
QString condition(Category c, const Scope &scope, QVariantList &params)
{
    params << scope.addr;
    QString sql = QStringLiteral("Addr = ?");
    // The input day's range first: the index on (Addr, input day) answers it.
    for (const QString &bound :
         DayBounds(QStringLiteral("InputDate"), scope.from, scope.to, params))
        sql += QStringLiteral(" and ") + bound;
    const Thresholds &t = scope.limits;
    switch (c) {
    case Category::NotArrived:
        sql += is(State::NotArrived) + dayLimit(QStringLiteral("InputDate"),
                                                bounded(t.notArrivedDays), scope.today, params);
        break;
    case Category::CountDiffers:
        sql += is(State::Arrived) +
               QStringLiteral(" and coalesce(ArrivedCount,0) <> coalesce(GoodsCount,0)");
        break;
    case Category::NotHandedOut:
        sql += is(State::Arrived) + is(State::NotHandedOut) +
               dayLimit(QStringLiteral("ArrivedDate"), bounded(t.notHandedOutDays), scope.today,
                        params);
        break;
    case Category::ReceiptNotReturned:
        sql += is(State::HandedOut) + is(State::ReceiptNotReturned) +
               dayLimit(QStringLiteral("DeliverDate"), bounded(t.receiptDays), scope.today, params);
        break;
    case Category::Unconfirmed:
        sql += is(State::Paid) + is(State::Unconfirmed) +
               dayLimit(QStringLiteral("GetMoneyDate"), bounded(t.unconfirmedDays), scope.today,
                        params);
        break;
    case Category::Unsettled:
        sql +=
            is(State::OnAccount) + is(State::Unsettled) +
            dayLimit(QStringLiteral("GetMoneyDate"), bounded(t.unsettledDays), scope.today, params);
        break;
    case Category::Reprinted:
        // The limit itself counts: with 3, three prints already match.
        sql += QStringLiteral(" and PrintCount >= ?");
        params << bounded(t.printCount);
        break;
    case Category::VoidedOrReturned:
        // The log says so: a void or a return leaves its line behind.
        sql += QStringLiteral(" and (FlowNote like ? or FlowNote like ?)");
        // The two patterns take the action texts from the change definitions, so the search
        // follows the wording used there. Trimming lets the match ignore blanks around the action
        // text.
        params << QLatin1Char('%') +
                      Lifecycle::definition(Lifecycle::Change::CashVoid).action.trimmed() +
                      QLatin1Char('%')
               << QLatin1Char('%') +
                      Lifecycle::definition(Lifecycle::Change::ReturnGoods).action.trimmed() +
                      QLatin1Char('%');
        break;
    }
    return sql;
}

Statement countStatement(Category c, const Scope &scope)
{
    Statement s;
    // condition() fills s.params while it builds the text, so both belong together.
    s.sql = QStringLiteral("select count(*) from GoodsInfo where ") + condition(c, scope, s.params);
    return s;
}

Statement listStatement(Category c, const Scope &scope)
{
    Statement s;
    s.sql = QStringLiteral("select ") + QString::fromLatin1(kListColumns) +
            QStringLiteral(" from GoodsInfo where ") + condition(c, scope, s.params);
    return s;
}

// An empty list has to select nothing. Leaving the condition out would select everything, and an
// empty "in" list is not valid in many databases.
QString numbersFilter(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return QStringLiteral(" and 1 = 0");
    return QStringLiteral(" and NumID in ") + GuardedChange::inList(ids);
}

int count(Category c, const Scope &scope, QSqlDatabase db)
{
    const Statement s = countStatement(c, scope);
    const QSqlDatabase on = db.isValid() ? db : Database::main();
    // The analysis reads a branch's whole range.
    LongStatement longer(on);
    return Sql::scalar(on, s.sql, s.params).toInt();
}

void open(DataSet &list, Category c, const Scope &scope)
{
    const Statement s = listStatement(c, scope);
    list.close();
    // Fetches the list's own connection without opening it. The object lives to the end of the
    // function and so covers the query.
    LongStatement longer(QSqlDatabase::database(list.connectionName(), false));
    list.open(s.sql, s.params);
    // Sorted here: an order by number in the statement would have the
    // database read the whole table by number instead of the branch's range.
    list.sort(QStringLiteral("NumID"), Qt::AscendingOrder);
    // Sorting may leave another row current; the view begins at the lowest number.
    list.first();
}

} // namespace Exceptions
