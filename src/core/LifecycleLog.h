#pragma once

#include "Lifecycle.h"

#include <QList>
#include <QString>

/**
 * A consignment's log read back through the table of its life: each line
 * that records a change of the table is told by its action, checked against
 * the states the change needs at that point of the life (as the lines before
 * it left them) and then applied. A life the program can have written passes;
 * a change its state did not allow then (a second hand-out with no cash void
 * or returned goods between, a reprint before any print, a confirmation
 * without money) is named with its line.
 *
 * Lines of no change in the table (the entry, a complaint, words of an older
 * program) leave the state as it is.
 */
namespace Lifecycle
{

/** The changes a log line's action may record; empty when it records none. */
QList<Change> changesOfAction(const QString &action);

/** The state \a change leaves \a row in (its state columns only). */
void apply(Change change, Row &row, const QString &action = {});

struct Replay {
    /** The state the log leads to from a new consignment's. */
    Row row;
    /** The lines read as changes. */
    int changes = 0;
    /** 1-based number of the first line whose change was not allowed; 0 when none. */
    int faultLine = 0;
    /** That line as written, and why its change was not allowed then. */
    QString faultText;
    QString refusal;
    bool legal() const { return faultLine == 0; }
};

/** Replays the log \a flowNote from a new consignment's state. */
Replay replay(const QString &flowNote);

} // namespace Lifecycle
