/*
 * Turns typed search values into one row-limited SELECT for either of two searches. A caller takes
 * one of the fixed layouts, passes it with the values to condition(), then hands the resulting
 * text and the same layout to statement(). The layouts are the only state here and are constant
 * once built on first use.
 */
#include "Analysis.h"

#include "Database.h"
#include "Dialect.h"
#include "Public.h"
#include "Sql.h"

namespace Analysis
{

const Layout &consignee()
{
    // Positions matter: the first text passed to condition() searches ConsigneeInfo, the second
    // FactDirection, so reordering a list here means reordering the caller's values too.
    static const Layout s{QStringLiteral("GoodsInfo"),
                          QStringLiteral("InputDate, ConsigneeInfo, GoodsWeight, ArrivedDate, "
                                         "Signatory, Consign, BillID, FactDirection"),
                          {QStringLiteral("ConsigneeInfo"), QStringLiteral("FactDirection"),
                           QStringLiteral("Signatory")},
                          {{QStringLiteral("InputDate")},
                           {QStringLiteral("DeliverDate")},
                           {QStringLiteral("GetMoneyDate")}},
                          // The number settles rows of the same input time, so the
                          // rows cut off by the limit are always the same ones.
                          QStringLiteral("InputDate, NumID"),
                          5000,
                          QStringLiteral("ConsigneeInfo"),
                          LocateBy::Prefix};
    return s;
}

const Layout &signatory()
{
    // The fourth date range, ConfirmDate, exists only in this layout and takes index 3 of froms
    // and tos.
    static const Layout s{QStringLiteral("SignatoryInfo"),
                          QStringLiteral("*"),
                          {QStringLiteral("ConsigneeInfo"), QStringLiteral("Consign"),
                           QStringLiteral("FactDirection"), QStringLiteral("Signatory"),
                           QStringLiteral("ScheduledFlight"), QStringLiteral("Direction"),
                           QStringLiteral("Waybill"), QStringLiteral("BillID")},
                          {{QStringLiteral("InputDate")},
                           {QStringLiteral("DeliverDate")},
                           {QStringLiteral("GetMoneyDate")},
                           {QStringLiteral("ConfirmDate")}},
                          QStringLiteral("NumID"),
                          5000,
                          QStringLiteral("NumID"),
                          LocateBy::Number};
    return s;
}

QString condition(const Layout &layout, const QStringList &texts, const QStringList &froms,
                  const QStringList &tos, bool exact)
{
    QString c;
    // Stops at the shorter list: with three columns and two texts, the third column stays
    // unrestricted.
    for (int i = 0; i < layout.textColumns.size() && i < texts.size(); ++i)
        c += TextCondition(texts.at(i), layout.textColumns.at(i), exact);
    // Unlike at(), value() gives an empty string past the end of a list, so short date lists are
    // allowed.
    for (int i = 0; i < layout.dateColumns.size(); ++i)
        c += DateRangeCondition(froms.value(i), tos.value(i), layout.dateColumns.at(i).column);
    return c;
}

QString statement(const Layout &layout, const QString &condition, const QString &addr)
{
    // %4 follows the branch value directly, so a non-empty condition must bring its own leading "
    // and". The single arg() call substitutes all five at once; chained calls would replace a "%5"
    // typed into a search text.
    const QString select =
        QStringLiteral("select %1 from %2 where Addr = %3%4 order by %5")
            .arg(layout.selectList, layout.source, quoted(addr), condition, layout.order);
    return Dialect::of(Database::main()).limitRows(select, layout.limit);
}

} // namespace Analysis
