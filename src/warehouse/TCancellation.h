#pragma once

#include "WindowBases.h"

class NumberList;
class NumberListPage;
class QPlainTextEdit;
class QPushButton;

/**
 * "收银取消": voids the hand-out of consignments that come back, so that
 * they can be handed out again; confirmed consignments are refused.
 */
class TCancellation : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TCancellation(MainHost *host = nullptr, QWidget *parent = nullptr);

    NumberListPage *page = nullptr;
    /** The typed numbers; its grid is DbgEhBasic. */
    NumberList *numberList = nullptr;
    /** "作废原因": the reason, appended to the consignments' remark. Enter voids. */
    QPlainTextEdit *MemRemark = nullptr;
    QPushButton *bsSkinSpbtnCancellation = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;

    /** "作废": voids the listed consignments. */
    void bsSkinSpbtnCancellationClick();
    /** "清空": empties the list and the reason. */
    void bsSkinSpbtnClearClick();

    /** The client size of the window. */
    static constexpr QSize kSize{260, 380};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/** Opens the cash-cancellation window, or brings the open one to the front. */
TCancellation *openCancellation(MainHost *host = nullptr);
