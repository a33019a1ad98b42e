#pragma once

class DataSet;

/**
 * Shows the desk that a command waits for the rest of a large result: a wait
 * cursor at once, and after a moment a progress window with the rows read so
 * far. A failure to read the rest of the query window's result is told in a
 * warning box once; the rows read so far stay.
 */
void installReadProgress();
/** Tells the desk when the rest of \a dataSet cannot be read. */
void reportReadFailures(DataSet *dataSet);
