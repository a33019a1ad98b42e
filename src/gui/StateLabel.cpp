/*
 * Keeps a label in step with one dataset at a time: watch() connects its signals to update(),
 * which has Consignment translate the state and showText() apply the result.
 */
#include "StateLabel.h"

#include "Consignment.h"
#include "DataSet.h"

StateLabel::StateLabel(QWidget *parent) : QLabel(parent) {}

void StateLabel::watch(DataSet *dataSet, const QString &initialText)
{
    // Without this, a dataset watched earlier would go on driving the label.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataSet;
    showText(initialText, Consignment::stateLabel(DataSet::Browse).rgb);
    if (!m_ds)
        return;
    connect(m_ds, &DataSet::stateChanged, this, &StateLabel::update);
    // A move, a post or a cancel can end an edit without the label being told otherwise.
    connect(m_ds, &DataSet::afterScroll, this, &StateLabel::update);
}

void StateLabel::update()
{
    if (!m_ds)
        return;
    const Consignment::StateLabel label = Consignment::stateLabel(m_ds->state());
    // When changed is false the present text stays, including the initial one.
    if (label.changed)
        showText(label.text, label.rgb);
}

void StateLabel::showText(const QString &text, quint32 rgb)
{
    setText(text);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(rgb));
    setPalette(p);
}
