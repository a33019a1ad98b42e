#pragma once

#include "ReportModel.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class DataSet;

/**
 * The client's printed reports, built from the datasets that hold their rows:
 * which fields each shows under which caption, the derived amounts, the
 * groups and sums, and where everything sits on the paper. The result is a
 * Report that layoutReport() turns into pages; nothing here draws.
 *
 * Amounts and weights print with one decimal place, counts as whole numbers;
 * every sum and derived amount is an exact decimal.
 */
namespace ReportTemplates
{

/** Template names. */
inline const QString kPickUp = QStringLiteral("frRepPickUp");
inline const QString kMatchCar = QStringLiteral("frRepMatchCar");
inline const QString kGoodsList = QStringLiteral("frRepgoodslist");
inline const QString kHandOver = QStringLiteral("frReportconfig");
inline const QString kSignOff = QStringLiteral("frReportsingle");
inline const QString kImage = QStringLiteral("frRepImg");

/** The derived fields the templates add to their rows. */
inline const QString kPickUpTotal =
    QStringLiteral("PickUpTotal"); ///< ServiceCharge + ArriveFreight
inline const QString kRowMoneyTotal =
    QStringLiteral("RowMoneyTotal"); ///< ServiceCharge + ArriveFreight − TransferCost
inline const QString kIncome = QStringLiteral("Income"); ///< ServiceCharge + ForeordainFreight
inline const QString kMargin =
    QStringLiteral("Margin"); ///< ServiceCharge + ForeordainFreight − TransferCost
inline const QString kBillAndConsign =
    QStringLiteral("BillAndConsign"); ///< BillID followed directly by Consign

/** The branch's texts printed on a delivery note. */
struct BranchTexts {
    QString titleText; ///< the note's heading
    QString touchInfo; ///< the contact text
};

/**
 * Returns the delivery-note texts of branch \a addr: from the row of
 * \a arrivedInfo (the data module's ArrivedInfo dataset) whose Addr is
 * \a addr; when the dataset is closed or holds no row of that branch, from
 * ArrivedInfo in \a db. Empty texts when the branch has none or the database
 * cannot be read: a note is still printable without its heading.
 */
BranchTexts branchTexts(const DataSet *arrivedInfo, const QString &addr, const QSqlDatabase &db);

/*
 * The delivery note, the dispatch list, the pick-up list and the hand-over
 * sheet carry each consignment's number as a Code 128 barcode, so that a
 * returned sheet is entered into a number list with a scanner.
 */

/**
 * Returns the delivery note ("提货单") of the current row of \a goods, a
 * consignment dataset: heading, print count and number, the header fields,
 * the contact box, the framed table with "合计" = ServiceCharge +
 * ArriveFreight, the boxes filled in by hand, the hint, the printer and print
 * time, and the three copy colours along the right edge. It prints on the
 * three-part 241 × 140 mm form, straight to the default printer.
 */
Report pickUpNote(const DataSet &goods, const BranchTexts &texts, const QDateTime &printTime = {});

/**
 * Returns the dispatch list ("配车报表") of every row of \a matchCar (the
 * columns of matchCarListSql()): one line per consignment with the row's
 * "收银合计", the totals and the three worked lines after the last line,
 * the print date, and "第" n "页" at the bottom of every page.
 */
Report matchCarList(const DataSet &matchCar, const QDateTime &printTime = {});

/**
 * Returns the airport pick-up list ("机场提货清单") of every row of
 * \a goodsList (the columns of goodsListSql()), grouped by master waybill in
 * the rows' order, with group and report totals of pieces ("件") and weight
 * ("KG"). \a man is the user printing it.
 */
Report goodsList(const DataSet &goodsList, const QString &man, const QDateTime &printTime = {});

/**
 * Returns the hand-over sheet ("配送单单据交接表") of the rows of \a list,
 * a dataset with the fields faxno, gotype, giveman and givetime. Prints
 * straight to the default printer.
 */
Report handOverSheet(const DataSet &list, const QDateTime &printTime = {});

/**
 * Returns the sign-off list ("签收单确收报表") of the rows of \a list, a
 * dataset with the fields faxno and number; "确收人/时间:" shows the
 * variable s = \a singleman + "/" + \a singletime.
 */
Report signOffList(const DataSet &list, const QString &singleman, const QString &singletime,
                   const QDateTime &printTime = {});

/**
 * Returns the image report: one picture per page, the image bytes of field
 * Img of the current row of \a images (every row when \a currentRowOnly is false).
 */
Report imageReport(const DataSet &images, bool currentRowOnly = true);
/** Returns the image report of \a images, one per page. */
Report imageReport(const QList<QByteArray> &images);

/**
 * Returns the statement of the dispatch list's rows: the consignments
 * numbered \a numbers, ordered by BillID, then DeliverDate. A number listed
 * twice gives its row once; an empty list gives no rows.
 */
QString matchCarListSql(const QList<int> &numbers);

/**
 * Returns the statement of the pick-up list's rows: numid, waybill, consign,
 * scheduledflight, billid, goodscount, goodsweight of the consignments
 * numbered \a numbers, in the database's order. A number listed twice gives
 * its row once; an empty list gives no rows.
 */
QString goodsListSql(const QList<int> &numbers);

/**
 * Returns every template except the image report, filled from what \a db
 * holds (a printed consignment for the delivery note, the rows of the busiest
 * driver for the dispatch list, consignments not yet arrived for the pick-up
 * list, recent ones for the hand-over and sign-off sheets), for the printed
 * samples of the documentation. A template without fitting rows comes with
 * none. Throws DbError when the database fails.
 */
QList<Report> sampleReports(const QSqlDatabase &db, const QString &userName,
                            const QDateTime &printTime);

} // namespace ReportTemplates
