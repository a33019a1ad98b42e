/*
 * Shows small notice windows that slide in from an edge of the work area, rest and slide out
 * again. TMSN_Msg::Show() copies its settings into a new TMsgForm, whose three timers then carry
 * it through the phases until it closes and frees itself. The MsnSlide functions do the arithmetic
 * on a State of place, counter and step, and the form only moves to the place they compute. Text
 * must be set before fitText(), and fitText() must run before present(), because the mask and the
 * start place depend on the final size.
 */
#include "MsnMsg.h"

#include "DialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace
{

constexpr int kSlideIntervalMs = 15;

// Work-area edges as the platform gives them: right and bottom exclusive.
struct Edges {
    int L, T, R, B;
};

Edges edgesOf(const QRect &area)
{
    // QRect::right() and bottom() name the last pixel inside, one less than these edges, so the
    // sums are taken instead: x 0 and width 1024 give R = 1024.
    return {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
}

// The available geometry leaves out task bars and the like. The fixed size only serves when there
// is no screen at all.
QRect primaryWorkArea()
{
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

// This is the full screen height, not the work area, so that a notice parked below it is out of
// sight.
int primaryScreenHeight()
{
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry().height();
    return 768;
}

QColor windowTextColour()
{
    // The palette needs a GUI application. A TFontSet may be built without one, and then its text
    // is black.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::WindowText);
    return QColor(Qt::black);
}

// The two background pictures. Their look is free; they only have to fill
// the notice's 200 × 165 and carry the application name legibly.
QPixmap backgroundPicture(TMsgStyle style)
{
    QPixmap pm(TMsgForm::kBaseSize);
    pm.fill(Qt::white);
    QPainter p(&pm);
    const int w = pm.width();
    const int h = pm.height();
    // The title bands, 26 and 20 pixels high, belong with the name's positions and colours in
    // applyStyle(); change them together.
    if (style == msXpBlue) {
        QLinearGradient title(0, 0, 0, 26);
        title.setColorAt(0, QColor(0, 84, 227));
        title.setColorAt(1, QColor(61, 149, 255));
        p.fillRect(0, 0, w, 26, title);
        QLinearGradient body(0, 26, 0, h);
        body.setColorAt(0, QColor(220, 233, 255));
        body.setColorAt(1, Qt::white);
        p.fillRect(0, 26, w, h - 26, body);
        p.setPen(QColor(0, 60, 180));
    } else {
        QLinearGradient body(0, 0, 0, h);
        body.setColorAt(0, QColor(236, 236, 236));
        body.setColorAt(1, Qt::white);
        p.fillRect(0, 0, w, h, body);
        p.fillRect(0, 0, w, 20, QColor(214, 214, 214));
        p.setPen(QColor(150, 150, 150));
    }
    // The one-pixel pen draws the right and bottom lines at x + width and y + height, so 1 is
    // taken off to keep them inside the picture.
    p.drawRect(0, 0, w - 1, h - 1);
    return pm;
}

QLabel *pictureLabel(QWidget *parent, const char *name, const QPixmap &pm, const QRect &place)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setPixmap(pm);
    // Scaling makes the pixmap fill its place even when the style delivers an icon of another
    // size.
    l->setScaledContents(true);
    l->setGeometry(place);
    return l;
}

void paintText(QLabel *label, const TMsgFont &f)
{
    label->setFont(f.font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, f.color);
    label->setPalette(pal);
}

} // namespace

// ---------------------------------------------------------------------------

QFont TFontSet::songFont(int pixelSize, bool bold)
{
    QFont f;
    // "宋体" itself is a Windows face; the CJK faces of the system stand in.
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    // The notice is laid out in fixed pixels, so the font size is given in pixels too and does not
    // follow the screen's DPI.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

TFontSet::TFontSet()
{
    CaptionFont = {songFont(12), windowTextColour()};
    InfoFont = CaptionFont;
}

// ---------------------------------------------------------------------------

namespace MsnSlide
{

// The division drops the remainder: counters 1 to 3 give 1 pixel, 4 to 7 give 2, and 11 gives 4.
// The slide in therefore speeds up and the slide out, counting down, slows. The + 1 keeps the step
// from being 0, which would stall a slide.
int stepFor(int counter)
{
    return counter * 3 / 11 + 1;
}

// One pixel row or column still overlaps the work area: with L = 0 and a width of 200, spLeft
// starts at x = -199 and covers column 0. The side positions take the same y as restRect(), so
// they move only in x.
QPoint startPlace(const QRect &workArea, const QSize &size, TShowPos pos)
{
    const Edges e = edgesOf(workArea);
    const int w = size.width();
    const int h = size.height();
    switch (pos) {
    case spLeft:
        return {e.L - w + 1, (e.B - h) / 2};
    case spRight:
        return {e.R - 1, (e.B - h) / 2};
    case spRightTop:
        return {e.R - w, e.T - h + 1};
    case spRightBottom:
        return {e.R - w, e.B - 1};
    }
    return {};
}

// The comparisons also accept a place beyond the resting one. With R = 1024 and a width of 200,
// spRight rests at any x up to 824.
bool isAtRest(const QRect &workArea, const QPoint &place, const QSize &size, TShowPos pos)
{
    const Edges e = edgesOf(workArea);
    switch (pos) {
    case spLeft:
        return place.x() >= e.L;
    case spRight:
        return place.x() <= e.R - size.width();
    case spRightTop:
        return place.y() >= e.T;
    case spRightBottom:
        return place.y() + size.height() <= e.B;
    }
    // An unknown position counts as at rest, so the slide ends instead of ticking on without
    // moving.
    return true;
}

// The bounds lie at the start place or one pixel short of it. With B = 768, spRightBottom starts
// at y = 767 but has left at 766. They are inequalities because slideOutTick() may step past them.
bool hasLeft(const QRect &workArea, const QPoint &place, const QSize &size, TShowPos pos)
{
    const Edges e = edgesOf(workArea);
    switch (pos) {
    case spLeft:
        return place.x() <= e.L - size.width() + 2;
    case spRight:
        return place.x() >= e.R - 2;
    case spRightTop:
        return place.y() <= e.T - size.height() + 1;
    case spRightBottom:
        return place.y() >= e.B - 2;
    }
    return true;
}

QRect restRect(const QRect &workArea, const QSize &size, TShowPos pos)
{
    const Edges e = edgesOf(workArea);
    const int w = size.width();
    const int h = size.height();
    switch (pos) {
    case spLeft:
        return {QPoint(e.L, (e.B - h) / 2), size};
    case spRight:
        return {QPoint(e.R - w, (e.B - h) / 2), size};
    case spRightTop:
        return {QPoint(e.R - w, e.T), size};
    case spRightBottom:
        return {QPoint(e.R - w, e.B - h), size};
    }
    return {};
}

// Only the resting place is tested, not the path of the slide. Rectangles that merely touch do not
// intersect. An empty avoid list gives the first position, an empty order gives nothing.
std::optional<TShowPos> freePosition(const QRect &workArea, const QSize &size,
                                     const QList<QRect> &avoid, const QList<TShowPos> &order)
{
    for (TShowPos pos : order) {
        const QRect rest = restRect(workArea, size, pos);
        if (std::none_of(avoid.cbegin(), avoid.cend(),
                         [&](const QRect &r) { return r.intersects(rest); }))
            return pos;
    }
    return std::nullopt;
}

// Take a notice 165 pixels high, rising from y = 767 to 603. It moves for 33 ticks, the last one
// cut from 10 pixels to 3, and the 34th tick reports rest. The counter also advances on that last
// tick, so the first slide-out tick counts back to 33 and moves 10 pixels again.
bool slideInTick(const QRect &workArea, const QSize &size, TShowPos pos, State &state)
{
    ++state.counter;
    state.step = stepFor(state.counter);
    if (isAtRest(workArea, state.place, size, pos))
        return true;
    const Edges e = edgesOf(workArea);
    QPoint &p = state.place;
    // A step that would pass the resting place puts the notice exactly on it.
    switch (pos) {
    case spLeft:
        p.setX(std::min(p.x() + state.step, e.L));
        break;
    case spRight:
        p.setX(std::max(p.x() - state.step, e.R - size.width()));
        break;
    case spRightTop:
        p.setY(std::min(p.y() + state.step, e.T));
        break;
    case spRightBottom:
        p.setY(std::max(p.y() - state.step, e.B - size.height()));
        break;
    }
    // This is false even when the step has just landed on the resting place; the next tick reports
    // it.
    return false;
}

bool slideOutTick(const QRect &workArea, const QSize &size, TShowPos pos, State &state)
{
    // Holding the counter at 0 keeps the step at 1, so a notice still reaches its bound when the
    // counter runs out first.
    if (state.counter > 0)
        --state.counter;
    state.step = stepFor(state.counter);
    QPoint &p = state.place;
    switch (pos) {
    case spLeft:
        p.rx() -= state.step;
        break;
    case spRight:
        p.rx() += state.step;
        break;
    case spRightTop:
        p.ry() -= state.step;
        break;
    case spRightBottom:
        p.ry() += state.step;
        break;
    }
    return hasLeft(workArea, p, size, pos);
}

QRegion roundedClip(const QSize &size)
{
    // The outline runs from (0, 0) to (width + 1, height + 1) with corner
    // ellipses of 13 × 13, i.e. radii of 6.5.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width() + 1, size.height() + 1), 6.5, 6.5);
    // The curve is rounded to whole pixels, as a window mask works by pixel. The region fits one
    // size only and must be made again if the notice is resized.
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QString normalisedText(const QString &text)
{
    // The pairs must go before the lone "\r". Otherwise "a\r\nb" would become "a\n\nb" and show an
    // empty line.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace MsnSlide

// ---------------------------------------------------------------------------

// A tool-tip type window is never activated by the window system and has
// no task-bar entry; it is raised once to the top of the ordinary windows
// but not kept above everything.
TMsgForm::TMsgForm(const TFontSet &fonts)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MsgForm"));
    setWindowTitle(QStringLiteral("消息显示窗体"));
    // The notice has no parent to free it, so closing does. Code that keeps a pointer to it should
    // use a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice must never take the focus from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The white fill shows below the pictures, which keep their 165 pixels when fitText() makes
    // the window taller.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(kBaseSize);

    // Creation order is the stacking order, back to front.
    const QRect whole(QPoint(0, 0), kBaseSize);
    M_Image2 = pictureLabel(this, "M_Image2", backgroundPicture(msContracted), whole);
    M_Image1 = pictureLabel(this, "M_Image1", backgroundPicture(msXpBlue), whole);
    // The three icons share one place, so setKind() must leave no more than one visible.
    const QRect iconPlace(9, 33, 32, 32);
    QStyle *st = QApplication::style();
    imgWarning =
        pictureLabel(this, "imgWarning",
                     st->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32), iconPlace);
    imgError =
        pictureLabel(this, "imgError",
                     st->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32), iconPlace);
    imgInfo =
        pictureLabel(this, "imgInfo",
                     st->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32), iconPlace);
    imgWarning->hide();
    imgError->hide();
    imgInfo->hide();

    L_Msg = new QLabel(this);
    L_Msg->setObjectName(QStringLiteral("L_Msg"));
    // Plain text keeps a message containing "<" or "&" from being read as markup.
    L_Msg->setTextFormat(Qt::PlainText);
    L_Msg->setWordWrap(true);
    L_Msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Msg->setGeometry(14, 73, 173, kTextHeight);
    paintText(L_Msg, fonts.InfoFont);

    L_Caption = new QLabel(this);
    L_Caption->setObjectName(QStringLiteral("L_Caption"));
    L_Caption->setTextFormat(Qt::PlainText);
    L_Caption->setAlignment(Qt::AlignCenter);
    L_Caption->move(51, 36);
    paintText(L_Caption, fonts.CaptionFont);

    L_AppName = new QLabel(this);
    L_AppName->setObjectName(QStringLiteral("L_AppName"));
    L_AppName->setTextFormat(Qt::PlainText);
    L_AppName->setFont(TFontSet::songFont(12, true));
    L_AppName->setText(DialogService::applicationTitle());
    L_AppName->move(12, 7);
    L_AppName->adjustSize();

    // Every part of the notice answers a click as the notice itself does.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Off screen until it is placed at its start.
    move(-300, primaryScreenHeight() + 300);

    m_fadeIn = new QTimer(this);
    m_fadeIn->setInterval(kSlideIntervalMs);
    m_fadeOut = new QTimer(this);
    m_fadeOut->setInterval(kSlideIntervalMs);
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    connect(m_fadeIn, &QTimer::timeout, this, &TMsgForm::tmFadeInTimer);
    connect(m_fadeOut, &QTimer::timeout, this, &TMsgForm::tmFadeOutTimer);
    connect(m_delay, &QTimer::timeout, this, &TMsgForm::tmDelayTimer);
    // Ticks arrive only through the event loop, so the caller can still set everything up.
    // present() must run before control returns there, because the ticks use its work area and
    // start place.
    m_fadeIn->start();
}

TMsgForm::~TMsgForm() = default;

void TMsgForm::setMessage(const QString &text)
{
    // The text is kept as given; only the label gets the unified line breaks.
    m_text = text;
    L_Msg->setText(MsnSlide::normalisedText(text));
}

void TMsgForm::setKind(TMsgKind kind)
{
    m_kind = kind;
    imgError->setVisible(kind == mkError);
    imgWarning->setVisible(kind == mkWarning);
    imgInfo->setVisible(kind == mkInfo);
}

void TMsgForm::setCaption(const QString &caption)
{
    L_Caption->setText(caption);
    // The label does not wrap. It keeps its corner at (51, 36) and takes the width of its text.
    L_Caption->adjustSize();
}

void TMsgForm::applyStyle(TMsgStyle style)
{
    // lower() sends a picture to the very back, so the other one lies over it
    // and both stay under the icons and labels.
    QPalette pal = L_AppName->palette();
    // The name is white on the blue band and black on the grey one, and sits higher in the grey
    // band because that is lower in height.
    if (style == msXpBlue) {
        M_Image2->lower();
        L_AppName->move(L_AppName->x(), 7);
        pal.setColor(QPalette::WindowText, Qt::white);
    } else {
        M_Image1->lower();
        L_AppName->move(L_AppName->x(), 3);
        pal.setColor(QPalette::WindowText, Qt::black);
    }
    L_AppName->setPalette(pal);
}

void TMsgForm::fitText()
{
    const QFontMetrics fm(L_Msg->font());
    // The width is the label's, and the huge height stands for no limit, so the result is the
    // height of the wrapped text.
    const QRect needed =
        fm.boundingRect(QRect(0, 0, L_Msg->width(), 1 << 20),
                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, L_Msg->text());
    const int extra = needed.height() - L_Msg->height();
    if (extra <= 0)
        return;
    // Label and window grow by the same amount, which keeps the margin below the text. Text 100
    // pixels high gives 26 extra: the label becomes 100 high and the window 191. Shorter text
    // never shrinks them.
    L_Msg->resize(L_Msg->width(), L_Msg->height() + extra);
    resize(width(), height() + extra);
}

void TMsgForm::present(const QRect &workArea, int delaySeconds)
{
    m_workArea = workArea;
    show();
    // Above the ordinary windows, but not kept above everything.
    raise();
    setMask(MsnSlide::roundedClip(size()));
    // The slide-in ticks continue from this place, so the stored place and the window must start
    // out equal.
    m_state.place = MsnSlide::startPlace(workArea, size(), m_position);
    move(m_state.place);
    // This only sets the length; the timer starts when the slide in has ended.
    m_delay->setInterval(delaySeconds * 1000);
}

bool TMsgForm::isSlidingIn() const
{
    return m_fadeIn->isActive();
}

// A notice that does not close by itself is no longer resting once its delay is over, though it
// stays on screen until clicked.
bool TMsgForm::isResting() const
{
    return m_delay->isActive();
}

bool TMsgForm::isSlidingOut() const
{
    return m_fadeOut->isActive();
}

int TMsgForm::delayInterval() const
{
    return m_delay->interval();
}

void TMsgForm::tmFadeInTimer()
{
    // The slide keeps its own place rather than reading the window back, so
    // a window manager that nudges the window cannot stall it.
    if (MsnSlide::slideInTick(m_workArea, size(), m_position, m_state)) {
        m_fadeIn->stop();
        m_delay->start();
        return;
    }
    move(m_state.place);
}

// Both the delay timer and formClick() come here, so it has to stop a slide in as well as the
// rest. A click halfway in turns the notice round from where it is. Without a click or auto-close
// no timer runs on, and the notice stays put.
void TMsgForm::tmDelayTimer()
{
    m_fadeIn->stop();
    m_delay->stop();
    if (m_clicked || m_autoClose)
        m_fadeOut->start();
}

void TMsgForm::tmFadeOutTimer()
{
    const bool gone = MsnSlide::slideOutTick(m_workArea, size(), m_position, m_state);
    move(m_state.place);
    if (gone) {
        m_fadeOut->stop();
        // The deletion that follows close() is deferred, so returning through this slot is still
        // valid.
        close();
    }
}

void TMsgForm::formClick()
{
    m_clicked = true;
    tmDelayTimer();
}

void TMsgForm::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the notice does nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        formClick();
    QWidget::mouseReleaseEvent(event);
}

