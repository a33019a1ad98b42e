/*
 * Runs the add, save, delete, find and move flow of a window over one dataset, with its rules and
 * texts taken from a MaintenanceSetup. Button clicks and the find panel go to trigger(), which
 * runs the matching method inside Guard, so a failing dataset call ends in a message box. The
 * dataset's state ties the methods together: changes of it update the grid lock, and add() and the
 * moves go through resolvePending() first. cancel(), refresh(), remove() and findOk() drop a
 * pending row without offering to save it.
 */
#include "MaintenanceController.h"

#include "DataSet.h"
#include "FieldBinder.h"
#include "FindPanel.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "Public.h"

#include <QAbstractButton>
#include <QWidget>

namespace
{

const QString kNoRight = QStringLiteral("你好！你还没有开通这个权限！");

bool isPending(const DataSet *ds)
{
    return ds && (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert);
}

} // namespace

MaintenanceController::MaintenanceController(QWidget *window, const MaintenanceSetup &setup)
    : QObject(window), m_window(window), m_setup(setup)
{
    if (m_setup.dataSet) {
        connect(m_setup.dataSet, &DataSet::stateChanged, this, &MaintenanceController::lockGrid);
        // The signal reports later changes only; this call sets the lock for the state the dataset
        // is in now.
        lockGrid();
    }
    if (m_setup.findPanel)
        connect(m_setup.findPanel, &FindPanel::accepted, this, [this] { trigger(Action::FindOk); });
}

void MaintenanceController::attach(QAbstractButton *button, Action action)
{
    connect(button, &QAbstractButton::clicked, this, [this, action] { trigger(action); });
}

// The results of save() and findOk() are discarded inside the lambda, so a save refused for an
// empty field still gives true here; false means that something was thrown. No pending dataset is
// passed to Guard, which therefore does not cancel the user's edit after a failure.
bool MaintenanceController::trigger(Action action)
{
    return Guard::run(m_window, [this, action] {
        switch (action) {
        case Action::Add:
            add();
            break;
        case Action::Save:
            save();
            break;
        case Action::Cancel:
            cancel();
            break;
        case Action::Delete:
            remove();
            break;
        case Action::Refresh:
            refresh();
            break;
        case Action::Find:
            showFind();
            break;
        case Action::FindOk:
            findOk();
            break;
        case Action::First:
            first();
            break;
        case Action::Prior:
            prior();
            break;
        case Action::Next:
            next();
            break;
        case Action::Last:
            last();
            break;
        }
    });
}

bool MaintenanceController::hasPending() const
{
    // Changes kept outside the dataset count too, so this can be true while the dataset is in
    // Browse state.
    return isPending(m_setup.dataSet) || (m_setup.extraPending && m_setup.extraPending());
}

void MaintenanceController::lockGrid()
{
    if (m_setup.grid)
        m_setup.grid->setEnabled(!hasPending());
}

void MaintenanceController::focusFirst()
{
    if (m_setup.firstField)
        m_setup.firstField->setFocus();
}

void MaintenanceController::inform(const QString &text, const QString &caption,
                                   DialogService::Icon icon)
{
    DialogService::instance()->message(text, caption, icon, DialogService::Buttons::Ok, m_window);
}

// Yes goes on only if the save succeeded and left nothing pending, No drops the change and goes
// on, and any other answer puts the focus back in the first field and stops the caller.
bool MaintenanceController::resolvePending()
{
    if (!hasPending())
        return true;
    switch (DialogService::instance()->message(
        m_setup.saveQuestion, DialogService::applicationTitle(), DialogService::Icon::Question,
        DialogService::Buttons::YesNoCancel, m_window)) {
    case DialogService::Answer::Yes:
        // A save that was refused (an empty name, a bad number) keeps the row
        // pending; going on would post it unchecked or drop it.
        return save() && !hasPending();
    case DialogService::Answer::No:
        m_setup.dataSet->cancel();
        return true;
    default:
        focusFirst();
        return false;
    }
}

void MaintenanceController::add()
{
    DataSet *ds = m_setup.dataSet;
    // The order matters: the user is asked about a pending row only when the dataset is open and a
    // row can really be added.
    if (!ds || !ds->isOpen() || !resolvePending())
        return;
    focusFirst();
    ds->append();
}

