#pragma once

#include "MoneyTotals.h"
#include "WindowBases.h"

class DataSet;
class DatePicker;
class ProjectGrid;
class QPushButton;
class QRadioButton;

/**
 * "帐务分析": the money finance confirmed at the user's branch within a
 * range of confirmation days, totalled per confirming user, per cashier or
 * per payment type, with the grand total in the grid's footer, the export
 * to an Excel sheet and the printed "帐务分析表". Read only: nothing here
 * changes a consignment.
 */
class TConfigTotal : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TConfigTotal(MainHost *host, QWidget *parent = nullptr);
    ~TConfigTotal() override;

    DatePicker *DpConfirmFrom = nullptr;
    DatePicker *DpConfirmTo = nullptr;
    QRadioButton *RgGroup0 = nullptr; ///< "按确收员"
    QRadioButton *RgGroup1 = nullptr; ///< "按收银员"
    QRadioButton *RgGroup2 = nullptr; ///< "按付款方式"
    QPushButton *bsSkinSpbtnFind = nullptr;
    QPushButton *bsSkinSpbtnExport = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    ProjectGrid *DbgEhBasic = nullptr;

    /** Returns the totals shown. */
    DataSet *totals() const { return m_list; }
    /** Returns the grouping chosen. */
    MoneyTotals::GroupBy groupBy() const;

    /** Reads the confirmed consignments of the range and shows their totals. */
    void bsSkinSpbtnFindClick();
    /** Writes the totals shown to an Excel sheet the user names. */
    void bsSkinSpbtnExportClick();
    /** Shows the printed totals in the preview. */
    void bsSkinSpbtnPrintClick();

private:
    void regroup();
    void info(const QString &text);

    DataSet *m_rows = nullptr; // the confirmed consignments last read
    DataSet *m_list = nullptr; // their totals, one row per group
    QString m_from;            // the range last read, for the print
    QString m_to;
};

/** Opens the "帐务分析" window, or brings the open one to the front. */
TConfigTotal *openConfigTotal(MainHost *host);
