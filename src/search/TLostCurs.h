#pragma once

#include "LostCustomers.h"
#include "WindowBases.h"

class DataSet;
class DatePicker;
class ProjectGrid;
class QPushButton;
class QSpinBox;
class QTabWidget;

/**
 * "流失客户": the agents, and on the second page the consignees by name,
 * whose consignments in the recent period fell below a chosen share of the
 * period before it, or who sent nothing for a number of days; sorted by the
 * drop, exported to Excel.
 */
class TLostCurs : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TLostCurs(MainHost *host, QWidget *parent = nullptr);

    DatePicker *DtpEnd = nullptr;   ///< the last day of the recent period
    QSpinBox *SpnDays = nullptr;    ///< length of each period
    QSpinBox *SpnShare = nullptr;   ///< the share, percent
    QSpinBox *SpnStopped = nullptr; ///< days without a consignment
    QPushButton *SpbtnFind = nullptr;
    QPushButton *SpbtnExport = nullptr;
    QPushButton *SpbtnClose = nullptr;
    QTabWidget *PcLost = nullptr;
    ProjectGrid *DbgEhAgents = nullptr;
    ProjectGrid *DbgEhConsignees = nullptr;

    /** Returns the list of agents (0) or consignees (1). */
    DataSet *list(int page) const { return page == 0 ? m_agents : m_consignees; }
    /** Returns the settings as entered. */
    LostCustomers::Settings settings() const;

    void SpbtnFindClick();
    void SpbtnExportClick();

private:
    DataSet *m_agents = nullptr;
    DataSet *m_consignees = nullptr;
};

/** Opens the lost-customers window, or brings the open one to the front. */
TLostCurs *openLostCurs(MainHost *host);
