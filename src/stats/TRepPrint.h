#pragma once

#include "WindowBases.h"

class DataSet;
class DatePicker;
class ProjectGrid;
class QPushButton;
class QRadioButton;

/**
 * "综合报表": the combined report of the query window's current result list
 * or of the branch's consignments of a range of input days. The lines are
 * listed by agent, input day and number with their totals in the grid's
 * footer, printed as the landscape "综合报表" with a subtotal per day and per
 * agent and the grand total, and exported with every column to an Excel
 * sheet by users holding the export right. Read only.
 */
class TRepPrint : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TRepPrint(MainHost *host, QWidget *parent = nullptr);
    ~TRepPrint() override;

    QRadioButton *RbResult = nullptr; ///< "当前查询结果"
    QRadioButton *RbRange = nullptr;  ///< "按录入日期"
    DatePicker *DpInputFrom = nullptr;
    DatePicker *DpInputTo = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExport = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    ProjectGrid *DbgEhRepPrint = nullptr;

    /** Returns the lines shown. */
    DataSet *lines() const { return m_list; }

    /** Reads the lines of the source chosen. */
    void bsSkinSpbtnFindClick();
    /** Shows the printed report in the preview. */
    void bsSkinSpbtnPrintClick();
    /** Writes the lines with every column to an Excel sheet the user names. */
    void bsSkinSpbtnExportClick();

private:
    void info(const QString &text);

    DataSet *m_list = nullptr;
    QString m_source; // what the lines are, as the report heads them
};

/** Opens the "综合报表" window, or brings the open one to the front. */
TRepPrint *openRepPrint(MainHost *host);
