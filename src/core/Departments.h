#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * The departments of each branch (DepartInfo) and the employees in them. An
 * employee of the reference data belongs to a department by its name
 * (EmployInfo.Department). Employees are shared by all branches, so a name
 * that another branch also uses keeps its employees when one branch drops it.
 *
 * Deleting, renaming and assigning take one lock, so that two desks cannot
 * leave an employee in a department that is gone.
 */
namespace Departments
{

/** The rows of the branch \a addr in their order (the window's dataset). */
QString listSql();

/** The employees of the department \a name, by name. */
QStringList employeesOf(const QSqlDatabase &db, const QString &name);

/**
 * Why the department \a name may not lose its name (deleted or renamed):
 * it still holds employees and no other branch has a department of that
 * name. Empty when nothing stands in the way.
 */
QString holdRefusal(const QSqlDatabase &db, const QString &name, const QString &what);

/**
 * Deletes the department \a id of the branch \a addr unless it holds
 * employees. Returns the refusal (the department stays), else an empty text.
 */
QString remove(const QSqlDatabase &db, const QVariant &id, const QString &addr);

/**
 * Run in the transaction of a department row written by the window: takes
 * the lock and refuses (throws DbError) a rename of \a oldName while it
 * holds employees.
 */
void checkWrite(const QSqlDatabase &db, const QString &oldName, const QString &newName);

/**
 * Puts the employee \a employeeId into the department \a id (a null id takes
 * the employee out of any department). Refused (a message) when the
 * department is gone meanwhile.
 */
QString assign(const QSqlDatabase &db, const QVariant &employeeId, const QVariant &id);

} // namespace Departments
