/*
 * Lets a branch record the agents it has suspended, each with a reason, and shows the ones already
 * on record. The constructor describes the grid, buttons and find bar to a MaintenancePage, then
 * fills both agent combos and opens the shared qrystop data set for the current branch. Adding and
 * saving are handled here, while deleting and finding are left to the page and the setup it is
 * given. A save goes through ReferenceData and is followed by a refresh of qrystop, so the grid
 * shows what the query returns and not what was typed.
 */
#include "Tfrmstop.h"

#include "DataSet.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ReferenceData.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using Action = MaintenanceController::Action;

Tfrmstop::Tfrmstop(QWidget *parent) : TBasic0(parent)
{
    setObjectName(QStringLiteral("Tfrmstop"));
    setWindowTitle(QStringLiteral("代理暂停使用"));
    setStartMaximized(false);
    setWindowState(Qt::WindowNoState);

    MaintenancePage::Layout layout;
    layout.gridName = QStringLiteral("EH1");
    layout.columns = {{"name", "发货代理", 100}, {"memo", "停用原因", 120}};
    layout.gridWidth = 230;
    layout.gridRight = true;
    layout.buttons = {{Action::Add, "添加", "btnadd", true},
                      {Action::Save, "保存", "btnsave", true},
                      {Action::Delete, "删除", "btndel"},
                      {Action::Find, "查找", "btnfind"}};
    layout.findLabel = QStringLiteral("代理名称：");
    layout.findNames = {"pnl1", "cbbqry", "btnok"};
    layout.findCombo = true;
    page = new MaintenancePage(panel(), DmQuavik->qrystop, layout);
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);

    FormBuilder &f = page->form();
    cbbcurs = f.combo("cbbcurs", "代理名称：");
    mmo = f.memo("mmo", "停用原因：", 100);
    mmo->setTabChangesFocus(false);

    MaintenanceSetup setup;
    setup.firstField = cbbcurs;
    // Deleted at once, without a question.
    setup.deleteQuestion.clear();
    setup.findField = QStringLiteral("name");
    setup.findPrefix = false;
    setup.findTrim = true;
    setup.findEmptyMessage.clear();
    setup.findNotFoundMessage = QStringLiteral("没有找到相关记录！");
    setup.findCaption = DialogService::hintCaption();
    setup.findHidesOnMiss = true;
    page->finish(setup);
    // In the reason memo the arrows move between the fields too.
    page->entry()->install({cbbcurs, mmo});

    connect(page->button(Action::Add), &QPushButton::clicked, this,
            Guard::slot(this, [this] { btnaddClick(); }));
    connect(page->button(Action::Save), &QPushButton::clicked, this,
            Guard::slot(this, [this] { btnsaveClick(); }));

    Guard::run(this, [this] {
        const QString agents = ReferenceData::agentNamesSql(CurrentUser::branch());
        FillComboFromQuery(cbbcurs, agents);
        FillComboFromQuery(page->findPanel()->combo(), agents);
        // Qt makes the first item added to an empty combo current, so both combos are blanked
        // after filling; otherwise an agent nobody picked could be saved.
        cbbcurs->setCurrentIndex(-1);
        page->findPanel()->clearText();
        // The list keeps this statement after the window: waybill entry reopens it.
        DataSet *ds = DmQuavik->qrystop;
        // The data set outlives the window and may still be open from earlier use, so it is closed
        // before its statement is replaced.
        ds->close();
        ds->setSql(ReferenceData::suspensionsSql(CurrentUser::branch()));
        ds->open();
    });

    resize(kSize);
    // Centres by client size: an available area of 1920 x 1040 at the origin has its centre at
    // (959, 519), which puts the window at (728, 369).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kSize.width() / 2, kSize.height() / 2));
}

void Tfrmstop::btnaddClick()
{
    cbbcurs->setCurrentIndex(-1);
    cbbcurs->clearEditText();
    mmo->clear();
    cbbcurs->setFocus();
}

void Tfrmstop::btnsaveClick()
{
    // A name of blanks counts as empty. The reason is not checked and may be left out.
    if (cbbcurs->currentText().trimmed().isEmpty()) {
        DialogService::instance()->information(QStringLiteral("代理不能为空！"),
                                               DialogService::hintCaption(), this);
        return;
    }
    ReferenceData::suspendAgent(cbbcurs->currentText(), mmo->toPlainText(), CurrentUser::branch());
    DmQuavik->qrystop->refresh();
    // Clearing comes last, so an exception from the save or the refresh leaves the typed agent and
    // reason in place.
    btnaddClick();
}

void openStop()
{
    openChild<Tfrmstop>(OpenMode::Modal);
}
