/*
 * Finds consignments by a typed text, rebuilds the stages of one of them from its row and its log,
 * and lays the result out for printing. The id of a match from find() is what timeline() reads,
 * taking the live row first and a deleted copy only when there is none. timeline() parses the log
 * before it fills the stages, because a stage takes from the log the user or time its columns
 * leave open. report() and deletedText() work from the finished Timeline alone and ask the
 * database nothing. The stages are addressed by position, so the order of stepNames() and the
 * indexes in timeline() must change together.
 */
#include "FlowTrack.h"

#include "DataSet.h"
#include "Database.h"
#include "Lifecycle.h"
#include "ReportParts.h"
#include "Sql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

namespace FlowTrack
{

namespace
{

// The public functions default to an empty QSqlDatabase, which is not valid; this turns it into
// the main connection.
QSqlDatabase orMain(const QSqlDatabase &db)
{
    return db.isValid() ? db : Database::main();
}

// Null, blank and a column the record does not have all come back as an empty string, so callers
// need only isEmpty() to tell that nothing is stored.
QString textOf(const QSqlRecord &rec, const char *column)
{
    const QVariant v = rec.value(QString::fromLatin1(column));
    return DataSet::isNullValue(v) ? QString() : v.toString().trimmed();
}

// The columns a look-up shows; the same in both tables.
const char *const kMatchColumns = "NumID, InputDate, Consign, Waybill, BillID, ConsigneeInfo";

// Reads by position: the indexes 0 to 5 follow the order of kMatchColumns, and a column added
// there in the middle would shift them.
Match matchOf(const QSqlQuery &q, bool deleted)
{
    Match m;
    m.id = q.value(0).toLongLong();
    m.deleted = deleted;
    m.inputDate = q.value(1).toString();
    m.consign = q.value(2).toString();
    m.waybill = q.value(3).toString();
    m.billId = q.value(4).toString();
    m.consignee = q.value(5).toString();
    return m;
}

// The last log line whose action begins with \a head: who did it and when.
const LogEntry *lastLine(const QList<LogEntry> &log, const QString &head)
{
    // The log runs oldest first, so walking it backwards meets the latest matching line first. The
    // head is tried with and without its leading blank, as some lines have no blank between time
    // and action.
    for (auto it = log.crbegin(); it != log.crend(); ++it)
        if (it->action.startsWith(head) || it->action.startsWith(head.trimmed()))
            return &*it;
    return nullptr;
}

// Fills only what is still empty, so the row's own columns win over the log. It must therefore be
// called after the step's time and user have been set from the columns.
void fromLog(Step &s, const QList<LogEntry> &log, const QString &head)
{
    if (const LogEntry *e = lastLine(log, head)) {
        if (s.user.isEmpty())
            s.user = e->user;
        if (s.time.isEmpty())
            s.time = e->time;
    }
}

QString action(Lifecycle::Change change)
{
    return Lifecycle::definition(change).action;
}

} // namespace

QList<Match> find(const QString &text, const QString &addr, QSqlDatabase db)
{
    QList<Match> found;
    const QString key = text.trimmed();
    if (key.isEmpty())
        return found;
    // The connection has to be settled before the next object is built on it.
    db = orMain(db);
    // A text is looked for in every consignment's log.
    LongStatement longer(db);
    bool isNumber = false;
    const qint64 number = key.toLongLong(&isNumber);
    // Both look-ups, by number or waybill and by mobile, add their rows through this one function,
    // so the test for repeated rows spans every statement run here.
    const auto collect = [&](const QString &sql, const QVariantList &params, bool deleted) {
        QSqlQuery q = Sql::exec(db, sql, params);
        while (q.next()) {
            const Match m = matchOf(q, deleted);
            // A number deleted more than once (restored and deleted again) is one match.
            bool seen = false;
            // The deleted mark is part of the comparison: a number found both live and deleted
            // gives two matches. Of several deleted copies of one number, the first row read is
            // kept.
            for (const Match &f : found)
                seen = seen || (f.id == m.id && f.deleted == m.deleted);
            if (!seen)
                found.append(m);
        }
    };
    const QString columns = QString::fromLatin1(kMatchColumns);
    // The number and the waybills first, each by its own index.
    for (const bool deleted : {false, true}) {
        const QString from = QStringLiteral("select ") + columns +
                             (deleted ? QStringLiteral(" from DeleteInfo where ")
                                      : QStringLiteral(" from GoodsInfo where "));
        // Each part of the union is a complete select with two placeholders of its own. The union
        // also drops a row that qualifies twice, such as one with the same text as waybill and
        // bill number.
        QStringList parts = {from + QStringLiteral("Waybill = ? and Addr = ?"),
                             from + QStringLiteral("BillID = ? and Addr = ?")};
        // The values are positional: key and branch once for each part, in the order of the parts.
        // A part added above needs its pair added here.
        QVariantList params = {key, addr, key, addr};
        // The number column is a 32-bit integer: a longer run of digits is a
        // phone or a waybill, never a number.
        if (isNumber && number > 0 && number <= std::numeric_limits<qint32>::max()) {
            parts << from + QStringLiteral("NumID = ? and Addr = ?");
            params << number << addr;
        }
        // "order by 1" sorts the whole union by NumID. With the live table read in the first
        // round, the result is live ones first, then by number, without further sorting.
        collect(parts.join(QStringLiteral(" union ")) + QStringLiteral(" order by 1"), params,
                deleted);
    }
    // Only a key that names no consignment is taken for the consignee's mobile
    // (answered from the branch-and-mobile index). Sorted here, not by the
    // statement: an order by number could make it walk the table in number order.
    if (found.isEmpty()) {
        for (const bool deleted : {false, true})
            collect(QStringLiteral("select ") + columns +
                        (deleted ? QStringLiteral(" from DeleteInfo")
                                 : QStringLiteral(" from GoodsInfo")) +
                        QStringLiteral(" where Addr = ? and curstel = ?"),
                    {addr, key}, deleted);
        // Live before deleted, then by number: live 7, deleted 3 and live 5 come out as 5, 7, 3.
        std::stable_sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
            return a.deleted != b.deleted ? !a.deleted : a.id < b.id;
        });
    }
    return found;
}

