#pragma once

#include "ReportModel.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * The whole life of one consignment, as a dispatcher reads it to a customer
 * on the phone: found by its number, master or house waybill or the
 * consignee's mobile, deleted ones included; its stages with time and user,
 * taken from the state columns and the operation log; and every line of the
 * log, oldest first.
 */
namespace FlowTrack
{

/** A consignment a look-up found. */
struct Match {
    qint64 id = 0;
    bool deleted = false;
    QString inputDate;
    QString consign;
    QString waybill;
    QString billId;
    QString consignee;
};

/**
 * Finds the consignments of branch \a addr whose number, master waybill or
 * house waybill is \a text (trimmed, matched whole), in GoodsInfo and among
 * the deleted ones; live ones first, then by number. When none is, those
 * whose consignee mobile it is. Nothing for a blank text. Throws DbError.
 */
QList<Match> find(const QString &text, const QString &addr, QSqlDatabase db = {});

/** A stage of a consignment's life. */
struct Step {
    QString name; ///< "录入", "到货", ...
    bool reached = false;
    QString time;   ///< when, as stored
    QString user;   ///< who, when known
    QString detail; ///< counts, driver, payment ...
};

/** A line of the operation log, split into its parts when it has them. */
struct LogEntry {
    QString user;
    QString time;
    QString action; ///< the whole line when it has no user and time
};

/** Splits a FlowNote into its lines, oldest first; blank lines are left out. */
QList<LogEntry> parseLog(const QString &flowNote);

/** The stage names, in order. */
const QStringList &stepNames();

/** A consignment's life as read. */
struct Timeline {
    bool found = false;
    qint64 id = 0;
    bool deleted = false;
    QString deleteDate;
    QString consign;
    QString waybill;
    QString billId;
    QString consignee;
    QString goods; ///< "名称 件数件 重量公斤"
    QString direction;
    QString remark;
    QList<Step> steps;
    /** The index of the furthest stage reached; -1 for none. */
    int current = -1;
    QList<LogEntry> log;
};

/**
 * Reads the consignment \a id of branch \a addr: the live row, or else its
 * last deleted copy (deleted then says so). Not found: found is false.
 * Throws DbError.
 */
Timeline timeline(qint64 id, const QString &addr, QSqlDatabase db = {});

/** The text of the deleted mark shown with a deleted consignment. */
QString deletedText(const Timeline &t);

/** Returns the one-page print of \a t. */
Report report(const Timeline &t);

} // namespace FlowTrack
