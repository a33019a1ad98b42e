#include "Arrival.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Decimal.h"
#include "Dialect.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "NumberText.h"
#include "OperationLog.h"
#include "Public.h"

#include <QDateTime>

#include <optional>

namespace Arrival
{

namespace
{

const QString kNumId = QStringLiteral("NumID");
const QString kGoodsWeight = QStringLiteral("GoodsWeight");

// The typed values, checked and converted once per action.
struct Values {
    std::optional<int> arrivedCount;
    std::optional<int> comeInCount;
    bool rateTyped = false;
    Decimal rate;
    std::optional<Decimal> fee;
    QString direction;
};

// A rate or fee that is not a number counts as 0; a number the column
// cannot hold is refused before anything is written.
bool readAmount(const QString &text, const QString &label, int precision, int scale, Decimal *out,
                QString *error)
{
    bool isNumber = false;
    const Decimal d = Decimal::fromText(text, &isNumber);
    if (!isNumber) {
        *out = Decimal();
        return true;
    }
    NumberText::decimal(text, label, precision, scale, error);
    if (!error->isEmpty())
        return false;
    if (d < Decimal()) {
        *error = label + QStringLiteral("不能是负数！");
        return false;
    }
    *out = d;
    return true;
}

bool readCount(const QString &text, const QString &label, std::optional<int> *out, QString *error)
{
    if (text.trimmed().isEmpty())
        return true;
    const QVariant v = NumberText::integer(text, label, error);
    if (!error->isEmpty())
        return false;
    if (v.toInt() < 0) {
        *error = label + QStringLiteral("不能是负数！");
        return false;
    }
    *out = v.toInt();
    return true;
}

} // namespace

std::optional<QString> arrivalTime(const QString &typed, const QString &serverTime, QString *error)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return serverTime;
    // The system's forms: a date and time, or a date alone, which takes the
    // server's time of day.
    const QDateTime full = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (full.isValid())
        return full.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime minutes = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (minutes.isValid())
        return minutes.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return day.toString(QStringLiteral("yyyy-MM-dd")) + serverTime.mid(10);
    if (error)
        *error =
            QStringLiteral("到达日期“") + t +
            QStringLiteral("”不是有效的日期，请按 2024-03-01 或 2024-03-01 10:30:00 的格式填写！");
    return std::nullopt;
}

