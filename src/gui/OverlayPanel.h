#pragma once

#include <QFrame>

/**
 * A raised panel that lies hidden over a grid until its window shows it
 * (with centreOver() from FindPanel.h), as the search panels and record
 * cards of the windows do. A double click on its background or on one of
 * its labels emits doubleClicked(); one on a field stays the field's (a
 * read-only field still selects a word). The window decides what the double
 * click does, usually hiding the panel.
 */
class OverlayPanel : public QFrame
{
    Q_OBJECT

public:
    /** Builds the hidden panel named \a name on \a parent. */
    OverlayPanel(QWidget *parent, const QString &name);

Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
