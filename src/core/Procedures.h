#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/**
 * The database procedures of the client, one function each, with the same
 * code for every backend. Each writing procedure runs in a scoped
 * transaction and throws DbError when the database refuses. Text parameters
 * are bound, never pasted into SQL; a null QString stands for SQL null, and
 * NUL characters, which no backend keeps in text, are dropped.
 */
namespace Procedures
{

/** A select with its bound parameters, for a dataset to open. */
struct Statement {
    QString sql;
    QVariantList params;
};

/** The values of a new consignment as waybill entry collects them. */
struct GoodsInfoInput {
    QString addr;
    QString consign;
    QString consignPayFor;
    QString conveyanceMode;
    QString transit;
    QString scheduledFlight;
    QString waybill;
    QString billId;
    QString direction;
    QString consigneeInfo;
    QString goodsName;
    int goodsCount = 0;
    // Weights, rates and fees are exact decimals and reach the database as
    // their decimal text: a computed double such as 0.1 + 0.2 never does.
    Decimal goodsWeight;
    Decimal sPercentage;
    Decimal serviceCharge;
    Decimal arriveFreight;
    Decimal fPercentage;
    Decimal foreordainFreight;
    Decimal tPercentage;
    Decimal transferCost;
    QString inputDate;
    QString labelState;
    QString deliverRequest;
    QString flowNote; ///< the first operation-log line
    QString remark;
    QString goodno; ///< "1" packaging intact, "0" not
    QString tel;
    QString dutyman;
    QString curstel;
};

/**
 * Inserts one consignment with the values of \a in, the states "未到" and
 * "未通知", print count 0 and \a in.flowNote as its operation log. Returns
 * the new NumID.
 */
int AddGoodsInfo(const QSqlDatabase &db, const GoodsInfoInput &in);

/**
 * Adds the agent \a company to the agents of \a addr unless a row with
 * exactly that name and address exists. A name that is empty or only blanks
 * adds nothing.
 */
void AddConsign(const QSqlDatabase &db, const QString &addr, const QString &company);

/** Adds the carrier \a company to the carriers of \a addr, as AddConsign does for agents. */
void AddTransit(const QSqlDatabase &db, const QString &addr, const QString &company);

/** The outputs of ValidUser. */
struct ValidUserResult {
    int validValue = 0; ///< non-zero for a valid user
    int userId = 0;
    QString userName;
    QString department;
    QString addr;
    QString userLevel;
};

/**
 * Returns the user whose login name is exactly \a loginName and whose stored
 * password hash matches \a pw; validValue 0 and empty fields when there is none.
 */
ValidUserResult ValidUser(const QSqlDatabase &db, const QString &loginName, const QString &pw);

/**
 * Appends \a flowNote to the operation log of consignment \a numId, in the
 * database's own update. An unknown number or an empty text changes nothing.
 */
void WriteInfo(const QSqlDatabase &db, int numId, const QString &flowNote);

/**
 * Returns the number of consignments of \a addr whose money was taken at the
 * desk (a cashier is set and the consignment is not put on account) but whose
 * receipt finance has not confirmed yet.
 */
int NotConfirmCount(const QSqlDatabase &db, const QString &addr);
/**
 * Returns the statement NotConfirmCount runs, its one placeholder the
 * branch: its condition is the one the index of unconfirmed paid
 * consignments is made with, so the count reads that index alone.
 */
QString NotConfirmCountSql();

/** Returns the number of unread messages waiting for \a addressee (0: none). */
int HasMessage(const QSqlDatabase &db, const QString &addressee);

/** Writes one unread message with the server's current time. */
void SendMessage(const QSqlDatabase &db, const QString &sender, const QString &addressee,
                 const QString &content);

/**
 * Sets the signatory and signing time of consignment \a numId, appends
 * \a remark to its Remark and \a flowNote to its operation log, and sets
 * UpdateTime. Returns false, changing nothing, when no such consignment exists.
 */
bool UpdateSignatory(const QSqlDatabase &db, int numId, const QString &signatory,
                     const QString &signForDate, const QString &flowNote, const QString &remark);

/** Adds one suspended agent of \a addr with its reason, kept whole. */
void addstop(const QSqlDatabase &db, const QString &name, const QString &memo, const QString &addr);

/**
 * Adds one complaint dated with the server's current day (yyyy-MM-dd) and no
 * opinions yet. Returns its ID.
 */
int addsayinput(const QSqlDatabase &db, const QString &sayman, const QString &sendstation,
                const QString &num, const QString &inputman, const QString &content,
                const QString &addr);

/**
 * Returns the monthly totals of agent \a consign at \a addr for the input
 * months \a firstMonth to \a lastMonth (yyyy-MM, both included), one row per
 * month, columns 发货代理, 统计月份, 件数, 重量, 提送费, 到付运费, 预付费,
 * 中转成本, 利润.
 */
Statement ConsignMonStat(const QSqlDatabase &db, const QString &consign, const QString &firstMonth,
                         const QString &lastMonth, const QString &addr);

/**
 * Returns the consignments of agent \a consign at \a addr input in the months
 * \a firstMonth to \a lastMonth, columns 编号, 录入日期, 收货人信息, 主单号,
 * 分单号, 实际去向, 件数, 重量, 提送费, 到付运费, 预付费, 应收款, 利润.
 */
Statement ConsignArrearageList(const QSqlDatabase &db, const QString &consign,
                               const QString &firstMonth, const QString &lastMonth,
                               const QString &addr);

/**
 * Returns the totals per consignee name of \a addr for the input days
 * \a firstDate to \a lastDate (yyyy-MM-dd, both included), columns 收货人,
 * 件数, 重量, 提送费, 到付运费, 预付费, 中转成本, 利润.
 */
Statement ConsigneeStatForName(const QSqlDatabase &db, const QString &firstDate,
                               const QString &lastDate, const QString &addr);

/** As ConsigneeStatForName, per consignee name and actual destination (column 实际去向 second). */
Statement ConsigneeStatForFactDirection(const QSqlDatabase &db, const QString &firstDate,
                                        const QString &lastDate, const QString &addr);

/** Stores one image for consignment \a numId in the image database; an empty image stores nothing.
 */
void AddSignatoryImg(const QSqlDatabase &imgDb, int numId, const QByteArray &img);

/** Returns the stored images of consignment \a numId, oldest first, with the binary column Img. */
Statement GetImg(const QSqlDatabase &imgDb, int numId);

} // namespace Procedures