// Splits at the "(@)" markers, then takes each piece apart at its first timestamp. "(@)user
// yyyy-MM-dd hh:mm:ss action" gives the user "user", the time, and " action" with its blank kept.
// The user part matches as little as possible, so a second timestamp later in the line stays in
// the action.
QList<LogEntry> parseLog(const QString &flowNote)
{
    // "(@)user yyyy-MM-dd hh:mm:ss action"; the sign-off's line reads
    // "(@):user<time>action", and older lines may have no marker at all.
    static const QRegularExpression shape(
        QStringLiteral("^:?(.*?) ?(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<LogEntry> out;
    const QStringList parts = flowNote.split(QStringLiteral("(@)"));
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i);
        // A note that starts with a marker yields an empty first piece, which is dropped here like
        // any blank line.
        if (part.trimmed().isEmpty())
            continue;
        LogEntry e;
        // Piece 0 stood before the first marker. It is never matched, even if it holds a
        // timestamp, and is kept whole as an action.
        const QRegularExpressionMatch m = i > 0 ? shape.match(part) : QRegularExpressionMatch();
        if (m.hasMatch()) {
            e.user = m.captured(1).trimmed();
            e.time = m.captured(2);
            e.action = m.captured(3);
        } else {
            e.action = part;
        }
        out.append(e);
    }
    return out;
}

// The list is built once and shared. timeline() writes to positions 0 to 9, so a shorter list
// would make it index out of range, and a name inserted in the middle would label the wrong stage.
const QStringList &stepNames()
{
    static const QStringList names = {QStringLiteral("录入"), QStringLiteral("到货"),
                                      QStringLiteral("通知"), QStringLiteral("配车"),
                                      QStringLiteral("出库"), QStringLiteral("签收"),
                                      QStringLiteral("回单"), QStringLiteral("收银"),
                                      QStringLiteral("确收"), QStringLiteral("结帐")};
    return names;
}

