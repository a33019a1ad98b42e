#pragma once

#include "MaintenancePage.h"
#include "WindowBases.h"

#include <QHash>

class QLineEdit;
class QPushButton;

/**
 * "数据更改": the branch's change notices, typed from the paper form, with
 * a search by notice and consignment number. An ordinary window.
 */
class TDataChange : public TBasic0
{
    Q_OBJECT

public:
    explicit TDataChange(QWidget *parent = nullptr);
    ~TDataChange() override;

    MaintenancePage *page = nullptr;
    /** The entry control of each column, by column name. */
    QHash<QString, QWidget *> fields;
    QLineEdit *EdtNumID = nullptr;
    QLineEdit *EdtGoodsNumID = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnClose = nullptr;

    /** "查找": the first notice of the numbers typed. */
    void findClick();
};

/** Opens the change-notice window (or brings it to the front). */
TDataChange *openDataChange();
