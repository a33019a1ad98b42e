/*
 * Keeps input widgets and the current row of a DataSet in step. Dataset signals lead through
 * showRow() or onDataChanged() to show(), which fills the widgets; widget signals lead to
 * written(), which stores the new value. Two flags break the loop between them: m_showing makes
 * written() ignore changes that show() causes, and m_writing makes show() leave the widgets alone
 * while a value is being stored. Number fields are stored as typed; validate() later runs that
 * text through NumberText and stores the result.
 */
#include "FieldBinder.h"

#include "NumberText.h"

#include "DataSet.h"
#include "DatePicker.h"
#include "Decimal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolTip>

namespace
{

// Gives null for a combo box that is not editable and for controls without a line edit, such as a
// check box or memo, so callers must test the result.
QLineEdit *lineEditOf(QWidget *control)
{
    if (auto *e = qobject_cast<QLineEdit *>(control))
        return e;
    if (auto *c = qobject_cast<QComboBox *>(control))
        return c->lineEdit();
    if (auto *d = qobject_cast<DatePicker *>(control))
        return d->lineEdit();
    return nullptr;
}

// The text a number field shows: its shortest exact form, whatever form the
// backend gives it in ("10.00" from one, 10 from the other).
QString numberText(const QVariant &v)
{
    if (DataSet::isNullValue(v))
        return {};
    bool ok = false;
    const Decimal d = Decimal::fromVariant(v, &ok);
    // Text that is no number is shown unchanged, so a wrong entry stays visible for correction.
    return ok ? d.toString() : v.toString();
}

} // namespace

// --- Binding -------------------------------------------------------------------------------

Binding &Binding::integer(const QString &label)
{
    m_kind = Kind::Integer;
    m_label = label;
    // Only a filter() call made earlier in the chain keeps the default filter out; made later, it
    // installs on top of this one.
    if (!m_hasFilter)
        NumberFilter::install(m_control, NumberFilter::Kind::Digits);
    return *this;
}

Binding &Binding::number(const QString &label, int precision, int scale)
{
    // Precision and scale do not restrict typing; they are kept for valueFor(), which checks
    // against them.
    m_kind = Kind::Number;
    m_label = label;
    m_precision = precision;
    m_scale = scale;
    if (!m_hasFilter)
        NumberFilter::install(m_control, NumberFilter::Kind::Decimal);
    return *this;
}

Binding &Binding::filter(NumberFilter::Kind kind)
{
    m_hasFilter = true;
    NumberFilter::install(m_control, kind);
    return *this;
}

namespace
{

// Limits what the user types, not what the field shows: a value stored
// longer (a rate of "0.28" in a field that takes three typed characters)
// must show whole, or a save would write the cut text back.
class TypedLengthLimit : public QObject
{
public:
    TypedLengthLimit(int length, QObject *parent) : QObject(parent), m_length(length) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString t = key->text();
            auto *edit = qobject_cast<QLineEdit *>(watched);
            // Replaced text is taken off first. With a limit of 3 and "0.28" shown, a typed digit
            // gives 4 - 0 + 1 = 5 and is swallowed; with everything selected it gives 4 - 4 + 1 =
            // 1 and passes. Backspace and shortcuts such as Ctrl+V carry no printable text and
            // pass too, so pasted text has to be cut elsewhere.
            if (edit && !t.isEmpty() && t.at(0).isPrint() &&
                edit->text().size() - edit->selectedText().size() + t.size() > m_length)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_length;
};

} // namespace

QString pasteCutText(int length, int dropped)
{
    return QStringLiteral("这一项最多能填 %1 个字，粘贴的内容多出的 %2 个字没有填入。")
        .arg(length)
        .arg(dropped);
}

namespace
{

void tellCut(QWidget *w, int length, int dropped)
{
    QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), pasteCutText(length, dropped), w);
}

// Cuts a pasted text at \a length, keeping the cursor, and says so.
void cutToLength(QLineEdit *e, int length)
{
    const QString t = e->text();
    if (t.size() <= length)
        return;
    // Read before setText(), which moves the cursor to the end. With a limit of 5, a text of 8 and
    // the cursor at 7, it lands at 5 and 3 characters are reported as dropped.
    const int cursor = qMin(e->cursorPosition(), length);
    // setText() does not emit textEdited, so handlers of that signal can call this without
    // re-entering themselves.
    e->setText(t.left(length));
    e->setCursorPosition(cursor);
    tellCut(e, length, int(t.size() - length));
}

} // namespace

