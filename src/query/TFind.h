#pragma once

#include "CombinedSearch.h"
#include "Config.h"
#include "WindowBases.h"

#include <QString>

#include <array>
#include <functional>

class FieldEntry;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

/**
 * The combined search window (caption "数据查询"): thirty-six condition rows
 * over the consignments of the user's address and thirteen searches over
 * them. The plain and fixed-purpose searches load SmpDsGoodsInfo and fill the
 * query window's totals line; the bill search loads SmpDsReckoning and hands
 * over to the bill screen. A search that finds rows closes the window; one
 * that finds none says so and leaves the window open with its conditions.
 *
 * The totals and the grid it shows are the query window's (when it is open);
 * the bill screen is the main window's command MiReckoningExport, run through
 * the window's host.
 *
 * A child window that fills the main window's client area. Controls carry
 * their names as objectName; the edits and combo boxes of rows 1 to 35 that
 * "取消" empties carry the dynamic property "Tag" = 100.
 */
class TFind : public TChildBasic0
{
    Q_OBJECT

public:
    /**
     * Builds the window: reads DelayDays from config.ini in \a configFolder,
     * fills the agent and destination lists from the current-user record and
     * sets the default dates.
     */
    TFind(const QString &configFolder, MainHost *host, QWidget *parent = nullptr);
    ~TFind() override;

    /**
     * Returns the place of the window for the main window's sizes \a m: the
     * client origin, the client width, and the client height less the status
     * bar, the menu bar and both toolbar docks.
     */
    static QRect findGeometry(const MainMetrics &m);

    /** Returns DelayDays as read at creation. */
    int delayDays() const { return m_delayDays; }
    /** Returns the values of the condition rows as the controls hold them. */
    CombinedSearch::Conditions conditions() const;

    /** Returns the match mode: 0 模糊, 1 精确. */
    int matchMode() const;
    /** Sets the match mode (0 or 1). */
    void setMatchMode(int index);

    // --- handlers ------------------------------------------------------------
    /** Puts the server time into the pickers and the default range into the input-date edits. */
    void SetDefaultDates();
    /** The plain search ("查询", F1). */
    void bsSkinSpbtnFilterClick();
    /** The fixed-purpose search \a which. */
    void fixedSearchClick(CombinedSearch::FixedSearch which);
    /** The bill search ("帐单查询"). */
    void bsSkinSpbtnReckoningFilterClick();
    /** Clears the conditions ("取消", F2): rate, "无款收" and the log memo stay. */
    void bsSkinSpbtnClearClick();

    // --- rows 1-6 ------------------------------------------------------------
    QLineEdit *EdtGoodsCountFrom = nullptr;
    QLineEdit *EdtGoodsCountTo = nullptr;
    QLineEdit *EdtArrivedCountFrom = nullptr;
    QLineEdit *EdtArrivedCountTo = nullptr;
    QLineEdit *EdtComeInCountFrom = nullptr;
    QLineEdit *EdtComeInCountTo = nullptr;
    QLineEdit *EdtPrintCountFrom = nullptr;
    QLineEdit *EdtPrintCountTo = nullptr;
    QLineEdit *EdtNumIDFrom = nullptr;
    QLineEdit *EdtNumIDTo = nullptr;
    QComboBox *cbxratetype = nullptr;
    QLineEdit *edtrate = nullptr;

    // --- rows 7-13 -----------------------------------------------------------
    QComboBox *CbxArrivedState = nullptr;
    QComboBox *CbxInformState = nullptr;
    QComboBox *CbxDeliverMode = nullptr;
    QComboBox *CbxDeliverRequest = nullptr;
    QComboBox *CbxLabelState = nullptr;
    QCheckBox *bsSkinChbTotalMoney = nullptr;
    QComboBox *CbxUpdateTime = nullptr;

