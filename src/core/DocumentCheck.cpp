/*
 * Turns typed consignment numbers into two lists of delivery papers and records the receipts that
 * come back. For the hand-over sheet a number is looked up in GoodsInfo and the row found is added
 * to a list, with no database write. For the sign-off, recordSignOff() checks all counts, splits
 * the rows into rounds and applies these through GuardedChange in one transaction. Its result
 * feeds notRecordedText() and, through recordedRows, copyRows(); those are row indexes, so the
 * list must not be changed in between.
 */
#include "DocumentCheck.h"

#include "Database.h"
#include "DbError.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "Sql.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <limits>

namespace DocumentCheck
{

namespace
{

const QString kFaxNo = QStringLiteral("faxno");
const QString kNumber = QStringLiteral("number");

// A default-constructed QSqlDatabase is invalid and stands for the main connection, which lets
// callers leave the argument out.
QSqlDatabase orMain(const QSqlDatabase &db)
{
    return db.isValid() ? db : Database::main();
}

} // namespace

// --- hand-over -----------------------------------------------------------------------------

QList<DataField> handOverFields()
{
    // Twenty characters hold any qint64 written as text: at most 19 digits and a sign.
    return {{kFaxNo, QMetaType::QString, false, 20},
            {QStringLiteral("gotype"), QMetaType::QString, false, 20},
            {QStringLiteral("giveman"), QMetaType::QString, false, 20},
            {QStringLiteral("givetime"), QMetaType::QDateTime, false, 0}};
}

std::optional<HandOverRow> findForHandOver(const QString &typed, QSqlDatabase db)
{
    QList<qint64> ids;
    // The text must yield exactly one number; the size test turns away input that parses to none
    // or to several.
    if (!GuardedChange::parseNumbers({typed}, ids) || ids.size() != 1)
        return std::nullopt;
    QSqlQuery q = Sql::exec(
        orMain(db), QStringLiteral("select NumID, DeliverRequest from GoodsInfo where NumID = ?"),
        {ids.first()});
    if (!q.next())
        return std::nullopt;
    HandOverRow row;
    row.numId = q.value(0).toLongLong();
    row.deliverRequest = q.value(1).toString();
    return row;
}

// Expects a list created with handOverFields(). The row is complete before post(), and the time is
// taken at this moment, so each row carries its own.
void appendHandOver(DataSet &list, const HandOverRow &row, const QString &giveman)
{
    list.append();
    // The number comes from the row found, not from the text typed.
    list.setValue(kFaxNo, QString::number(row.numId));
    list.setValue(QStringLiteral("gotype"), row.deliverRequest);
    list.setValue(QStringLiteral("giveman"), giveman);
    list.setValue(QStringLiteral("givetime"), QDateTime::currentDateTime());
    list.post();
}

QString emptyNumberText()
{
    return QStringLiteral("传真编号不能为空！");
}

QString notFoundText()
{
    return QStringLiteral("找不到此记录！");
}

// --- sign-off --------------------------------------------------------------------------------

QList<DataField> signOffFields()
{
    return {{kFaxNo, QMetaType::QString, false, 20}, {kNumber, QMetaType::Int, false, 0}};
}

// The parts are joined without separators. For man A, time T and 3 sheets the text is "(@):AT",
// then the action text of the sign-off change, then "共:3张".
QString signOffLogText(const QString &singleman, const QString &singletime, int number)
{
    return QStringLiteral("(@):") + singleman + singletime +
           Lifecycle::definition(Lifecycle::Change::SignOff).action + QStringLiteral("共:") +
           QString::number(number) + QStringLiteral("张");
}

SignOffResult recordSignOff(const DataSet &list, const QString &singleman,
                            const QString &singletime, QSqlDatabase db)
{
    db = orMain(db);
    SignOffResult result;
    const int faxField = list.fieldIndex(kFaxNo);
    const int numberField = list.fieldIndex(kNumber);
    // Without both fields there is nothing to record: the empty result has anyRecorded() false,
    // yet allRecorded() true.
    if (faxField < 0 || numberField < 0)
        return result;

    // A count the column cannot hold is refused before anything is written:
    // stored, it would come back as another number.
    for (int row = 0; row < list.rowCount(); ++row) {
        const QVariant n = list.value(row, numberField);
        bool ok = false;
        // Read as 64 bits so that a count such as 2147483648 is seen as too large. An empty count
        // passes and is recorded as 0 by the toInt() further down. Rows with an empty faxno are
        // checked too.
        const qlonglong count = n.toLongLong(&ok);
        if (!DataSet::isNullValue(n) &&
            (!ok || count < 0 || count > std::numeric_limits<int>::max()))
            throw DbError(QStringLiteral("签收单份数“") + n.toString() +
                          QStringLiteral("”超出范围，请填写 0 到 2147483647 之间的整数！"));
    }

    // The rows to record, by number; a number typed twice is recorded twice,
    // so its second row goes into a second round.
    struct Entry {
        int row;
        qint64 id;
        int number;
    };
    // Each round holds a number at most once, since a round becomes one statement with one count
    // per consignment.
    QList<QList<Entry>> rounds;
    QHash<qint64, int> seen;
    for (int row = 0; row < list.rowCount(); ++row) {
        const QString faxno = list.value(row, faxField).toString().trimmed();
        if (faxno.isEmpty())
            continue;
        QList<qint64> ids;
        if (!GuardedChange::parseNumbers({faxno}, ids) || ids.size() != 1) {
            result.notWhole.append(faxno);
            continue;
        }
        // Yields how often the number came before, starting at 0. The numbers 7, 8, 7 give rounds
        // 0, 0, 1, that is {7, 8} and {7}. The value is never more than one past the last round,
        // so the resize adds a single round.
        const int round = seen[ids.first()]++;
        if (round >= rounds.size())
            rounds.resize(round + 1);
        rounds[round].append({row, ids.first(), list.value(row, numberField).toInt()});
    }

    // One unit: a failure leaves no receipt half recorded, and what is
    // reported as recorded is exactly what was committed. Each round is one
    // statement: the count of each row and its log line naming that count.
    Transaction t(db);
    // Collected over all rounds; a number listed twice and not found would otherwise be reported
    // twice.
    QSet<qint64> missing;
    for (const QList<Entry> &round : std::as_const(rounds)) {
        QList<qint64> ids;
        QList<std::pair<qint64, qint64>> numbers;
        // Groups the round's consignments by count, because the log text differs only by that
        // count.
        QMap<int, QList<qint64>> byNumber;
        for (const Entry &e : round) {
            ids.append(e.id);
            numbers.append({e.id, e.number});
            byNumber[e.number].append(e.id);
        }
        GuardedChange::Change change(Lifecycle::Change::SignOff);
        change.set(QStringLiteral("singleman"), singleman)
            .setPerRow(QStringLiteral("singlenum"), numbers)
            .set(QStringLiteral("singletime"), singletime);
        // With one count for the whole round a fixed log line is enough; otherwise the text is
        // chosen per row in SQL. If 7 and 9 have 2 sheets and 8 has 1, the case has a branch for 8
        // and then one for 7 and 9.
        if (byNumber.size() == 1) {
            change.logLine = signOffLogText(singleman, singletime, byNumber.firstKey());
        } else {
            change.logSql = QStringLiteral("case");
            for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it) {
                change.logSql += QStringLiteral(" when NumID in ") +
                                 GuardedChange::inList(it.value()) + QStringLiteral(" then ?");
                // Appended in step with the branches, as the placeholders are filled by position.
                // No else is needed: every number of the round is in one branch.
                change.logParams.append(signOffLogText(singleman, singletime, it.key()));
            }
            change.logSql += QStringLiteral(" end");
        }
        const GuardedChange::Outcome out = GuardedChange::apply(ids, change, db);
        for (qint64 id : out.missing)
            missing.insert(id);
        for (const Entry &e : round)
            if (!out.missing.contains(e.id))
                result.recordedRows.append(e.row);
    }
    t.commit();
    // Rounds break the list order: for 7, 7, 8 the rows arrive as 0, 2, 1 and are put back to 0,
    // 1, 2.
    std::sort(result.recordedRows.begin(), result.recordedRows.end());
    // Named once each, in the order of the list.
    for (const QList<Entry> &round : std::as_const(rounds))
        for (const Entry &e : round)
            if (missing.contains(e.id) && !result.notFound.contains(e.id))
                result.notFound.append(e.id);
    return result;
}

