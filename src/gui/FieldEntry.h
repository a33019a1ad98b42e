#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

/**
 * The entry behaviour shared by the fields of a window: the field with the
 * focus is painted in the entry colour and gets its standard colour back on
 * leaving; Enter and Down move to the next control in tab order, Up to the
 * previous one (wrapping within the window), except that Up and Down keep
 * their list meaning in combo boxes. A field may run an action on Enter
 * instead of moving on (the last field of a short dialog).
 *
 * One object serves a window: create it with the window, then install it on
 * each entry field.
 */
class FieldEntry : public QObject
{
    Q_OBJECT

public:
    enum Option {
        NoOption = 0,
        /**
         * For windows that show read-only fields in a colour of their own:
         * paint a field only when it has the standard colour, and restore
         * only a field that has the entry colour.
         */
        KeepOtherColours = 0x1,
        /** Data-bound combo boxes keep Up and Down for their list, like plain ones. */
        BoundCombosKeepArrows = 0x2,
    };
    Q_DECLARE_FLAGS(Options, Option)

    /** How a field takes part. */
    enum class Handling {
        /** Colour and keys (the usual). */
        ColourAndKeys,
        /** Colour only; the field keeps its own keys (a memo where Enter starts a new line). */
        ColourOnly,
    };

    /** Serves the fields of \a window; moving the focus stays inside it. */
    explicit FieldEntry(QWidget *window, Options options = NoOption);

    /** Installs the behaviour on \a field. */
    void install(QWidget *field, Handling handling = Handling::ColourAndKeys);
    /** Installs the behaviour on each of \a fields. */
    void install(std::initializer_list<QWidget *> fields,
                 Handling handling = Handling::ColourAndKeys);
    /** Makes Enter in \a field run \a action instead of moving on (Up and Down still move). */
    void setEnterAction(QWidget *field, std::function<void()> action);

    /**
     * Makes \a field run \a action each time the focus moves into it (not when
     * its own list closes or the window comes back to the front); the action
     * may move the focus on. Wrap it in Guard when it can fail.
     */
    void setFocusAction(QWidget *field, std::function<void()> action);
    /** Returns the options given at construction. */
    Options options() const { return m_options; }

    /** Moves the focus from \a from to the next control in tab order; returns it (or nullptr). */
    QWidget *focusNext(QWidget *from);
    /** Moves the focus from \a from to the previous control in tab order; returns it (or nullptr).
     */
    QWidget *focusPrevious(QWidget *from);

    /** Returns the entry colour, a light blue (red 190, green 225, blue 243). */
    static QColor entryColour() { return QColor(190, 225, 243); }
    /** Returns the standard colour of an entry field such as \a field. */
    static QColor standardColour(const QWidget *field);
    /** Returns the colour a field is painted in (its base colour). */
    static QColor fieldColour(const QWidget *field);
    /** Paints \a field in \a colour. */
    static void setFieldColour(QWidget *field, const QColor &colour);

    /**
     * Sets the test that tells a data-bound combo box from a plain one. The
     * default test looks for the dynamic property "boundCombo" set to true.
     */
    static void setBoundComboTest(std::function<bool(const QWidget *)> test);
    /** Returns true when \a field keeps Up and Down for its own list under \a options. */
    static bool keepsArrows(const QWidget *field, Options options);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field {
        Handling handling = Handling::ColourAndKeys;
        std::function<void()> enterAction;
        std::function<void()> focusAction;
    };

    QWidget *step(QWidget *from, bool forward) const;
    void entered(QWidget *field);
    void left(QWidget *field);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_painted;
    Options m_options;
    QHash<QObject *, Field> m_fields;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FieldEntry::Options)
