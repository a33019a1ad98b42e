#pragma once

#include "WindowBases.h"

#include <QList>

#include <optional>

class DataSet;
class DatePicker;
class ProjectGrid;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "财务确收": the branch's consignments whose money the counter took and
 * finance has not confirmed yet (what the main window's reminder counts),
 * by cashier and collection days, with the totals per payment type.
 * Finance confirms the whole list shown or the numbers typed, prints the
 * confirmation sheet, and a "Super" user undoes a confirmation with a reason
 * while the consignment is not settled.
 */
class TFinanceAffirm : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TFinanceAffirm(MainHost *host, QWidget *parent = nullptr);

    /** The cashier to list; empty: every cashier. */
    QLineEdit *EdtCashier = nullptr;
    /** The collection days; their text boxes are EdtDateFrom and EdtDateTo. */
    DatePicker *DtpDateFrom = nullptr;
    DatePicker *DtpDateTo = nullptr;
    QLineEdit *EdtDateFrom = nullptr;
    QLineEdit *EdtDateTo = nullptr;
    QPushButton *bsSkinSpbtnQuery = nullptr;
    /** The consignments awaiting confirmation: the confirmation sheet's rows. */
    DataSet *CdsFinanceAffirm = nullptr;
    ProjectGrid *DbgEhAffirm = nullptr;
    QLabel *LaTotals = nullptr;
    /** Typed numbers, separated by spaces or commas, for "按编号确收" and "取消确收". */
    QLineEdit *EdtNumbers = nullptr;
    QPushButton *bsSkinSpbtnAffirm = nullptr;
    QPushButton *bsSkinSpbtnAffirmNumbers = nullptr;
    QPushButton *bsSkinSpbtnUndo = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;

    /** "查询": reads the list with the filter. */
    void bsSkinSpbtnQueryClick();
    /** "确收": confirms every consignment shown, after asking. */
    void bsSkinSpbtnAffirmClick();
    /** "按编号确收": confirms the typed numbers. */
    void bsSkinSpbtnAffirmNumbersClick();
    /** "取消确收": undoes the confirmation of the typed numbers, with a reason ("Super" only). */
    void bsSkinSpbtnUndoClick();
    /** "打印": shows the confirmation sheet of the list shown. */
    void bsSkinSpbtnPrintClick();

private:
    std::optional<QList<qint64>> typedNumbers(const QString &emptyText);
    void confirm(const QList<qint64> &ids);
    void changed();
    void info(const QString &text, const QString &caption = {});

    // The filter the list shown was read with, for the sheet's heading.
    QString m_cashier;
    QString m_from;
    QString m_to;
};

/** Opens the "财务确收" window, or brings the open one to the front. */
TFinanceAffirm *openFinanceAffirm(MainHost *host);
