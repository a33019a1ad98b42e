#pragma once

#include "ManifestFile.h"
#include "WaybillEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * An agent's manifest taken in as waybill entry would take each of its
 * rows: the file's columns mapped to the entry's fields, each row made the
 * entry a clerk would type (the agent chosen for the whole file, the fees
 * the entry proposes), checked by the entry's own checks and against the
 * consignments already there, and the good rows saved by the entry's own
 * save in one transaction.
 */
namespace ManifestImport
{
using WaybillEntry::Field;

/** For each column of a file, the entry field it fills, or nothing. */
using Mapping = QList<std::optional<Field>>;

/** Returns the fields a column can fill, in the entry's order: all but the agent and its phone. */
QList<Field> columnFields();

/**
 * Returns the mapping of \a headings: a heading \a remembered maps as it
 * did, any other by the entry's word for a field (blanks ignored) or a
 * usual other name of it ("收货人", "目的地", ...). A field is filled by
 * one column at most: the first that maps to it.
 */
Mapping guessMapping(const QStringList &headings, const QHash<QString, Field> &remembered = {});

/** Returns the headings and fields this desk remembered for \a agent (empty: none). */
QHash<QString, Field> rememberedMapping(const QString &agent);
/** Remembers on this desk, for \a agent, which field each of \a headings fills. */
void rememberMapping(const QString &agent, const QStringList &headings, const Mapping &mapping);
/** Returns the per-user file the mappings are kept in (beside the grids' layouts). */
QString mappingFile();

/** Where the import stands on a row. */
enum class Status { Good, Refused, DuplicateInDatabase, DuplicateInFile };

/** One row of the file as the import takes it. */
struct Row {
    int index = 0; ///< its place among the sheet's rows
    int line = 0;  ///< its row number in the file
    WaybillEntry::Entry entry;
    Status status = Status::Good;
    QList<WaybillEntry::Problem> problems; ///< every field the entry would refuse, in tab order
    int firstLine = 0;                     ///< the earlier row of the file with its waybills
    /** Returns why the row is not imported, for the user; "" for a good row. */
    QString reason() const;
};

/** What the rows are made with: the branch, agent and user, and the branch's lists. */
struct Context {
    QString addr;
    QString agent;
    QString userName;
    bool agentListed = false;
    QString agentTel;
    QString dutyman;
    QStringList carriers;
    QList<WaybillEntry::Destination> destinations;
};
/** Reads the lists of \a addr and the agent's contact from the database. */
Context context(const QString &addr, const QString &agent, const QString &userName);

/** Returns \a row of a sheet as the entry for \a ctx with the fees proposed. */
WaybillEntry::Entry entryOf(const QStringList &row, const Mapping &mapping, const Context &ctx);

/**
 * Returns every row of \a sheet as the import takes it: the entry, the
 * fields the entry refuses, or the row already in the database or earlier
 * in the file (same master and house waybill; a row without a master
 * waybill is never taken for another).
 */
QList<Row> preview(const ManifestFile::Sheet &sheet, const Mapping &mapping, const Context &ctx);

/** The outcome of an import. */
struct Summary {
    int imported = 0;
    QList<int> numIds;
    QString flowNote;
    QList<Row> leftOut; ///< the rows not imported, in the file's order, each with its reason
};

/**
 * Saves the good rows of \a rows through the entry's save, in one
 * transaction with one first log line; rows that another desk has saved
 * meanwhile are found again inside it and left out. Throws DbError
 * (nothing written) when the database refuses.
 */
Summary import(const QList<Row> &rows, const Context &ctx);

/**
 * Returns the rows left out as a table to fix and import again: the
 * file's headings and "未导入原因", then each row's cells as read and its
 * reason.
 */
QList<QStringList> leftOutTable(const ManifestFile::Sheet &sheet, const Summary &summary);

/** Returns the master and house waybills of \a pairs that GoodsInfo holds already. */
QSet<QString> existingWaybills(const QList<QPair<QString, QString>> &pairs);
/** Returns the key of a master and house waybill in existingWaybills()' answer. */
QString waybillKey(const QString &waybill, const QString &billId);
} // namespace ManifestImport
