#pragma once

#include "DialogService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DataSet;
class FieldBinder;
class FindPanel;
class QAbstractButton;
class QWidget;

/**
 * What differs between the maintenance windows: the dataset and its
 * controls, the fields a row needs, the branch column, the questions, the
 * find panel and every text the user sees. The flow itself is the
 * controller's.
 */
struct MaintenanceSetup {
    /** Where a new or saved row gets the user's branch address. */
    enum class Branch { Never, NewRows, EverySave };

    DataSet *dataSet = nullptr;
    /** The controls bound to the dataset; number fields are checked through it before a post. */
    FieldBinder *binder = nullptr;
    /** The first field: it gets the focus after add and after a refused save or delete. */
    QWidget *firstField = nullptr;
    /** The grid over the rows; it is locked while a row is pending, so a click cannot post it. */
    QWidget *grid = nullptr;

    /** The fields that must not be empty on save (their control texts). */
    QList<QWidget *> required;
    /** Blanks alone count as empty. */
    bool trimRequired = false;
    QString requiredMessage;
    QString requiredCaption = DialogService::applicationTitle();
    DialogService::Icon requiredIcon = DialogService::Icon::Information;

    QString branchColumn;
    Branch branch = Branch::Never;

    /** Shown after a successful save; empty shows nothing. */
    QString savedMessage = QStringLiteral("保存成功！");

    QString saveQuestion = QStringLiteral("数据已经修改！是否保存？");

    /** Asked before a delete; empty deletes at once. Only Yes deletes. */
    QString deleteQuestion = QStringLiteral("真的要删除这条记录吗？");
    DialogService::Buttons deleteButtons = DialogService::Buttons::YesNo;
    /** A right the user must hold to delete (checked with HasRight); empty: none. */
    QString deleteRight;

    /**
     * A check of the row run before it is written, after the required
     * fields: a non-empty message stops the save, shown like the required
     * message; the control it sets in \a focus (else the first field) gets
     * the focus. Empty: none.
     */
    std::function<QString(QWidget **focus)> check;
    /** Sets the columns the window fills itself (who, when) just before a row is written. */
    std::function<void()> beforePost;
    /**
     * Tells whether something the window keeps outside the bound fields (an
     * unbound field typed into) waits to be saved: it counts as a pending
     * change, and a save then posts the row even when no bound field changed,
     * so the dataset's write check runs. Empty: nothing outside.
     */
    std::function<bool()> extraPending;
    FindPanel *findPanel = nullptr;
    QString findField;
    /** Prefix match (else the whole text must match). */
    bool findPrefix = true;
    bool findCaseSensitive = true;
    /** The typed text is trimmed before it is looked for. */
    bool findTrim = false;
    /** Shown for an empty find text; empty: the empty text is looked for like any other. */
    QString findEmptyMessage = QStringLiteral("请填写名称信息！");
    QString findNotFoundMessage = QStringLiteral("找不到匹配信息！");
    QString findCaption = DialogService::applicationTitle();
    /** Hides the panel after a find that found nothing too (else the focus goes back to its box).
     */
    bool findHidesOnMiss = false;
};

/**
 * The add, save, cancel, delete, refresh, find and move behaviour of the
 * client's maintenance windows, configured by a MaintenanceSetup. Windows
 * attach their buttons and keep only what is special to them.
 *
 * Every action that changes a row asks before it drops a pending change,
 * checks the required and number fields before anything is written, and
 * goes through Guard, so a database failure is shown and the row stays
 * pending for the user to correct.
 */
class MaintenanceController : public QObject
{
    Q_OBJECT

public:
    enum class Action {
        Add,
        Save,
        Cancel,
        Delete,
        Refresh,
        Find,
        FindOk,
        First,
        Prior,
        Next,
        Last
    };

    MaintenanceController(QWidget *window, const MaintenanceSetup &setup);

    const MaintenanceSetup &setup() const { return m_setup; }
    MaintenanceSetup &setup() { return m_setup; }

    /** Makes a click on \a button run \a action (through Guard). */
    void attach(QAbstractButton *button, Action action);
    /** Runs \a action through Guard; returns false when it failed. */
    bool trigger(Action action);

    /** Returns true while the dataset holds a new or changed row. */
    bool hasPending() const;

    /** Asks whether to save a pending row; returns false when the caller must stop. */
    bool resolvePending();
    void add();
    /** Returns true when the row was saved or nothing was pending and the fields are filled. */
    bool save();
    void cancel();
    void remove();
    void refresh();
    void showFind();
    /** Returns true when a row was found. */
    bool findOk();
    void first();
    void prior();
    void next();
    void last();

Q_SIGNALS:
    /** A row was posted by save(). */
    void saved();
    /** A row was deleted by remove(). */
    void removed();

private:
    void focusFirst();
    void inform(const QString &text, const QString &caption,
                DialogService::Icon icon = DialogService::Icon::Information);
    void move(void (DataSet::*step)());
    void lockGrid();

    QPointer<QWidget> m_window;
    MaintenanceSetup m_setup;
};
