#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/**
 * Fills a database with believable branch data: reference tables and
 * consignments spread over a period, in every stage of their life (entered,
 * arrived, notified, matched to a driver, delivered or collected, signed,
 * confirmed, settled). Used by the demo branch of quavik-admin and by the
 * benchmark database generator.
 */
namespace DemoData
{

/** Names of the agents created for a branch (the same for every branch). */
QStringList agentNames();
/** Destination names, in list order. */
QStringList destinationNames();

/** Adds the branch \a addr to depart and its agents, carriers, transfer agents, destinations and
 * texts. */
void insertReferenceData(const QSqlDatabase &db, const QString &addr, const QString &companyTitle);

/** Adds the shared employee list (not tied to a branch). */
void insertEmployees(const QSqlDatabase &db);

/** How consignments are spread. */
struct Spread {
    QDate from;          ///< first input date
    QDate to;            ///< last input date (today for a demo)
    double growth = 1.0; ///< daily volume on the last day relative to the first (>= 1)
    quint32 seed = 1;
    /**
     * No time written is later than this: a consignment entered shortly
     * before it has gone no further than its steps allow by then. Invalid
     * (the default): the time of the call.
     */
    QDateTime latest;
};

/**
 * Inserts \a count consignments of branch \a addr in one transaction per
 * batch, returns how many were written. \a progress, when given, is called
 * now and then with the number written so far.
 */
int insertConsignments(const QSqlDatabase &db, const QString &addr, int count, const Spread &spread,
                       const std::function<void(int)> &progress = {});

} // namespace DemoData