void limitTextLength(QWidget *field, int length)
{
    if (!field || length <= 0)
        return;
    if (QLineEdit *e = lineEditOf(field)) {
        e->installEventFilter(new TypedLengthLimit(length, e));
        QObject::connect(e, &QLineEdit::textEdited, e, [e, length](const QString &t) {
            // The signal emitted below comes back in here with the cut text and ends at this test.
            if (t.size() <= length)
                return;
            cutToLength(e, length);
            // The edit signal carries the cut text on to whoever listens.
            emit e->textEdited(e->text());
        });
        return;
    }
    if (auto *m = qobject_cast<QPlainTextEdit *>(field)) {
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [m, length] {
            const QString t = m->toPlainText();
            // Text the program sets while the memo has no focus is left whole. The test also ends
            // the nested call that setPlainText() triggers below.
            if (t.size() <= length || !m->hasFocus())
                return;
            // The end is cut, wherever the user typed: a character inserted in the middle of a
            // full memo pushes out the last one.
            m->setPlainText(t.left(length));
            m->moveCursor(QTextCursor::End);
            tellCut(m, length, int(t.size() - length));
        });
    }
}

Binding &Binding::maxLength(int length)
{
    // The stored length is also what the bind() handlers read to cut pasted text in line edits and
    // memos. Combo boxes and date pickers get only the typing limit from here. A length of 0 or
    // less means no limit.
    m_maxLength = length;
    if (QLineEdit *e = lineEditOf(m_control); e && length > 0)
        e->installEventFilter(new TypedLengthLimit(length, e));
    return *this;
}

Binding &Binding::readOnly(bool on)
{
    // The flag makes written() drop changes as well, whatever the widget does. Controls without a
    // read-only mode, such as combo and check boxes, are disabled instead.
    m_readOnly = on;
    if (auto *d = qobject_cast<DatePicker *>(m_control))
        d->setReadOnly(on);
    else if (auto *e = qobject_cast<QLineEdit *>(m_control))
        e->setReadOnly(on);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(m_control))
        m->setReadOnly(on);
    else if (m_control)
        m_control->setEnabled(!on);
    return *this;
}

QVariant Binding::valueFor(const QString &text, QString *error) const
{
    // Cleared first, so that a caller can take a non-empty error as the only sign of failure.
    if (error)
        error->clear();
    switch (m_kind) {
    case Kind::Text:
        return text;
    case Kind::Integer:
        return NumberText::integer(text, m_label, error);
    case Kind::Number:
        return NumberText::decimal(text, m_label, m_precision, m_scale, error);
    }
    return text;
}

// --- FieldBinder ---------------------------------------------------------------------------

FieldBinder::FieldBinder(DataSet *dataSet, QObject *parent) : QObject(parent), m_ds(dataSet)
{
    // Without a dataset nothing is connected; written() then returns at once and show() has no row
    // to read from.
    if (!m_ds)
        return;
    connect(m_ds, &DataSet::afterScroll, this, &FieldBinder::showRow);
    connect(m_ds, &DataSet::reset, this, &FieldBinder::showRow);
    // A state change raised while written() stores a value does not refill the widgets, because
    // m_writing is set then.
    connect(m_ds, &DataSet::stateChanged, this, &FieldBinder::showRow);
    connect(m_ds, &DataSet::dataChanged, this, &FieldBinder::onDataChanged);
}

FieldBinder::~FieldBinder()
{
    // The binder owns the bindings, so references from bind() and pointers from bindings() end
    // with it.
    qDeleteAll(m_bindings);
}

Binding &FieldBinder::add(QWidget *control, const QString &field)
{
    // Allocated singly, so the reference handed out stays valid while the list grows.
    auto *b = new Binding;
    b->m_control = control;
    b->m_field = field;
    m_bindings.append(b);
    control->setProperty("boundField", field);
    // This runs before the caller can chain number() or integer() onto the result, so a kind set
    // there affects the display from the next show() on.
    show(*b);
    return *b;
}

