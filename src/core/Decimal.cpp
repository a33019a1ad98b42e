/*
 * Fixed-point arithmetic on a 64-bit integer that holds the value times kUnit. Text, doubles and
 * variants are brought to kScale places on the way in; input that does not parse or fit gives zero
 * and clears the optional ok flag, while empty text and null variants give zero and count as
 * success. Products are formed in 128 bits and rounded or compared once, at full scale. For
 * output, toString() writes the exact value and toFixed() a rounded one.
 */
#include "Decimal.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace
{

__extension__ typedef __int128 Wide;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Division of a wide value by a positive power of ten, rounding half away from zero.
Wide divRounded(Wide v, Wide divisor)
{
    const bool neg = v < 0;
    Wide a = neg ? -v : v;
    Wide q = a / divisor;
    // Doubling the remainder tests for a half without fractions: 25 / 10 leaves 5, and 10 >= 10
    // makes it 3. The sign was taken off before, so -25 gives -3.
    if ((a % divisor) * 2 >= divisor)
        ++q;
    return neg ? -q : q;
}

Wide pow10(int n)
{
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

Decimal Decimal::fromDouble(double d, bool *ok)
{
    const double s = d * double(kUnit);
    // Turns down NaN, infinity and values close to the 64-bit limit of about 9.22e18, beyond which
    // llround() has no usable result.
    if (!std::isfinite(s) || std::fabs(s) >= 9.2e18) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return Decimal(std::llround(s));
}

Decimal Decimal::fromText(const QString &text, bool *ok)
{
    auto fail = [ok]() {
        if (ok)
            *ok = false;
        return Decimal();
    };
    const QString t = text.trimmed();
    if (ok)
        *ok = true;
    if (t.isEmpty())
        return {};

    int i = 0;
    const int n = int(t.size());
    bool negative = false;
    if (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    Wide mantissa = 0;
    int significant = 0; // digits taken into the mantissa after leading zeros
    int fraction = 0;    // digits after the point
    int dropped = 0;     // integer digits beyond what the mantissa can take
    bool anyDigit = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('.')) {
            if (point)
                return fail();
            point = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        anyDigit = true;
        // Leading zeros use up none of the 30 digits, but those after the point still count as
        // places: 0.05 ends with mantissa 5 and fraction 2.
        if (mantissa == 0 && c == QLatin1Char('0')) {
            if (point)
                ++fraction;
            continue;
        }
        if (significant < 30) {
            mantissa = mantissa * 10 + (c.unicode() - '0');
            ++significant;
            if (point)
                ++fraction;
        } else if (!point) {
            ++dropped; // a digit too many before the point still counts as a power of ten
        }
    }
    if (!anyDigit)
        return fail();
    int exponent = 0;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
            expNegative = t.at(i) == QLatin1Char('-');
            ++i;
        }
        if (i >= n)
            return fail();
        for (; i < n; ++i) {
            const QChar c = t.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return fail();
            // Stops growing at 1000 or more, so a long row of exponent digits cannot overflow the
            // int.
            if (exponent < 1000)
                exponent = exponent * 10 + (c.unicode() - '0');
        }
        if (expNegative)
            exponent = -exponent;
    }
    // The digit loop ends at the first foreign character, so trailing text as in "12kg" is turned
    // down here.
    if (i != n)
        return fail();

    // value = mantissa × 10^(exponent + dropped − fraction); scaled = value × 10^kScale
    const int shift = exponent + dropped - fraction + kScale;
    // With kScale 4, 1.25e1 has mantissa 125, exponent 1 and fraction 2, so shift is 3 and the
    // scaled value 125000, that is 12.5.
    Wide scaledValue;
    if (mantissa == 0) {
        scaledValue = 0;
    } else if (shift >= 0) {
        if (shift > 19)
            return fail();
        scaledValue = mantissa * pow10(shift);
        if (scaledValue > Wide(kMax))
            return fail();
    } else {
        // A mantissa of at most 30 digits over more than 10^36 rounds to zero anyway, and pow10()
        // is spared a power too large for 128 bits. For 0.00005 shift is -1: 5 / 10 is a half and
        // becomes 1, stored as 0.0001.
        scaledValue = -shift > 36 ? 0 : divRounded(mantissa, pow10(-shift));
        if (scaledValue > Wide(kMax))
            return fail();
    }
    return Decimal(qint64(negative ? -scaledValue : scaledValue));
}