namespace
{

// Reads the fields an action uses; \a batch leaves the counts and the fee
// out, as the batch takes them from each consignment.
bool readEntry(const Entry &entry, bool batch, Values *v, QString *error)
{
    error->clear();
    if (!batch &&
        (!readCount(entry.arrivedCount, QStringLiteral("实到件数"), &v->arrivedCount, error) ||
         !readCount(entry.comeInCount, QStringLiteral("进库件数"), &v->comeInCount, error)))
        return false;
    // The rate before the fee: the fee shown is worked out from it.
    v->rateTyped = !entry.pPercentage.trimmed().isEmpty();
    if (!readAmount(entry.pPercentage, QStringLiteral("提货费率"), 5, 2, &v->rate, error))
        return false;
    if (!batch && !entry.pickUpCost.trimmed().isEmpty()) {
        Decimal fee;
        if (!readAmount(entry.pickUpCost, QStringLiteral("提货费用"), 10, 1, &fee, error))
            return false;
        v->fee = fee;
    }
    v->direction = entry.factDirection;
    return true;
}

QSqlDatabase databaseOf(const DataSet &goods)
{
    return goods.connectionName().isEmpty() ? Database::main()
                                            : QSqlDatabase::database(goods.connectionName(), false);
}

void dropPending(DataSet &goods)
{
    if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
        goods.cancel();
}

bool confirmedAsShown(const DataSet &goods)
{
    return !Lifecycle::allows(Lifecycle::Change::Arrive, Lifecycle::fromDataSet(goods));
}

// The arrival of the rows \a rows of \a goods (the current row when empty):
// the counts default to the stored GoodsCount, and the direction is prefixed
// to the stored one, both inside the update; the fee is worked out here
// exactly from each row's weight as the list shows it.
GuardedChange::Change arrivalChange(const DataSet &goods, const QList<int> &rows, const Values &v,
                                    const QString &time, const QString &now, const QString &logLine)
{
    GuardedChange::Change c(Lifecycle::Change::Arrive);
    c.set(QStringLiteral("ArrivedDate"), time)
        .set(QStringLiteral("ArrivedState"), QStringLiteral("已到"))
        .set(QStringLiteral("UpdateTime"), now);

    const QString storedCount = QStringLiteral("coalesce(GoodsCount,0)");
    if (v.arrivedCount)
        c.set(QStringLiteral("ArrivedCount"), *v.arrivedCount);
    else
        c.setSql(QStringLiteral("ArrivedCount"), storedCount);
    if (v.comeInCount || v.arrivedCount)
        c.set(QStringLiteral("ComeInCount"), v.comeInCount ? *v.comeInCount : *v.arrivedCount);
    else
        c.setSql(QStringLiteral("ComeInCount"), storedCount);

    c.set(QStringLiteral("PPercentage"), v.rate.toString());
    if (v.fee) {
        c.set(QStringLiteral("PickUpCost"), v.fee->toString());
    } else if (!v.rateTyped) {
        c.set(QStringLiteral("PickUpCost"), QString::number(0));
    } else if (rows.isEmpty()) {
        c.set(QStringLiteral("PickUpCost"),
              QString::number(Consignment::feeFor(goods.value(kGoodsWeight), v.rate.toString())));
    } else {
        const int idField = goods.fieldIndex(kNumId);
        const int weightField = goods.fieldIndex(kGoodsWeight);
        const QString rate = v.rate.toString();
        QList<std::pair<qint64, qint64>> fees;
        fees.reserve(rows.size());
        for (int row : rows)
            fees.append({goods.value(row, idField).toLongLong(),
                         Consignment::feeFor(
                             weightField < 0 ? QVariant() : goods.value(row, weightField), rate)});
        c.setPerRow(QStringLiteral("PickUpCost"), fees);
    }

    // The typed destination goes before the stored one; the separator only
    // between two of them.
    if (!v.direction.isEmpty())
        c.setSql(QStringLiteral("FactDirection"),
                 QStringLiteral("case when coalesce(FactDirection,'') = '' then ? else ") +
                     Dialect::of(databaseOf(goods))
                         .concat({QStringLiteral("?"), QStringLiteral("'--'"),
                                  QStringLiteral("FactDirection")}) +
                     QStringLiteral(" end"),
                 {v.direction, v.direction});
    c.logLine = logLine;
    return c;
}

// The undo keeps the actual destination: it records where the goods went.
GuardedChange::Change undoChange(const QString &time, const QString &logLine)
{
    GuardedChange::Change c(Lifecycle::Change::UndoArrival);
    c.set(QStringLiteral("ArrivedDate"), QString(""))
        .set(QStringLiteral("UpdateTime"), time)
        .set(QStringLiteral("ArrivedState"), QStringLiteral("未到"));
    for (const char *column : {"ArrivedCount", "ComeInCount", "PPercentage", "PickUpCost"})
        c.setSql(QString::fromLatin1(column), QStringLiteral("0"));
    c.logLine = logLine;
    return c;
}

enum class RowOutcome { Changed, Refused, Missing };

// Applies \a change to the current row and reads the row again, so the list
// shows what the database holds now (a refused row shows its confirmation).
RowOutcome applyToCurrent(DataSet &goods, const GuardedChange::Change &change)
{
    const qint64 id = goods.value(kNumId).toLongLong();
    const GuardedChange::Outcome out = GuardedChange::apply({id}, change, databaseOf(goods));
    if (!out.missing.isEmpty())
        return RowOutcome::Missing;
    goods.reloadCurrent();
    return out.changed.isEmpty() ? RowOutcome::Refused : RowOutcome::Changed;
}

Result singleOutcome(RowOutcome o, const QString &doneText)
{
    switch (o) {
    case RowOutcome::Changed:
        return {Result::Done, doneText};
    case RowOutcome::Refused:
        return {Result::Confirmed, confirmedText()};
    case RowOutcome::Missing:
        break;
    }
    return {Result::Missing, missingText()};
}

// Holds the dataset's controls while a batch walks the rows; lets them go
// while a question is open, so the list shows the row asked about.
class Freeze
{
public:
    explicit Freeze(DataSet &ds) : m_ds(ds) { hold(); }
    ~Freeze() { release(); }
    Freeze(const Freeze &) = delete;
    Freeze &operator=(const Freeze &) = delete;
    void hold()
    {
        if (!m_held) {
            m_ds.disableControls();
            m_held = true;
        }
    }
    void release()
    {
        if (m_held) {
            m_held = false;
            m_ds.enableControls();
        }
    }

private:
    DataSet &m_ds;
    bool m_held = false;
};

// The change of the rows \a rows of the list, made by one statement.
using ChangeForRows =
    std::function<GuardedChange::Change(const DataSet &goods, const QList<int> &rows)>;

// The rows [from, to) of the list, none shown confirmed, are changed by one
// guarded statement and read back by one select. A row confirmed at another
// desk meanwhile is met as the walk would meet it: the rows before it are
// changed, the row itself is read again, and its place is returned so that
// the question is asked there; \a to when no row was refused. A database
// failure is met row by row, so the rows before the failing one stay changed.
int applyRows(DataSet &goods, int from, int to, const ChangeForRows &changeFor, BatchResult &result)
{
    const int idField = goods.fieldIndex(kNumId);
    const auto idOf = [&](int row) { return goods.value(row, idField).toLongLong(); };
    QList<int> rows;
    for (int row = from; row < to; ++row)
        rows.append(row);
    int refusedAt = to;
    GuardedChange::Outcome out;
    while (!rows.isEmpty()) {
        QList<qint64> ids;
        ids.reserve(rows.size());
        for (int row : rows)
            ids.append(idOf(row));
        try {
            out = GuardedChange::apply(ids, changeFor(goods, rows), databaseOf(goods));
        } catch (const DbError &) {
            for (int row : rows) {
                goods.moveTo(row);
                const QList<int> one{row};
                switch (applyToCurrent(goods, changeFor(goods, one))) {
                case RowOutcome::Changed:
                    result.changed.append(idOf(row));
                    break;
                case RowOutcome::Missing:
                    result.missing.append(idOf(row));
                    break;
                case RowOutcome::Refused:
                    return row;
                }
            }
            return to;
        }
        if (out.refused.isEmpty())
            break;
        // The first refused row in the order of the list: the rows before it
        // are tried again (all-or-nothing undid them), the rest wait for the
        // answer to the question.
        qsizetype i = 0;
        while (!out.refused.contains(idOf(rows.at(i))))
            ++i;
        refusedAt = rows.at(i);
        rows.resize(i);
        out = {};
    }
    QList<int> readBack = rows;
    for (int row : rows) {
        if (out.missing.contains(idOf(row)))
            result.missing.append(idOf(row));
        else
            result.changed.append(idOf(row));
    }
    // A refused row shows the confirmation made elsewhere.
    if (refusedAt < to)
        readBack.append(refusedAt);
    goods.reloadRows(readBack);
    return refusedAt;
}

BatchResult runBatch(DataSet &goods, const QString &question, const Ask &ask,
                     const ChangeForRows &changeFor)
{
    BatchResult result;
    goods.fetchAll();
    Freeze freeze(goods);
    int row = goods.currentRow();
    while (row >= 0 && row < goods.rowCount()) {
        // The rows up to the next one shown confirmed are changed together.
        int end = row;
        while (end < goods.rowCount() &&
               Lifecycle::allows(Lifecycle::Change::Arrive, Lifecycle::fromDataSet(goods, end)))
            ++end;
        if (end > row) {
            row = applyRows(goods, row, end, changeFor, result);
            if (row >= goods.rowCount()) {
                goods.moveTo(goods.rowCount() - 1);
                break;
            }
        }
        // A confirmed row, as shown or found at the update.
        goods.moveTo(row);
        freeze.release();
        const bool goOn = ask && ask(question);
        freeze.hold();
        if (!goOn) {
            result.stopped = true;
            break;
        }
        result.skipped.append(goods.value(row, goods.fieldIndex(kNumId)).toLongLong());
        if (row == goods.rowCount() - 1)
            break;
        ++row;
    }
    return result;
}

} // namespace

