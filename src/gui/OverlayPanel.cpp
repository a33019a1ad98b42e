#include "OverlayPanel.h"

#include <QMouseEvent>

OverlayPanel::OverlayPanel(QWidget *parent, const QString &name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    hide();
}

void OverlayPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Labels leave double clicks to their parent; fields keep theirs.
    event->accept();
    emit doubleClicked();
}
