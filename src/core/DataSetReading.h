#pragma once

/**
 * How a result read apart (DataSet::setIncremental) is read at open().
 */
namespace DataSetReading
{

/**
 * How much of a result read apart open() reads before it returns: \a rows
 * rows at once whatever they take (1,000 unless set; never fewer than the
 * 200 of a first screen), then on while \a ms last from the start of its
 * statement (25 ms unless set). A result read to its end meanwhile is
 * complete when open() returns, so its totals are summed from its rows and
 * no statement is left on the second connection. (0, 0) reads a first
 * screen alone.
 */
void setFirstRead(int rows, int ms);

} // namespace DataSetReading