QString confirmedText()
{
    return Lifecycle::definition(Lifecycle::Change::Arrive).rules.first().refusal;
}

QString arriveContinueQuestion()
{
    return QStringLiteral("这票货已经确收，不能修改！是否继续往下？");
}

QString undoContinueQuestion()
{
    return QStringLiteral("这票货已经确收，不能作任何修改！是否继续往下？");
}

QString arrivedText()
{
    return QStringLiteral("点到成功！");
}

QString undoneText()
{
    return QStringLiteral("撤消点到成功！");
}

QString missingText()
{
    return QStringLiteral("找不到匹配记录！");
}

QString feeText(const QString &rateText, const QVariant &weight)
{
    if (rateText.isEmpty())
        return {};
    return QString::number(Consignment::feeFor(weight, rateText));
}

Result arriveCurrent(DataSet &goods, const Entry &entry, const QString &userName)
{
    dropPending(goods);
    if (!goods.isOpen() || goods.isEmpty())
        return {};
    if (confirmedAsShown(goods))
        return {Result::Confirmed, confirmedText()};
    Values v;
    QString error;
    if (!readEntry(entry, false, &v, &error))
        return {Result::Invalid, error};
    // The arrival time may be typed (goods that came in earlier); the log
    // line then carries that time, as the row does. UpdateTime is the
    // server's time of the change, as every other step keeps it.
    const QString now = ServerTimeText();
    const std::optional<QString> time = arrivalTime(entry.arriveDate, now, &error);
    if (!time)
        return {Result::Invalid, error};
    const GuardedChange::Change change =
        arrivalChange(goods, {}, v, *time, now,
                      OperationLog::line(userName, *time,
                                         Lifecycle::definition(Lifecycle::Change::Arrive).action));
    return singleOutcome(applyToCurrent(goods, change), arrivedText());
}

