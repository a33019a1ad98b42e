/*
 * Writes amounts with the number of decimals set by kPlaces: the QVariant and double overloads
 * first turn their input into a Decimal and then share the Decimal overload, so changing kPlaces
 * changes the grids' format and the texts together.
 */
#include "MoneyFormat.h"

#include <QStringList>

namespace MoneyFormat
{

QString gridFormat()
{
    return QStringLiteral("0.") + QString(kPlaces, QLatin1Char('0'));
}

bool isAmountField(const QString &field)
{
    // Matched without regard to case, so "goodsweight" is found too.
    static const QStringList fields = {
        QStringLiteral("GoodsWeight"),       QStringLiteral("ServiceCharge"),
        QStringLiteral("ArriveFreight"),     QStringLiteral("ForeordainFreight"),
        QStringLiteral("TransferCost"),      QStringLiteral("PickUpCost"),
        QStringLiteral("GetMoneyTotal"),     QStringLiteral("Gain"),
        QStringLiteral("AccountPayable")};
    return fields.contains(field, Qt::CaseInsensitive);
}

QString text(const Decimal &amount)
{
    return amount.toFixed(kPlaces);
}

QString text(const QVariant &value)
{
    if (value.isNull() || !value.isValid() || value.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    // A double takes its own conversion, anything else goes through fromVariant. If ok stays
    // false, the original text is returned instead of a made-up zero.
    const Decimal d = value.metaType().id() == QMetaType::Double
                          ? Decimal::fromDouble(value.toDouble(), &ok)
                          : Decimal::fromVariant(value, &ok);
    return ok ? text(d) : value.toString();
}

QString text(double value)
{
    bool ok = false;
    const Decimal d = Decimal::fromDouble(value, &ok);
    return ok ? text(d) : QString::number(value, 'f', kPlaces);
}

} // namespace MoneyFormat
