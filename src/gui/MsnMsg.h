#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

class QLabel;
class QTimer;

/** The edge of the work area a notice slides in from. */
enum TShowPos { spLeft, spRight, spRightTop, spRightBottom };
/** Which icon a notice shows. */
enum TMsgKind { mkError, mkInfo, mkWarning };
/** The background picture and the colour of the application name. */
enum TMsgStyle { msXpBlue, msContracted };

/** A font with the colour its text is drawn in. */
struct TMsgFont {
    QFont font;
    QColor color;

    friend bool operator==(const TMsgFont &, const TMsgFont &) = default;
};

/**
 * The two fonts of a notice: CaptionFont for the caption line, InfoFont for
 * the text. Both start as the system's Song face, 12 pixels, window-text
 * colour, no style. Copying copies both.
 */
class TFontSet
{
public:
    TFontSet();

    TMsgFont CaptionFont;
    TMsgFont InfoFont;

    /** Returns the Song face at \a pixelSize pixels, bold or not. */
    static QFont songFont(int pixelSize, bool bold = false);

    friend bool operator==(const TFontSet &, const TFontSet &) = default;
};

/**
 * The arithmetic of a notice's slide, apart from any widget. The work area
 * is given as a rectangle whose right and bottom edges are exclusive
 * (x + width, y + height), the way the platform reports a work area.
 */
namespace MsnSlide
{

/** Where a notice is during its slide and how far the slide has counted. */
struct State {
    QPoint place;
    int counter = 0;
    int step = 0;
};

/** Returns the pixels moved at \a counter: counter × 3 / 11 + 1. */
int stepFor(int counter);
/** Returns the place just outside the work area a notice starts from. */
QPoint startPlace(const QRect &workArea, const QSize &size, TShowPos pos);
/** Returns true when a notice at \a place has reached its resting place. */
bool isAtRest(const QRect &workArea, const QPoint &place, const QSize &size, TShowPos pos);
/** Returns true when a notice sliding out at \a place has met its bound. */
bool hasLeft(const QRect &workArea, const QPoint &place, const QSize &size, TShowPos pos);
/**
 * One tick of sliding in: counts, then moves one step toward the screen
 * without passing the resting place. Returns true (without moving) when the
 * notice was already at rest.
 */
bool slideInTick(const QRect &workArea, const QSize &size, TShowPos pos, State &state);
/**
 * One tick of sliding out: counts down to 0, moves one step away from the
 * screen, and returns true when the notice has met its bound.
 */
bool slideOutTick(const QRect &workArea, const QSize &size, TShowPos pos, State &state);
/** Returns where a notice of \a size rests at \a pos of \a workArea. */
QRect restRect(const QRect &workArea, const QSize &size, TShowPos pos);
/**
 * Returns the first of \a order whose resting place covers none of \a avoid
 * (the buttons and fields of the open windows), or nothing when every one does.
 */
std::optional<TShowPos> freePosition(const QRect &workArea, const QSize &size,
                                     const QList<QRect> &avoid, const QList<TShowPos> &order);
/** Returns the rounded outline a notice of \a size is clipped to (corner ellipses 13 × 13). */
QRegion roundedClip(const QSize &size);
/** Returns \a text with every line break ("\r\n", "\n\r" or a lone "\r") made a "\n". */
QString normalisedText(const QString &text);

} // namespace MsnSlide

/**
 * The borderless notice window: rounded, shown without taking the focus,
 * sliding in from an edge of the work area, resting, sliding out. Each
 * notice is shown once and freed when it closes.
 */
class TMsgForm : public QWidget
{
    Q_OBJECT

public:
    /** The client size of a notice before its text makes it grow. */
    static constexpr QSize kBaseSize{200, 165};
    /** The text label's height before it grows. */
    static constexpr int kTextHeight = 74;

    /** Creates the notice off screen with \a fonts; its fade-in timer is already running. */
    explicit TMsgForm(const TFontSet &fonts);
    ~TMsgForm() override;

    /** Sets the text, word-wrapped in L_Msg. */
    void setMessage(const QString &text);
    /** Shows the icon of \a kind and hides the other two. */
    void setKind(TMsgKind kind);
    /** Sets the caption line. */
    void setCaption(const QString &caption);
    /** Sets the edge the notice slides from. */
    void setPosition(TShowPos pos) { m_position = pos; }
    /** Sets whether the notice leaves by itself after its delay. */
    void setAutoClose(bool on) { m_autoClose = on; }
    /** Orders the background pictures and colours the application name for \a style. */
    void applyStyle(TMsgStyle style);
    /** Grows the text label and the window when the text needs more height than the label has. */
    void fitText();
    /**
     * Shows the notice without activating it, clips it to its rounded outline,
     * puts it at its start place outside \a workArea and sets the rest to
     * \a delaySeconds.
     */
    void present(const QRect &workArea, int delaySeconds);

