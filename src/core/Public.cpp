/*
 * Builds SQL condition fragments, runs small queries and converts numbers, versions and titles to
 * and from text. The fragment builders return text beginning with "and", because QueryTotals() and
 * queryConsignTotals() append it behind a "where Addr = ..." of their own; DayBounds() instead
 * returns bare conditions with placeholders. currentConsignTotals() takes a dataset's statement,
 * cuts the condition out of it with findKeyword(), adds the agent and has the result summed. The
 * number conversions share parseFloat(), so they agree on what counts as a number.
 */
#include "Public.h"

#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Rights.h"
#include "Sql.h"
#include "Version.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace
{

// A sum over no rows (or over nulls only) comes back as null or empty text.
double numberOf(const QVariant &v)
{
    if (v.isNull())
        return 0;
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Text that is not a number also counts as 0, so one odd column does not stop the other totals
    // from being filled.
    return ok ? d : 0;
}

// Blanks the floating-point conversion skips around a number.
QString withoutBlanks(const QString &text)
{
    return text.trimmed();
}

// Accepts "5", "5.", ".5" and "-1.2e3" but not a lone ".", and keeps out words such as "nan" or
// "inf" that a general conversion might take.
const QRegularExpression &floatPattern()
{
    // Being static, the pattern is compiled on the first call and shared by later ones.
    static const QRegularExpression re(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return re;
}

// Tells whole numbers from the other texts IsNumber() accepts: "12" and "-3" match, "12.0" and
// "1e2" do not.
const QRegularExpression &intPattern()
{
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    return re;
}

// Checks the shape first and converts second; \a out may be null when the caller only wants the
// answer, and it stays untouched on failure.
bool parseFloat(const QString &text, double *out)
{
    const QString t = withoutBlanks(text);
    if (t.isEmpty() || !floatPattern().match(t).hasMatch())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok); // C locale: the decimal point is "."
    // A well-formed text can still be too large for a double: "1e400" matches the pattern but is
    // refused here.
    if (!ok || !std::isfinite(d))
        return false;
    if (out)
        *out = d;
    return true;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position of the first whole word \a word in \a sql at or after \a from that
// stands outside a quoted literal; -1 when there is none. A value typed into a
// search (a consignee called "Border Co.", say) must not be taken for the
// keyword, or the condition would be cut inside the literal.
qsizetype findKeyword(const QString &sql, const QString &word, qsizetype from)
{
    bool inQuote = false;
    const qsizetype n = sql.size();
    // The scan starts at 0 even when \a from is larger, because whether a position lies inside a
    // literal depends on all the quotes before it.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            inQuote = !inQuote; // a doubled quote toggles twice and stays inside
            continue;
        }
        if (inQuote || i < from)
            continue;
        // Near the end of the text mid() gives a shorter piece, which cannot equal the word, so no
        // separate length check is needed.
        if (QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            continue;
        // Both neighbours must be non-word characters: "order" is not found in "Border" or
        // "order_id", but it is in ")order by".
        const bool startOk = i == 0 || !isWordChar(sql.at(i - 1));
        const qsizetype end = i + word.size();
        const bool endOk = end >= n || !isWordChar(sql.at(end));
        if (startOk && endOk)
            return i;
    }
    return -1;
}

// Reads "a.b.c.d" (four numbers of at most 16 bits) at \a pos of \a bytes.
bool parseVersionAt(QByteArrayView bytes, qsizetype pos, QString *out)
{
    QStringList parts;
    qsizetype i = pos;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= bytes.size() || bytes.at(i) != '.')
                return false;
            ++i;
        }
        const qsizetype start = i;
        quint32 value = 0;
        // Stopping after five digits keeps the value at 99999 or less, so it cannot overflow
        // before the 16-bit test below. In "123456.0.0.0" the sixth digit then stands where a dot
        // is expected, and the text is refused.
        while (i < bytes.size() && bytes.at(i) >= '0' && bytes.at(i) <= '9' && i - start < 5) {
            value = value * 10 + quint32(bytes.at(i) - '0');
            ++i;
        }
        if (i == start || value > 0xFFFF)
            return false;
        parts << QString::number(value);
    }
    if (i < bytes.size() && bytes.at(i) >= '0' && bytes.at(i) <= '9')
        return false; // a fifth digit: not a 16-bit part
    *out = parts.join(QLatin1Char('.'));
    return true;
}

} // namespace

