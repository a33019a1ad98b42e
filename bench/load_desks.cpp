// Plays many desks against one PostgreSQL server: each desk a process of its
// own (one connection, one user, one branch) doing what a branch's desk does
// in a day, through the same core functions the windows call. The driver
// starts the desks, collects each action's latency, prints the median, 95th
// and 99th percentile per action and the actions per second, and afterwards
// checks over the tables that every action a desk reported done left its log
// line exactly once and that the log of every consignment the desks acted on,
// replayed through the table of a consignment's life, is a life it allows
// (no second hand-out without a cash void or returned goods between).
//
//   load_desks [--desks N[,N...]] [--seconds S] [--figures FILE] [--statements FILE]
//              [--keep DIR]
//   load_desks --check DIR/<desks>     the check again, over the reports a run kept
//
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE.
// Exit status: 0 when every run had no error and its check passed, 1 otherwise.
//
// A desk's day, per action started (after its think time of 1 to 3 s):
//   search   25 %  the query window: the default input dates; half of them
//                  with a consignee's name, a fifth by waybill alone
//   entry    20 %  a new consignment typed in from a fax
//   arrival  20 %  one of the branch's newest consignments not yet arrived
//   notify   15 %  the consignee of a newest consignment told
//   collect  10 %  a consignment collected at the counter, then its note read
//   match    10 %  up to three arrived consignments given to a driver
// besides the message poll every 5 s and the unconfirmed-money reminder
// every 30 s, each desk starting them at a moment of its own.
// The desks of a branch work down lists of its newest consignments that stay
// on their screens for a while, so they collide on one now and then as desks
// at one counter do; a refusal is an answer the desk shows, counted apart
// from the errors.

#include "Arrival.h"
#include "CombinedSearch.h"
#include "Config.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "Delivery.h"
#include "Dispatch.h"
#include "DmQuavik.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "LifecycleLog.h"
#include "LoginInfo.h"
#include "Procedures.h"
#include "Public.h"
#include "ReportModel.h"
#include "ReportTemplates.h"
#include "Sql.h"
#include "WaybillEntry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

// --- common ------------------------------------------------------------------------------

// The desks of one run are users of a name of the run's own ("负载" and the
// run's tag), so that the check finds the lines of this run alone.
QString runPrefix(const QString &tag)
{
    return QStringLiteral("负载") + tag + QLatin1Char('-');
}

