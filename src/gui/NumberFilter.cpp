/*
 * Keeps number fields to digits and points by judging key presses before the field sees them.
 * install() hangs one filter object under the field as its child and records the kind as a
 * property, which kindOf() reads back. Typing and pasting both end in admits(), the one rule,
 * which weighs the new characters against the field's text and selection.
 */
#include "NumberFilter.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace
{

const char *const kKindProperty = "numberFilterKind";

// QChar::isDigit() would also take the digits of other scripts, such as full-width ones, so the
// range is spelled out.
bool isDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// A combo box and its line edit share one filter, so the watched object can be either. A combo box
// that is not editable yields null.
QLineEdit *lineEditOf(QObject *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->lineEdit();
    return nullptr;
}

} // namespace

NumberFilter::NumberFilter(Kind kind, QObject *parent) : QObject(parent), m_kind(kind) {}

void NumberFilter::install(QWidget *field, Kind kind)
{
    if (!field)
        return;
    // A field has one filter: a later install replaces the earlier one.
    for (NumberFilter *old : field->findChildren<NumberFilter *>(Qt::FindDirectChildrenOnly))
        delete old;
    // As a child the filter dies with the field, and the search above finds it again.
    auto *filter = new NumberFilter(kind, field);
    field->installEventFilter(filter);
    // An editable combo box types into its line edit.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setInputMethodHints(kind == Kind::Digits ? Qt::ImhDigitsOnly
                                                    : Qt::ImhFormattedNumbersOnly);
    field->setProperty(kKindProperty, int(kind));
}

bool NumberFilter::kindOf(const QWidget *field, Kind *kind)
{
    const QVariant v = field ? field->property(kKindProperty) : QVariant();
    // Digits is stored as 0, so a missing property is told by validity, not by value.
    if (!v.isValid())
        return false;
    if (kind)
        *kind = Kind(v.toInt());
    return true;
}

// Example: with "1.5" in a Decimal field a second point is refused, but it goes in while ".5" is
// selected, since it replaces the old one.
bool NumberFilter::admits(Kind kind, const QString &typed, const QString &current,
                          const QString &selected)
{
    // A decimal point already in the text counts unless the typing replaces it.
    bool point = kind == Kind::Decimal && current.contains(QLatin1Char('.')) &&
                 !selected.contains(QLatin1Char('.'));
    for (const QChar ch : typed) {
        // A control character sent along with a key is no typed character and does not block it.
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            continue;
        if (isDigit(ch))
            continue;
        if (ch == QLatin1Char('.') && kind == Kind::Price)
            continue;
        if (ch == QLatin1Char('.') && kind == Kind::Decimal && !point) {
            point = true;
            continue;
        }
        return false;
    }
    return true;
}

// Returning true swallows the key, false lets the field handle it.
bool NumberFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool control = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const QString text = key->text();
    // Selecting, copying and undoing keep their meaning. A paste brings in
    // text the typing filter never sees: it goes in when the field would
    // take it typed (spaces around it dropped), and not at all otherwise.
    // Other control letters are dropped.
    if (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy) ||
        key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))
        return false;
    if (key->matches(QKeySequence::Paste)) {
        if (QLineEdit *edit = lineEditOf(watched); edit && !edit->isReadOnly()) {
            const QString pasted = QGuiApplication::clipboard()->text().trimmed();
            if (!pasted.isEmpty() &&
                admits(m_kind, pasted, edit->text(), edit->selectedText()))
                edit->insert(pasted);
        }
        // Swallowed in either case: the text is already inserted, and passing the key on would
        // paste it again.
        return true;
    }
    // Must stay below the shortcuts above, which are control letters too.
    if (control && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        return true;
    if (text.isEmpty() || (control && !text.at(0).isPrint()))
        return false;
    if (mods & Qt::AltModifier)
        return true;
    const QLineEdit *edit = lineEditOf(watched);
    const QString current = edit ? edit->text() : QString();
    const QString selected = edit ? edit->selectedText() : QString();
    return !admits(m_kind, text, current, selected);
}
