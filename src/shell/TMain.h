#pragma once

#include "WindowBases.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TMSN_Msg;

/**
 * The main window: the maximised frame whose menus and toolbars open every
 * working window as a child, acts on the current consignment, and runs the
 * message poll, the icon blink and the unsettled-records reminder.
 *
 * Menu commands are QActions whose objectName is the item name (MiFaxInPut)
 * and whose dynamic property "Tag" is 1000 for the rights-controlled ones;
 * toolbar buttons are QToolButtons named as in the button table. A command
 * runs what its window registered with Commands::add(), a stand-in window
 * until then; the record commands act on the query window (TNavigation).
 */
class TMain : public QMainWindow, public MainHost
{
    Q_OBJECT
public:
    explicit TMain(QWidget *parent = nullptr);
    ~TMain() override;

    // MainHost
    QMdiArea *mdiArea() const override;
    MainMetrics mainMetrics() const override;

    // --- parts the login and the tests reach by name --------------------------
    QMenuBar *MainMenu = nullptr;
    QToolBar *TBToolbar1 = nullptr; ///< "主工具栏"
    QToolBar *TBToolbar2 = nullptr; ///< "辅助工具栏"
    QStatusBar *bsSkinSBar = nullptr;
    QLabel *bsSkinSauPa1 = nullptr; ///< user name
    QLabel *bsSkinSauPa2 = nullptr; ///< server date
    QLabel *bsSkinSauPa3 = nullptr; ///< version
    QTabBar *bsSkinMDIBar = nullptr;
    QWidget *PaParent = nullptr; ///< new-message icon panel
    QWidget *PaMsg = nullptr;
    QLabel *ImgMsg = nullptr;
    TMSN_Msg *MSN_Msg = nullptr;
    QTimer *Timer = nullptr;  ///< icon blink, 500 ms
    QTimer *Timer1 = nullptr; ///< message poll, 5000 ms
    QTimer *Timer2 = nullptr; ///< unsettled-records reminder, 30000 ms

    QToolButton *bsSkinSpBtnArrivedMsg = nullptr;
    QToolButton *bsSkinSpbtnFind = nullptr;
    QToolButton *bsSkinSpbtnDriver = nullptr;
    QToolButton *bsSkinSpbtnFaxInPut = nullptr;
    QToolButton *bsSkinSpbtnLocate = nullptr;
    QToolButton *bsSkinSpbtnDelete = nullptr;
    QToolButton *bsSkinSpbtnPrint = nullptr;
    QToolButton *bsSkinSpbtnRefurbish = nullptr;
    QToolButton *bsSkinSpbtnExport = nullptr;
    QToolButton *bsSkinSpbtnFirst = nullptr;
    QToolButton *bsSkinSpbtnPrior = nullptr;
    QToolButton *bsSkinSpbtnNext = nullptr;
    QToolButton *bsSkinSpbtnLast = nullptr;
    QToolButton *bsSkinSpbtnLock = nullptr;
    QToolButton *bsSkinSpbtnExit = nullptr;

    /** Returns the menu command named \a name (MiFaxInPut, MiTimeHint, ...), or nullptr. */
    QAction *menuItem(const QString &name) const;
    /** Returns every sub-item of the menu bar whose Tag is 1000, in menu order. */
    QList<QAction *> tag1000Items() const;

    /**
     * Switches each Tag-1000 item by the rights column named after it (the item
     * name less its first two letters), then disables the export, delete and
     * print buttons when MainExport, DeleteRed or PrintData is false. A column
     * missing from \a rights reads false. Buttons are never enabled here.
     */
    void applyRights(const QHash<QString, bool> &rights);

    /**
     * Runs the menu command \a item as its menu item does, when the item is
     * enabled. Returns true when it ran. The query window's function keys
     * come through here.
     */
    bool runCommand(const QString &item) override;
    /** Shows the lock screen modally; returns once it is unlocked. */
    void lockScreen() override;
    /** The refresh button's work (F5 of the query window). */
    void refreshResult() override;
    /** The search button's work: runs MiColligateSelect with its rights. */
    void openSearch() override;

    /**
     * Sets the test "the short-message window is open", which also lets it
     * refresh its list: the hook refreshes the open window and returns true,
     * or returns false when the window is not open. Unset, the window counts
     * as closed.
     */
    void setMessageWindowHook(std::function<bool()> refreshIfOpen);

    /** The record commands of the toolbars and menus. */
    void bsSkinSpbtnFirstClick();
    void bsSkinSpbtnPriorClick();
    void bsSkinSpbtnNextClick();
    void bsSkinSpbtnLastClick();
    void bsSkinSpbtnLocateClick();
    void bsSkinSpbtnRefurbishClick();
    void bsSkinSpbtnExportClick();
    void MiPrintDataClick();
    void MiDeleteRedClick();
    void MiTimeHintClick();

    /** The timers' work, callable directly by tests. */
    void TimerTimer();
    void Timer1Timer();
    void Timer2Timer();
    void ImgMsgClick();

    /**
     * Programs tried in turn for the office commands; the first that starts
     * wins. Replaceable so tests need not start real programs.
     */
    using ProgramStarter = std::function<bool(const QString &program)>;
    void setProgramStarter(ProgramStarter starter);
    /** Candidates of the word-processor, spreadsheet and calculator commands. */
    static QStringList wordCandidates();
    static QStringList excelCandidates();
    static QStringList calculatorCandidates();
    /** Starts the first candidate that starts; none: "找不到应用软件！". */
    bool startOfficeProgram(const QStringList &candidates);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /**
     * Closes every other window of the session, the working windows and
     * those of their own; false when one refuses to close.
     */
    bool closeSessionWindows();

    struct Private;
    Private *d;
};

/** The one main window; null until it is created. */
extern TMain *Main;
