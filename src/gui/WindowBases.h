#pragma once

#include <QEventLoop>
#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>

class QMdiArea;

/**
 * The sizes of the main window that place a child window: the client area
 * of the main window and the bars that take their share of it.
 */
struct MainMetrics {
    int clientWidth = 0;
    int clientHeight = 0;
    int statusBarHeight = 0;
    int menuBarHeight = 0;
    /** The upper toolbar dock. */
    int dock1Height = 0;
    /** The lower toolbar dock. */
    int dock2Height = 0;

    friend bool operator==(const MainMetrics &, const MainMetrics &) = default;
};

/**
 * Returns the place of a wide child window: 650 wide, as high as the client
 * area less the status bar, menu bar and both docks, at the top, centred
 * horizontally (the half rounded toward zero).
 */
QRect childBasic0Geometry(const MainMetrics &m);
/**
 * Returns the place of a small child window: 250 × 350, below the two
 * toolbar docks, centred horizontally (the half rounded toward zero).
 */
QRect childBasic1Geometry(const MainMetrics &m);
/** Returns metrics that stand for a whole screen work area when there is no main window. */
MainMetrics screenMetrics();

/**
 * What the main window offers to the windows it opens: the area their child
 * windows live in, the sizes that place them, and the commands a window may
 * run on its behalf (a function key that does what a toolbar button does).
 * Whoever creates a window hands it the host (the main window, or a test's);
 * the window keeps it, since windows are built before the main window's
 * library.
 *
 * The commands do nothing by default, so a host made for a test only
 * overrides what the test looks at.
 */
class MainHost
{
public:
    virtual ~MainHost();
    /** Returns the area of the child windows (nullptr: windows of their own). */
    virtual QMdiArea *mdiArea() const = 0;
    /** Returns the current sizes of the main window. */
    virtual MainMetrics mainMetrics() const = 0;

    /**
     * Runs the menu command \a item (MiDriver, MiFaxInPut, ...) as its menu
     * item does, with the rights and conditions of the menu. Returns true
     * when it ran.
     */
    virtual bool runCommand(const QString &item);
    /** Shows the lock screen. */
    virtual void lockScreen() {}
    /**
     * Reads the result list of the query window again, keeping the current
     * consignment when it is still there; does nothing when the query window
     * is not open. Windows call it after changing consignments.
     */
    virtual void refreshResult() {}
    /** Opens the search: the query window, then the combined search over it. */
    virtual void openSearch() {}
};

/**
 * The common ground of the working windows: a form whose controls sit on
 * one panel (bsSkinPaBasic) filling it, that lives either as a window of its
 * own or inside a child frame of the main window's area, and that is freed
 * when it closes. Closing the form from inside (an exit button calling
 * close()) also removes its frame; closing the frame asks the form first, so
 * a closeEvent() that ignores the event keeps both.
 */
class FormBase : public QWidget
{
    Q_OBJECT

public:
    explicit FormBase(QWidget *parent = nullptr);
    ~FormBase() override;

    /** Returns the panel that carries the window's controls. */
    QWidget *panel() const { return m_panel; }
    /** Returns the child frame when the form lives in the main window's area, else nullptr. */
    QMdiSubWindow *subWindow() const;
    /** Returns the widget that carries the window frame: the child frame or the form itself. */
    QWidget *frame() const;
    /** Puts the form into a child frame of \a area (nothing when \a area is null). */
    void embedIn(QMdiArea *area);
    /** Takes the form out of its child frame and makes it a window of its own. */
    void makeOwnWindow();
    /** Places the frame: position and outer size, relative to the area or the screen. */
    void setFrameGeometry(const QRect &rect);
    /**
     * Gives the form itself (the client area inside the frame) \a size,
     * keeping the frame's top left corner.
     */
    void setClientSize(const QSize &size);
    /** Returns the place of the frame as setFrameGeometry() takes it. */
    QRect frameGeometryRect() const;
    /** Makes showForm() show the window maximised (within its frame's area when it has one). */
    void setStartMaximized(bool on) { m_startMaximized = on; }
    /** Returns true when showForm() maximises the window. */
    bool startsMaximized() const { return m_startMaximized; }
    /** Shows the window (with its frame) and brings it to the front. */
    void showForm();
    /** Returns true once a close was accepted; the window is about to be freed. */
    bool isClosed() const { return m_closed; }

