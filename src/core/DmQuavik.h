#pragma once

#include "Consignment.h"
#include "DataSet.h"

#include <QObject>
#include <QString>

/**
 * The main data module: the shared datasets every window reaches through the
 * one instance ::DmQuavik, the start-up of the main connection and the
 * module's own handlers (calculated fields, state labels, the row events of
 * the result list).
 *
 * Each dataset is a child whose objectName is its member name. The module
 * does not know which windows are open: the windows that follow the result
 * list subscribe to its row events while they exist and decide themselves.
 */
class TDmQuavik : public QObject
{
    Q_OBJECT
public:
    explicit TDmQuavik(QObject *parent = nullptr);
    ~TDmQuavik() override;

    /**
     * Reads Quavik.ini in \a folder, creates the current-user record when there
     * is none, and connects the main connection when host, database and user
     * are all given. Then fills in CompanyName (config.ini) and ExeVersion
     * (the version stamp of the running program). Returns the connection's
     * error text; empty when connected or when the settings are incomplete
     * (the connection then stays closed). After a failed connection the rest
     * of the set-up is skipped.
     */
    QString DataModuleCreate(const QString &folder);

    // --- the consignment result set and its relatives -------------------------
    DataSet *SmpDsGoodsInfo;    ///< the current result list; reads GoodsInfo back by NumID
    DataSet *SmpDsOneGoodsInfo; ///< one consignment; reads GoodsInfo back by NumID
    DataSet *SmpDsMatchCar;     ///< dispatch list
    DataSet *smpgoodslist;      ///< airport pick-up list

    // --- reference data, users and rights --------------------------------------
    DataSet *SmpDsConsignInfo;
    DataSet *SmpDsTransitInfo;
    DataSet *SmpDsDeliverMode;
    DataSet *SmpDsGDConsignInfo;
    DataSet *SmpDsEmployInfo;
    DataSet *SmpDsArrivedInfo;
    DataSet *SmpDsUserInfo;
    DataSet *SmpDsUserPower;
    DataSet *SmpDsUnuserfulInfo;
    DataSet *SmpDsDeleteInfo;
    DataSet *qrystop;
    DataSet *ADOqrysetother;
    DataSet *smpcurscode;

    // --- analyses and statistics ---------------------------------------------
    DataSet *SmpDsConsigneeInfo;
    DataSet *SmpDsSignatoryInfo;
    DataSet *SmpDsConsigneeStatForName;
    DataSet *SmpDsConsigneeStatForFactDirection;
    DataSet *SmpDsConsignMonStat;
    DataSet *SmpDsConsignArrearageList;
    DataSet *SmpDsReckoning;

    // --- messages, look-ups and scratch ------------------------------------------
    DataSet *SmpDsMsg;    ///< posts to Message by ID
    DataSet *qryother;    ///< special prices of the delivery desk's consignment
    DataSet *CdsTemp;     ///< ad-hoc queries; edits stay in memory
    DataSet *qrytemp;     ///< totals
    DataSet *CdsNum;      ///< in-memory list of consignment numbers, one integer field Num
    DataSet *CdsRepPrint; ///< in-memory report table with calculated GetMoneyTotal and Gain

    /** Fills GetMoneyTotal and Gain of a consignment row, exactly. */
    static void SmpDsGoodsInfoCalcFields(DataRow &row);
    /** Fills GetMoneyTotal and Gain of a report-table row (no pick-up cost there). */
    static void CdsRepPrintCalcFields(DataRow &row);

    /** Returns true when the query window's grid may be used in \a state: not while a row is edited
     * or added. */
    static bool goodsGridEnabled(DataSet::State state);

    /**
     * Returns the statement of the special-price look-up for the current row of
     * SmpDsGoodsInfo: the agreements of its agent, consignee name and address.
     */
    QString specialPriceSql() const;
    /** Reopens qryother with specialPriceSql(). Throws DbError on a database failure. */
    void specialPriceLookup();

    /**
     * Runs the result set's after-scroll handling for its current row as if
     * the row had just been reached: for a window that changed that row in
     * place, so the delivery desk and other dependent views catch up.
     */
    void SmpDsGoodsInfoAfterScroll() { emit goodsInfoScrolled(); }

signals:
    /** SmpDsGoodsInfo changed state; the query window enables its grid by goodsGridEnabled(). */
    void goodsInfoStateChanged(DataSet::State state);
    /**
     * The current consignment of SmpDsGoodsInfo moved, or a window changed it
     * in place and asks the views that follow it to catch up
     * (SmpDsGoodsInfoAfterScroll()).
     */
    void goodsInfoScrolled();
    /**
     * The data of SmpDsGoodsInfo changed: it was opened or refreshed, moved,
     * a field was set, an edit posted or cancelled. Sent before the dataset's
     * own dataChanged() reaches the windows' fields.
     */
    void goodsInfoDataChanged();
    /**
     * A window's state label must show \a label: emitted for the datasets whose
     * windows show one, only when the label changes (browse, edit, insert).
     * The result list's windows follow SmpDsGoodsInfo's state themselves.
     */
    void stateLabelChanged(DataSet *dataSet, const Consignment::StateLabel &label);
    /** qryother was reopened for the current consignment. */
    void specialPricesLookedUp();

private:
    DataSet *make(const char *name, const QString &sql = {}, const QString &table = {},
                  const QString &key = {});
    void watchState(DataSet *ds);
};

/** The one main data module; null until it is created. */
extern TDmQuavik *DmQuavik;
