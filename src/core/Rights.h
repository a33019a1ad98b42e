#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * The program's own list of rights: one yes/no column of UserPower each.
 * Only names from this list ever reach SQL as column names.
 */
namespace Rights
{

/** One right as the rights window and the main menu know it. */
struct Right {
    QString name;    ///< column of UserPower
    QString caption; ///< check-box caption in the rights window
    QString command; ///< main-menu item it switches on ("Mi" + name), empty when none
};

/** Returns every right in the order of the UserPower columns and of the rights window. */
const QList<Right> &all();

/** Returns the column names of all(), in order. */
QStringList names();

/** Returns true when \a name is exactly (case-sensitively) one of the right names. */
bool isRightName(const QString &name);

/** Returns the caption of right \a name, empty for an unknown name. */
QString caption(const QString &name);

} // namespace Rights
