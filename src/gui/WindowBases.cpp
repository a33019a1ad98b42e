#include "WindowBases.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int kChild0Width = 650;
constexpr int kChild1Width = 250;
constexpr int kChild1Height = 350;

// The child frame of a form. It remembers that it is closing, so that the
// form, asked by the frame, does not ask the frame to close a second time.
class FormFrame : public QMdiSubWindow
{
public:
    using QMdiSubWindow::QMdiSubWindow;
    bool isClosing() const { return m_closing; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_closing = true;
        QMdiSubWindow::closeEvent(event);
        if (!event->isAccepted())
            m_closing = false;
    }

private:
    bool m_closing = false;
};

// Ends a modal run when its window goes away.
class ModalWatcher : public QObject
{
public:
    ModalWatcher(QWidget *window, QEventLoop *loop) : m_loop(loop)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};

} // namespace

QRect childBasic0Geometry(const MainMetrics &m)
{
    const int height =
        m.clientHeight - m.statusBarHeight - m.menuBarHeight - m.dock1Height - m.dock2Height;
    // Integer division in C++ truncates toward zero, also for a client
    // narrower than the window.
    const int left = (m.clientWidth - kChild0Width) / 2;
    return QRect(left, 0, kChild0Width, height);
}

QRect childBasic1Geometry(const MainMetrics &m)
{
    const int left = (m.clientWidth - kChild1Width) / 2;
    return QRect(left, m.dock1Height + m.dock2Height, kChild1Width, kChild1Height);
}

MainMetrics screenMetrics()
{
    MainMetrics m;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m.clientWidth = area.width();
        m.clientHeight = area.height();
    }
    return m;
}

MainHost::~MainHost() = default;

bool MainHost::runCommand(const QString &)
{
    return false;
}

// ---------------------------------------------------------------------------

FormBase::FormBase(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("bsSkinPaBasic"));
    layout->addWidget(panel);
    m_panel = panel;
}

FormBase::~FormBase() = default;

QMdiSubWindow *FormBase::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

QWidget *FormBase::frame() const
{
    if (QMdiSubWindow *sub = subWindow())
        return sub;
    return const_cast<FormBase *>(this);
}

void prepareMdiArea(QMdiArea *area)
{
    area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
}

void FormBase::embedIn(QMdiArea *area)
{
    if (!area || subWindow())
        return;
    auto *sub = new FormFrame;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(this);
    area->addSubWindow(sub);
}

void FormBase::makeOwnWindow()
{
    QMdiSubWindow *sub = subWindow();
    if (!sub)
        return;
    const QRect place = sub->geometry();
    sub->setWidget(nullptr);
    setParent(nullptr, Qt::Window);
    delete sub;
    move(place.topLeft());
    resize(place.size());
}

void FormBase::setFrameGeometry(const QRect &rect)
{
    if (QMdiSubWindow *sub = subWindow()) {
        sub->setGeometry(rect);
        return;
    }
    move(rect.topLeft());
    resize(rect.size());
}

void FormBase::setClientSize(const QSize &size)
{
    QMdiSubWindow *sub = subWindow();
    if (!sub) {
        resize(size);
        return;
    }
    // The frame's decoration as its style draws it: a title bar and a border.
    const QStyle *style = sub->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    sub->resize(size.width() + 2 * border, size.height() + title + border);
}

QRect FormBase::frameGeometryRect() const
{
    if (QMdiSubWindow *sub = subWindow())
        return sub->geometry();
    return QRect(pos(), size());
}

void FormBase::showForm()
{
    if (QMdiSubWindow *sub = subWindow()) {
        show();
        if (m_startMaximized)
            sub->showMaximized();
        else
            sub->show();
    } else if (m_startMaximized) {
        showMaximized();
    } else {
        show();
    }
    bringToFront(this);
}

void FormBase::setFunctionKey(int key, std::function<void()> handler)
{
    if (handler)
        m_functionKeys.insert(key, std::move(handler));
    else
        m_functionKeys.remove(key);
    // The window previews the keys of all its fields, as one filter on the
    // application: a filter per field would miss the fields added later.
    if (!m_watchingKeys && !m_functionKeys.isEmpty()) {
        qApp->installEventFilter(this);
        m_watchingKeys = true;
    }
}

bool FormBase::runFunctionKey(int key)
{
    const auto it = m_functionKeys.constFind(key);
    if (it == m_functionKeys.constEnd())
        return false;
    const std::function<void()> handler = it.value(); // the handler may change the table
    handler();
    return true;
}

bool FormBase::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        !m_closed) {
        auto *w = static_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool mine = (w == this || isAncestorOf(w)) &&
                          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                          m_functionKeys.contains(key->key());
        if (mine) {
            if (type == QEvent::ShortcutOverride) {
                // Claimed here, the key arrives as a press instead of
                // triggering a main-window shortcut.
                event->accept();
                return true;
            }
            if (!key->isAutoRepeat())
                runFunctionKey(key->key());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool FormBase::event(QEvent *event)
{
    if (event->type() != QEvent::Close)
        return QWidget::event(event);
    if (m_closed) {
        // Asked again by the frame that is now closing after the form: it is
        // already closed, so agree without running the close handlers twice.
        event->accept();
        return true;
    }
    const bool handled = QWidget::event(event);
    if (!event->isAccepted())
        return handled;
    m_closed = true;
    emit closed();
    // Closed from inside (an exit button): the empty frame must go as well.
    // It is closed once this close has finished, since the form cannot be
    // closed again while it is still closing.
    auto *frame = dynamic_cast<FormFrame *>(subWindow());
    if (frame && !frame->isClosing())
        QTimer::singleShot(0, frame, [frame] { frame->close(); });
    return handled;
}

// ---------------------------------------------------------------------------

TBasic0::TBasic0(QWidget *parent) : FormBase(parent)
{
    setStartMaximized(true);
    setWindowState(Qt::WindowMaximized);
}

TChildBasic0::TChildBasic0(MainHost *host, QWidget *parent) : FormBase(parent), m_host(host)
{
    if (m_host)
        embedIn(m_host->mdiArea());
    setFrameGeometry(childBasic0Geometry(metrics()));
}

MainMetrics TChildBasic0::metrics() const
{
    return m_host ? m_host->mainMetrics() : screenMetrics();
}

TChildBasic1::TChildBasic1(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setFrameGeometry(childBasic1Geometry(metrics()));
}

// ---------------------------------------------------------------------------

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    QWidget *frame = window;
    if (auto *form = qobject_cast<FormBase *>(window))
        frame = form->frame();
    else if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        frame = sub;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    frame->raise();
    frame->activateWindow();
}

void execModal(QWidget *window)
{
    if (!window)
        return;
    QPointer<QWidget> guard(window);
    QEventLoop loop;
    // Lives on this stack only: a filter that outlived the loop would quit a
    // loop that is gone.
    ModalWatcher watcher(window, &loop);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->setWindowModality(Qt::ApplicationModal);
    if (auto *form = qobject_cast<FormBase *>(window))
        form->showForm();
    else
        window->show();
    if (guard && guard->isVisible())
        loop.exec(QEventLoop::DialogExec);
}
