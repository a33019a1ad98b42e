/*
 * Turns typed text into a value ready for binding. Both functions clear the error, trim the text,
 * return a null QVariant for blank input and match a strict pattern before converting. A null
 * result alone therefore does not tell blank from refused: the caller has to look at the error
 * text, which is filled only on refusal.
 */
#include "NumberText.h"

#include "Decimal.h"

#include <QRegularExpression>

namespace NumberText
{

QVariant integer(const QString &text, const QString &label, QString *error)
{
    if (error)
        error->clear();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = whole.match(t).hasMatch();
    // The pattern admits any number of digits, so toInt() still decides the range: 2147483648
    // matches, clears ok and gets the same message as a fraction.
    const int n = ok ? t.toInt(&ok) : 0;
    if (!ok) {
        if (error)
            *error = label + QStringLiteral("必须填写整数！");
        return {};
    }
    return n;
}

QVariant decimal(const QString &text, const QString &label, int precision, int scale,
                 QString *error)
{
    if (error)
        error->clear();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plain.match(t).hasMatch()) {
        if (error)
            *error = label + QStringLiteral("必须填写数字！");
        return {};
    }
    // The size is checked on the digits first: a number too large for the
    // column is too large, whatever the arithmetic below can hold.
    if (precision > 0) {
        // With precision 5 and scale 2, "-0012.50" leaves whole "12" and places "5" and passes,
        // while "1234" has four whole digits where three fit.
        const int dot = int(t.indexOf(QLatin1Char('.')));
        QString whole = dot < 0 ? t : t.left(dot);
        // Compiled once: every save checks several number fields.
        static const QRegularExpression signAndLeadingZeros(QStringLiteral("^[+-]?0*"));
        whole.remove(signAndLeadingZeros);
        QString places = dot < 0 ? QString() : t.mid(dot + 1);
        while (places.endsWith(QLatin1Char('0')))
            places.chop(1);
        if (whole.size() > precision - scale) {
            if (error)
                *error = label + QStringLiteral("的数值太大！");
            return {};
        }
        if (places.size() > scale) {
            if (error)
                *error = scale > 0 ? label + QStringLiteral("最多%1位小数！").arg(scale)
                                   : label + QStringLiteral("必须填写整数！");
            return {};
        }
    }
    bool ok = false;
    const Decimal d = Decimal::fromText(t, &ok);
    if (!ok) {
        if (error)
            *error = label + QStringLiteral("的数值太大！");
        return {};
    }
    return d.toString();
}

} // namespace NumberText