Binding &FieldBinder::bind(QLineEdit *edit, const QString &field)
{
    Binding &b = add(edit, field);
    // textEdited reports user edits only, so setText() in show() does not come back through here.
    // The binding is looked up at each edit because maxLength() is chained after bind().
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &t) {
        // A text pasted past its length is cut there, and the field says so.
        // A number is never cut: its check at the save tells what is wrong.
        const Binding *binding = bindingOf(edit);
        if (binding && binding->kind() == Binding::Kind::Text && binding->m_maxLength > 0 &&
            t.size() > binding->m_maxLength) {
            cutToLength(edit, binding->m_maxLength);
            // The cut raised no textEdited, so the shortened text has to be stored by hand.
            written(edit, edit->text());
            return;
        }
        written(edit, t);
    });
    return b;
}

Binding &FieldBinder::bind(QPlainTextEdit *memo, const QString &field)
{
    Binding &b = add(memo, field);
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        // Unlike textEdited, textChanged also fires when show() fills the memo.
        if (m_showing)
            return;
        const Binding *binding = bindingOf(memo);
        QString t = memo->toPlainText();
        if (binding && binding->m_maxLength > 0 && t.size() > binding->m_maxLength) {
            t.truncate(binding->m_maxLength);
            const bool was = m_showing;
            // Keeps the nested textChanged from storing the text a second time. The old flag must
            // be back before written() below, which does nothing while m_showing is set.
            m_showing = true;
            memo->setPlainText(t);
            memo->moveCursor(QTextCursor::End);
            m_showing = was;
        }
        written(memo, t);
    });
    return b;
}

Binding &FieldBinder::bind(QComboBox *combo, const QString &field)
{
    combo->setProperty("boundCombo", true);
    Binding &b = add(combo, field);
    if (combo->isEditable() && combo->lineEdit()) {
        connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                [this, combo](const QString &t) { written(combo, t); });
    }
    // Picking from the list (mouse or keys) changes the index, not the typed text.
    connect(combo, qOverload<int>(&QComboBox::activated), this,
            [this, combo](int) { written(combo, combo->currentText()); });
    // Also catches index changes made by the program. Picking another entry raises both signals
    // and stores the same text twice; picking the current entry again raises only activated.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int) {
        if (!m_showing)
            written(combo, combo->currentText());
    });
    return b;
}

Binding &FieldBinder::bind(QCheckBox *check, const QString &field)
{
    Binding &b = add(check, field);
    connect(check, &QCheckBox::toggled, this, [this, check](bool on) {
        // Stored as the integer 1 or 0, not as a bool.
        if (!m_showing)
            written(check, on ? 1 : 0);
    });
    return b;
}

Binding &FieldBinder::bind(DatePicker *date, const QString &field)
{
    Binding &b = add(date, field);
    connect(date, &DatePicker::edited, this, [this, date](const QString &t) { written(date, t); });
    return b;
}

const Binding *FieldBinder::bindingOf(const QWidget *control) const
{
    // A control bound twice resolves to its first binding.
    for (const Binding *b : m_bindings)
        if (b->m_control == control)
            return b;
    return nullptr;
}

QWidget *FieldBinder::controlOf(const QString &field) const
{
    // Field names match in any case, so "QTY" finds a control bound to "qty"; of several controls
    // on one field the first bound wins.
    for (const Binding *b : m_bindings)
        if (b->m_field.compare(field, Qt::CaseInsensitive) == 0)
            return b->m_control;
    return nullptr;
}

QList<const Binding *> FieldBinder::bindings() const
{
    QList<const Binding *> result;
    for (const Binding *b : m_bindings)
        result.append(b);
    return result;
}

QString FieldBinder::controlText(const QWidget *control)
{
    if (auto *d = qobject_cast<const DatePicker *>(control))
        return d->text();
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return e->text();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(control))
        return m->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(control))
        return c->currentText();
    // The same 1 and 0 that the check box writes to its field, here as text.
    if (auto *k = qobject_cast<const QCheckBox *>(control))
        return k->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

void FieldBinder::showRow()
{
    for (Binding *b : m_bindings)
        show(*b);
}

void FieldBinder::onDataChanged(const QString &field)
{
    // An empty field name refreshes every binding.
    for (Binding *b : m_bindings)
        if (field.isEmpty() || b->m_field.compare(field, Qt::CaseInsensitive) == 0)
            show(*b);
}

