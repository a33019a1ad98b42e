/*
 * Fills combo boxes from a query and empties entry controls. ClearInputs() passes each direct
 * child to ClearInput(), which finds the control's type by trying one cast after another, so
 * labels and panels match no branch and stay as they are.
 */
#include "FormRoutines.h"

#include "Public.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

bool FillComboFromQuery(QComboBox *combo, const QString &sql)
{
    if (!combo)
        return false;
    QStringList items;
    const bool any = QueryFirstColumn(sql, items);
    combo->addItems(items);
    return any;
}

bool FillDBComboFromQuery(QComboBox *combo, const QString &sql)
{
    return FillComboFromQuery(combo, sql);
}

void ClearInput(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->clear();
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable()) {
            // Text can be typed while the index is already -1; setting -1 then changes nothing, so
            // the text is cleared separately.
            c->setCurrentIndex(-1);
            c->clearEditText();
        } else {
            // A drop-down list keeps no text of its own.
            c->setCurrentIndex(c->findText(QString()));
        }
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        t->clear();
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        p->clear();
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        b->setChecked(false);
    }
}

void ClearInputs(QWidget *container)
{
    if (!container)
        return;
    const auto children = container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        ClearInput(w);
}