Result undoCurrent(DataSet &goods, const QString &userName)
{
    dropPending(goods);
    if (!goods.isOpen() || goods.isEmpty())
        return {};
    if (confirmedAsShown(goods))
        return {Result::Confirmed, confirmedText()};
    const QString now = ServerTimeText();
    return singleOutcome(
        applyToCurrent(
            goods,
            undoChange(now, OperationLog::line(
                                userName, now,
                                Lifecycle::definition(Lifecycle::Change::UndoArrival).action))),
        undoneText());
}

BatchResult arriveFromCurrent(DataSet &goods, const Entry &entry, const QString &userName,
                              const Ask &ask)
{
    dropPending(goods);
    BatchResult result;
    if (!goods.isOpen() || goods.isEmpty())
        return result;
    Values v;
    if (!readEntry(entry, true, &v, &result.invalid))
        return result;
    const QString now = ServerTimeText();
    const QString line =
        OperationLog::line(userName, now, Lifecycle::definition(Lifecycle::Change::Arrive).action);
    return runBatch(goods, arriveContinueQuestion(), ask,
                    [&](const DataSet &list, const QList<int> &rows) {
                        return arrivalChange(list, rows, v, now, now, line);
                    });
}

BatchResult undoFromCurrent(DataSet &goods, const QString &userName, const Ask &ask)
{
    dropPending(goods);
    BatchResult result;
    if (!goods.isOpen() || goods.isEmpty())
        return result;
    const QString now = ServerTimeText();
    const GuardedChange::Change change = undoChange(
        now, OperationLog::line(userName, now,
                                Lifecycle::definition(Lifecycle::Change::UndoArrival).action));
    return runBatch(goods, undoContinueQuestion(), ask,
                    [&](const DataSet &, const QList<int> &) { return change; });
}

} // namespace Arrival
