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
 * toolbar buttons are QToolButtons named as in the button table.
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
     * The hook that tells whether the query window exists; the query window
     * registers it. None registered: it does not exist, and the record
     * commands answer "请先执行查询！".
     */
    void setQueryWindowHook(std::function<QWidget *()> queryWindow);

    /**
     * Makes the menu command \a item run \a handler in place of the stand-in
     * window it opens until its real window exists. The command still acts
     * only while its item is enabled, and the arrival and delivery-desk
     * commands still need the query window with its grid shown. An empty
     * handler gives the command back its stand-in.
     */
    void setCommandHandler(const QString &item, std::function<void()> handler);
    /**
     * Runs the menu command \a item as its menu item does, when the item is
     * enabled. Returns true when it ran. The query window's function keys
     * come through here.
     */
    bool runCommand(const QString &item);

    /** Sets what the lock button runs: the lock screen, shown modally. */
    void setLockHook(std::function<void()> lockScreen);
    /**
     * Sets the exporter of the export button: it writes the query window's
     * grid to \a path as an Excel file and returns true when the file is
     * complete. On failure it tells the user why itself and returns false.
     */
    void setExportHook(std::function<bool(const QString &path)> exportHook);
    /** Sets the preview of the pick-up note of the current consignment, shown after a reprint. */
    void setReprintPreviewHook(std::function<void()> preview);
    /**
     * Sets the test "the short-message window is open", which also lets it
     * refresh its list: the hook refreshes the open window and returns true,
     * or returns false when the window is not open.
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
    struct Private;
    Private *d;
};

/** The one main window; null until it is created. */
extern TMain *Main;
