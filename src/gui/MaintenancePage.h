#pragma once

#include "DataSetModel.h"
#include "FindPanel.h"
#include "MaintenanceController.h"

#include <QList>
#include <QWidget>

class DataSet;
class FieldBinder;
class FieldEntry;
class FormBuilder;
class ProjectGrid;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class StateLabel;

/**
 * The one layout of a maintenance window: the read-only grid of the rows
 * on the left with its hidden find panel over it, the labelled fields of the
 * current row on the right, the state label and the buttons under them.
 *
 * A window describes it with a Layout, adds its fields through form() and
 * binds them through binder(), then calls finish() with its texts; the
 * controller then runs every button.
 */
class MaintenancePage : public QWidget
{
    Q_OBJECT

public:
    using Action = MaintenanceController::Action;

    struct Button {
        Action action;
        QString caption;
        /** The name of the button; empty gives "bsSkinSpbtn" + the action's word + suffix. */
        QString name;
        /** The window runs the button itself (the controller leaves it alone). */
        bool own = false;
    };

    struct Layout {
        /** Ends the names of the page's controls ("_C"); may be empty. */
        QString suffix;
        QString gridName;
        QList<GridColumn> columns;
        /** Shows the number of rows in the first column's footer. */
        bool countFooter = false;
        int gridWidth = 260;
        /** Puts the grid right of the fields instead of left. */
        bool gridRight = false;
        QList<Button> buttons;
        /** Buttons per row; 0 puts them all in one row. */
        int buttonsPerRow = 0;
        /** The find panel's label and names; an empty panel name gives no panel. */
        QString findLabel;
        FindPanel::Names findNames;
        bool findCombo = false;
        /** The state label's name and first text; an empty name gives no label. */
        QString stateName;
        QString stateInitial = QStringLiteral("浏览。。");
    };

    /** Returns the usual six buttons: 添加, 保存, 取消, 删除, 刷新, 查找. */
    static QList<Button> standardButtons();

    MaintenancePage(QWidget *parent, DataSet *dataSet, const Layout &layout);

    DataSet *dataSet() const { return m_ds; }

    ProjectGrid *grid() const { return m_grid; }
    FieldBinder *binder() const { return m_binder; }
    FormBuilder &form() { return *m_form; }
    /** Returns the layout the fields go into (two columns: labels, controls). */
    QGridLayout *fieldsLayout() const { return m_fields; }
    /** Returns the column under the fields, for what a window adds below them. */
    QVBoxLayout *sideLayout() const { return m_side; }
    StateLabel *stateLabel() const { return m_state; }
    FindPanel *findPanel() const { return m_find; }
    QPushButton *button(Action action) const;
    MaintenanceController *controller() const { return m_controller; }
    /** Returns the entry behaviour installed on the fields by finish(). */
    FieldEntry *entry() const { return m_entry; }

    /**
     * Completes the page: the controller with \a setup (dataset, binder,
     * grid and find panel filled in from the page), the buttons attached,
     * the entry behaviour on every bound field.
     */
    MaintenanceController *finish(MaintenanceSetup setup);

private:
    DataSet *m_ds;
    ProjectGrid *m_grid = nullptr;
    FieldBinder *m_binder = nullptr;
    FormBuilder *m_form = nullptr;
    QGridLayout *m_fields = nullptr;
    QVBoxLayout *m_side = nullptr;
    StateLabel *m_state = nullptr;
    FindPanel *m_find = nullptr;
    MaintenanceController *m_controller = nullptr;
    FieldEntry *m_entry = nullptr;
    QList<QPair<Button, QPushButton *>> m_buttons;
};