// --- clock and operation log ------------------------------------------------

QString ServerTimeText()
{
    try {
        const QSqlDatabase db = Database::main();
        if (db.isOpen()) {
            const QString t =
                Sql::scalar(db, Dialect::of(db).serverTimeQuery()).toString().trimmed();
            // The length is the test for the expected "yyyy-MM-dd HH:mm:ss" shape; a null or
            // differently formatted answer falls through to the local clock.
            if (t.size() == 19)
                return t;
        }
    } catch (...) {
        // The local clock stands in; callers never see a failure here.
    }
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// An invalid connection and the main one both take the path with the local fallback. For another
// connection there is no fallback: a failure reaches the caller, and the text is not checked for
// its length.
QString ServerTimeText(const QSqlDatabase &db)
{
    if (!db.isValid() || db.connectionName() == Database::main().connectionName())
        return ServerTimeText();
    return Sql::scalar(db, Dialect::of(db).serverTimeQuery()).toString().trimmed();
}

QString LocalTimeText()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// --- rights -------------------------------------------------------------------

bool HasRight(int userId, const QString &column)
{
    // The column name becomes part of the statement, so only the program's own
    // right names may pass.
    if (!Rights::isRightName(column))
        throw DbError(QStringLiteral("未知的权限名称“%1”，无法检查权限。").arg(column));
    // The row is looked up by user and right together, so an unknown user and a missing right both
    // give no row and thus false. The user id is an int and can be joined to the text without
    // quoting.
    QSqlQuery q =
        Sql::exec(Database::main(), QStringLiteral("select NumID from UserPower where NumID =") +
                                        QString::number(userId) + QStringLiteral(" and ") + column +
                                        QStringLiteral("= 1"));
    return q.next();
}

// --- search conditions ------------------------------------------------------

QString TextCondition(const QString &value, const QString &column, bool exact)
{
    if (value.isEmpty())
        return {};
    // The search signs are tested before \a exact, so "=" and "?" keep their special meaning in an
    // exact search too.
    if (value == QLatin1String("="))
        return QStringLiteral(" and(") + column + QStringLiteral(" is null or ") + column +
               QStringLiteral(" = ") + quoted(QString()) + QLatin1Char(')');
    if (value == QLatin1String("?") || value == QStringLiteral("？"))
        return QStringLiteral(" and(") + column + QStringLiteral(" is not null or ") + column +
               QStringLiteral(" <> ") + quoted(QString()) + QLatin1Char(')');
    if (exact)
        return QStringLiteral(" and ") + column + QStringLiteral(" = ") + quoted(value);
    return ContainsCondition(value, column);
}

// Uses the dialect of the main connection, so the fragment belongs in statements that run there.
QString ContainsCondition(const QString &value, const QString &column)
{
    if (value.isEmpty())
        return {};
    return QStringLiteral(" and ") + Dialect::of(Database::main()).containsMatch(column, value);
}

QString DateRangeCondition(const QString &from, const QString &to, const QString &column)
{
    // Comparing text works as comparing days because "yyyy-MM-dd" sorts in date order. The bounds
    // are compared uncut, so they are expected to be plain ten-character days; DayBounds() does
    // the cutting itself.
    const QString day = QStringLiteral("substring(") + column + QStringLiteral(",1,10)");
    if (!from.isEmpty() && !to.isEmpty())
        return QStringLiteral(" and ") + day + QStringLiteral(" >= ") + quoted(from) +
               QStringLiteral(" and ") + day + QStringLiteral(" <= ") + quoted(to);
    if (!from.isEmpty())
        return QStringLiteral(" and ") + day + QStringLiteral(" = ") + quoted(from);
    if (!to.isEmpty())
        return QStringLiteral(" and ") + day + QStringLiteral(" = ") + quoted(to);
    return {};
}

// Conditions and values are appended in step, so the caller has to join the conditions in the
// returned order and bind \a params in its order. Values already in \a params stay in front.
QStringList DayBounds(const QString &column, const QString &from, const QString &to,
                      QVariantList &params)
{
    const QString day = QStringLiteral("substring(") + column + QStringLiteral(",1,10)");
    QStringList conditions;
    if (!from.trimmed().isEmpty()) {
        conditions << day + QStringLiteral(" >= ?");
        // A bound with a time is cut to its day: "2024-05-01 10:30:00" becomes "2024-05-01", so
        // rows from earlier that day are kept.
        params << from.trimmed().left(10);
    }
    if (!to.trimmed().isEmpty()) {
        conditions << day + QStringLiteral(" <= ?");
        params << to.trimmed().left(10);
    }
    return conditions;
}

// Works like DateRangeCondition() but on the whole column: "5" and "10" give " and c >= '5' and c
// <= '10'", while "5" alone gives " and c = '5'".
QString RangeCondition(const QString &from, const QString &to, const QString &column)
{
    if (!from.isEmpty() && !to.isEmpty())
        return QStringLiteral(" and ") + column + QStringLiteral(" >= ") + quoted(from) +
               QStringLiteral(" and ") + column + QStringLiteral(" <= ") + quoted(to);
    if (!from.isEmpty())
        return QStringLiteral(" and ") + column + QStringLiteral(" = ") + quoted(from);
    if (!to.isEmpty())
        return QStringLiteral(" and ") + column + QStringLiteral(" = ") + quoted(to);
    return {};
}

// --- totals -------------------------------------------------------------------

QString totalsSelectList()
{
    // The order is a contract with QueryTotals(), which copies column i to totals[i]: 0 is the
    // count, 7 the pick-up cost. A new column changes the array size and the loops as well.
    return QStringLiteral("count(NumID),sum(GoodsCount),sum(GoodsWeight),sum(ServiceCharge),"
                          "sum(ArriveFreight),sum(ForeordainFreight),sum(TransferCost),"
                          "sum(pickupcost)");
}

// The array is cleared before the query, so a caller that catches the error does not read old
// values.
bool QueryTotals(const QString &condition, double totals[8])
{
    for (int i = 0; i < 8; ++i)
        totals[i] = 0;
    // The address is the first condition of the statement, so \a condition has to be empty or
    // begin with "and".
    QSqlQuery q = Sql::exec(
        Database::main(),
        QStringLiteral("select ") + totalsSelectList() +
            QStringLiteral(" from GoodsInfo where Addr = ") +
            quoted(CurrentUser::branch()) + QLatin1Char(' ') + condition);
    if (q.next()) {
        for (int i = 0; i < 8; ++i)
            totals[i] = numberOf(q.value(i));
    }
    return true;
}

QString consignTotalsCondition(const QString &sqlText, const QString &consign)
{
    QString condition;
    // The first "and" is taken as the end of the address test, which queryConsignTotals() supplies
    // anew. From "select * from V where Addr = 'a' and X = 1 order by Y" the part "and X = 1 " is
    // kept.
    const qsizetype andAt = findKeyword(sqlText, QStringLiteral("and"), 0);
    if (andAt >= 0) {
        // The search for "order" starts at the "and", so an earlier occurrence cannot give a
        // negative length.
        const qsizetype orderAt = findKeyword(sqlText, QStringLiteral("order"), andAt);
        // Without a sort clause the condition runs to the end of the text.
        condition = orderAt < 0 ? sqlText.mid(andAt) : sqlText.mid(andAt, orderAt - andAt);
    }
    return condition + QStringLiteral(" and Consign = ") + quoted(consign);
}

ConsignTotals queryConsignTotals(const QString &condition)
{
    QSqlQuery q = Sql::exec(
        Database::main(),
        QStringLiteral("select count(NumID),sum(GoodsCount),sum(GoodsWeight),sum(ServiceCharge),"
                       "sum(ArriveFreight),sum(ForeordainFreight),sum(TransferCost)"
                       " from GoodsInfoView where Addr = ") +
            quoted(CurrentUser::branch()) + QLatin1Char(' ') + condition);
    ConsignTotals t;
    if (q.next()) {
        t.count = numberOf(q.value(0));
        t.goodsCount = numberOf(q.value(1));
        t.goodsWeight = numberOf(q.value(2));
        t.serviceCharge = numberOf(q.value(3));
        t.arriveFreight = numberOf(q.value(4));
        t.foreordainFreight = numberOf(q.value(5));
        t.transferCost = numberOf(q.value(6));
    }
    // Freight to collect and transfer cost are reported but are not part of the total: charges of
    // 100 and prepaid fees of 20 give 120, whatever the other two hold.
    t.total = t.serviceCharge + t.foreordainFreight;
    return t;
}

bool currentConsignTotals(DataSet &goods, QString *consign, ConsignTotals *totals)
{
    if (!goods.isOpen())
        return false;
    // Cancelling comes before the row test and before the agent is read, so the agent comes from
    // the stored row and not from half-typed input.
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.cancel();
    if (goods.isEmpty())
        return false;
    const QString agent = goods.text(QStringLiteral("Consign"));
    // Both results are filled after the query has succeeded; if it throws, the caller's variables
    // keep their values.
    const ConsignTotals t = queryConsignTotals(consignTotalsCondition(goods.sql(), agent));
    if (consign)
        *consign = agent;
    if (totals)
        *totals = t;
    return true;
}

QString FloatText(double value)
{
    // Negative zero compares equal to 0 and is caught here too.
    if (value == 0)
        return QStringLiteral("0"); // no "-0"
    // Fifteen digits hide binary noise: 0.1 + 0.2 prints as "0.3". From 1e15 on the text switches
    // to exponent form.
    return QString::number(value, 'g', 15);
}

// --- combo filling ------------------------------------------------------------

bool QueryFirstColumn(const QString &sql, QStringList &items)
{
    // \a items is added to and not cleared first; if reading fails midway, the rows already
    // appended stay although false is returned.
    try {
        QSqlQuery q = Sql::exec(Database::main(), sql);
        bool any = false;
        while (q.next()) {
            items << q.value(0).toString();
            any = true;
        }
        return any;
    } catch (...) {
        return false;
    }
}

// --- number conversions -------------------------------------------------------

ConversionError::ConversionError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

bool IsNumber(const QString &text)
{
    return parseFloat(text, nullptr);
}

double TextToFloat(const QString &text)
{
    double d = 0;
    return parseFloat(text, &d) ? d : 0;
}

int TextToInt(const QString &text)
{
    // Text that is no number gives 0, while a number that is no int throws: "abc" gives 0, but
    // "1.5", "1e3" and "3000000000" are refused.
    if (!IsNumber(text))
        return 0;
    const QString t = withoutBlanks(text);
    bool ok = false;
    // The wider type lets values just outside the int range be recognised by the comparison below;
    // beyond 64 bits the conversion itself reports failure through ok.
    const qlonglong n = intPattern().match(t).hasMatch() ? t.toLongLong(&ok) : 0;
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw ConversionError(QStringLiteral("'%1' 不是有效的整数值").arg(text));
    return int(n);
}

// --- in-memory tables -------------------------------------------------------

void EmptyClientDataSet(DataSet &table)
{
    // Removing a row of a dataset bound to a table deletes it in the database:
    // emptying a list must never do that.
    if (!table.baseTable().isEmpty())
        throw DbError(QStringLiteral("数据集“%1”连接着数据库表 %2，不能作为内存表清空。")
                          .arg(table.objectName(), table.baseTable()));
    if (!table.isOpen()) {
        // A closed list keeps its fields: it is opened empty with them. Only a
        // list that never had fields learns them from its statement.
        if (table.fieldCount() == 0 && !table.sql().isEmpty()) {
            table.open();
        } else {
            QList<DataField> fields;
            for (int i = 0; i < table.fieldCount(); ++i)
                fields << table.field(i);
            // The field descriptions are copied into a list of their own first, since the call
            // below sets the table up again.
            table.createInMemory(fields);
        }
    }
    // A row being edited or inserted is dropped before the loop starts to remove rows.
    if (table.state() != DataSet::Browse)
        table.cancel();
    table.disableControls();
    try {
        while (!table.isEmpty()) {
            table.first();
            table.remove();
        }
    } catch (...) {
        // The controls are enabled again before the error goes on, so that each disableControls()
        // has its counterpart.
        table.enableControls();
        throw;
    }
    table.enableControls();
}

// --- program version ------------------------------------------------------------

QString FileVersionText(const QString &path)
{
    const QString none = QStringLiteral("0000");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return none;
    // Declared out here because \a bytes only points at data: the buffer has to live as long as
    // the search does.
    QByteArray copy;
    QByteArrayView bytes;
    // Mapping spares reading a large program file into memory. An empty file, or one that cannot
    // be mapped, is read the ordinary way.
    if (uchar *p = f.size() > 0 ? f.map(0, f.size()) : nullptr) {
        bytes = QByteArrayView(reinterpret_cast<const char *>(p), f.size());
    } else {
        copy = f.readAll();
        bytes = copy;
    }
    const QByteArray marker = versionStampMarker();
    QString version;
    // The marker may also occur without a version behind it; the search then goes on one byte
    // further and takes the first place where four valid parts follow.
    for (qsizetype at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + 1)) {
        if (parseVersionAt(bytes, at + marker.size(), &version))
            return version;
    }
    return none;
}

