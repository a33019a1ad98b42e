#pragma once

#include "WindowBases.h"

#include <QRect>

class DataSet;
class DatePicker;
class FieldEntry;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Arrival
{
struct Entry;
}

/**
 * The arrival window "点到": marks the current consignment of the query
 * window's result list (the data module's SmpDsGoodsInfo), or it and every
 * one below it, arrived in the warehouse, or undoes that. It holds no data
 * of its own; the rules are Arrival's. A small window that stays on top of
 * the others, so the list under it can be followed while checking in.
 */
class TGoodsLand : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TGoodsLand(MainHost *host, QWidget *parent = nullptr);
    ~TGoodsLand() override;

    /**
     * Returns the window's place in the main window's area: 250 × 350,
     * centred horizontally, and vertically on (height − 250) / 2 less the
     * menu bar (never above the area's top).
     */
    static QRect placement(const MainMetrics &m);

    QLabel *LaArriveDate = nullptr; ///< "到达日期"
    QLineEdit *EdtArriveDate = nullptr;
    DatePicker *DtpArriveDate = nullptr; ///< its text box is EdtArriveDate
    QLabel *LaFactDirection = nullptr;   ///< "实际去向"
    QLineEdit *EdtFactDirection = nullptr;
    QLabel *LaArrivedCount = nullptr; ///< "实到件数"
    QLineEdit *EdtArrivedCount = nullptr;
    QLabel *LaComeInCount = nullptr; ///< "进库件数"
    QLineEdit *EdtComeInCount = nullptr;
    QLabel *LaPPercentage = nullptr; ///< "提货费率"
    QLineEdit *EdtPPercentage = nullptr;
    QLabel *LaPickUpCost = nullptr; ///< "提货费用"
    QLineEdit *EdtPickUpCost = nullptr;

    QPushButton *bsSkinSpbtnSignArrived = nullptr; ///< "单条到货"
    QPushButton *bsSkinSpbtnMuitArrived = nullptr; ///< "向下全部"
    QPushButton *bsSkinSpbtnCancelSign = nullptr;  ///< "撤消单条"
    QPushButton *bsSkinSpbtnCancelMuit = nullptr;  ///< "向下撤消"
    QPushButton *bsSkinSpbtnCancel = nullptr;      ///< "取消"

    /** Marks the current consignment arrived with the typed values. */
    void bsSkinSpbtnSignArrivedClick();
    /** Marks the current consignment and every one below it arrived. */
    void bsSkinSpbtnMuitArrivedClick();
    /** Undoes the arrival of the current consignment. */
    void bsSkinSpbtnCancelSignClick();
    /** Undoes the arrival of the current consignment and every one below it. */
    void bsSkinSpbtnCancelMuitClick();
    /** Empties the fields and puts the server's time into the arrival date. */
    void bsSkinSpbtnCancelClick();
    /** Recomputes the fee from the rate and the current consignment's weight. */
    void EdtPPercentageChange();
    /** Puts the computed fee back after a manual change. */
    void EdtPickUpCostDblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DataSet *goods() const;
    Arrival::Entry entry() const;
    bool askToGoOn(const QString &question);
    void info(const QString &text);

    FieldEntry *m_entry = nullptr;
};

/** Opens the one arrival window, or brings it to the front. The command MiGoodsLand calls this. */
void openGoodsLand(MainHost *host);
