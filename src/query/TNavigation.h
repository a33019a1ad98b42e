#pragma once

#include <array>
#include <optional>

#include "NavigationRules.h"
#include "WindowBases.h"

#include <QRect>
#include <QString>

class DataSet;
class FieldEntry;
class ProjectGrid;
class QAction;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

/**
 * The query window "数据导航": the grid over the shared result set
 * SmpDsGoodsInfo with two totals lines under it. The current row is painted
 * in the colour of its state with a hint, a click on a title sorts, the
 * popup copies a cell or opens the signatory panel, a double click shows
 * the current agent's totals, the locate panel finds a consignment by
 * number or consignee, and F1 to F8 run the main window's commands
 * (through the window's host).
 *
 * Its existence is the client's test that a query has been run
 * (windowRef<TNavigation>(), which the delivery desk asks too).
 */
class TNavigation : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TNavigation(MainHost *host, QWidget *parent = nullptr);
    ~TNavigation() override;

    /**
     * Returns the place of the window in the main window's client area: the
     * top left corner, the client's width, and its height less the status
     * bar, the menu bar and the two toolbar docks.
     */
    static QRect navigationGeometry(const MainMetrics &m);

    /** Returns the result set the window shows (SmpDsGoodsInfo; nullptr without the data module).
     */
    DataSet *goods() const;

    // --- the grid and its popup ---------------------------------------------------------------
    ProjectGrid *dbgrdgoodsinfo = nullptr;
    QMenu *PmNvg = nullptr;
    QAction *MiCopy = nullptr;          ///< "复制"
    QAction *PmSignatoryInfo = nullptr; ///< "签收信息"

    // --- what the main window asks of the window ---------------------------------------------
    /** Returns true when the grid is shown (a search or refresh found rows). */
    bool isGridShown() const;
    /** Shows or hides the grid. */
    void showGrid(bool visible);
    /**
     * Shows the locate panel in its locate mode (number and consignee), centred
     * on the grid, with the focus in EdtId.
     */
    void showLocatePanel();
    /**
     * Shows the locate panel in its delete mode (the reason memo, whose text
     * stays from the last time), centred on the grid, with the focus in
     * MemDelete.
     */
    void showDeletePanel();

    // --- totals lines --------------------------------------------------------------------------
    QFrame *total1 = nullptr;
    QFrame *total2 = nullptr;
    /** Number of panels of each totals line. */
    static constexpr int kTotalsPanels = 15;
    /** Number of value panels of both lines together. */
    static constexpr int kTotalsValues = 10;
    /**
     * Returns panel \a index (0 to 14) of totals line \a line (1 or 2):
     * label, value and unit in turn, so the values are panels 1, 4, 7, 10
     * and 13. Its objectName is "total1_4" and the like.
     */
    QLabel *totalsPanel(int line, int index) const;
    /**
     * Returns value panel \a i (0 to 9) in line order: 票数, 件数, 重量,
     * 到付, 预付 on the first line, 中转, 提送, 运费, 收银, 毛利 on the second.
     */
    QLabel *totalsValue(int i) const;
    /**
     * Writes the ten values of the totals line in the order of totalsValue(),
     * each in its shortest general form (FloatText). The combined search is
     * the writer: it hands over CombinedSearch::TotalsLine as values.data().
     */
    void setTotals(const double values[kTotalsValues]);
    /**
     * Takes \a share (one row's values, as CombinedSearch::rowTotals() gives
     * them) off the totals shown: the line follows a row deleted from the list.
     */
    void subtractTotals(const double share[kTotalsValues]);
    /** Empties every value panel. */
    void clearTotals();

    // --- locate panel (and the deletion reason) -----------------------------------------------
    QFrame *PaLocateDel = nullptr;
    QLabel *LaID = nullptr;
    QLineEdit *EdtId = nullptr;
    QLabel *LaInfo = nullptr;
    QLineEdit *EdtInfo = nullptr;
    QLabel *LaDelete = nullptr;
    QPlainTextEdit *MemDelete = nullptr;
    QPushButton *SpbtnOk = nullptr;
    QPushButton *SpbtnCancel = nullptr;

    // --- signatory panel -----------------------------------------------------------------------
    QFrame *PaSignatory = nullptr;
    QLineEdit *EdtNumID = nullptr;
    QLineEdit *EdtSignatory = nullptr;
    QLineEdit *EdtSignForDate = nullptr;
    QDateEdit *DtpSignForDate = nullptr;
    QPlainTextEdit *MemRemark = nullptr;
    QPushButton *SpbtnSave = nullptr;
    QPushButton *SpbtnCancelSave = nullptr;

    // --- agent totals panel --------------------------------------------------------------------
    QFrame *PaConsignDate = nullptr;
    QLabel *LaConsign = nullptr;
    QLineEdit *EdtRedCount = nullptr;
    QLineEdit *EdtGoodCount = nullptr;
    QLineEdit *EdtGoodWeight = nullptr;
    QLineEdit *EdtArriveFreight = nullptr;
    QLineEdit *EdtForeordainFreight = nullptr;
    QLineEdit *EdtCharge = nullptr;
    QLineEdit *EdtTotal = nullptr;

    // --- state ---------------------------------------------------------------------------------
    /** Returns the field sorted by the last title click that is remembered ("" when none). */
    QString lastSortedField() const;
    /** Returns the title clicks since the memory was last cleared. */
    int sortClickCount() const;
    /** Returns the colour and hint of the current row (the last rule when there is no row). */
    NavigationRules::RowState currentRowState() const;
    /** Returns the grid's hint: that of the current row, "" when there is none. */
    QString gridHint() const;

    // --- handlers ------------------------------------------------------------------------------
    /** Runs function key \a key (Qt::Key_F1 ...); returns true when it is one of the window's. */
    bool FormKeyDown(int key);
    /** Sorts by \a column, remembering the field for the next click. */
    void dbgrdgoodsinfoTitleClick(int column);
    /** Shows the current agent's totals centred on the grid. */
    void dbgrdgoodsinfoDblClick();
    /**
     * Fills the agent panel with the totals of the current row's agent within
     * the result set and shows it centred on the grid. Returns false, showing
     * nothing, when the result set is closed or empty; a database failure is
     * shown in the standard error box.
     */
    bool ShowConsignTotals();
    void PaConsignDateClick();
    /** Puts the current row's value of the grid's current column on the clipboard. */
    void MiCopyClick();
    /** "确定" of the locate panel: locates (or deletes, in delete mode). */
    void SpbtnOkClick();
    void SpbtnCancelClick();
    void PaLocateDelClick();
    /** Shows the signatory panel centred on the grid, focus in the number. */
    void PmSignatoryInfoClick();
    /** "保存" of the signatory panel. */
    void SpbtnSaveClick();
    void SpbtnCancelSaveClick();
    void PaSignatoryClick();
    /** Writes the picker's date and the local time into EdtSignForDate. */
    void dtpSignForDateChange();

Q_SIGNALS:
    /**
     * "确定" of the locate panel in its delete mode (the reason memo shown):
     * the deletion of the current consignment with the reason in MemDelete.
     */
    void deleteRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildGrid();
    void buildTotals();
    void buildLocatePanel();
    void buildSignatoryPanel();
    void buildConsignPanel();
    void cancelPending();
    void onGoodsReset();
    void info(const QString &text);
    void followArea();
    void showLocateDel(bool deleting);

    FieldEntry *m_entry = nullptr;
    QLabel *m_totals[2][kTotalsPanels] = {};
    /** The values shown (none after clearTotals()). */
    std::optional<std::array<double, kTotalsValues>> m_totalsShown;
};

/** Opens the query window, or brings the open one to the front; returns it. */
TNavigation *openNavigation(MainHost *host);

/**
 * Writes the query window's grid to the Excel file \a path: the grid's
 * columns in order with their titles, every row of the result set. Returns
 * true when the file is complete; otherwise shows the exporter's reason in an
 * information box and returns false. Without a query window or with its
 * result set closed, does nothing and returns false.
 */
bool exportQueryGrid(const QString &path);
