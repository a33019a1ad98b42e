#pragma once

#include "WaybillEntry.h"
#include "WindowBases.h"

#include <QList>
#include <QPointer>

class FieldEntry;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TManifestImport;

/**
 * "传真录入": a new consignment typed from an agent's fax. Proposes the fees
 * from weight, rate and the destination's minimum, adds unknown agents and
 * carriers as it saves, warns about suspended agents, and clears itself for
 * the next fax (keeping the master waybill's fields when "同一票货物" is
 * ticked). One instance, a child of the main window.
 */
class TFaxInPut : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TFaxInPut(MainHost *host, QWidget *parent = nullptr);

    QComboBox *CbxConsign = nullptr;
    QComboBox *cbxtel = nullptr;
    QComboBox *CbxConsignPayFor = nullptr;
    QComboBox *CbxConveyanceMode = nullptr;
    QComboBox *CbxTransit = nullptr;
    QLineEdit *EdtScheduledFlight = nullptr;
    QLineEdit *EdtWaybill = nullptr;
    QLineEdit *EdtBillID = nullptr;
    QComboBox *CbxDirection = nullptr;
    QComboBox *EdtGoodsName = nullptr;
    QLineEdit *EdtGoodsCount = nullptr;
    QLineEdit *EdtGoodsWeight = nullptr;
    QComboBox *CbxSPercentage = nullptr;
    QComboBox *CbxServiceCharge = nullptr;
    QLineEdit *EdtArriveFreight = nullptr;
    QLineEdit *EdtFPercentage = nullptr;
    QLineEdit *EdtForeordainFreight = nullptr;
    QLineEdit *EdtTPercentage = nullptr;
    QLineEdit *EdtTransferCost = nullptr;
    QPlainTextEdit *MemConsigneeInfo = nullptr;
    QLineEdit *edtcurstel = nullptr;
    QComboBox *CbxDeliverRequest = nullptr;
    QComboBox *CbxLabelState = nullptr;
    QPlainTextEdit *MemRemark = nullptr;
    QCheckBox *chkgoodno = nullptr;
    QCheckBox *bsSkinChbSameGoods = nullptr;
    QPushButton *bsSkinSpbtnSave = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnClose = nullptr;
    QPushButton *bsSkinSpbtnImport = nullptr;

    /** "导入": opens the import of an agent's manifest (or brings it to the front). */
    TManifestImport *openImport();

    /** "保存": checks the entry and saves the consignment; returns true when it was saved. */
    bool save();
    /** "取消": clears the entry for the next fax, partly when "同一票货物" is ticked. */
    void clearEntry();
    /** The fields' values as the save takes them. */
    WaybillEntry::Entry entry() const;
    /** The agent's contact person the telephone lookup remembered. */
    QString dutyman() const { return m_dutyman; }

    /** The client size of the window. */
    static constexpr QSize kSize{661, 441};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadLists();
    void reloadAgents();
    void reloadCarriers();
    void destinationChosen();
    int destinationIndex(bool trimmed) const;
    QString minimum() const;
    void selectRateIfEmpty(bool trimmed);
    void recomputeServiceCharge();
    void recomputeForeordain();
    void recomputeTransferCost();
    void weightChanged();
    void telEntered();
    void waybillEntered();
    QWidget *control(WaybillEntry::Field field) const;

    FieldEntry *m_entry = nullptr;
    QString m_dutyman;
    QPointer<TManifestImport> m_import;
};

/** Opens the waybill entry window (or brings it to the front). */
TFaxInPut *openFaxInPut(MainHost *host);
