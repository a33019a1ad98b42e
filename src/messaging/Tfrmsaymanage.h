#pragma once

#include "WindowBases.h"

class DataSet;
class ProjectGrid;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

/**
 * "投诉处理": lists the branch's complaints not yet handled at a chosen
 * level and saves one level's opinion on the current one. A window of its
 * own that stays on top.
 */
class Tfrmsaymanage : public FormBase
{
    Q_OBJECT

public:
    explicit Tfrmsaymanage(QWidget *parent = nullptr);
    ~Tfrmsaymanage() override;

    QRadioButton *qryrd1 = nullptr; ///< 当事人未处理
    QRadioButton *qryrd2 = nullptr; ///< 主管未处理
    QRadioButton *qryrd3 = nullptr; ///< 经理未处理
    QRadioButton *qryrd4 = nullptr; ///< 负责人未处理
    QPushButton *btnfind = nullptr;
    ProjectGrid *dBehsaymanage = nullptr;
    QPlainTextEdit *RzDBMemo1 = nullptr;
    QRadioButton *rd1 = nullptr; ///< 当事人
    QRadioButton *rd2 = nullptr; ///< 主管
    QRadioButton *rd3 = nullptr; ///< 经理
    QRadioButton *rd4 = nullptr; ///< 负责人
    QPlainTextEdit *RzMemo1 = nullptr;
    QPushButton *btnsave = nullptr;
    QPushButton *btncancel = nullptr;
    QPushButton *btnexit = nullptr;

    /** The window's list of complaints. */
    DataSet *qrysaymanage = nullptr;

    void btnfindClick();
    void btnsaveClick();
    void btncancelClick();
};

/** Opens the handling window, or brings the open one to the front. */
Tfrmsaymanage *openSayManage();
