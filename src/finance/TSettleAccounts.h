#pragma once

#include "Money.h"
#include "WindowBases.h"

#include <QSet>

class DataSet;
class DatePicker;
class ProjectGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "欠款结账": the on-account consignments of the branch not yet settled,
 * found by consignee, agent and input date; the accountant ticks those the
 * customer pays and settles them under one new settlement number, then
 * prints the statement. A past settlement is found by its number to print
 * it again or, for a "Super" user with a reason, to undo it.
 */
class TSettleAccounts : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TSettleAccounts(MainHost *host, QWidget *parent = nullptr);

    QLineEdit *EdtConsignee = nullptr;
    /** The branch's agents; free text too. */
    QComboBox *CbxConsign = nullptr;
    DatePicker *DtpInputDateFrom = nullptr;
    DatePicker *DtpInputDateTo = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;
    /** The consignments awaiting settlement; its first column ticks a row. */
    ProjectGrid *DbgEhBasic = nullptr;
    DataSet *list = nullptr;
    /** What the ticked rows come to. */
    QLabel *LaChosen = nullptr;
    QPushButton *bsSkinSpbtnSelectAll = nullptr;
    QPushButton *bsSkinSpbtnSelectNone = nullptr;
    QPushButton *bsSkinSpbtnSettle = nullptr;
    QLineEdit *EdtSettleID = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    /** Shown to a "Super" user only. */
    QPushButton *bsSkinSpbtnUndo = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    /** The rows of the settlement last found or made. */
    DataSet *CdsSettleAccounts = nullptr;

    /** "查询": lists the consignments meeting the conditions. */
    void bsSkinSpbtnFindClick();
    /** Ticks or unticks row \a row of the list. */
    void toggleRow(int row);
    /** "全选" / "全不选". */
    void chooseAll(bool chosen);
    /** Returns the numbers of the ticked rows, ascending. */
    QList<qint64> chosenIds() const;
    /** "结账": settles the ticked rows under one number and prints the statement. */
    void bsSkinSpbtnSettleClick();
    /** "补打结账单": prints the settlement numbered in EdtSettleID again. */
    void bsSkinSpbtnPrintClick();
    /** "取消结账": undoes the settlement numbered in EdtSettleID. */
    void bsSkinSpbtnUndoClick();

    /** The field of the tick column. */
    static inline const QString kChosenField = QStringLiteral("Chosen");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void info(const QString &text);
    /** Reads the list again with the conditions of the last search, keeping the ticks. */
    void reload();
    void updateChosen();
    /** Opens the settlement numbered in EdtSettleID; false (told) when there is none. */
    bool openSettlement();
    void printSettlement();
    /** Tells the refusal of a settlement or its undoing. */
    void tellRefusal(const Money::Result &result, const QString &head);
    void changed();

    Money::Query m_query;
    bool m_searched = false;
    QSet<qint64> m_chosen;
};

/** Opens the "欠款结账" window, or brings the open one to the front. */
TSettleAccounts *openSettleAccounts(MainHost *host);
