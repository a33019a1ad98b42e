#pragma once

#include <QLabel>
#include <QPointer>

#include "DataSet.h"

/**
 * The label that tells the user what a window's dataset is doing: browsing
 * in blue, editing or adding in red. It shows its first text until the
 * dataset's state first changes.
 */
class StateLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StateLabel(QWidget *parent = nullptr);

    /** Follows \a dataSet's state, showing \a initialText (in the browse colour) until it changes.
     */
    void watch(DataSet *dataSet, const QString &initialText = QStringLiteral("浏览。。"));
    /** Shows the text and colour of the dataset's present state. */
    void update();

private:
    void showText(const QString &text, quint32 rgb);
    QPointer<DataSet> m_ds;
};
