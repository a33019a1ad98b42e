#pragma once

#include "Delivery.h"
#include "WindowBases.h"

class DataSet;
class FieldBinder;
class FieldEntry;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StateLabel;

/**
 * "货物配送", the delivery desk: the current consignment of the query
 * window's result list handed out at the counter against payment (F1) or to
 * a driver (F2), the consignee's notification (F3), corrections of the
 * consignee and sign-off details, reprints of the delivery note and scans of
 * documents. Opens maximised; one instance. The amounts of a collection go
 * to the counter's customer display through DeskDevices.
 */
class TDriver : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TDriver(MainHost *host, QWidget *parent = nullptr);
    ~TDriver() override;

    // Fields bound to the current consignment.
    QLineEdit *DBEtConsign = nullptr;
    QLineEdit *DBEtTransit = nullptr;
    QLineEdit *DBEtScheduledFlight = nullptr;
    QLineEdit *DBEdtArrivedDate = nullptr;
    QLineEdit *DBEtWaybill = nullptr;
    QLineEdit *DBEtBillID = nullptr;
    QLineEdit *DbEdtDirection = nullptr;
    QLineEdit *DBEdtInputDate = nullptr;
    QPlainTextEdit *DBMemConsigneeInfo = nullptr;
    QLineEdit *DBEdit1 = nullptr;
    QComboBox *DBCbxDeliverRequest = nullptr;
    QComboBox *DBCbxLabelState = nullptr;
    QLineEdit *DBEdtSignatory = nullptr;
    QLineEdit *DBEdtSignForDate = nullptr;
    QLineEdit *DBEdtRemark = nullptr;
    QLineEdit *DBEdtGoodsCount = nullptr;
    QLineEdit *DbEdtGoodsWeight = nullptr;
    QLineEdit *DBEdtgoodsname = nullptr;
    QLineEdit *DBEdtArriveFreight = nullptr;
    QLineEdit *DBEdtForeordainFreight = nullptr;
    QComboBox *DBCbxFactDirection = nullptr;
    QLineEdit *DBEdtSPercentage = nullptr;
    QLineEdit *DBEdtServiceCharge = nullptr;
    QLineEdit *DBEdtTPercentage = nullptr;
    QLineEdit *DBEdtTransferCost = nullptr;
    QLineEdit *DBEdtMotorman = nullptr;

    /** "收银合计": the amount to collect. */
    QLabel *LaTotalMoney = nullptr;
    /** "付款方式": 现金 or 支票. */
    QComboBox *cbxpaytype = nullptr;
    StateLabel *LaState = nullptr;

    // The special-price agreement of the consignee (read-only).
    QLineEdit *DBotherman = nullptr;
    QLineEdit *DBprice = nullptr;
    QLineEdit *DBremarke = nullptr;

    // The payment panel of a collection.
    QFrame *TRzPpay = nullptr;
    QLineEdit *edt1 = nullptr; ///< amount due
    QLineEdit *edt2 = nullptr; ///< amount paid
    QLineEdit *edt3 = nullptr; ///< change
    QPushButton *TRzB1 = nullptr;

    QPushButton *bsSkinSpbtnGetGoods = nullptr; ///< "提货F1"
    QPushButton *bsSkinSpbtnDeliver = nullptr;  ///< "配送F2"
    QPushButton *bsSkinSpbtnInform = nullptr;   ///< "通知F3"
    QPushButton *bsSkinSpbtnSave = nullptr;     ///< "保存"
    QPushButton *bsSkinSpbtnPrint = nullptr;    ///< "打印"
    QPushButton *bsSkinSpbtnScan = nullptr;     ///< "扫描"
    QPushButton *bsSkinSpbtnImages = nullptr;   ///< "图像": the viewer of the scanned receipts
    QPushButton *bsSkinSpbtnCancel = nullptr;   ///< "取消"
    QPushButton *bsSkinSpbtnClose = nullptr;    ///< "退出"

    /** "提货F1": collection at the counter. */
    void bsSkinSpbtnGetGoodsClick();
    /** "配送F2": dispatch with a driver. */
    void bsSkinSpbtnDeliverClick();
    /** "通知F3": the consignee was notified. */
    void bsSkinSpbtnInformClick();
    /** "保存": corrections of the consignee and sign-off details. */
    void bsSkinSpbtnSaveClick();
    /** "打印": reprint of the delivery note. */
    void bsSkinSpbtnPrintClick();
    /** "扫描": scan of a document for the consignment. */
    void bsSkinSpbtnScanClick();
    /** "取消": discards the pending changes. */
    void bsSkinSpbtnCancelClick();
    /** "确定" of the payment panel: the change to the display, panel hidden. */
    void TRzB1Click();

    /** Computes "收银合计" from the fee fields as shown. */
    void refreshTotal();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DataSet *goods() const;
    bool isOpenDesk() const;
    bool fieldEvent(QObject *watched, QEvent *event);
    bool directionCheck(Delivery::HandOut how);
    bool fieldsValid();
    Delivery::SignOff shownSignOff() const;
    Delivery::Notice shownNotice() const;
    void handOut(Delivery::HandOut how);
    void showResultMessage(const Delivery::Result &result);
    void rateRule(QLineEdit *rate, const QString &rateField, const QString &feeField, bool always);
    void showPaymentPanel();
    void placePaymentPanel();
    void paidLeft();
    void computeChange();
    void info(const QString &text);
    bool ask(const QString &text);

    FieldBinder *m_binder = nullptr;
    FieldBinder *m_otherBinder = nullptr;
    FieldEntry *m_entry = nullptr;
    bool m_shownOnce = false;
};

/** Opens the delivery desk (or brings it to the front). */
TDriver *openDriver(MainHost *host);
