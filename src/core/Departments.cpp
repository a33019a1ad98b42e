/*
 * Keeps employees from being left under a department name that is gone. The only tie is the name
 * text, so a deletion or rename first looks for employees under the old name, then for other rows
 * bearing it. remove() and assign() open their own transaction through Locked, while checkWrite()
 * works in its caller's; all three take the same key, so their checks and writes run one after
 * another.
 */
#include "Departments.h"

#include "DbError.h"
#include "Dialect.h"
#include "Sql.h"

namespace Departments
{

namespace
{

const QString kLock = QStringLiteral("DepartInfo");

/** A writing transaction holding the departments' lock; rolled back unless committed. */
class Locked
{
public:
    explicit Locked(const QSqlDatabase &db) : m_db(db), m_d(Dialect::of(db))
    {
        m_d.beginWriting(m_db);
        // No destructor runs for an object whose constructor threw, so the transaction just begun
        // is rolled back here.
        try {
            m_d.lockKey(m_db, kLock);
        } catch (...) {
            m_d.rollbackWriting(m_db);
            throw;
        }
    }
    ~Locked()
    {
        if (m_open)
            m_d.rollbackWriting(m_db);
    }
    void commit()
    {
        // m_open is cleared after the commit: when that throws, the destructor still rolls back.
        m_d.commitWriting(m_db);
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    const Dialect &m_d;
    bool m_open = true;
};

} // namespace

QString listSql()
{
    return QStringLiteral("select * from DepartInfo where Addr = ? order by OrderID, DepName, ID");
}

QStringList employeesOf(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q = Sql::exec(
        db, QStringLiteral("select EName from EmployInfo where Department = ? order by ID"),
        {name});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString holdRefusal(const QSqlDatabase &db, const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty())
        return {};
    const QStringList staff = employeesOf(db, name);
    if (staff.isEmpty())
        return {};
    // Another branch's department of that name keeps the employees.
    if (Sql::scalar(db, QStringLiteral("select count(*) from DepartInfo where DepName = ?"), {name})
            .toInt() > 1)
        return {};
    // With 7 employees the message counts 7 but names the first 5 by ID.
    QStringList shown = staff.mid(0, 5);
    if (staff.size() > 5)
        shown << QStringLiteral("等");
    return QStringLiteral(
               "部门“%1”还有 %2 名员工（%3），不能%4。\n请先在右侧的员工列表中把他们调到其他部门。")
        .arg(name)
        .arg(staff.size())
        .arg(shown.join(QStringLiteral("、")), what);
}

QString remove(const QSqlDatabase &db, const QVariant &id, const QString &addr)
{
    // Locked before the name is read, so that assign() cannot add an employee between check and
    // delete. The early returns have written nothing and leave the rollback to the destructor.
    Locked lock(db);
    const QVariant name = Sql::scalar(
        db, QStringLiteral("select DepName from DepartInfo where ID = ? and Addr = ?"), {id, addr});
    if (!name.isValid())
        return {}; // gone already: nothing to refuse
    const QString refusal = holdRefusal(db, name.toString(), QStringLiteral("删除"));
    if (!refusal.isEmpty())
        return refusal;
    Sql::exec(db, QStringLiteral("delete from DepartInfo where ID = ? and Addr = ?"), {id, addr});
    lock.commit();
    return {};
}

void checkWrite(const QSqlDatabase &db, const QString &oldName, const QString &newName)
{
    Dialect::of(db).lockKey(db, kLock);
    if (oldName.isEmpty() || oldName == newName)
        return;
    // The row is written already: the old name counts once less.
    const QStringList staff = employeesOf(db, oldName);
    // If two branches share the name and one has just renamed its row, 1 is left here and the
    // rename passes; holdRefusal(), asked before a write, counts 2 in that case.
    if (staff.isEmpty() ||
        Sql::scalar(db, QStringLiteral("select count(*) from DepartInfo where DepName = ?"),
                    {oldName})
                .toInt() > 0)
        return;
    throw DbError(
        QStringLiteral(
            "部门“%1”还有 %2 名员工，不能改名。\n请先在右侧的员工列表中把他们调到其他部门。")
            .arg(oldName)
            .arg(staff.size()));
}

QString assign(const QSqlDatabase &db, const QVariant &employeeId, const QVariant &id)
{
    Locked lock(db);
    QString name;
    if (!id.isNull()) {
        const QVariant v =
            Sql::scalar(db, QStringLiteral("select DepName from DepartInfo where ID = ?"), {id});
        if (!v.isValid())
            return QStringLiteral("该部门已被删除，请刷新后再试。");
        name = v.toString();
    }
    // Taking an employee out binds a null string, so Department becomes null and not empty text.
    Sql::exec(db, QStringLiteral("update EmployInfo set Department = ? where ID = ?"),
              {name.isEmpty() ? QVariant(QString()) : QVariant(name), employeeId});
    lock.commit();
    return {};
}

} // namespace Departments