void TMsgForm::closeEvent(QCloseEvent *event)
{
    // The notice may be closed from elsewhere in mid-slide. Stopping the timers keeps ticks from
    // moving it before it is deleted.
    stopTimers();
    QWidget::closeEvent(event);
}

void TMsgForm::stopTimers()
{
    m_fadeIn->stop();
    m_fadeOut->stop();
    m_delay->stop();
}

// ---------------------------------------------------------------------------

TMSN_Msg::TMSN_Msg(QObject *parent) : QObject(parent) {}

TMsgForm *TMSN_Msg::Show()
{
    // The corrected value is written back, so showDelay() returns 1 afterwards.
    if (m_showDelay <= 0)
        m_showDelay = 1;
    // This stays null when the constructor throws, so callers must be ready for a null result.
    QPointer<TMsgForm> form;
    try {
        form = new TMsgForm(m_fonts);
        form->setMessage(m_info);
        form->setKind(m_kind);
        form->setCaption(m_caption);
        form->setPosition(m_position);
        form->setAutoClose(m_autoClose);
        form->applyStyle(m_style);
        form->fitText();
        // The primary work area is read at each call, so a changed screen or task bar counts from
        // the next notice on.
        form->present(m_workArea.isEmpty() ? primaryWorkArea() : m_workArea, m_showDelay);
    } catch (...) {
        // A notice is a courtesy: whatever fails while it is built, the
        // caller (a timer of the main window) carries on.
    }
    return form.data();
}
