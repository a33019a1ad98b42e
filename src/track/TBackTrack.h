#pragma once

#include "WindowBases.h"

class NumberList;
class NumberListPage;
class QPlainTextEdit;
class QPushButton;

/**
 * "配送返货": goods a driver brought back undelivered go back into the
 * warehouse, so that they can be matched or collected again; a reason is
 * required. Consignments paid, confirmed, collected at the counter or never
 * handed out are refused and named.
 */
class TBackTrack : public TChildBasic1
{
    Q_OBJECT

public:
    explicit TBackTrack(MainHost *host = nullptr, QWidget *parent = nullptr);

    NumberListPage *page = nullptr;
    /** The typed numbers; its grid is DbgEhBasic. */
    NumberList *numberList = nullptr;
    /** "返货原因": required, appended to the consignments' remark. Enter returns. */
    QPlainTextEdit *MemReason = nullptr;
    QPushButton *bsSkinSpbtnBack = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;

    /** "返货": returns the listed consignments to the warehouse. */
    void bsSkinSpbtnBackClick();

    /** The client size of the window. */
    static constexpr QSize kSize{260, 380};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/** Opens the returned-goods window, or brings the open one to the front. */
TBackTrack *openBackTrack(MainHost *host = nullptr);
