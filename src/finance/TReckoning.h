#pragma once

#include "AgentStatement.h"
#include "WindowBases.h"

class DataSet;
class DatePicker;
class ProjectGrid;
class QComboBox;
class QPushButton;

/**
 * "帐单查询": an agent's statement of account. The consignments of one agent
 * of the user's branch entered within a range of days, each with the freight
 * to collect, the freight agreed with the agent and the balance, the totals
 * in the grid's footer, the export to an Excel sheet and the printed "对帐单"
 * sent to the agent. The list is the data module's SmpDsReckoning, which
 * the combined search's bill search fills before it opens this window.
 * Read only.
 */
class TReckoning : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TReckoning(MainHost *host, QWidget *parent = nullptr);
    ~TReckoning() override;

    QComboBox *CbxConsign = nullptr; ///< the branch's agents
    DatePicker *DpInputFrom = nullptr;
    DatePicker *DpInputTo = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;
    QPushButton *bsSkinSpbtnExport = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    ProjectGrid *DbgEhBasic = nullptr;

    /** Returns the list shown. */
    DataSet *bills() const { return m_list; }

    /** Reads the chosen agent's consignments of the range. */
    void bsSkinSpbtnFindClick();
    /** Writes the list to an Excel sheet the user names. */
    void bsSkinSpbtnExportClick();
    /** Shows the printed statement in the preview. */
    void bsSkinSpbtnPrintClick();

private:
    void info(const QString &text);

    DataSet *m_list = nullptr;
    // What this window's own search asked for; empty while the list holds
    // rows loaded elsewhere.
    AgentStatement::Heading m_searched;
    bool m_loading = false;
};

/** Opens the "帐单查询" window, or brings the open one to the front. */
TReckoning *openReckoning(MainHost *host);