// --- sort arrows of grid titles ---------------------------------------------------

bool hasSortArrow(const QString &caption)
{
    return !caption.isEmpty() && (caption.at(0) == kSortUpArrow || caption.at(0) == kSortDownArrow);
}

QString stripSortArrow(const QString &caption)
{
    return hasSortArrow(caption) ? caption.mid(1) : caption;
}

QString withSortArrow(const QString &caption, bool ascending)
{
    // The old arrow is removed first, so repeated clicks do not pile up arrows.
    return (ascending ? kSortUpArrow : kSortDownArrow) + stripSortArrow(caption);
}

Qt::SortOrder sortOrderFor(const QString &field, const QString &lastField)
{
    // A click on "A" with "B" sorted last sorts ascending; the next click on "A" sorts descending,
    // provided the caller has stored "A" as the last field.
    return field == lastField ? Qt::DescendingOrder : Qt::AscendingOrder;
}

QString sortSpecFor(const QString &field, const QString &lastField)
{
    return field + (sortOrderFor(field, lastField) == Qt::DescendingOrder ? QStringLiteral(" DESC")
                                                                          : QStringLiteral(" ASC"));
}

void RefreshKeepingCurrent(DataSet &ds)
{
    // A dataset without a statement has nothing to run again, so its rows are left alone.
    if (!ds.isOpen() || ds.sql().trimmed().isEmpty())
        return;
    if (ds.state() == DataSet::Edit || ds.state() == DataSet::Insert)
        ds.cancel();
    const QString key = ds.keyField().isEmpty() ? QStringLiteral("NumID") : ds.keyField();
    // The key is remembered by value before refresh(), since row positions can shift. An empty
    // dataset leaves it invalid, and then no row is looked for afterwards.
    const QVariant current = ds.isEmpty() ? QVariant() : ds.value(key);
    ds.refresh();
    if (current.isValid() && !ds.isEmpty())
        ds.locate(key, current);
}