Timeline timeline(qint64 id, const QString &addr, QSqlDatabase db)
{
    db = orMain(db);
    Timeline t;
    t.id = id;
    QSqlQuery q = Sql::exec(
        db, QStringLiteral("select * from GoodsInfo where NumID = ? and Addr = ?"), {id, addr});
    if (!q.next()) {
        // A number may have been deleted several times; with the newest DeleteDate first, the one
        // row read is the latest copy.
        q = Sql::exec(db,
                      QStringLiteral("select * from DeleteInfo where NumID = ? and Addr = ? "
                                     "order by DeleteDate desc"),
                      {id, addr});
        // Neither table has it: found stays false, steps stays empty and current stays -1, so
        // callers must not index the steps before checking.
        if (!q.next())
            return t;
        t.deleted = true;
    }
    const QSqlRecord rec = q.record();
    t.found = true;
    if (t.deleted)
        t.deleteDate = textOf(rec, "DeleteDate");
    t.consign = textOf(rec, "Consign");
    t.waybill = textOf(rec, "Waybill");
    t.billId = textOf(rec, "BillID");
    t.consignee = textOf(rec, "ConsigneeInfo");
    t.direction = textOf(rec, "Direction");
    t.remark = textOf(rec, "Remark");
    t.goods = textOf(rec, "GoodsName");
    // A missing count or weight is written as 0: a name with count 3 and no weight reads "name 3件
    // 0公斤". Without a name the text would begin with a blank, which the trim below removes.
    t.goods += QStringLiteral(" %1件 %2公斤")
                   .arg(textOf(rec, "GoodsCount").isEmpty() ? QStringLiteral("0")
                                                            : textOf(rec, "GoodsCount"),
                        textOf(rec, "GoodsWeight").isEmpty() ? QStringLiteral("0")
                                                             : textOf(rec, "GoodsWeight"));
    t.goods = t.goods.trimmed();
    t.log = parseLog(rec.value(QStringLiteral("FlowNote")).toString());

    using Lifecycle::State;
    // Most stages are judged by Lifecycle's states on this row, not by testing date columns here,
    // so the time of a reached stage may still be empty.
    const Lifecycle::Row row = Lifecycle::fromRecord(rec);
    const auto holds = [&row](State s) { return Lifecycle::holds(s, row); };
    QList<Step> &s = t.steps;
    // Every stage gets its name before any is filled, so those not reached still appear in the
    // list and on the print.
    for (const QString &name : stepNames()) {
        Step step;
        step.name = name;
        s.append(step);
    }

    // A row that exists has been entered, so this stage needs no test, and current is at least 0
    // for every consignment found.
    s[0].reached = true;
    s[0].time = textOf(rec, "InputDate");
    s[0].detail = t.consign;
    fromLog(s[0], t.log, QStringLiteral(" 录入"));

    s[1].reached = holds(State::Arrived);
    if (s[1].reached) {
        s[1].time = textOf(rec, "ArrivedDate");
        // A count that is null reads as 0 through toInt().
        s[1].detail = QStringLiteral("实到%1件，进仓%2件")
                          .arg(rec.value(QStringLiteral("ArrivedCount")).toInt())
                          .arg(rec.value(QStringLiteral("ComeInCount")).toInt());
        fromLog(s[1], t.log, action(Lifecycle::Change::Arrive));
    }

    const QString inform = textOf(rec, "InformState");
    // Both an empty column and the literal "未通知" mean that no notice was given. No column supplies
    // a time or user for this stage, so both come from the log; left(3) there keeps the blank and
    // the two characters of " 通知".
    s[2].reached = !inform.isEmpty() && inform != QStringLiteral("未通知");
    if (s[2].reached) {
        s[2].detail = inform;
        // The notice's line begins " 通知" whatever followed it over the years.
        fromLog(s[2], t.log, action(Lifecycle::Change::Notify).left(3));
    }

    s[3].reached = holds(State::Matched);
    if (s[3].reached) {
        s[3].time = textOf(rec, "MatchCarDate");
        s[3].detail = QStringLiteral("司机：") + textOf(rec, "Motorman");
        fromLog(s[3], t.log, QStringLiteral(" 配车"));
    }

    s[4].reached = holds(State::HandedOut);
    if (s[4].reached) {
        // The first print is the regular one, so the reprints are one fewer: 3 prints read
        // "打印3次（重打2次）", while 1 print gets no addition.
        const int prints = rec.value(QStringLiteral("PrintCount")).toInt();
        s[4].time = textOf(rec, "DeliverDate");
        s[4].user = textOf(rec, "PrintMan");
        // Only "提货" counts as collected at the counter; any other mode, an empty one included, is
        // shown as "配送".
        s[4].detail =
            (textOf(rec, "DeliverMode") == QStringLiteral("提货") ? QStringLiteral("柜台提货")
                                                                  : QStringLiteral("配送")) +
            QStringLiteral("，打印%1次").arg(prints);
        if (prints > 1)
            s[4].detail += QStringLiteral("（重打%1次）").arg(prints - 1);
    }

    // Judged by the signatory's name itself, so a sign-off date without a name does not reach this
    // stage. The user is left empty.
    s[5].reached = !textOf(rec, "Signatory").isEmpty();
    if (s[5].reached) {
        s[5].time = textOf(rec, "SignForDate");
        s[5].detail = QStringLiteral("签收人：") + textOf(rec, "Signatory");
    }

    s[6].reached = holds(State::ReceiptReturned);
    if (s[6].reached) {
        s[6].time = textOf(rec, "singletime");
        s[6].user = textOf(rec, "singleman");
        s[6].detail = QStringLiteral("共%1张").arg(rec.value(QStringLiteral("singlenum")).toInt());
    }

    // The one stage defined by a state that does not hold: it is reached as soon as the row is no
    // longer unpaid.
    s[7].reached = !holds(State::Unpaid);
    if (s[7].reached) {
        // One column, GetMoneyMan, supplies both the cashier and the way of payment, which
        // paymentOf() separates.
        const Lifecycle::Payment paid = Lifecycle::paymentOf(textOf(rec, "GetMoneyMan"));
        s[7].time = textOf(rec, "GetMoneyDate");
        s[7].user = paid.cashier;
        s[7].detail = paid.way;
    }

    s[8].reached = holds(State::Confirmed);
    if (s[8].reached) {
        s[8].time = textOf(rec, "ConfirmDate");
        s[8].user = textOf(rec, "ConfirmMan");
    }

    s[9].reached = holds(State::Settled);
    if (s[9].reached) {
        s[9].time = textOf(rec, "SettleAccountsDate");
        s[9].user = textOf(rec, "SettleAccountsMan");
        s[9].detail = QStringLiteral("结账编号：") + textOf(rec, "SettleAccountsID");
    }

    // The last stage reached wins, whatever gaps lie before it: with 0, 1 and 7 reached, current
    // is 7, though 2 to 6 are open.
    for (int i = 0; i < s.size(); ++i)
        if (s.at(i).reached)
            t.current = i;
    return t;
}

