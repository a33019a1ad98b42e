#pragma once

#include <QString>

/**
 * The statements of the reference lists that the maintenance windows keep:
 * agents, carriers, transfer agents, employees, destinations, the branch's
 * company texts, special prices, suspensions and account codes. Every list
 * but the employees belongs to one branch address.
 */
namespace ReferenceData
{

/** The tables of the reference-data window, one page each. */
enum class Page { Agents, Carriers, TransferAgents, Employees, Destinations, CompanyInfo };

/** Returns the statement that loads \a page for the branch \a addr. */
QString pageSql(Page page, const QString &addr);
/** Returns the agents of \a addr whose customer-service clerk is \a principal (trimmed). */
QString agentsOfClerkSql(const QString &addr, const QString &principal);
/** Returns the names of the agents of \a addr, for the agent lists. */
QString agentNamesSql(const QString &addr);
/** Returns the statement of the agent names of every branch. */
QString allAgentNamesSql();
/** Returns the statement of the destination names of \a addr in their own order. */
QString destinationNamesSql(const QString &addr);
/** Returns the special-price agreements of \a addr. */
QString specialPricesSql(const QString &addr);
/** Returns the suspended agents of \a addr. */
QString suspensionsSql(const QString &addr);
/** Returns the account codes of \a addr. */
QString accountCodesSql(const QString &addr);

/** The longest agent name and reason a suspension takes. */
inline constexpr int kSuspensionTextMax = 100;

/**
 * Suspends the agent \a name (trimmed) at \a addr for \a reason (trimmed)
 * on the main connection. Suspending an agent twice adds a second row.
 * Throws DbError with a message for the user when the name is empty or a
 * text is too long, and on a database failure.
 */
void suspendAgent(const QString &name, const QString &reason, const QString &addr);
/**
 * Returns true when the agent \a name is suspended at \a addr, however many
 * suspensions it has. Throws DbError on a database failure.
 */
bool isSuspended(const QString &name, const QString &addr);

} // namespace ReferenceData
