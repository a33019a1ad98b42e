#pragma once

#include "DataSet.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The paper that travels with deliveries: the hand-over sheet of delivery
 * documents (a list kept in the window, nothing written) and the sign-off
 * check that records the signed receipts coming back, each consignment with
 * its number of sheets and a log text.
 */
namespace DocumentCheck
{

// --- hand-over -----------------------------------------------------------------------------

/** The fields of the hand-over list: faxno, gotype, giveman (texts) and givetime (date-time). */
QList<DataField> handOverFields();

/** A consignment found for the hand-over list. */
struct HandOverRow {
    qint64 numId = 0;
    QString deliverRequest;
};

/**
 * Looks up the consignment numbered \a typed (trimmed; a text that is not a
 * whole number finds nothing) on \a db (the main connection by default).
 * Throws DbError when the database fails.
 */
std::optional<HandOverRow> findForHandOver(const QString &typed, QSqlDatabase db = {});

/** Appends \a row to the hand-over \a list, handed over by \a giveman now (local time). */
void appendHandOver(DataSet &list, const HandOverRow &row, const QString &giveman);

/** "传真编号不能为空！" */
QString emptyNumberText();
/** "找不到此记录！" */
QString notFoundText();

// --- sign-off --------------------------------------------------------------------------------

/** The fields of the sign-off list: faxno (text) and number (integer). */
QList<DataField> signOffFields();

/** Returns the text appended to the log of a consignment whose \a number receipts \a singleman
 * checked at \a singletime. */
QString signOffLogText(const QString &singleman, const QString &singletime, int number);

/** What recording a sign-off list did. */
struct SignOffResult {
    /** The rows of the list recorded, in list order (indexes into the list). */
    QList<int> recordedRows;
    /** The entries that are not whole numbers a consignment can have, as typed (trimmed). */
    QStringList notWhole;
    /** The numbers no consignment has. */
    QList<qint64> notFound;

    bool anyRecorded() const { return !recordedRows.isEmpty(); }
    bool allRecorded() const { return notWhole.isEmpty() && notFound.isEmpty(); }
};

/**
 * Records the returned receipts of every row of \a list (faxno, number):
 * singleman, singlenum and singletime of the consignment, and the log text,
 * all rows in one transaction on \a db (the main connection by default).
 * Rows with an empty faxno are passed over; entries that are not whole
 * numbers and numbers without a consignment are reported and change
 * nothing. A number listed twice is recorded twice, as typed. Throws DbError
 * when a count is not one the column can hold (negative or beyond 2147483647)
 * or the database fails; nothing is recorded then.
 */
SignOffResult recordSignOff(const DataSet &list, const QString &singleman,
                            const QString &singletime, QSqlDatabase db = {});

/** Returns the message naming what was not recorded (empty when everything was). */
QString notRecordedText(const SignOffResult &result);

/** "签收单确收完毕，是否打印！" */
QString printQuestion();

/**
 * Fills \a out (an in-memory list with signOffFields()) with the rows of
 * \a list numbered \a rows, for printing only what was recorded.
 */
void copyRows(const DataSet &list, const QList<int> &rows, DataSet &out);

} // namespace DocumentCheck