QString notRecordedText(const SignOffResult &result)
{
    QStringList parts;
    if (!result.notFound.isEmpty()) {
        QStringList numbers;
        for (qint64 id : result.notFound)
            numbers.append(QString::number(id));
        parts.append(QStringLiteral("找不到以下编号的记录，没有确收：") +
                     numbers.join(QStringLiteral("，")));
    }
    if (!result.notWhole.isEmpty())
        parts.append(QStringLiteral("以下编号不是有效的系统编号，没有确收：") +
                     result.notWhole.join(QStringLiteral("，")));
    // Joining no parts gives the empty text that means everything was recorded.
    return parts.join(QLatin1Char('\n'));
}

QString printQuestion()
{
    return QStringLiteral("签收单确收完毕，是否打印！");
}

// The indexes must be valid rows of the list, as in recordedRows. The fields are not checked here,
// because recordSignOff() reports no rows when one is missing.
void copyRows(const DataSet &list, const QList<int> &rows, DataSet &out)
{
    out.createInMemory(signOffFields());
    const int faxField = list.fieldIndex(kFaxNo);
    const int numberField = list.fieldIndex(kNumber);
    for (int row : rows) {
        out.append();
        out.setValue(kFaxNo, list.value(row, faxField).toString().trimmed());
        out.setValue(kNumber, list.value(row, numberField));
        out.post();
    }
    // Posting leaves the last row current; printing starts from the top.
    out.first();
}

} // namespace DocumentCheck
