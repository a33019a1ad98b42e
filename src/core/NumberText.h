#pragma once

#include <QString>
#include <QVariant>

/**
 * The check of a number typed into a field: the one rule the bound fields
 * and the entry windows that collect their own values share, so a value a
 * column cannot hold is refused before anything is written, with a message
 * naming the field.
 */
namespace NumberText
{
/**
 * Returns the whole number \a text holds (blanks around allowed, optional
 * sign), null for empty text. Sets \a error to "<label>必须填写整数！" for any
 * other text, a fraction or a value beyond an int included.
 */
QVariant integer(const QString &text, const QString &label, QString *error);
/**
 * Returns the exact decimal text of the number \a text holds (digits with an
 * optional point, optional sign, blanks around), null for empty text. With
 * \a precision set, the value may have at most \a precision digits of which
 * \a scale after the point, as a decimal(precision, scale) column holds.
 * Sets \a error to a message naming \a label when the text is refused.
 */
QVariant decimal(const QString &text, const QString &label, int precision, int scale,
                 QString *error);
} // namespace NumberText