    // --- rows 14-20: edits and their pickers -----------------------------------
    QLineEdit *EdtInputDateFrom = nullptr;
    QLineEdit *EdtInputDateTo = nullptr;
    QLineEdit *EdtArrivedDateFrom = nullptr;
    QLineEdit *EdtArrivedDateTo = nullptr;
    QLineEdit *EdtDeliverDateFrom = nullptr;
    QLineEdit *EdtDeliverDateTo = nullptr;
    QLineEdit *EdtMatchCarDateFrom = nullptr;
    QLineEdit *EdtMatchCarDateTo = nullptr;
    QLineEdit *EdtGetMoneyDateFrom = nullptr;
    QLineEdit *EdtGetMoneyDateTo = nullptr;
    QLineEdit *EdtConfirmDateFrom = nullptr;
    QLineEdit *EdtConfirmDateTo = nullptr;
    QLineEdit *EdtSettleAccountsDateFrom = nullptr;
    QLineEdit *EdtSettleAccountsDateTo = nullptr;
    /** The fourteen pickers, DtpInputDateFrom ... DtpSettleAccountsDateTo, each beside its edit. */
    QList<QDateEdit *> datePickers() const;

    // --- rows 21-36 ----------------------------------------------------------
    QLineEdit *EdtWaybill = nullptr;
    QLineEdit *EdtBillID = nullptr;
    QComboBox *CbxConsign = nullptr;
    QLineEdit *EdtTransit = nullptr;
    QLineEdit *EdtScheduledFlight = nullptr;
    QLineEdit *EdtConsigneeInfo = nullptr;
    QComboBox *CbxDirection = nullptr;
    QComboBox *CbxFactDirection = nullptr;
    QLineEdit *EdtMotorman = nullptr;
    QLineEdit *EdtSignatory = nullptr;
    QLineEdit *EdtPrintMan = nullptr;
    QLineEdit *EdtGetMoneyMan = nullptr;
    QLineEdit *EdtConfirmMan = nullptr;
    QLineEdit *EdtSettleAccountsMan = nullptr;
    QLineEdit *edtdutyman = nullptr;
    QPlainTextEdit *MemFlowNote = nullptr;

    QGroupBox *bsSkinRgCondition = nullptr;
    /** The search animation, shown while a search runs. */
    QProgressBar *Aim = nullptr;

    // --- buttons --------------------------------------------------------------
    QToolButton *bsSkinSpbtnFilter = nullptr;
    QToolButton *bsSkinSpbtnMerchandise = nullptr;
    QToolButton *bsSkinSpbtnInformState = nullptr;
    QToolButton *bsSkinSpbtnOvertime = nullptr;
    QToolButton *bsSkinSpbtnMatchCar = nullptr;
    QToolButton *bsSkinSpbtnArrivedCount = nullptr;
    QToolButton *bsSkinSpbtnReckoningFilter = nullptr;
    QToolButton *bsSkinSpbtnConfirm = nullptr;
    QToolButton *bstbtnnosingle = nullptr;
    QToolButton *bsSkinSpbtnShouldSA = nullptr;
    QToolButton *bstbtnsingleok = nullptr;
    QToolButton *bsSkinSpbtnSettleAccounts = nullptr;
    QToolButton *bsSkinSpbtnArrearage = nullptr;
    QToolButton *bsSkinSpbtnClear = nullptr;
    QToolButton *bsSkinSpbtnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void fillLists();
    void connectHandlers();
    /** Builds C; on a value the search cannot use, says so and returns false. */
    bool buildCondition(QString *condition);
    /** Shows the result of a consignment search: totals, grid, close or message. */
    void finishGoodsSearch(const CombinedSearch::Outcome &outcome);
    /** Builds the condition, runs \a search with it into SmpDsGoodsInfo and shows the outcome. */
    void
    runGoodsSearch(const std::function<CombinedSearch::Outcome(const QString &condition)> &search);
    void notFound();
    void beginSearch();
    void endSearch();

    int m_delayDays = 2;
    FieldEntry *m_entry = nullptr;
    QButtonGroup *m_matchGroup = nullptr;
    QList<QDateEdit *> m_pickers;
};

/**
 * Opens the combined search (one instance; an open one comes to the front)
 * with the settings of \a configFolder and returns it.
 */
TFind *openFind(MainHost *host, const QString &configFolder = programFolder());