Decimal Decimal::fromVariant(const QVariant &value, bool *ok)
{
    if (ok)
        *ok = true;
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::LongLong:
    case QMetaType::Long: {
        const qint64 v = value.toLongLong();
        // Tested before scaling, because the value times kUnit must fit 64 bits; dividing the
        // limit keeps the test itself from overflowing.
        if (v > kMax / kUnit || v < -(kMax / kUnit)) {
            if (ok)
                *ok = false;
            return {};
        }
        return fromInt(v);
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 v = value.toULongLong();
        if (v > quint64(kMax / kUnit)) {
            if (ok)
                *ok = false;
            return {};
        }
        return fromInt(qint64(v));
    }
    case QMetaType::Bool:
        return fromInt(value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble(), ok);
    case QMetaType::QString:
        return fromText(value.toString(), ok);
    case QMetaType::QByteArray:
        return fromText(QString::fromLatin1(value.toByteArray()), ok);
    default:
        break;
    }
    bool converted = false;
    const double d = value.toDouble(&converted);
    if (!converted) {
        if (ok)
            *ok = false;
        return {};
    }
    return fromDouble(d, ok);
}

// Integer division cuts towards zero, which is already upwards for negative values: -1.5 gives -1,
// while 1.5 needs the extra one and gives 2.
qint64 Decimal::ceil() const
{
    if (m_scaled >= 0)
        return m_scaled / kUnit + (m_scaled % kUnit != 0 ? 1 : 0);
    return -((-m_scaled) / kUnit);
}

QString Decimal::toString() const
{
    const bool negative = m_scaled < 0;
    // Negating as unsigned gives the right magnitude even for the smallest qint64, whose positive
    // counterpart the signed type cannot hold.
    const quint64 a = negative ? quint64(0) - quint64(m_scaled) : quint64(m_scaled);
    QString s = QString::number(a / quint64(kUnit));
    quint64 frac = a % quint64(kUnit);
    if (frac != 0) {
        // Padding keeps the zeros right after the point: 12.05 leaves 500, which becomes 0500 and
        // then 05.
        QString f = QString::number(frac).rightJustified(kScale, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

// Rounds up once, from the exact product: 1.5 × 2.3 is 345000000 at scale 8, over three whole
// units, so 4. A result too large for 64 bits is clamped to kMax or -kMax.
qint64 Decimal::ceilOfProduct(Decimal a, Decimal b)
{
    const Wide p = Wide(a.m_scaled) * Wide(b.m_scaled); // scale 8
    const Wide unit = Wide(kUnit) * Wide(kUnit);
    Wide q;
    if (p >= 0)
        q = p / unit + (p % unit != 0 ? 1 : 0);
    else
        q = -((-p) / unit);
    if (q > Wide(kMax))
        return kMax;
    if (q < -Wide(kMax))
        return -kMax;
    return qint64(q);
}

// Brings c up to the product's scale instead of dividing the product, so no digit is lost: 0.5 ×
// 0.5 against 0.25 compares 25000000 with 25000000 and returns 0.
int Decimal::compareProduct(Decimal a, Decimal b, Decimal c)
{
    const Wide p = Wide(a.m_scaled) * Wide(b.m_scaled); // scale 8
    const Wide bound = Wide(c.m_scaled) * Wide(kUnit);
    return p < bound ? -1 : (p > bound ? 1 : 0);
}

QString Decimal::toFixed(int places) const
{
    places = qMax(0, places);
    const int kept = qMin(places, kScale);
    qint64 step = 1;
    for (int i = kept; i < kScale; ++i)
        step *= 10;
    const bool negative = m_scaled < 0;
    const quint64 a = negative ? quint64(0) - quint64(m_scaled) : quint64(m_scaled);
    quint64 q = a / quint64(step);
    // Works on the magnitude, so both signs round half away from zero: 1.005 to two places is
    // 10050 / 100 with 50 left, giving 101 and the text 1.01.
    if (step > 1 && (a % quint64(step)) * 2 >= quint64(step))
        ++q;
    quint64 unit = 1;
    for (int i = 0; i < kept; ++i)
        unit *= 10;
    QString text = QString::number(q / unit);
    if (places > 0) {
        QString frac =
            kept > 0 ? QString::number(q % unit).rightJustified(kept, QLatin1Char('0')) : QString();
        frac += QString(places - kept, QLatin1Char('0'));
        text += QLatin1Char('.') + frac;
    }
    // A negative value that rounds to zero loses its minus sign: -0.004 to two places reads 0.00.
    return negative && q != 0 ? QLatin1Char('-') + text : text;
}