    TShowPos position() const { return m_position; }
    bool autoClose() const { return m_autoClose; }
    bool isClicked() const { return m_clicked; }
    int stepCounter() const { return m_state.counter; }
    int currentStep() const { return m_state.step; }
    QRect workArea() const { return m_workArea; }
    bool isSlidingIn() const;
    bool isResting() const;
    bool isSlidingOut() const;
    /** Returns the delay timer's interval in milliseconds. */
    int delayInterval() const;

public Q_SLOTS:
    /** One tick of sliding in (every 15 ms). */
    void tmFadeInTimer();
    /** One tick of sliding out (every 15 ms). */
    void tmFadeOutTimer();
    /** The end of the rest: leave when clicked or closing by itself. */
    void tmDelayTimer();
    /** A click anywhere on the notice: leave at once. */
    void formClick();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void stopTimers();

    QLabel *M_Image2 = nullptr;
    QLabel *M_Image1 = nullptr;
    QLabel *imgWarning = nullptr;
    QLabel *imgError = nullptr;
    QLabel *imgInfo = nullptr;
    QLabel *L_Msg = nullptr;
    QLabel *L_Caption = nullptr;
    QLabel *L_AppName = nullptr;

    QTimer *m_fadeIn = nullptr;
    QTimer *m_fadeOut = nullptr;
    QTimer *m_delay = nullptr;

    QString m_text;
    TMsgKind m_kind = mkInfo;
    TShowPos m_position = spRightBottom;
    bool m_clicked = false;
    bool m_autoClose = true;
    QRect m_workArea;
    MsnSlide::State m_state;
};

/**
 * The notifier a window keeps: it holds the look and the texts, and each
 * Show() puts up a new notice with them.
 */
class TMSN_Msg : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString MsgCaption READ msgCaption WRITE setMsgCaption)
    Q_PROPERTY(QString MsgInfo READ msgInfo WRITE setMsgInfo)
    Q_PROPERTY(int ShowDelay READ showDelay WRITE setShowDelay)
    Q_PROPERTY(bool AutoClose READ autoClose WRITE setAutoClose)

public:
    explicit TMSN_Msg(QObject *parent = nullptr);

    QString msgCaption() const { return m_caption; }
    void setMsgCaption(const QString &caption) { m_caption = caption; }
    QString msgInfo() const { return m_info; }
    void setMsgInfo(const QString &info) { m_info = info; }
    const TFontSet &msgFont() const { return m_fonts; }
    void setMsgFont(const TFontSet &fonts) { m_fonts = fonts; }
    /** Returns the seconds a notice rests before it leaves. */
    int showDelay() const { return m_showDelay; }
    void setShowDelay(int seconds) { m_showDelay = seconds; }
    TShowPos position() const { return m_position; }
    void setPosition(TShowPos pos) { m_position = pos; }
    TMsgKind showKind() const { return m_kind; }
    void setShowKind(TMsgKind kind) { m_kind = kind; }
    TMsgStyle style() const { return m_style; }
    void setStyle(TMsgStyle style) { m_style = style; }
    bool autoClose() const { return m_autoClose; }
    void setAutoClose(bool on) { m_autoClose = on; }

    /**
     * Sets the work area the notices slide in; an empty rectangle (the
     * default) means the primary screen's work area at each Show().
     */
    void setWorkArea(const QRect &area) { m_workArea = area; }
    QRect workArea() const { return m_workArea; }

    /**
     * Puts up a new notice with the current values; several may be on screen
     * at once. A delay of 0 or less becomes 1 second and stays so. A failure
     * while the notice is built is swallowed: the caller never sees one.
     * Returns the notice (it frees itself when it closes).
     */
    TMsgForm *Show();

private:
    QString m_caption;
    QString m_info;
    TFontSet m_fonts;
    int m_showDelay = 5;
    TShowPos m_position = spRightBottom;
    TMsgKind m_kind = mkInfo;
    TMsgStyle m_style = msXpBlue;
    bool m_autoClose = true;
    QRect m_workArea;
};
