#pragma once

/**
 * How a result read apart (DataSet::setIncremental) is read at open().
 */
namespace DataSetReading
{

/**
 * How long open() goes on reading a result read apart after its first rows,
 * counted from the start of its statement (25 ms unless set): a result read
 * to its end within it is complete when open() returns, so its totals are
 * summed from its rows and no statement is left on the second connection.
 * 0 reads the first rows alone.
 */
void setFirstReadMs(int ms);

} // namespace DataSetReading
