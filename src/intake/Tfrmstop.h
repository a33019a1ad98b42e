#pragma once

#include "MaintenancePage.h"
#include "WindowBases.h"

class QComboBox;
class QPlainTextEdit;

/**
 * "代理暂停使用": the branch's suspended agents with the reason for each.
 * Modal, created afresh on every command.
 */
class Tfrmstop : public TBasic0
{
    Q_OBJECT

public:
    explicit Tfrmstop(QWidget *parent = nullptr);

    MaintenancePage *page = nullptr;
    QComboBox *cbbcurs = nullptr;
    QPlainTextEdit *mmo = nullptr;

    /** "添加": empties the fields for the next agent. */
    void btnaddClick();
    /** "保存": suspends the agent and reloads the list. */
    void btnsaveClick();

    /** The client size of the window. */
    static constexpr QSize kSize{463, 300};
};

/** Shows a new suspension window modally; returns when it is closed. */
void openStop();
