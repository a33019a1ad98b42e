#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QWidget;

/**
 * The one key filter of the client's number fields. It drops typed
 * characters a number field must not take; keys without a character
 * (arrows, Delete, function keys), Backspace, Enter and Tab keep their
 * meaning; control letters (the clipboard shortcuts) are dropped, as they
 * would bring in text the filter never sees. Input methods are
 * switched off on the field, so composed text cannot slip past. Text that
 * arrives otherwise (pasted, set by the program) is checked before it is
 * written, not here.
 */
class NumberFilter : public QObject
{
    Q_OBJECT

public:
    enum class Kind {
        /** The digits 0 to 9. */
        Digits,
        /** Digits and one decimal point. */
        Decimal,
        /** Digits and the decimal point, as often as typed (price fields). */
        Price,
    };

    /** Installs a filter of \a kind on \a field (a line edit or an editable combo box), replacing
     * its earlier one. */
    static void install(QWidget *field, Kind kind);
    /**
     * Returns true when the character(s) \a typed may go into a field of
     * \a kind that holds \a current with \a selected of it selected.
     */
    static bool admits(Kind kind, const QString &typed, const QString &current = {},
                       const QString &selected = {});
    /** Returns the kind installed on \a field, or false when it has none. */
    static bool kindOf(const QWidget *field, Kind *kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NumberFilter(Kind kind, QObject *parent);
    Kind m_kind;
};
