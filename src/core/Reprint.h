#pragma once

#include <QString>

class DataSet;

/**
 * The reprint of a consignment's delivery note: who may reprint, and the
 * database step that counts the print and logs it. A delivery note is
 * printed at most four times: once at delivery or pick-up and up to three
 * reprints.
 */
namespace Reprint
{

/** The most prints a delivery note may have. */
inline constexpr int kMaxPrints = 4;

/**
 * Who reprints: the main window's print button or the delivery desk's. They
 * word the refusal of a note never printed differently and the desk tells it
 * before the one of a confirmed consignment.
 */
enum class Caller { MainWindow, DeliveryDesk };

/** The refusal for a confirmed consignment. */
QString confirmedText();
/** The refusal for a consignment whose note was never printed. */
QString notDeliveredText(Caller caller = Caller::MainWindow);
/** The refusal for a note printed four times already. */
QString tooManyText();

/**
 * Returns why a consignment with \a confirmMan and \a printCount may not be
 * reprinted: a confirmed consignment first, then one never printed, then one
 * printed four times or more (at the delivery desk: one never printed first,
 * then a confirmed one). Returns an empty text when a reprint is allowed.
 */
QString refusal(const QString &confirmMan, int printCount, Caller caller = Caller::MainWindow);

/**
 * Returns the operation-log line of a reprint by \a userName at
 * \a serverTime that made the print count \a newCount.
 */
QString logLine(const QString &userName, const QString &serverTime, int newCount);

/** How a reprint ended. */
struct Result {
    enum Outcome {
        Printed, ///< counted and logged; printCount holds the new count
        Refused, ///< refused; message holds the refusal
        Missing  ///< the consignment is no longer in the database
    };
    Outcome outcome = Refused;
    int printCount = 0;
    QString message;
};

/**
 * Reprints the current consignment of \a goods, a dataset on the main
 * connection posting to GoodsInfo by NumID, for \a userName.
 *
 * Pending edits of the row are cancelled first. The row's own values decide
 * the refusal the user sees; the database then decides again in the one
 * update that adds the print, so two desks reprinting at once can never push
 * the count past four, and a consignment confirmed meanwhile is not counted.
 * The count and its log line are written by one statement, and the
 * dataset's copy of the row is then read again. A refusal by the database is told with the text
 * that fits its current values.
 *
 * A closed or empty dataset gives Refused with no message: nothing to do.
 * Throws DbError when the database fails; nothing is then changed.
 */
Result reprintCurrent(DataSet &goods, const QString &userName, Caller caller = Caller::MainWindow);

} // namespace Reprint