void FieldBinder::show(Binding &b)
{
    QWidget *c = b.m_control;
    // Refilling during a write would change the text under the user's hands: "10.0", typed on the
    // way to "10.05", would be shortened to "10".
    if (!c || m_writing)
        return;
    QVariant v;
    // With no open dataset, no current row or an unknown field, v stays invalid and the control is
    // not given another row's value.
    if (m_ds && m_ds->isOpen() && m_ds->currentRow() >= 0 && m_ds->fieldIndex(b.m_field) >= 0)
        v = m_ds->value(b.m_field);
    QString text;
    if (b.m_kind == Binding::Kind::Text)
        text = DataSet::isNullValue(v) ? QString() : v.toString();
    else
        text = numberText(v);

    // The previous value is restored at the end, so a nested call cannot clear the flag while an
    // outer one still needs it.
    const bool was = m_showing;
    m_showing = true;
    if (auto *d = qobject_cast<DatePicker *>(c)) {
        d->setText(text);
    } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
        // Unchanged text is not set again, which keeps the cursor and selection where they are.
        if (e->text() != text) {
            e->setText(text);
            // A value wider than its field shows its beginning, not its end.
            e->setCursorPosition(0);
        }
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(c)) {
        if (m->toPlainText() != text)
            m->setPlainText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
        if (combo->isEditable()) {
            const int i = combo->findText(text);
            // For a text outside the list the index is -1, which empties the edit line; the text
            // is then put in directly.
            combo->setCurrentIndex(i);
            if (combo->currentText() != text)
                combo->setEditText(text);
        } else {
            // A value missing from the list shows as no selection, but the row keeps it, because
            // m_showing stops the write.
            combo->setCurrentIndex(combo->findText(text));
        }
    } else if (auto *k = qobject_cast<QCheckBox *>(c)) {
        // Any non-zero number shows as checked; a stored 5 stays 5 until the user toggles the box.
        k->setChecked(!DataSet::isNullValue(v) && v.toInt() != 0);
    }
    m_showing = was;
}

void FieldBinder::written(QWidget *control, const QVariant &value)
{
    if (m_showing || !m_ds || !m_ds->isOpen())
        return;
    const Binding *b = bindingOf(control);
    // Input to a read-only binding or to a field the dataset lacks is dropped silently.
    if (!b || b->m_readOnly || m_ds->fieldIndex(b->m_field) < 0)
        return;
    // Must be set before append(), whose signals could otherwise make show() replace the text
    // being typed.
    m_writing = true;
    try {
        // Typing into an empty list starts its first row.
        if (m_ds->currentRow() < 0 && m_ds->state() == DataSet::Browse)
            m_ds->append();
        // An emptied text becomes null only if the old value was null; if it was "abc", the empty
        // string is stored.
        QVariant v = value;
        // Emptying a field that was empty in the database leaves it as it was.
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty() &&
            DataSet::isNullValue(m_ds->oldValue(b->m_field)))
            v = QVariant();
        m_ds->setValue(b->m_field, v);
    } catch (...) {
        // Left set, the flag would keep show() from ever refreshing the widgets again.
        m_writing = false;
        throw;
    }
    m_writing = false;
}

bool FieldBinder::validate(QString *message, QWidget **control)
{
    if (!m_ds || !m_ds->isOpen() || m_ds->currentRow() < 0)
        return true;
    // Stops at the first fault in binding order; fields checked before it may already hold their
    // converted values.
    for (Binding *b : m_bindings) {
        if (b->m_kind == Binding::Kind::Text || m_ds->fieldIndex(b->m_field) < 0)
            continue;
        const QVariant current = m_ds->value(b->m_field);
        // Values as read from the database are numbers already; only text
        // that came from a control (or the program) is checked.
        if (current.typeId() != QMetaType::QString)
            continue;
        QString error;
        const QVariant v = b->valueFor(current.toString(), &error);
        if (!error.isEmpty()) {
            if (message)
                *message = error;
            if (control)
                *control = b->m_control;
            return false;
        }
        // In any other state the text is only checked and the row stays untouched.
        if (m_ds->state() == DataSet::Edit || m_ds->state() == DataSet::Insert) {
            // The control keeps the text as typed; the converted value appears at the next show().
            m_writing = true;
            m_ds->setValue(b->m_field, v);
            m_writing = false;
        }
    }
    return true;
}
