#include "FieldEntry.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

namespace
{

std::function<bool(const QWidget *)> &boundComboTest()
{
    static std::function<bool(const QWidget *)> test = [](const QWidget *w) {
        return w && w->property("boundCombo").toBool();
    };
    return test;
}

} // namespace

FieldEntry::FieldEntry(QWidget *window, Options options)
    : QObject(window), m_window(window), m_options(options)
{
}

void FieldEntry::install(QWidget *field, Handling handling)
{
    if (!field)
        return;
    if (!m_fields.contains(field)) {
        field->installEventFilter(this);
        connect(field, &QObject::destroyed, this, [this](QObject *o) { m_fields.remove(o); });
    }
    m_fields[field].handling = handling;
}

void FieldEntry::setFocusAction(QWidget *field, std::function<void()> action)
{
    if (!field)
        return;
    install(field, m_fields.value(field).handling);
    m_fields[field].focusAction = std::move(action);
}

void FieldEntry::install(std::initializer_list<QWidget *> fields, Handling handling)
{
    for (QWidget *f : fields)
        install(f, handling);
}

void FieldEntry::setEnterAction(QWidget *field, std::function<void()> action)
{
    if (!field)
        return;
    install(field, m_fields.value(field).handling);
    m_fields[field].enterAction = std::move(action);
}

QColor FieldEntry::standardColour(const QWidget *field)
{
    return QApplication::palette(field).color(QPalette::Active, QPalette::Base);
}

QColor FieldEntry::fieldColour(const QWidget *field)
{
    return field->palette().color(QPalette::Active, QPalette::Base);
}

void FieldEntry::setFieldColour(QWidget *field, const QColor &colour)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, colour);
    // A drop-down list without an edit part is drawn as a button: colour that
    // too, and give it its own button colour back with the standard colour.
    auto *combo = qobject_cast<QComboBox *>(field);
    if (combo && !combo->isEditable()) {
        p.setColor(QPalette::Button, colour == standardColour(field)
                                         ? QApplication::palette(field).color(QPalette::Button)
                                         : colour);
    }
    field->setPalette(p);
}

void FieldEntry::setBoundComboTest(std::function<bool(const QWidget *)> test)
{
    if (test)
        boundComboTest() = std::move(test);
}

bool FieldEntry::keepsArrows(const QWidget *field, Options options)
{
    if (!field)
        return false;
    if (boundComboTest()(field))
        return options.testFlag(BoundCombosKeepArrows);
    return qobject_cast<const QComboBox *>(field) != nullptr;
}

QWidget *FieldEntry::step(QWidget *from, bool forward) const
{
    if (!from || !m_window)
        return nullptr;
    // The focus chain runs through the whole top-level window; only the
    // controls of this window that take part in tabbing count, and the chain
    // being circular gives the wrap from the last control to the first.
    QWidget *w = from;
    for (int guard = 0; guard < 100000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (w == m_window || !m_window->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())
            continue;
        if (!w->isEnabled() || !w->isVisibleTo(m_window))
            continue;
        return w;
    }
    return nullptr;
}

QWidget *FieldEntry::focusNext(QWidget *from)
{
    QWidget *w = step(from, true);
    if (w)
        w->setFocus(Qt::TabFocusReason);
    return w;
}

QWidget *FieldEntry::focusPrevious(QWidget *from)
{
    QWidget *w = step(from, false);
    if (w)
        w->setFocus(Qt::BacktabFocusReason);
    return w;
}

void FieldEntry::entered(QWidget *field)
{
    // Focus can leave a field without a matching focus-out (the window is
    // deactivated, then another of its fields is clicked), so the colour is
    // also handed on here.
    if (m_painted && m_painted != field && !m_painted->hasFocus()) {
        QWidget *old = m_painted;
        m_painted = nullptr;
        left(old);
    }
    if (m_options.testFlag(KeepOtherColours) && fieldColour(field) != standardColour(field))
        return;
    setFieldColour(field, entryColour());
    m_painted = field;
}

void FieldEntry::left(QWidget *field)
{
    if (m_painted == field)
        m_painted = nullptr;
    if (m_options.testFlag(KeepOtherColours) && fieldColour(field) != entryColour())
        return;
    setFieldColour(field, standardColour(field));
}

bool FieldEntry::eventFilter(QObject *watched, QEvent *event)
{
    auto it = m_fields.find(watched);
    if (it == m_fields.end())
        return QObject::eventFilter(watched, event);
    auto *field = static_cast<QWidget *>(watched);

    switch (event->type()) {
    case QEvent::FocusIn: {
        entered(field);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (it->focusAction && reason != Qt::PopupFocusReason &&
            reason != Qt::ActiveWindowFocusReason) {
            // A copy: the action may close the window and so this filter's entry.
            const std::function<void()> action = it->focusAction;
            action();
        }
        break;
    }
    case QEvent::FocusOut: {
        // A list dropping down or another window coming to the front does not
        // leave the field: it keeps its colour until the focus really moves.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            left(field);
        break;
    }
    case QEvent::KeyPress: {
        if (it->handling != Handling::ColourAndKeys)
            break;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (it->enterAction) {
                // Copy first: the action may close the window and with it this object.
                const std::function<void()> action = it->enterAction;
                action();
            } else {
                focusNext(field);
            }
            return true;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            if (keepsArrows(field, m_options))
                break;
            if (key == Qt::Key_Down)
                focusNext(field);
            else
                focusPrevious(field);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
