#pragma once

#include <QString>

class DataSet;

/**
 * The branch's change notices (UnuserfulInfo): transcripts of the paper
 * forms that record a change to a consignment's billing. They never touch
 * the consignment itself.
 */
namespace ChangeNotices
{
/** Returns the statement of the change notices of \a addr. */
QString sql(const QString &addr);
/** A required field left empty: its column and the message. */
struct Missing {
    QString field;
    QString message;
};
/**
 * Returns the first required field of the current row of \a notices that is
 * empty (notice number, consignment number, old invoice date, in this
 * order); an empty field name when all are filled.
 */
Missing missingField(const DataSet &notices);
/**
 * Stamps the current row of \a notices with \a writer, the local time
 * and the branch \a addr, as every saved notice carries them.
 */
void stamp(DataSet &notices, const QString &writer, const QString &addr);
} // namespace ChangeNotices