    /**
     * Makes \a key, pressed without modifiers while the focus is anywhere in
     * the window, run \a handler. The window sees the key before its fields
     * do, and before any shortcut of the main window with the same key. An
     * empty handler gives the key back.
     */
    void setFunctionKey(int key, std::function<void()> handler);
    /** Runs the handler of \a key as a press would; returns false when the key has none. */
    bool runFunctionKey(int key);

Q_SIGNALS:
    /** Emitted once, when a close of the window has been accepted. */
    void closed();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<int, std::function<void()>> m_functionKeys;
    bool m_watchingKeys = false;
    QWidget *m_panel = nullptr;
    bool m_closed = false;
    bool m_startMaximized = false;
};

/** A window of its own, maximised on creation, freed on close. */
class TBasic0 : public FormBase
{
    Q_OBJECT

public:
    explicit TBasic0(QWidget *parent = nullptr);
};

/**
 * A child window of the main window, placed by childBasic0Geometry() from
 * the main window's sizes at creation, freed on close. Without a main window
 * it is a window of its own placed by the screen's work area.
 */
class TChildBasic0 : public FormBase
{
    Q_OBJECT

public:
    explicit TChildBasic0(MainHost *host, QWidget *parent = nullptr);

    /** Returns the main window the window was created for (may be nullptr). */
    MainHost *host() const { return m_host; }
    /** Returns the main window's sizes now (the screen's without a main window). */
    MainMetrics metrics() const;

private:
    MainHost *m_host = nullptr;
};

/** A small child window, placed by childBasic1Geometry(); closes as TChildBasic0. */
class TChildBasic1 : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TChildBasic1(MainHost *host, QWidget *parent = nullptr);
};

/**
 * The reference to the open instance of one window class. It empties itself
 * when the window is destroyed and, for the working windows, as soon as a
 * close is accepted, so a command that runs meanwhile creates a new window.
 */
template <class T> class WindowRef
{
public:
    /** Returns the open window or nullptr. */
    T *get() const
    {
        T *w = m_window.data();
        if constexpr (std::is_base_of_v<FormBase, T>) {
            if (w && w->isClosed())
                return nullptr;
        }
        return w;
    }
    void set(T *window) { m_window = window; }
    void clear() { m_window.clear(); }
    explicit operator bool() const { return get() != nullptr; }
    T *operator->() const { return get(); }

private:
    QPointer<T> m_window;
};

/** Returns the one process-wide reference of the window class \a T. */
template <class T> WindowRef<T> &windowRef()
{
    static WindowRef<T> ref;
    return ref;
}

/**
 * Prepares the main window's area for the working windows: each opens at its
 * own size, also while another one is maximised (the delivery desk), unless
 * it is one of those that open maximised.
 */
void prepareMdiArea(QMdiArea *area);

/** Brings \a window (or its child frame) to the front and activates it. */
void bringToFront(QWidget *window);
/** Shows \a window modally and returns when it is closed, hidden or destroyed. */
void execModal(QWidget *window);

/** How openChild() shows a window it creates. */
enum class OpenMode { NonModal, Modal };

/**
 * Opens the one window of class \a T: when it is open, brings it to the
 * front; otherwise creates it with \a args, stores it in windowRef<T>() and
 * shows it (modally with OpenMode::Modal). Returns the window, which is gone
 * again after a modal run.
 */
template <class T, class... Args> T *openChild(OpenMode mode, Args &&...args)
{
    WindowRef<T> &ref = windowRef<T>();
    if (T *open = ref.get()) {
        bringToFront(open);
        return open;
    }
    T *window = new T(std::forward<Args>(args)...);
    ref.set(window);
    QPointer<T> guard(window);
    if (mode == OpenMode::Modal) {
        execModal(window);
    } else if constexpr (std::is_base_of_v<FormBase, T>) {
        window->showForm();
    } else {
        window->show();
        bringToFront(window);
    }
    return guard.data();
}