QString deletedText(const Timeline &t)
{
    return QStringLiteral("这票货已经删除（删除时间：%1）").arg(t.deleteDate);
}

Report report(const Timeline &t)
{
    using namespace ReportParts;
    // A timeline that was not found is harmless here: current is -1, so the state text stays empty
    // and no step is indexed.
    Report r;
    r.name = QStringLiteral("frRepFlowTrack");
    r.title = QStringLiteral("全程跟踪");
    r.page = ReportPageSetup::a4Portrait();
    const double width = r.page.contentWidth();

    // Every text of the consignment goes in as a value, never into the
    // template: a remark may hold brackets of its own.
    r.variables = {
        {QStringLiteral("num"), QString::number(t.id)},
        {QStringLiteral("consign"), t.consign},
        {QStringLiteral("waybill"), t.waybill},
        {QStringLiteral("billid"), t.billId},
        {QStringLiteral("consignee"), t.consignee},
        {QStringLiteral("goods"), t.goods},
        {QStringLiteral("state"),
         t.deleted ? deletedText(t)
                   : (t.current >= 0 ? QStringLiteral("当前阶段：") + t.steps.at(t.current).name
                                     : QString())}};
    // The four lines below start at 11 and are 5.5 high each, so the last ends at 33, just inside
    // this height.
    ReportBand title;
    title.height = 34;
    title.add(ReportItem::textAt({0, 0, width, 9}, QStringLiteral("货物全程跟踪"), font(16, true),
                                 kCenter));
    const QStringList lines = {QStringLiteral("编号：[num]    发货代理：[consign]"),
                               QStringLiteral("主单号：[waybill]    分单号：[billid]"),
                               QStringLiteral("收货人：[consignee]"),
                               QStringLiteral("货物：[goods]    [state]")};
    for (int i = 0; i < lines.size(); ++i)
        title.add(ReportItem::textAt({0, 11.0 + 5.5 * i, width, 5.5}, lines.at(i), font(10)));
    r.reportTitle = title;

    ReportBand header;
    header.height = 6;
    ReportBand detail;
    detail.height = 6;
    // The bracketed names must equal the column names given to ReportData below. The fixed columns
    // take 22 + 38 + 24 = 84, and the text column gets the rest of the page width.
    addColumns(header, detail,
               {{QStringLiteral("项目"), QStringLiteral("[item]"), 22, kCenter},
                {QStringLiteral("时间"), QStringLiteral("[steptime]"), 38, kCenter},
                {QStringLiteral("操作人"), QStringLiteral("[user]"), 24, kCenter},
                {QStringLiteral("内容"), QStringLiteral("[text]"), width - 84, kLeft}});
    r.columnHeader = header;
    r.detail = detail;

    // "[TIME]" is the print's own clock: the row's time has a name of its own.
    ReportData data({QStringLiteral("item"), QStringLiteral("steptime"), QStringLiteral("user"),
                     QStringLiteral("text")});
    // The values follow the order of the data's columns. Stages come first, filled circle for
    // reached and open circle for not.
    for (const Step &s : t.steps)
        data.appendRow({(s.reached ? QStringLiteral("● ") : QStringLiteral("○ ")) + s.name, s.time,
                        s.user, s.detail});
    // Log lines share the table with the stages and are told apart by "日志" in the first column.
    // The trim drops the leading blank that parseLog() keeps.
    for (const LogEntry &e : t.log)
        data.appendRow({QStringLiteral("日志"), e.time, e.user, e.action.trimmed()});
    r.data = data;
    r.pageFooter = pageNumberFooter(width);
    return r;
}

} // namespace FlowTrack
