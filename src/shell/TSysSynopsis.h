#pragma once

#include "WindowBases.h"

#include <QRect>
#include <QSize>

class QLabel;

/**
 * The introduction window "系统简介" shown after the login: 400 × 350,
 * always on top, centred on the main window, with the installation's
 * introduction text in large bold red type. It is freed when it closes.
 */
class TSysSynopsis : public TChildBasic1
{
    Q_OBJECT

public:
    /**
     * Creates the window showing \a text (an empty text gives a short
     * greeting), placed by placement() for a main window of \a mainSize.
     */
    TSysSynopsis(const QString &text, const QSize &mainSize, MainHost *host,
                 QWidget *parent = nullptr);
    ~TSysSynopsis() override;

    QLabel *LaSynopsis = nullptr;
    /** Under the introduction: the program, its version, the database in use and the company. */
    QLabel *LaDetails = nullptr;

    /**
     * Returns the place of the window for a main window of \a mainSize:
     * 400 × 350 at ((width − 400) / 2, (height − 350) / 2), the halves
     * rounded toward zero.
     */
    static QRect placement(const QSize &mainSize);
};