QString deskUser(const QString &tag, int desk)
{
    return runPrefix(tag) + QStringLiteral("%1").arg(desk, 3, 10, QLatin1Char('0'));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

/**
 * Waits \a ms with the event loop running, as a desk between two actions:
 * the rest of a large result is read then, a slice at a time.
 */
void idle(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

/**
 * Opens the main connection on the server. The driver (\a prepare) brings
 * the schema up to date first, as the administration command does; a desk
 * finds it so.
 */
bool openServer(QString *error, bool prepare = false)
{
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.hostName = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    s.port = qEnvironmentVariableIntValue("PGPORT");
    s.userName = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
    s.password = qEnvironmentVariable("PGPASSWORD");
    s.dataBase = qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres"));
    return Database::open(s, Database::kMain, Database::Kind::Main, error,
                          prepare ? Database::Mode::Prepare : Database::Mode::Existing);
}

QStringList branches()
{
    QStringList out;
    QSqlQuery q = Sql::exec(Database::main(),
                            QStringLiteral("select distinct Addr from ConsignInfo order by Addr"));
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// --- one desk ----------------------------------------------------------------------------

/** One line of a desk's report: what it did, how long it took, how it ended. */
struct Done {
    QString action;
    double ms = 0;
    QString outcome; // ok, refused, error
    qint64 numId = 0;
    QString line; // the log line written, for the check afterwards
};

class Desk
{
public:
    Desk(const QString &tag, int desk, const QString &branch, quint32 seed)
        : m_user(deskUser(tag, desk)), m_branch(branch), m_random(seed)
    {
    }

    bool setUp(QString *error)
    {
        if (!openServer(error))
            return false;
        LoginInfo = new TLoginInfo;
        LoginInfo->UserName = m_user;
        LoginInfo->LoginName = m_user;
        LoginInfo->Addr = m_branch;
        LoginInfo->UserLevel = QStringLiteral("Users");
        LoginInfo->LoggedIn = true;
        DmQuavik = new TDmQuavik;
        m_agents = WaybillEntry::agents(m_branch);
        m_destinations = WaybillEntry::destinations(m_branch);
        if (m_agents.isEmpty()) {
            *error = QStringLiteral("branch %1 has no agents").arg(m_branch);
            return false;
        }
        m_defaults = CombinedSearch::defaultDates(ServerTimeText(), 2);
        return true;
    }

    /** Runs until \a endMs, the first action not before \a startMs. */
    void run(qint64 startMs, qint64 endMs)
    {
        while (nowMs() < startMs)
            idle(20);
        qint64 nextAction = startMs + m_random.bounded(1000, 3000);
        qint64 nextPoll = startMs + m_random.bounded(5000);
        qint64 nextReminder = startMs + m_random.bounded(30000);
        for (;;) {
            const qint64 due = std::min({nextAction, nextPoll, nextReminder});
            if (due >= endMs)
                break;
            const qint64 wait = due - nowMs();
            if (wait > 0)
                idle(wait);
            if (due == nextPoll) {
                timed(QStringLiteral("poll"),
                      [this](Done &) { Procedures::HasMessage(Database::main(), m_user); });
                nextPoll += 5000;
            } else if (due == nextReminder) {
                timed(QStringLiteral("reminder"),
                      [this](Done &) { Procedures::NotConfirmCount(Database::main(), m_branch); });
                nextReminder += 30000;
            } else {
                deskAction();
                // The think time runs from the end of the action, as a clerk's does.
                nextAction = std::max(nowMs(), nextAction) + m_random.bounded(1000, 3000);
            }
        }
    }

    const std::vector<Done> &done() const { return m_done; }

private:
    void deskAction()
    {
        const int roll = int(m_random.bounded(100));
        if (roll < 25)
            timed(QStringLiteral("search"), [this](Done &d) { search(d); });
        else if (roll < 45)
            timed(QStringLiteral("entry"), [this](Done &d) { entry(d); });
        else if (roll < 65)
            pickAndRun(QStringLiteral("arrival"), Lifecycle::State::NotArrived,
                       [this](Done &d, qint64 id) { arrive(d, id); });
        else if (roll < 80)
            pickAndRun(QStringLiteral("notify"), Lifecycle::State::Unconfirmed,
                       [this](Done &d, qint64 id) { notify(d, id); });
        else if (roll < 90)
            collect();
        else
            match();
    }

    void timed(const QString &action, const std::function<void(Done &)> &f)
    {
        Done d;
        d.action = action;
        d.outcome = QStringLiteral("ok");
        QElapsedTimer t;
        t.start();
        try {
            f(d);
        } catch (const DbError &e) {
            d.outcome = QStringLiteral("error");
            d.line = e.message();
            d.numId = 0;
        } catch (const CombinedSearch::InputError &e) {
            d.outcome = QStringLiteral("error");
            d.line = e.message();
        }
        d.ms = t.nsecsElapsed() / 1e6;
        if (!d.action.isEmpty())
            m_done.push_back(d);
    }

    /**
     * One of the branch's newest consignments meeting \a condition, taken
     * from the list the desk read for it: a list stays on the desk's screen
     * for 10 to 20 s while the clerk works down it, so by the time a line is
     * acted on another desk may have acted on it already. The read of a list
     * is what the desk took to load it and is not counted with the action.
     * Returns 0 when the list is empty.
     */
    qint64 pick(const QString &condition, int among = 20)
    {
        List &list = m_lists[condition];
        if (list.ids.isEmpty() || nowMs() >= list.until) {
            QSqlQuery q = Sql::exec(
                Database::main(),
                QStringLiteral("select NumID from GoodsInfo where Addr = ? and InputDate >= ? "
                               "and ") +
                    condition + QStringLiteral(" order by InputDate desc limit ") +
                    QString::number(among),
                {m_branch, m_defaults.inputFrom});
            list.ids.clear();
            while (q.next())
                list.ids.append(q.value(0).toLongLong());
            list.until = nowMs() + m_random.bounded(10000, 20000);
        }
        if (list.ids.isEmpty())
            return 0;
        return list.ids.takeAt(int(m_random.bounded(list.ids.size())));
    }

    void pickAndRun(const QString &action, Lifecycle::State state,
                    const std::function<void(Done &, qint64)> &f)
    {
        qint64 id = 0;
        try {
            id = pick(Lifecycle::sql(state));
        } catch (const DbError &e) {
            m_done.push_back({action, 0, QStringLiteral("error"), 0, e.message()});
            return;
        }
        if (id == 0)
            return;
        timed(action, [&](Done &d) {
            d.numId = id;
            f(d, id);
        });
    }

    /** Opens the consignment \a id as the desk's one-row list, as a search would leave it. */
    DataSet &openOne(qint64 id)
    {
        DataSet &goods = *DmQuavik->SmpDsGoodsInfo;
        if (goods.state() == DataSet::Edit || goods.state() == DataSet::Insert)
            goods.cancel();
        if (goods.isOpen())
            goods.close();
        goods.open(QStringLiteral("select * from GoodsInfo where NumID = ?"), {id});
        return goods;
    }

    /** The last line of \a user in the log \a flowNote that ends in \a action. */
    static QString lastLine(const QString &flowNote, const QString &user, const QString &action)
    {
        const QString head = QStringLiteral("(@)") + user + QLatin1Char(' ');
        qsizetype at = flowNote.size();
        while ((at = flowNote.lastIndexOf(head, at - 1)) >= 0) {
            qsizetype end = flowNote.indexOf(QStringLiteral("(@)"), at + 3);
            if (end < 0)
                end = flowNote.size();
            const QString line = flowNote.mid(at, end - at);
            if (line.contains(action))
                return line;
            if (at == 0)
                break;
        }
        return {};
    }

    void search(Done &)
    {
        CombinedSearch::Conditions c;
        const int kind = int(m_random.bounded(10));
        if (kind < 2) {
            // A waybill read off a phone call: of a consignment of the last days.
            const qint64 id = pick(QStringLiteral("Waybill is not null"), 50);
            const QVariant w = id ? Sql::scalar(Database::main(),
                                                QStringLiteral("select Waybill from GoodsInfo "
                                                               "where NumID = ?"),
                                                {id})
                                  : QVariant();
            c.waybill = w.toString();
            c.exact = true;
        } else {
            c.inputDate = {m_defaults.inputFrom, m_defaults.inputTo};
            if (kind < 7) {
                static const QStringList names = {QStringLiteral("张"), QStringLiteral("李"),
                                                  QStringLiteral("王"), QStringLiteral("陈")};
                c.consigneeInfo = names.at(int(m_random.bounded(names.size())));
            }
        }
        const QString condition = CombinedSearch::BuildCondition(c, m_branch);
        CombinedSearch::runPlainSearch(*DmQuavik->SmpDsGoodsInfo, condition, 2);
    }

    void entry(Done &d)
    {
        WaybillEntry::Entry e;
        e.consign = m_agents.at(int(m_random.bounded(m_agents.size())));
        e.conveyanceMode = QStringLiteral("空运");
        e.scheduledFlight = QStringLiteral("CZ%1").arg(m_random.bounded(3000, 3999));
        e.waybill = QStringLiteral("784-%1").arg(m_random.bounded(10000000, 99999999));
        e.billId = QString::number(m_random.bounded(100000, 999999));
        e.direction = m_destinations.isEmpty()
                          ? QStringLiteral("市区")
                          : m_destinations.at(int(m_random.bounded(m_destinations.size()))).name;
        e.goodsName = QStringLiteral("配件");
        e.goodsCount = QString::number(m_random.bounded(1, 20));
        e.goodsWeight = QString::number(m_random.bounded(1, 500));
        e.serviceCharge = QStringLiteral("20");
        e.arriveFreight = QString::number(m_random.bounded(0, 300));
        e.consigneeInfo = QStringLiteral("张先生 %1").arg(m_random.bounded(1000, 9999));
        e.curstel = QStringLiteral("138%1").arg(m_random.bounded(10000000, 99999999));
        const WaybillEntry::Saved saved = WaybillEntry::save(e, m_branch, m_user, true, true);
        d.numId = saved.numId;
        d.line = saved.flowNote;
    }

    void arrive(Done &d, qint64 id)
    {
        DataSet &goods = openOne(id);
        if (goods.isEmpty()) {
            d.outcome = QStringLiteral("refused");
            return;
        }
        const Arrival::Result r = Arrival::arriveCurrent(goods, Arrival::Entry{}, m_user);
        if (r.outcome != Arrival::Result::Done) {
            d.outcome = QStringLiteral("refused");
            return;
        }
        // The row was read again after the change: its log holds the line.
        d.line = lastLine(goods.text(QStringLiteral("FlowNote")), m_user,
                          Lifecycle::definition(Lifecycle::Change::Arrive).action);
        if (d.line.isEmpty()) {
            d.outcome = QStringLiteral("error");
            d.line = QStringLiteral("arrival done without its log line");
        }
    }

    void notify(Done &d, qint64 id)
    {
        DataSet &goods = openOne(id);
        if (goods.isEmpty()) {
            d.outcome = QStringLiteral("refused");
            return;
        }
        goods.edit();
        Delivery::Notice n;
        n.consigneeInfo = goods.text(QStringLiteral("ConsigneeInfo"));
        n.deliverRequest = goods.text(QStringLiteral("DeliverRequest"));
        n.labelState = goods.text(QStringLiteral("LabelState"));
        n.signOff = Delivery::signOffAsRead(goods);
        const Delivery::Result r = Delivery::notify(goods, m_user, n);
        if (r.outcome == Delivery::Result::Done)
            d.line = r.logLine;
        else
            d.outcome = QStringLiteral("refused");
    }

    void collect()
    {
        qint64 id = 0;
        try {
            id = pick(Lifecycle::sql(Lifecycle::State::Arrived) + QStringLiteral(" and ") +
                      Lifecycle::condition(Lifecycle::Change::Collect));
        } catch (const DbError &e) {
            m_done.push_back(
                {QStringLiteral("collect"), 0, QStringLiteral("error"), 0, e.message()});
            return;
        }
        if (id == 0)
            return;
        bool collected = false;
        timed(QStringLiteral("collect"), [&](Done &d) {
            d.numId = id;
            DataSet &goods = openOne(id);
            if (goods.isEmpty()) {
                d.outcome = QStringLiteral("refused");
                return;
            }
            goods.edit();
            goods.setValue(QStringLiteral("FactDirection"),
                           goods.text(QStringLiteral("Direction")));
            const Delivery::Result r =
                Delivery::handOut(Delivery::HandOut::Collect, goods, m_user, QStringLiteral("现金"),
                                  Delivery::signOffAsRead(goods));
            if (r.outcome == Delivery::Result::Done) {
                d.line = r.logLine;
                collected = true;
            } else {
                d.outcome = QStringLiteral("refused");
            }
        });
        if (!collected)
            return;
        // The note printed for the consignee: the branch's texts and the report of the row.
        timed(QStringLiteral("note"), [&](Done &d) {
            d.numId = id;
            const DataSet &goods = *DmQuavik->SmpDsGoodsInfo;
            const ReportTemplates::BranchTexts texts =
                ReportTemplates::branchTexts(nullptr, m_branch, Database::main());
            const ReportDocument note = layoutReport(ReportTemplates::pickUpNote(goods, texts));
            if (note.pageCount() == 0) {
                d.outcome = QStringLiteral("error");
                d.line = QStringLiteral("the note has no page");
            }
        });
    }

    void match()
    {
        QList<qint64> ids;
        try {
            for (int i = 0; i < 3; ++i) {
                const qint64 id = pick(
                    Lifecycle::sql(Lifecycle::State::Arrived) + QStringLiteral(" and ") +
                        Lifecycle::sql(Lifecycle::State::NotHandedOut) + QStringLiteral(" and ") +
                        Lifecycle::sql(Lifecycle::State::NotMatched) + QStringLiteral(" and ") +
                        Lifecycle::condition(Lifecycle::Change::MatchCar),
                    20);
                if (id && !ids.contains(id))
                    ids.append(id);
            }
        } catch (const DbError &e) {
            m_done.push_back({QStringLiteral("match"), 0, QStringLiteral("error"), 0, e.message()});
            return;
        }
        if (ids.isEmpty())
            return;
        Dispatch::MatchResult r;
        timed(QStringLiteral("match"), [&](Done &d) {
            r = Dispatch::matchCar(ids, QStringLiteral("司机%1").arg(m_random.bounded(1, 9)),
                                   m_user, {});
            if (r.status != Dispatch::MatchResult::Matched) {
                d.outcome = QStringLiteral("refused");
                return;
            }
            // One report line per consignment matched; the action's time on the first.
            for (qsizetype i = 0; i < r.changed.size(); ++i) {
                if (i == 0) {
                    d.numId = r.changed.at(0);
                    d.line = r.logLine;
                } else {
                    m_done.push_back({QStringLiteral("match+"), 0, QStringLiteral("ok"),
                                      r.changed.at(i), r.logLine});
                }
            }
        });
    }

    struct List {
        QList<qint64> ids;
        qint64 until = 0;
    };

    QString m_user;
    QString m_branch;
    QRandomGenerator m_random;
    QMap<QString, List> m_lists;
    QStringList m_agents;
    QList<WaybillEntry::Destination> m_destinations;
    CombinedSearch::DefaultDates m_defaults;
    std::vector<Done> m_done;
};

QString clean(QString s)
{
    return s.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

int runDesk(const QString &tag, int desk, const QString &branch, qint64 startMs, qint64 endMs,
            const QString &out)
{
    Desk d(tag, desk, branch, quint32(desk * 7919 + 17));
    QString error;
    if (!d.setUp(&error)) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qPrintable(error));
        return 1;
    }
    d.run(startMs, endMs);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream s(&f);
    for (const Done &x : d.done())
        s << x.action << '\t' << QString::number(x.ms, 'f', 3) << '\t' << x.outcome << '\t'
          << x.numId << '\t' << clean(x.line) << '\n';
    return 0;
}

// --- the driver --------------------------------------------------------------------------

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p / 100.0 * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

struct Figures {
    std::vector<double> ms;
    int ok = 0;
    int refused = 0;
    int errors = 0;
    QStringList errorTexts;
};

/**
 * Checks the tables against what the desks reported: every done action's
 * log line stands in its consignment's log exactly as often as it was
 * reported, and no consignment was handed out more than once by the desks.
 * Returns the problems found (none: empty).
 */
QStringList check(const std::vector<Done> &all, const QString &tag)
{
    QSqlDatabase db = Database::main();
    QStringList problems;
    // The reports of the run, as a table of the session that is gone with it.
    static bool made = false;
    if (!made)
        Sql::exec(db, QStringLiteral("create temporary table DeskDone "
                                     "(NumID integer not null, Action varchar(20) not null, "
                                     "Line text not null)"));
    made = true;
    Sql::exec(db, QStringLiteral("delete from DeskDone"));
    {
        Transaction t(db);
        QVariantList ids, actions, lines;
        for (const Done &d : all) {
            // Done actions with their lines, and the consignments refused:
            // these must hold no line of this run's.
            if (d.numId == 0 || d.outcome == QStringLiteral("error"))
                continue;
            if (d.outcome == QStringLiteral("ok") && d.line.isEmpty())
                continue; // reads: nothing written
            ids.append(d.numId);
            actions.append(d.action);
            lines.append(d.outcome == QStringLiteral("ok") ? d.line : QStringLiteral(""));
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into DeskDone (NumID, Action, Line) values (?, ?, ?)"));
        q.addBindValue(ids);
        q.addBindValue(actions);
        q.addBindValue(lines);
        if (!q.execBatch())
            throw DbError(QStringLiteral("cannot store the reported actions"));
        t.commit();
    }
    // "How many times \a text stands in the log", in SQL both databases read.
    const auto occurrences = [](const QString &text) {
        return QStringLiteral("((length(g.FlowNote) - length(replace(g.FlowNote, %1, ''))) / "
                              "length(%1))")
            .arg(text);
    };
    // Each reported line as often as reported: not lost, not doubled, not
    // written to a consignment that is gone.
    QSqlQuery q =
        Sql::exec(db, QStringLiteral("select d.NumID, d.Line, d.reported, coalesce(%1, -1) "
                                     "from (select NumID, Line, count(*) as reported from DeskDone "
                                     "where Line <> '' group by NumID, Line) d "
                                     "left join GoodsInfo g on g.NumID = d.NumID "
                                     "where coalesce(%1, -1) <> d.reported")
                          .arg(occurrences(QStringLiteral("d.Line"))));
    while (q.next() && problems.size() < 20)
        problems.append(QStringLiteral("consignment %1: line \"%2\" reported %3 times, found %4")
                            .arg(q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString()));
    // Every consignment the desks acted on holds as many lines of this run
    // as were reported done: a refused action wrote nothing.
    QSqlQuery extra =
        Sql::exec(db,
                  QStringLiteral("select d.NumID, d.reported, %1 from "
                                 "(select NumID, sum(case when Line <> '' then 1 else 0 end) "
                                 "as reported from DeskDone group by NumID) d "
                                 "join GoodsInfo g on g.NumID = d.NumID where %1 <> d.reported")
                      .arg(occurrences(QStringLiteral("?"))),
                  {QStringLiteral("(@)") + runPrefix(tag), QStringLiteral("(@)") + runPrefix(tag),
                   QStringLiteral("(@)") + runPrefix(tag), QStringLiteral("(@)") + runPrefix(tag)});
    while (extra.next() && problems.size() < 30)
        problems.append(QStringLiteral("consignment %1: %2 lines of the desks reported, %3 found")
                            .arg(extra.value(0).toString(), extra.value(1).toString(),
                                 extra.value(2).toString()));
    // Every consignment the desks acted on lived a life the table allows:
    // its log, replayed from a new consignment's state, changes nothing its
    // state refused at that point (a hand-out is legal again after a cash
    // void or returned goods, and only then), and leaves it handed out or
    // not as its print count says.
    QSet<qint64> actedOn;
    for (const Done &d : all)
        if (d.numId != 0 && d.outcome != QStringLiteral("error"))
            actedOn.insert(d.numId);
    QList<qint64> acted(actedOn.cbegin(), actedOn.cend());
    std::sort(acted.begin(), acted.end());
    for (qsizetype from = 0; from < acted.size() && problems.size() < 40; from += 500) {
        QSqlQuery lives = Sql::exec(
            db, QStringLiteral("select NumID, FlowNote, PrintCount from GoodsInfo where NumID in ") +
                    GuardedChange::inList(acted.mid(from, 500)));
        while (lives.next() && problems.size() < 40) {
            const Lifecycle::Replay life = Lifecycle::replay(lives.value(1).toString());
            const int printed = lives.value(2).toInt();
            if (!life.legal())
                problems.append(QStringLiteral("consignment %1: line %2 of its log (\"%3\") is a "
                                               "change its state refused then: %4")
                                    .arg(lives.value(0).toString())
                                    .arg(life.faultLine)
                                    .arg(life.faultText, life.refusal));
            else if ((life.row.printCount > 0) != (printed > 0))
                problems.append(QStringLiteral("consignment %1: printed %2 times, but its log "
                                               "leaves it %3")
                                    .arg(lives.value(0).toString())
                                    .arg(printed)
                                    .arg(life.row.printCount > 0 ? QStringLiteral("handed out")
                                                                 : QStringLiteral("not handed out")));
        }
    }
    return problems;
}

/** Reads the reports of the desks in \a dir. */
std::vector<Done> readReports(const QString &dir)
{
    std::vector<Done> all;
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("desk*.tsv")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile f(dir + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QTextStream s(&f);
        while (!s.atEnd()) {
            const QStringList c = s.readLine().split(QLatin1Char('\t'));
            if (c.size() >= 5)
                all.push_back(
                    {c.at(0), c.at(1).toDouble(), c.at(2), c.at(3).toLongLong(), c.at(4)});
        }
    }
    return all;
}

/** Runs the check and prints what it found; returns true when all is well. */
bool checkAndTell(const std::vector<Done> &all, const QString &tag)
{
    QStringList problems;
    try {
        problems = check(all, tag);
    } catch (const DbError &e) {
        problems.append(e.message());
    }
    if (problems.isEmpty())
        std::printf("check: every reported action has its log line once; every log a life the "
                    "table allows\n");
    for (const QString &p : problems)
        std::printf("CHECK FAILED: %s\n", qPrintable(p));
    std::fflush(stdout);
    return problems.isEmpty();
}

struct Options {
    QList<int> desks = {10, 50, 200};
    int seconds = 60;
    QString figures;
    QString statements;
    QString keep;
};

bool hasStatementStatistics()
{
    try {
        if (Sql::scalar(Database::main(), QStringLiteral("select count(*) from pg_extension "
                                                         "where extname = 'pg_stat_statements'"))
                .toInt() == 0)
            Sql::exec(Database::main(), QStringLiteral("create extension pg_stat_statements"));
        Sql::exec(Database::main(), QStringLiteral("select pg_stat_statements_reset()"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void writeStatements(const QString &file, int desks)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QTextStream s(&f);
    s << "# " << desks << " desks: the statements by total time\n";
    s << "total_ms\tcalls\tmean_ms\trows\tshare\tquery\n";
    QSqlQuery q = Sql::exec(
        Database::main(),
        QStringLiteral("select total_exec_time, calls, mean_exec_time, rows, "
                       "total_exec_time / nullif(sum(total_exec_time) over (), 0), query "
                       "from pg_stat_statements where dbid = (select oid from pg_database "
                       "where datname = current_database()) "
                       "order by total_exec_time desc limit 25"));
    while (q.next())
        s << QString::number(q.value(0).toDouble(), 'f', 1) << '\t' << q.value(1).toLongLong()
          << '\t' << QString::number(q.value(2).toDouble(), 'f', 3) << '\t'
          << q.value(3).toLongLong() << '\t' << QString::number(q.value(4).toDouble() * 100, 'f', 1)
          << "%\t" << clean(q.value(5).toString()).left(400) << '\n';
    s << '\n';
}

// --- where the machine's time went ------------------------------------------------------

/** CPU seconds of the desks (this driver's children), the server and the whole machine. */
struct Cpu {
    double desks = 0;
    double server = -1; // unknown: the server is not on this machine
    double busy = 0;    // every process of the machine
    double all = 0;     // busy and idle, over every core
};

double ticks()
{
    static const double hz = double(sysconf(_SC_CLK_TCK));
    return hz;
}

// utime, stime, cutime, cstime and the parent of /proc/<pid>/stat.
bool procTimes(const QString &pid, double *self, double *children, qint64 *parent)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> v = line.mid(close + 2).split(' ');
    if (v.size() < 15)
        return false;
    // After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
    *parent = v.at(1).toLongLong();
    *self = (v.at(11).toDouble() + v.at(12).toDouble()) / ticks();
    *children = (v.at(13).toDouble() + v.at(14).toDouble()) / ticks();
    return true;
}

/**
 * The server's CPU: its postmaster with every child that has ended (the
 * sessions of results read apart come and go) and every child still running.
 * Needs the server on this machine and its data folder readable.
 */
double serverCpu(qint64 postmaster)
{
    if (postmaster <= 0)
        return -1;
    double self = 0, ended = 0;
    qint64 parent = 0;
    if (!procTimes(QString::number(postmaster), &self, &ended, &parent))
        return -1;
    double total = self + ended;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        double s = 0, c = 0;
        qint64 pp = 0;
        if (procTimes(pid, &s, &c, &pp) && pp == postmaster)
            total += s + c;
    }
    return total;
}

qint64 postmasterPid()
{
    try {
        const QString dir =
            Sql::scalar(Database::main(), QStringLiteral("show data_directory")).toString();
        QFile f(dir + QStringLiteral("/postmaster.pid"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readLine().trimmed().toLongLong();
    } catch (const DbError &) {
        return 0;
    }
}

Cpu sampleCpu(qint64 postmaster)
{
    Cpu c;
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    c.desks = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
              double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    c.server = serverCpu(postmaster);
    QFile f(QStringLiteral("/proc/stat"));
    if (f.open(QIODevice::ReadOnly)) {
        // cpu user nice system idle iowait irq softirq steal
        const QList<QByteArray> v = f.readLine().simplified().split(' ');
        double all = 0;
        for (qsizetype i = 1; i < v.size() && i <= 8; ++i)
            all += v.at(i).toDouble();
        const double idle = v.size() > 5 ? v.at(4).toDouble() + v.at(5).toDouble() : 0;
        c.all = all / ticks();
        c.busy = (all - idle) / ticks();
    }
    return c;
}

/** Prints where the machine's time went between \a a and \a b. */
QString cpuSplit(const Cpu &a, const Cpu &b)
{
    const double all = b.all - a.all;
    if (all <= 0)
        return QStringLiteral("cpu: not measured");
    const double desks = b.desks - a.desks;
    const double busy = b.busy - a.busy;
    const auto share = [all](double x) { return 100.0 * x / all; };
    QString out = QStringLiteral("cpu over %1 core-s: desks %2 s (%3 %)")
                      .arg(all, 0, 'f', 1)
                      .arg(desks, 0, 'f', 1)
                      .arg(share(desks), 0, 'f', 0);
    double rest = busy - desks;
    if (a.server >= 0 && b.server >= 0) {
        const double server = b.server - a.server;
        rest -= server;
        out += QStringLiteral(", server %1 s (%2 %)")
                   .arg(server, 0, 'f', 1)
                   .arg(share(server), 0, 'f', 0);
    } else {
        out += QStringLiteral(", server not on this machine");
    }
    out += QStringLiteral(", the rest of the machine %1 s (%2 %), idle %3 %")
               .arg(qMax(0.0, rest), 0, 'f', 1)
               .arg(share(qMax(0.0, rest)), 0, 'f', 0)
               .arg(share(qMax(0.0, all - busy)), 0, 'f', 0);
    return out;
}

/**
 * The plans the server runs the desks' two searches with (the busiest
 * branch, the default dates, with and without a consignee's name), as it
 * executes them now.
 */
void printPlans(const QString &branch, QTextStream *also)
{
    CombinedSearch::Conditions c;
    const CombinedSearch::DefaultDates dates = CombinedSearch::defaultDates(ServerTimeText(), 2);
    c.inputDate = {dates.inputFrom, dates.inputTo};
    for (const QString &name : {QString(), QStringLiteral("张")}) {
        c.consigneeInfo = name;
        const QString sql =
            CombinedSearch::goodsSearchSql(branch, CombinedSearch::BuildCondition(c, branch));
        QString plan = QStringLiteral("plan of: ") + sql + QLatin1Char('\n');
        try {
            QSqlQuery q = Sql::exec(Database::main(),
                                    QStringLiteral("explain (analyze, buffers) ") + sql);
            while (q.next())
                plan += QStringLiteral("    ") + q.value(0).toString() + QLatin1Char('\n');
        } catch (const DbError &e) {
            plan += QStringLiteral("    ") + e.message() + QLatin1Char('\n');
        }
        std::printf("%s", qPrintable(plan));
        if (also)
            *also << plan;
    }
    std::fflush(stdout);
}

/** The branch with the most consignments: its searches read the most. */
QString busiestBranch()
{
    return Sql::scalar(Database::main(),
                       QStringLiteral("select Addr from GoodsInfo group by Addr "
                                      "order by count(*) desc limit 1"))
        .toString();
}

/** The statements the server spent most of its time on, with their share. */
void printTopStatements(int count)
{
    try {
        QSqlQuery q = Sql::exec(
            Database::main(),
            QStringLiteral("select total_exec_time / nullif(sum(total_exec_time) over (), 0), "
                           "calls, mean_exec_time, query from pg_stat_statements "
                           "where dbid = (select oid from pg_database "
                           "where datname = current_database()) "
                           "order by total_exec_time desc limit ") +
                QString::number(count));
        while (q.next())
            std::printf("  %5.1f %%  %6lld calls  mean %7.2f ms  %s\n", q.value(0).toDouble() * 100,
                        q.value(1).toLongLong(), q.value(2).toDouble(),
                        qPrintable(clean(q.value(3).toString()).left(160)));
    } catch (const DbError &) {
    }
}

bool runLoad(const Options &o, int n, const QStringList &branchList, const QString &self)
{
    const qint64 postmaster = postmasterPid();
    const Cpu cpuBefore = sampleCpu(postmaster);
    QTemporaryDir tmp;
    const QString dir = o.keep.isEmpty() ? tmp.path() : o.keep + QStringLiteral("/%1").arg(n);
    QDir().mkpath(dir);
    const bool statements = !o.statements.isEmpty() && hasStatementStatistics();
    // Every desk connects before the first action: their start-up is not measured.
    const qint64 start = nowMs() + 3000 + qint64(n) * 40;
    const qint64 end = start + qint64(o.seconds) * 1000;
    // At least two desks to a branch, as at a counter; the desks of a run
    // are users of their own.
    const qsizetype used = std::clamp<qsizetype>(n / 2, 1, branchList.size());
    const QString tag = QDateTime::currentDateTime().toString(QStringLiteral("HHmmss"));
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int k = 0; k < n; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(self,
                 {QStringLiteral("--tag"), tag, QStringLiteral("--desk"), QString::number(k),
                  QStringLiteral("--branch"), branchList.at(k % used), QStringLiteral("--start"),
                  QString::number(start), QStringLiteral("--end"), QString::number(end),
                  QStringLiteral("--out"), dir + QStringLiteral("/desk%1.tsv").arg(k)});
        desks.push_back(std::move(p));
    }
    int failed = 0;
    for (auto &p : desks) {
        p->waitForFinished(int(end - nowMs()) + 120000);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            ++failed;
    }
    const double seconds = (nowMs() - start) / 1000.0;
    const Cpu cpuAfter = sampleCpu(postmaster);
    if (statements)
        writeStatements(o.statements, n);

    if (!o.keep.isEmpty()) {
        QFile t(dir + QStringLiteral("/tag"));
        if (t.open(QIODevice::WriteOnly))
            t.write(tag.toUtf8());
    }
    const std::vector<Done> all = readReports(dir);
    QMap<QString, Figures> byAction;
    for (const Done &d : all) {
        if (d.action == QStringLiteral("match+"))
            continue;
        Figures &fig = byAction[d.action];
        if (d.outcome == QStringLiteral("error")) {
            ++fig.errors;
            if (fig.errorTexts.size() < 3)
                fig.errorTexts.append(d.line);
        } else {
            fig.ms.push_back(d.ms);
            ++(d.outcome == QStringLiteral("ok") ? fig.ok : fig.refused);
        }
    }
    std::printf("\n%d desks, %.0f s%s\n", n, seconds,
                failed ? qPrintable(QStringLiteral(" (%1 desks failed)").arg(failed)) : "");
    std::printf("%-9s %7s %7s %7s %7s %9s %9s %9s %9s\n", "action", "done", "refused", "errors",
                "per s", "p50 ms", "p95 ms", "p99 ms", "max ms");
    int errors = 0;
    int actions = 0;
    QFile figures(o.figures);
    const bool writeFigures =
        !o.figures.isEmpty() && figures.open(QIODevice::WriteOnly | QIODevice::Append);
    QTextStream fs(&figures);
    for (auto it = byAction.cbegin(); it != byAction.cend(); ++it) {
        const Figures &f = it.value();
        const int count = f.ok + f.refused + f.errors;
        actions += count;
        errors += f.errors;
        const double p50 = percentile(f.ms, 50), p95 = percentile(f.ms, 95),
                     p99 = percentile(f.ms, 99),
                     max = f.ms.empty() ? 0 : *std::max_element(f.ms.begin(), f.ms.end());
        std::printf("%-9s %7d %7d %7d %7.2f %9.1f %9.1f %9.1f %9.1f\n", qPrintable(it.key()), f.ok,
                    f.refused, f.errors, count / seconds, p50, p95, p99, max);
        for (const QString &e : f.errorTexts)
            std::printf("          error: %s\n", qPrintable(e));
        if (writeFigures)
            fs << n << '\t' << it.key() << '\t' << f.ok << '\t' << f.refused << '\t' << f.errors
               << '\t' << QString::number(count / seconds, 'f', 2) << '\t'
               << QString::number(p50, 'f', 1) << '\t' << QString::number(p95, 'f', 1) << '\t'
               << QString::number(p99, 'f', 1) << '\n';
    }
    std::printf("all       %7d actions, %.1f per s\n", actions, actions / seconds);
    std::printf("%s\n", qPrintable(cpuSplit(cpuBefore, cpuAfter)));
    if (statements)
        printTopStatements(5);
    {
        QFile plans(o.statements.isEmpty() ? QString() : o.statements + QStringLiteral(".plans"));
        const bool writePlans = !o.statements.isEmpty() &&
                                plans.open(QIODevice::WriteOnly | QIODevice::Append);
        QTextStream ps(&plans);
        if (writePlans)
            ps << "# " << n << " desks\n";
        printPlans(busiestBranch(), writePlans ? &ps : nullptr);
    }
    if (writeFigures)
        fs << n << "\tall\t" << actions << "\t0\t" << errors << '\t'
           << QString::number(actions / seconds, 'f', 2) << "\t0\t0\t0\n";

    const bool checked = checkAndTell(all, tag);
    return failed == 0 && errors == 0 && checked;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const auto arg = [&a](const char *name) {
        const int i = a.indexOf(QString::fromLatin1(name));
        return i > 0 && i + 1 < a.size() ? a.at(i + 1) : QString();
    };
    if (!arg("--desk").isEmpty())
        return runDesk(arg("--tag"), arg("--desk").toInt(), arg("--branch"),
                       arg("--start").toLongLong(), arg("--end").toLongLong(), arg("--out"));

    Options o;
    if (!arg("--desks").isEmpty()) {
        o.desks.clear();
        for (const QString &n : arg("--desks").split(QLatin1Char(',')))
            o.desks.append(n.toInt());
    }
    if (!arg("--seconds").isEmpty())
        o.seconds = arg("--seconds").toInt();
    o.figures = arg("--figures");
    o.statements = arg("--statements");
    o.keep = arg("--keep");
    QString error;
    if (!openServer(&error, true)) {
        std::fprintf(stderr, "cannot open the server: %s\n", qPrintable(error));
        return 1;
    }
    // The check alone, over the reports a run kept (--keep DIR/<desks>).
    if (!arg("--check").isEmpty()) {
        QFile t(arg("--check") + QStringLiteral("/tag"));
        if (!t.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "no run kept in %s\n", qPrintable(arg("--check")));
            return 1;
        }
        return checkAndTell(readReports(arg("--check")), QString::fromUtf8(t.readAll())) ? 0 : 1;
    }
    const QStringList branchList = branches();
    if (branchList.isEmpty()) {
        std::fprintf(stderr, "the database has no branches\n");
        return 1;
    }
    bool ok = true;
    for (int n : o.desks)
        ok = runLoad(o, n, branchList, QCoreApplication::applicationFilePath()) && ok;
    return ok ? 0 : 1;
}