// Checks first and writes last: required fields, the window's own check, then the binder's
// validation. Each refusal shows a message, sets the focus and returns before the branch column or
// beforePost() touches the row.
bool MaintenanceController::save()
{
    DataSet *ds = m_setup.dataSet;
    if (!ds)
        return false;
    for (QWidget *field : std::as_const(m_setup.required)) {
        QString text = FieldBinder::controlText(field);
        if (m_setup.trimRequired)
            text = text.trimmed();
        if (text.isEmpty()) {
            inform(m_setup.requiredMessage, m_setup.requiredCaption, m_setup.requiredIcon);
            focusFirst();
            return false;
        }
    }
    if (m_setup.check) {
        QWidget *focus = nullptr;
        const QString problem = m_setup.check(&focus);
        if (!problem.isEmpty()) {
            inform(problem, m_setup.requiredCaption, m_setup.requiredIcon);
            if (focus)
                focus->setFocus();
            else
                focusFirst();
            return false;
        }
    }
    // Comes after the field checks, so true also tells the caller that the required fields are
    // filled when there was nothing to save.
    if (!hasPending())
        return true;
    // hasPending() was true although the row is unchanged, so extraPending() reported it. The row
    // is put into Edit state so that the values set below and the post have an open edit to work
    // on.
    if (ds->state() == DataSet::Browse)
        ds->edit(); // only something outside the row changed
    if (m_setup.binder) {
        QString message;
        QWidget *bad = nullptr;
        if (!m_setup.binder->validate(&message, &bad)) {
            inform(message, DialogService::applicationTitle());
            if (bad)
                bad->setFocus();
            return false;
        }
    }
    // NewRows depends on the Insert state, so this has to be decided before post() ends it. An
    // existing row is in Edit state here and keeps its branch unless EverySave is set.
    const bool writeBranch =
        !m_setup.branchColumn.isEmpty() &&
        (m_setup.branch == MaintenanceSetup::Branch::EverySave ||
         (m_setup.branch == MaintenanceSetup::Branch::NewRows && ds->state() == DataSet::Insert));
    if (writeBranch)
        ds->setValue(m_setup.branchColumn, CurrentUser::branch());
    if (m_setup.beforePost)
        m_setup.beforePost();
    // If this throws, the lines below are skipped: saved() is not emitted and no success message
    // appears.
    ds->post();
    emit saved();
    if (!m_setup.savedMessage.isEmpty())
        inform(m_setup.savedMessage, DialogService::applicationTitle());
    return true;
}

void MaintenanceController::cancel()
{
    if (hasPending())
        m_setup.dataSet->cancel();
}

void MaintenanceController::remove()
{
    DataSet *ds = m_setup.dataSet;
    // The right is tested before the dataset, so a user without it gets the refusal even when
    // there is no row to delete.
    if (!m_setup.deleteRight.isEmpty() && !HasRight(CurrentUser::id(), m_setup.deleteRight)) {
        inform(kNoRight, DialogService::applicationTitle());
        return;
    }
    // Nothing to delete: no question, no error.
    if (!ds || !ds->isOpen() || (ds->isEmpty() && !hasPending()))
        return;
    if (!m_setup.deleteQuestion.isEmpty()) {
        const DialogService::Answer a = DialogService::instance()->message(
            m_setup.deleteQuestion, DialogService::applicationTitle(),
            DialogService::Icon::Question, m_setup.deleteButtons, m_window);
        if (a != DialogService::Answer::Yes) {
            focusFirst();
            return;
        }
    }
    // A new row that was never saved goes with the cancel; only a stored row
    // is deleted from the table.
    const bool wasNew = ds->state() == DataSet::Insert;
    // wasNew has to be read before this call, because cancelling ends the Insert state. Without
    // it, dropping a new row would go on to delete the stored row that becomes current.
    cancel();
    if (wasNew || ds->isEmpty())
        return;
    ds->remove();
    emit removed();
}

void MaintenanceController::refresh()
{
    DataSet *ds = m_setup.dataSet;
    if (!ds)
        return;
    cancel();
    // A dataset with no SQL has nothing to run again; its pending row has still been cancelled
    // above.
    if (ds->sql().trimmed().isEmpty())
        return;
    ds->refresh();
}

void MaintenanceController::showFind()
{
    if (m_setup.findPanel)
        m_setup.findPanel->showOver(m_setup.grid ? m_setup.grid : m_window.data());
}

bool MaintenanceController::findOk()
{
    FindPanel *panel = m_setup.findPanel;
    DataSet *ds = m_setup.dataSet;
    if (!panel || !ds)
        return false;
    QString text = panel->text();
    if (m_setup.findTrim)
        text = text.trimmed();
    if (text.isEmpty() && !m_setup.findEmptyMessage.isEmpty()) {
        inform(m_setup.findEmptyMessage, m_setup.findCaption);
        panel->box()->setFocus();
        return false;
    }
    // Locating leaves the current row, so a pending edit is dropped first. This comes after the
    // empty-text check, so a find refused there leaves the edit alone.
    cancel();
    DataSet::LocateOptions options;
    // With a prefix match "AB" finds "ABC"; without it only a whole value of "AB" matches.
    if (m_setup.findPrefix)
        options |= DataSet::PartialKey;
    if (!m_setup.findCaseSensitive)
        options |= DataSet::CaseInsensitive;
    // A closed dataset is not searched and is reported like a text that was not found.
    const bool found = ds->isOpen() && ds->locate(m_setup.findField, text, options);
    if (found) {
        panel->clearText();
        panel->hide();
        return true;
    }
    inform(m_setup.findNotFoundMessage, m_setup.findCaption);
    if (m_setup.findHidesOnMiss)
        panel->hide();
    else
        panel->box()->setFocus();
    return false;
}

// Shared by the four moves, which differ only in the DataSet method passed in. The pending row is
// settled before the step, so the step starts from a row that has been saved or cancelled.
void MaintenanceController::move(void (DataSet::*step)())
{
    DataSet *ds = m_setup.dataSet;
    if (!ds || !ds->isOpen() || !resolvePending())
        return;
    (ds->*step)();
}

void MaintenanceController::first()
{
    move(&DataSet::first);
}

void MaintenanceController::prior()
{
    move(&DataSet::prior);
}

void MaintenanceController::next()
{
    move(&DataSet::next);
}

void MaintenanceController::last()
{
    move(&DataSet::last);
}
