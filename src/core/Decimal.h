#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

/**
 * An exact decimal with four places, held as a scaled 64-bit integer: the
 * arithmetic of money and weights that must not pick up binary fractions.
 *
 * Values come from the database as doubles (SQLite), as text (PostgreSQL
 * decimals read at high precision) or as integers; a null or empty value is 0.
 */
class Decimal
{
public:
    /** Number of decimal places kept. */
    static constexpr int kScale = 4;
    /** 10 to the power kScale. */
    static constexpr qint64 kUnit = 10000;

    constexpr Decimal() = default;

    /** Returns the decimal of a whole number. */
    static constexpr Decimal fromInt(qint64 n) { return Decimal(n * kUnit); }
    /** Returns the decimal whose scaled value (units of 0.0001) is \a scaled. */
    static constexpr Decimal fromScaled(qint64 scaled) { return Decimal(scaled); }
    /** Returns \a d rounded half away from zero to four places. */
    static Decimal fromDouble(double d, bool *ok = nullptr);
    /**
     * Returns the number written in \a text: blanks around, an optional sign,
     * digits with an optional decimal point, an optional exponent. Places
     * beyond the fourth are rounded half away from zero. Empty text gives 0
     * with \a ok true; text that is not a number gives 0 with \a ok false.
     */
    static Decimal fromText(const QString &text, bool *ok = nullptr);
    /** Returns the decimal of a value of any type; null, invalid and empty give 0, anything
     * unreadable 0 with \a ok false. */
    static Decimal fromVariant(const QVariant &value, bool *ok = nullptr);

    /** Returns the value in units of 0.0001. */
    constexpr qint64 scaled() const { return m_scaled; }
    /** Returns the nearest double. */
    double toDouble() const { return double(m_scaled) / double(kUnit); }
    /** Returns the smallest whole number not below the value. */
    qint64 ceil() const;
    /** Returns the text with as many places as needed (none for a whole number), "." as separator.
     */
    QString toString() const;
    /**
     * Returns the text with exactly \a places decimals, rounded half away
     * from zero (zeros added beyond the four places kept); no sign for a
     * value that rounds to zero.
     */
    QString toFixed(int places) const;

    constexpr Decimal operator+(Decimal o) const { return Decimal(m_scaled + o.m_scaled); }
    constexpr Decimal operator-(Decimal o) const { return Decimal(m_scaled - o.m_scaled); }
    constexpr Decimal operator-() const { return Decimal(-m_scaled); }
    Decimal &operator+=(Decimal o)
    {
        m_scaled += o.m_scaled;
        return *this;
    }
    Decimal &operator-=(Decimal o)
    {
        m_scaled -= o.m_scaled;
        return *this;
    }
    constexpr bool operator==(const Decimal &o) const = default;
    constexpr auto operator<=>(const Decimal &o) const = default;

    /** Returns the smallest whole number not below \a a × \a b, computed without rounding the
     * product first. */
    static qint64 ceilOfProduct(Decimal a, Decimal b);
    /** Returns -1, 0 or 1 as \a a × \a b is below, equal to or above \a c, compared exactly. */
    static int compareProduct(Decimal a, Decimal b, Decimal c);

private:
    constexpr explicit Decimal(qint64 scaled) : m_scaled(scaled) {}
    qint64 m_scaled = 0;
};
