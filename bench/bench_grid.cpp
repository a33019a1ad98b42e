// Opens a 100,000-row result of the big database in the consignment dataset,
// shows it in the project grid with every column of the query window, and
// scrolls from top to bottom in 200 steps, painting each screen. The figure
// is the grid's extra time as a ratio to opening the dataset alone.
//
//   bench_grid <file.db> [repeats=3]

#include "BenchSupport.h"
#include "Config.h"
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: bench_grid <file.db> [repeats=3]\n");
        return 2;
    }
    const int repeats = qMax(1, a.size() > 2 ? a.at(2).toInt() : 3);
    if (!openBenchDatabase(a.at(1)))
        return 1;
    TDmQuavik dm;
    if (!LoginInfo)
        LoginInfo = new TLoginInfo;
    const QString sql = QStringLiteral("select * from GoodsInfoSubView where NumID <= 100000");
    DataSet *ds = dm.SmpDsGoodsInfo;

    QList<GridColumn> cols;
    for (const QString &f :
         QStringLiteral(
             "NumID Consign Transit ConsigneeInfo ScheduledFlight Waybill BillID FactDirection "
             "Direction GoodsCount ArrivedCount ComeInCount GoodsWeight PPercentage PickUpCost "
             "SPercentage ServiceCharge ArriveFreight ForeordainFreight TPercentage TransferCost "
             "GetMoneyTotal Gain InputDate LabelState DeliverRequest ArrivedState ArrivedDate "
             "InformState DeliverDate Motorman MatchCarDate Signatory SignForDate GetMoneyMan "
             "GetMoneyDate PrintMan PrintCount ConfirmMan ConfirmDate SettleAccountsMan "
             "SettleAccountsDate")
             .split(QLatin1Char(' '))) {
        GridColumn c;
        c.field = f;
        c.title = f;
        c.width = 60;
        cols << c;
    }

    std::vector<double> openOnly, withGrid;
    int rows = 0;
    for (int i = 0; i < repeats; ++i) {
        ds->close();
        QElapsedTimer t;
        t.start();
        // The whole result, as the desk holds it once it is read.
        ds->open(sql);
        ds->fetchAll();
        openOnly.push_back(t.nsecsElapsed() / 1e6);
        ds->close();

        ProjectGrid grid;
        grid.setColumns(cols);
        grid.resize(1200, 700);
        grid.show();
        QElapsedTimer g;
        g.start();
        ds->open(sql);
        grid.setDataSet(ds);
        grid.viewport()->repaint();
        // The rest arrives while the first screen is shown.
        ds->fetchAll();
        QScrollBar *bar = grid.verticalScrollBar();
        for (int step = 0; step <= 200; ++step) {
            bar->setValue(bar->maximum() * step / 200);
            grid.viewport()->repaint();
        }
        ds->last();
        grid.viewport()->repaint();
        withGrid.push_back(g.nsecsElapsed() / 1e6);
        rows = ds->rowCount();
        grid.setDataSet(nullptr);
        ds->close();
    }
    std::sort(openOnly.begin(), openOnly.end());
    std::sort(withGrid.begin(), withGrid.end());
    const double o = openOnly[openOnly.size() / 2], w = withGrid[withGrid.size() / 2];
    std::printf(
        "grid over %d rows: open %.1f ms, open + show + 200 scroll steps %.1f ms, ratio %.2fx\n",
        rows, o, w, w / o);
    return 0;
}
