#pragma once

#include "DataStat.h"
#include "StatChart.h"
#include "WindowBases.h"

class DataSet;
class DatePicker;
class ProjectGrid;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSplitter;

/**
 * "数据分析": the branch's consignments of a range of input days counted
 * and summed per day, week or month and per group of a dimension, in a list
 * with totals in its footer and, beside it, a chart of one figure per period
 * (bars by the ten largest groups and "其他", stacked or side by side) with
 * a line of a second figure. The list goes to an Excel sheet, the chart to a
 * PNG picture, both to the printed "数据分析表". Read only.
 */
class TDataStat : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TDataStat(MainHost *host, QWidget *parent = nullptr);
    ~TDataStat() override;

    DatePicker *DpInputFrom = nullptr;
    DatePicker *DpInputTo = nullptr;
    QComboBox *CbxPeriod = nullptr;     ///< 按日, 按周, 按月
    QComboBox *CbxDimension = nullptr;  ///< 不分组, 按代理, ...
    QComboBox *CbxBarFigure = nullptr;  ///< the figure of the bars, which also ranks the groups
    QComboBox *CbxLineFigure = nullptr; ///< "无折线" or the figure of the line
    QCheckBox *ChkStacked = nullptr;
    QPushButton *bsSkinSpbtnStat = nullptr;
    QPushButton *bsSkinSpbtnExport = nullptr;
    QPushButton *bsSkinSpbtnChartSave = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    ProjectGrid *DbgEhStat = nullptr;
    QChartView *ChartStat = nullptr;

    /** Returns the list shown. */
    DataSet *list() const { return m_list; }
    /** Returns the table behind the list and the chart. */
    const DataStat::Table &table() const { return m_table; }
    /** Returns what the chart shows now. */
    StatChart::Options chartOptions() const;
    DataStat::Period period() const;
    DataStat::Dimension dimension() const;

    /** Reads the branch's sums of the range and shows them. */
    void bsSkinSpbtnStatClick();
    /** Writes the list to an Excel sheet the user names. */
    void bsSkinSpbtnExportClick();
    /** Writes the chart to a PNG picture the user names. */
    void bsSkinSpbtnChartSaveClick();
    /** Shows the printed statistics with the chart in the preview. */
    void bsSkinSpbtnPrintClick();

private:
    void retabulate();
    void info(const QString &text);
    bool hasData();

    DataSet *m_list = nullptr;
    QList<DataStat::DayRow> m_rows; // the sums last read, per day and group
    bool m_read = false;
    QDate m_from; // the range and grouping last read
    QDate m_to;
    DataStat::Dimension m_dimension = DataStat::Dimension::None;
    DataStat::Table m_table;
};

/** Opens the "数据分析" window, or brings the open one to the front. */
TDataStat *openDataStat(MainHost *host);
