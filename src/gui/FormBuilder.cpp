/*
 * Creates named controls in two ways. The FormBuilder methods create a control on the shared
 * parent and append it to the grid, the labelled ones through row(), so fields appear in the order
 * of the calls. The free functions create single controls outside any grid, either unplaced or at
 * a fixed rectangle, and buttonRow() lines up finished buttons.
 */
#include "FormBuilder.h"

#include <QHBoxLayout>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

FormBuilder::FormBuilder(QWidget *parent, QGridLayout *layout) : m_parent(parent), m_layout(layout)
{
}

void FormBuilder::row(const QString &label, QWidget *widget)
{
    // The row count is one past the last row, so nothing already in the grid is overlaid. An empty
    // grid counts one row, so the first field lands in row 1.
    const int r = m_layout->rowCount();
    m_lastLabel = new QLabel(label, m_parent);
    // With a buddy set, a mnemonic in the label text moves the focus to the control.
    m_lastLabel->setBuddy(widget);
    m_layout->addWidget(m_lastLabel, r, 0, Qt::AlignRight | Qt::AlignTop);
    m_layout->addWidget(widget, r, 1);
}

QLineEdit *FormBuilder::edit(const QString &name, const QString &label)
{
    auto *e = new QLineEdit(m_parent);
    e->setObjectName(name);
    row(label, e);
    return e;
}

QComboBox *FormBuilder::combo(const QString &name, const QString &label, const QStringList &items,
                              bool editable)
{
    auto *c = new QComboBox(m_parent);
    c->setObjectName(name);
    c->setEditable(editable);
    // Without this, Enter on free text would add that text to the list.
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Filling an empty combo box selects its first item, so the reset to no selection has to come
    // after addItems().
    c->setCurrentIndex(-1);
    row(label, c);
    return c;
}

QPlainTextEdit *FormBuilder::memo(const QString &name, const QString &label, int height)
{
    auto *m = new QPlainTextEdit(m_parent);
    m->setObjectName(name);
    // Tab moves on to the next control instead of putting a tab character in the memo.
    m->setTabChangesFocus(true);
    m->setMinimumHeight(height);
    row(label, m);
    return m;
}

DatePicker *FormBuilder::date(const QString &name, const QString &label, DatePicker::Form form)
{
    auto *d = new DatePicker(m_parent, form);
    d->setObjectName(name);
    // The inner text box gets a derived name: "start" gives "start_edit".
    d->lineEdit()->setObjectName(name + QStringLiteral("_edit"));
    row(label, d);
    return d;
}

QCheckBox *FormBuilder::check(const QString &name, const QString &caption)
{
    auto *c = new QCheckBox(caption, m_parent);
    c->setObjectName(name);
    // The caption belongs to the box itself, so column 0 stays empty and lastLabel() still returns
    // the label of an earlier row.
    m_layout->addWidget(c, m_layout->rowCount(), 1);
    return c;
}

namespace
{

QPushButton *newButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    QPushButton *b = newButton(parent, name, caption);
    // Two-character captions need no more; narrow windows keep their size.
    b->setMinimumWidth(56);
    return b;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption,
                        const QRect &place)
{
    // No minimum: a form laid out by hand has narrower buttons ("-->").
    QPushButton *b = newButton(parent, name, caption);
    // A minimum width would override the given place: with 56 set, a place 30 wide would still
    // give a button 56 wide.
    b->setGeometry(place);
    return b;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    QLabel *l = makeLabel(parent, name, text);
    l->setGeometry(place);
    return l;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

DatePicker *makeDatePicker(QWidget *parent, const QString &name, const QString &editName,
                           DatePicker::Form form)
{
    auto *d = new DatePicker(parent, form);
    d->setObjectName(name);
    d->lineEdit()->setObjectName(editName);
    return d;
}

QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    // The row has no parent yet; the caller has to add it to a layout or set it on a widget, which
    // then owns it.
    auto *row = new QHBoxLayout;
    for (QPushButton *b : buttons)
        row->addWidget(b);
    return row;
}
