/*
 * Builds a maintenance page from a Layout and hands it to a controller in two stages. The
 * constructor creates the grid, the binder, the field form, the state label, the buttons and the
 * find panel around one dataset. The window then adds and binds its fields, and finish() connects
 * the buttons and gives the bound fields their entry behaviour. Fields bound after finish() do not
 * get that behaviour, because it walks the bindings once.
 */
#include "MaintenancePage.h"

#include "FieldBinder.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "ProjectGrid.h"
#include "StateLabel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// These words go into object names, not captions, so changing one renames the button. FindOk gives
// "Ok", not "FindOk".
QString actionWord(MaintenanceController::Action a)
{
    using A = MaintenanceController::Action;
    switch (a) {
    case A::Add:
        return QStringLiteral("Add");
    case A::Save:
        return QStringLiteral("Save");
    case A::Cancel:
        return QStringLiteral("Cancel");
    case A::Delete:
        return QStringLiteral("Delete");
    case A::Refresh:
        return QStringLiteral("Refresh");
    case A::Find:
        return QStringLiteral("Find");
    case A::FindOk:
        return QStringLiteral("Ok");
    case A::First:
        return QStringLiteral("First");
    case A::Prior:
        return QStringLiteral("Prior");
    case A::Next:
        return QStringLiteral("Next");
    case A::Last:
        return QStringLiteral("Last");
    }
    return {};
}

} // namespace

QList<MaintenancePage::Button> MaintenancePage::standardButtons()
{
    return {
        {Action::Add, QStringLiteral("添加"), {}},     {Action::Save, QStringLiteral("保存"), {}},
        {Action::Cancel, QStringLiteral("取消"), {}},  {Action::Delete, QStringLiteral("删除"), {}},
        {Action::Refresh, QStringLiteral("刷新"), {}}, {Action::Find, QStringLiteral("查找"), {}}};
}

MaintenancePage::MaintenancePage(QWidget *parent, DataSet *dataSet, const Layout &layout)
    : QWidget(parent), m_ds(dataSet)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    m_grid = new ProjectGrid(this);
    m_grid->setObjectName(layout.gridName);
    m_grid->setDataSet(dataSet);
    m_grid->setColumns(layout.columns);
    m_grid->setMinimumWidth(layout.gridWidth);
    // The last column takes the grid's spare width, so no empty band is left.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The count sits in footer cell 0, so it needs at least one column.
    if (layout.countFooter && !layout.columns.isEmpty()) {
        m_grid->footer()->setCell(0, GridFooter::Kind::Count);
        m_grid->setFooterVisible(true);
    }
    outer->addWidget(m_grid, 2);
    m_binder = new FieldBinder(dataSet, this);

    auto *side = new QWidget(this);
    m_side = new QVBoxLayout(side);
    m_side->setContentsMargins(6, 0, 0, 0);
    m_fields = new QGridLayout;
    m_fields->setColumnStretch(1, 1);
    m_side->addLayout(m_fields);
    m_form = new FormBuilder(side, m_fields);
    // The grid is already in the row, so inserting at 0 puts the fields before it. The spare width
    // is shared 2 to 3 either way.
    if (layout.gridRight)
        outer->insertWidget(0, side, 3);
    else
        outer->addWidget(side, 3);

    // The stretch pushes the state row and the buttons to the bottom. Widgets appended to
    // sideLayout() later land below the buttons.
    m_side->addStretch(1);
    if (!layout.stateName.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("状态"), side));
        m_state = new StateLabel(side);
        m_state->setObjectName(layout.stateName);
        m_state->watch(dataSet, layout.stateInitial);
        row->addWidget(m_state);
        row->addStretch(1);
        m_side->addLayout(row);
    }
    auto *buttons = new QGridLayout;
    int index = 0;
    for (const Button &b : layout.buttons) {
        // Add with the suffix "_C" becomes "bsSkinSpbtnAdd_C"; an explicit name is used as it is,
        // without the suffix.
        const QString name =
            b.name.isEmpty() ? QStringLiteral("bsSkinSpbtn") + actionWord(b.action) + layout.suffix
                             : b.name;
        QPushButton *button = makeButton(side, name, b.caption);
        // With 4 per row, index 5 lands in row 1, column 1. The divisor cannot be 0, as the loop
        // body runs only when there is a button.
        const int perRow =
            layout.buttonsPerRow > 0 ? layout.buttonsPerRow : int(layout.buttons.size());
        buttons->addWidget(button, index / perRow, index % perRow);
        ++index;
        m_buttons.append({b, button});
    }
    m_side->addLayout(buttons);

    if (!layout.findNames.panel.isEmpty()) {
        m_find = new FindPanel(this, layout.findNames, layout.findLabel, layout.findCombo);
    }
}

QPushButton *MaintenancePage::button(Action action) const
{
    // The first match wins, and buttons the window runs itself are found too.
    for (const auto &b : m_buttons)
        if (b.first.action == action)
            return b.second;
    return nullptr;
}

MaintenanceController *MaintenancePage::finish(MaintenanceSetup setup)
{
    // The page's own dataset, binder and grid replace whatever the caller set; only a find panel
    // from the caller is kept.
    setup.dataSet = m_ds;
    setup.binder = m_binder;
    setup.grid = m_grid;
    if (!setup.findPanel)
        setup.findPanel = m_find;
    m_controller = new MaintenanceController(this, setup);
    for (const auto &b : std::as_const(m_buttons))
        if (!b.first.own)
            m_controller->attach(b.second, b.first.action);

    // window() is looked up now, so the page must already sit in its final window; without a
    // parent it is the page itself.
    m_entry = new FieldEntry(window(), FieldEntry::BoundCombosKeepArrows);
    if (setup.binder) {
        for (const Binding *b : setup.binder->bindings()) {
            QWidget *c = b->control();
            // For a date picker the behaviour goes on its inner line edit, not on the picker.
            if (auto *d = qobject_cast<DatePicker *>(c))
                c = d->lineEdit();
            m_entry->install(c);
        }
    }
    return m_controller;
}
