// The counter collection of the delivery desk on the big database: the time
// from F1 on the desk to the delivery note written as PDF, compared in the
// same run with its bare parts, the one guarded update of the consignment and
// the rendering of the note to PDF.
//
//   bench_delivery <file.db> [repeats=7]
//   bench_delivery <file.db> --note <out.pdf> [--login cashier]
//
// The second form collects one consignment at the counter of a demo database
// as the given user and keeps the note the desk printed, for the documentation.
//
// The desk runs for real (offscreen): its questions are answered Yes, the
// scan No, and the note it sends to the preview is written as PDF.

#include "BenchSupport.h"
#include "DataSet.h"
#include "Database.h"
#include "Delivery.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "GuardedChange.h"
#include "Lifecycle.h"
#include "LoginInfo.h"
#include "OperationLog.h"
#include "Public.h"
#include "ReportPreview.h"
#include "ReportRenderer.h"
#include "ReportTemplates.h"
#include "Sql.h"
#include "TDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Answers the desk as a cashier would and writes the note it shows.
class BenchDialogs : public DialogService
{
public:
    QString pdfPath;
    int notes = 0;
    QStringList texts;

    Answer message(const QString &text, const QString &, Icon, Buttons buttons, QWidget *) override
    {
        texts << text;
        if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel)
            return text.contains(QStringLiteral("扫描")) ? Answer::No : Answer::Yes;
        return Answer::Ok;
    }
    QString saveFileName(const SaveRequest &) override { return {}; }
    void showPreview(QWidget *preview) override
    {
        auto *p = qobject_cast<ReportPreview *>(preview);
        QString error;
        if (p && ReportRenderer::writePdf(p->document(), pdfPath, &error))
            ++notes;
        else
            std::fprintf(stderr, "note not written: %s\n", qPrintable(error));
    }
};

