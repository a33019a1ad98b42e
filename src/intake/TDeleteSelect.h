#pragma once

#include "WindowBases.h"

#include <QHash>

class DatePicker;
class FieldBinder;
class OverlayPanel;
class ProjectGrid;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;

/**
 * "删除查询": the deleted consignments of every branch with their whole
 * operation log, searched, located, purged for good and exported. An
 * ordinary window; its search stays in the dataset for the next opening.
 */
class TDeleteSelect : public TBasic0
{
    Q_OBJECT

public:
    explicit TDeleteSelect(QWidget *parent = nullptr);
    ~TDeleteSelect() override;

    ProjectGrid *DbgEhBasic = nullptr;
    QLineEdit *EdtNumID = nullptr;
    QLineEdit *EdtConsignee = nullptr;
    /** The toolbar buttons by caption ("查询F1", "定位", "删除", ...). */
    QHash<QString, QPushButton *> buttons;

    OverlayPanel *bsSkinPaFind = nullptr;
    /** The search panel's boxes by column (dates: column + "From" / "To"). */
    QHash<QString, QLineEdit *> boxes;
    QHash<QString, DatePicker *> dates;
    QHash<QString, QComboBox *> lists;
    QRadioButton *rbLike = nullptr;
    QRadioButton *rbExact = nullptr;
    QPushButton *btnFindOk = nullptr;
    QPushButton *btnFindCancel = nullptr;

    /**
     * The record card: every column of the current deleted consignment in
     * read-only fields (named "DBEdt" + column, the log "DBMemFlowNote" and
     * the remark "DBMemRemark"). F8 shows it, a double click hides it.
     */
    OverlayPanel *bsSkinPa1 = nullptr;
    FieldBinder *cardBinder = nullptr;

    /** "查询F1" (and F1): shows the search panel. */
    void showFind();
    /** F8: shows the record card over the grid. */
    void showCard();
    /** "确定" of the search panel. */
    void findOk();
    /** Hides the search panel and empties it. */
    void hideFind();
    /** "定位". */
    void locate();
    /** "删除": purges the current deleted consignment. */
    void purge();
    /** "导出". */
    void exportGrid();
};

/** Opens the deletion log (or brings it to the front). */
TDeleteSelect *openDeleteSelect();
