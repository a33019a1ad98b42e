#pragma once

#include "MaintenancePage.h"
#include "ReferenceData.h"
#include "WindowBases.h"

#include <QList>

class QLineEdit;
class QPushButton;
class QTabWidget;

/**
 * "常用数据": the reference lists of the branch on six pages (agents,
 * carriers, transfer agents, employees, destinations with their rates, the
 * company texts), each one maintenance page over its dataset of the data
 * module. The agents' page also filters by customer-service clerk.
 */
class TUsefulData : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TUsefulData(MainHost *host, QWidget *parent = nullptr);
    ~TUsefulData() override;

    QTabWidget *bsSkinPageControl = nullptr;
    /** The pages in tab order: C, T, G, E, D, A. */
    MaintenancePage *page(ReferenceData::Page page) const;

    QLineEdit *edtman = nullptr;
    QPushButton *bsSkinSpbtnQuery = nullptr;

    /** "查询" of the clerk filter. */
    void bsSkinSpbtnQueryClick();

private:
    MaintenancePage *addPage(ReferenceData::Page which);
    QList<MaintenancePage *> m_pages;
};

/** Opens the reference-data window, or brings the open one to the front. */
TUsefulData *openUsefulData(MainHost *host);