// Unprinted, unpaid, unconfirmed consignments of \a addr with a planned direction.
QList<qint64> openConsignments(const QString &addr, int n)
{
    QList<qint64> ids;
    QSqlQuery q = Sql::exec(
        Database::main(),
        QStringLiteral("select NumID from GoodsInfo where Addr = ? and "
                       "coalesce(PrintCount,0) = 0 and coalesce(GetMoneyMan,'') = '' "
                       "and coalesce(ConfirmMan,'') = '' and coalesce(Direction,'') <> '' "
                       "order by NumID desc limit ?"),
        {addr, n});
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// Opens the shared result list on the consignments \a ids, as a search would.
void openResult(const QList<qint64> &ids)
{
    DmQuavik->SmpDsGoodsInfo->close();
    DmQuavik->SmpDsGoodsInfo->open(
        QStringLiteral("select * from GoodsInfoSubView where NumID in ") +
        GuardedChange::inList(ids) + QStringLiteral(" order by NumID"));
}

// The desk's path: F1 up to the note written.
double deskCollect(TDriver *desk, qint64 id, BenchDialogs &dialogs)
{
    DataSet *g = DmQuavik->SmpDsGoodsInfo;
    g->locate(QStringLiteral("NumID"), id);
    // The cashier picks the planned direction when none was chosen yet.
    if (g->text(QStringLiteral("FactDirection")).isEmpty())
        g->setValue(QStringLiteral("FactDirection"), g->text(QStringLiteral("Direction")));
    const int before = dialogs.notes;
    QElapsedTimer t;
    t.start();
    desk->runFunctionKey(Qt::Key_F1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (dialogs.notes != before + 1)
        std::fprintf(stderr, "consignment %lld: no note (%s)\n", id,
                     qPrintable(dialogs.texts.join(QLatin1Char('|'))));
    desk->TRzB1->click();
    return ms;
}

// The bare parts: the same guarded update and the same note to PDF.
double bareCollect(qint64 id, const QString &path)
{
    DataSet *g = DmQuavik->SmpDsGoodsInfo;
    g->locate(QStringLiteral("NumID"), id);
    QElapsedTimer t;
    t.start();
    const QString time = ServerTimeText();
    const QString user = LoginInfo->UserName;
    GuardedChange::Change c(Lifecycle::Change::Collect);
    c.set(QStringLiteral("FactDirection"), g->text(QStringLiteral("Direction")))
        .set(QStringLiteral("DeliverDate"), time)
        .set(QStringLiteral("PrintMan"), user)
        .setSql(QStringLiteral("PrintCount"), QStringLiteral("1"))
        .set(QStringLiteral("UpdateTime"), time)
        .set(QStringLiteral("GetMoneyMan"), user + QStringLiteral("->现金"))
        .set(QStringLiteral("GetMoneyDate"), time)
        .setSql(QStringLiteral("DeliverMode"), QStringLiteral("'提货'"))
        .setSql(QStringLiteral("paytype"), QStringLiteral("'现金'"));
    c.logLine = OperationLog::line(user, time, QStringLiteral(" 打印单据并收银"));
    if (!GuardedChange::apply({id}, c).complete())
        std::fprintf(stderr, "consignment %lld refused\n", id);
    g->reloadCurrent();
    const ReportTemplates::BranchTexts texts = ReportTemplates::branchTexts(
        DmQuavik->SmpDsArrivedInfo, g->text(QStringLiteral("Addr")), Database::main());
    QString error;
    if (!ReportRenderer::writePdf(ReportRenderer::layout(ReportTemplates::pickUpNote(*g, texts)),
                                  path, &error))
        std::fprintf(stderr, "note not written: %s\n", qPrintable(error));
    return t.nsecsElapsed() / 1e6;
}

bool logIn(const QString &login)
{
    QSqlQuery q = Sql::exec(
        Database::main(),
        QStringLiteral("select NumID, UserName, Addr from UserInfo where LoginName = ?"), {login});
    if (!q.next())
        return false;
    LoginInfo->UserID = q.value(0).toInt();
    LoginInfo->UserName = q.value(1).toString();
    LoginInfo->LoginName = login;
    LoginInfo->Addr = q.value(2).toString();
    LoginInfo->LoggedIn = true;
    return true;
}

// The branch with the most consignments still to hand out, and a user of it.
bool logInBusiestBranch()
{
    const QVariant addr =
        Sql::scalar(Database::main(),
                    QStringLiteral("select Addr from GoodsInfo where coalesce(PrintCount,0) = 0 "
                                   "group by Addr order by count(*) desc limit 1"));
    LoginInfo->UserID = 0;
    LoginInfo->UserName = QStringLiteral("基准测试");
    LoginInfo->LoginName = QStringLiteral("bench");
    LoginInfo->Addr = addr.toString();
    LoginInfo->LoggedIn = true;
    return !LoginInfo->Addr.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: bench_delivery <file.db> [repeats] | <file.db> --note <out.pdf> "
                     "[--login name]\n");
        return 2;
    }
    const int noteAt = args.indexOf(QStringLiteral("--note"));
    const QString notePath = noteAt > 0 ? args.value(noteAt + 1) : QString();
    const int loginAt = args.indexOf(QStringLiteral("--login"));
    const QString login = loginAt > 0 ? args.value(loginAt + 1) : QStringLiteral("cashier");
    const int repeats =
        notePath.isEmpty() ? std::max(3, args.value(2, QStringLiteral("7")).toInt()) : 1;

    if (!openBenchDatabase(args.at(1)))
        return 1;
    TDmQuavik dm;
    LoginInfo = new TLoginInfo;
    if (!(notePath.isEmpty() ? logInBusiestBranch() : logIn(login))) {
        std::fprintf(stderr, "no user to collect with\n");
        return 1;
    }
    DmQuavik->SmpDsArrivedInfo->open(QStringLiteral("select * from ArrivedInfo where Addr = ") +
                                     quoted(LoginInfo->Addr));

    BenchDialogs dialogs;
    DialogService::setInstance(&dialogs);
    QTemporaryDir dir;
    dialogs.pdfPath = notePath.isEmpty() ? dir.filePath(QStringLiteral("desk.pdf")) : notePath;
    const QString barePath = dir.filePath(QStringLiteral("bare.pdf"));

    const QList<qint64> ids = openConsignments(LoginInfo->Addr, 2 * repeats);
    if (ids.size() < (notePath.isEmpty() ? 2 * repeats : 1)) {
        std::fprintf(stderr, "not enough consignments to hand out at %s\n",
                     qPrintable(LoginInfo->Addr));
        return 1;
    }
    openResult(ids);
    TDriver *desk = openDriver(nullptr);

    if (!notePath.isEmpty()) {
        deskCollect(desk, ids.first(), dialogs);
        const DataSet *g = DmQuavik->SmpDsGoodsInfo;
        std::printf("collected %lld as %s: %s\n  log: %s\n  boxes: %s\n", ids.first(),
                    qPrintable(LoginInfo->UserName), qPrintable(notePath),
                    qPrintable(g->text(QStringLiteral("FlowNote"))),
                    qPrintable(dialogs.texts.join(QStringLiteral(" | "))));
        desk->close();
        DialogService::setInstance(nullptr);
        return dialogs.notes == 1 ? 0 : 1;
    }

    std::vector<double> deskMs, bareMs;
    // One of each first, unmeasured: fonts and statements get ready.
    bareCollect(ids.at(0), barePath);
    deskCollect(desk, ids.at(1), dialogs);
    // Neighbouring consignments share pages of the database: which of the
    // two goes first alternates, so neither always finds the other's pages read.
    for (int i = 1; i < repeats; ++i) {
        if (i % 2) {
            deskMs.push_back(deskCollect(desk, ids.at(2 * i), dialogs));
            bareMs.push_back(bareCollect(ids.at(2 * i + 1), barePath));
        } else {
            bareMs.push_back(bareCollect(ids.at(2 * i), barePath));
            deskMs.push_back(deskCollect(desk, ids.at(2 * i + 1), dialogs));
        }
    }
    const qint64 rows =
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo"))
            .toLongLong();
    const double bare = median(bareMs);
    const double full = median(deskMs);
    std::printf("database: %lld consignments; branch %s; %d collections of each\n", rows,
                qPrintable(LoginInfo->Addr), repeats - 1);
    std::printf("bare guarded update + note to PDF   %8.1f ms\n", bare);
    std::printf("desk: F1 to the note written as PDF %8.1f ms  (%.2fx)\n", full, full / bare);
    desk->close();
    DialogService::setInstance(nullptr);
    return 0;
}
