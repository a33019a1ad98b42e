/*
 * Tests a small notice window that slides in from an edge of the work area, rests for a while and
 * slides out again. The first half checks the plain geometry in MsnSlide: step sizes, start and
 * resting places, bounds, the clip and line breaks. The second half sets properties on a TMSN_Msg,
 * calls Show() and examines the TMsgForm it returns. Most of these tests call the form's timer
 * methods by hand, so a slide takes no real time; the last one lets the timers run. Positions stay
 * predictable because the work area is set explicitly and not taken from the screen.
 */
#include "MsnMsg.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// Lets the three enums serve as columns of test data, which are stored as meta types.
Q_DECLARE_METATYPE(TShowPos)
Q_DECLARE_METATYPE(TMsgKind)
Q_DECLARE_METATYPE(TMsgStyle)

namespace
{

// A 1024 × 768 screen less a 30-pixel task bar at the bottom: L 0, T 0, R 1024, B 738.
const QRect kWork(0, 0, 1024, 738);
// A work area that does not start at the origin: L 100, T 50, R 900, B 600.
const QRect kOffsetWork(100, 50, 800, 550);
// The size of a notice whose text needs no extra room.
const QSize kSize(200, 165);

// Works out the expected resting place apart from MsnSlide, so that the slide is not checked
// against its own arithmetic. Only the coordinate along the slide changes; the other is taken from
// the start. R and B are x + width and y + height because QRect::right() and bottom() are one
// less.
QPoint restPlace(const QRect &work, const QSize &size, TShowPos pos, const QPoint &start)
{
    const int R = work.x() + work.width();
    const int B = work.y() + work.height();
    switch (pos) {
    case spLeft:
        return {work.x(), start.y()};
    case spRight:
        return {R - size.width(), start.y()};
    case spRightTop:
        return {start.x(), work.y()};
    case spRightBottom:
        return {start.x(), B - size.height()};
    }
    return {};
}

// Place of a widget among its siblings. Qt paints later children over earlier ones, so a higher
// index means further to the front. The widget must have a parent.
int indexOf(QWidget *w)
{
    return w->parentWidget()->children().indexOf(w);
}

} // namespace

// Slots ending in _data fill the table for the test of the same name. Tests that show a notice on
// screen use real widgets and need a platform where windows can be shown and activated.
class TestMsnMsg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void steps_data();
    void steps();
    void startPlaces_data();
    void startPlaces();
    void freePlace_data();
    void freePlace();
    void bounds_data();
    void bounds();
    void firstTicksFollowTheSteps();
    void slideReachesRestExactlyAndLeaves_data();
    void slideReachesRestExactlyAndLeaves();
    void roundedClip();
    void lineBreaks_data();
    void lineBreaks();

    void componentDefaults();
    void delayZeroOrNegativeBecomesOne_data();
    void delayZeroOrNegativeBecomesOne();
    void noticeIsBuiltFromTheProperties_data();
    void noticeIsBuiltFromTheProperties();
    void longTextGrowsTheNotice();
    void shortTextDoesNotGrow();
    void autoCloseLeavesAfterRest();
    void withoutAutoCloseItStaysUntilClicked();
    void clickDuringSlideInReversesAtOnce();
    void twoShowsGiveTwoNoticesAtOnePlace();
    void wholeRunInRealTime();

private:
    // Forms handed out by Show(), for cleanup() to delete. A QPointer turns null when its form is
    // freed, so a notice that has already closed and gone is not deleted twice.
    QList<QPointer<TMsgForm>> m_forms;
};

// Runs after each test, also after one that stopped at a failed check, so no notice with running
// timers is left for the next. Deleting a null pointer does nothing.
void TestMsnMsg::cleanup()
{
    for (const QPointer<TMsgForm> &f : std::as_const(m_forms))
        delete f.data();
    m_forms.clear();
}

void TestMsnMsg::steps_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("step");
    // One value for each counter from 0 to 11, so the loop bound below must change with the list.
    // The step grows slowly: counter 3 still moves 1 pixel, 4 moves 2, 8 moves 3 and 11 moves 4.
    const int expected[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4};
    for (int c = 0; c < 12; ++c)
        QTest::addRow("counter %d", c) << c << expected[c];
    QTest::newRow("counter 30") << 30 << 9;
}

void TestMsnMsg::steps()
{
    QFETCH(int, counter);
    QFETCH(int, step);
    QCOMPARE(MsnSlide::stepFor(counter), step);
}

// At its start a notice shows one row or column of pixels inside the work area. From the left that
// is 0 - 200 + 1 = -199, from the right 1024 - 1 = 1023, from the top 0 - 165 + 1 = -164 and from
// the bottom 738 - 1 = 737. The middle height is (738 - 165) / 2 = 286, rounded down.
void TestMsnMsg::startPlaces_data()
{
    QTest::addColumn<QRect>("work");
    QTest::addColumn<TShowPos>("pos");
    QTest::addColumn<QPoint>("start");
    QTest::newRow("left") << kWork << spLeft << QPoint(-199, 286);
    QTest::newRow("right") << kWork << spRight << QPoint(1023, 286);
    QTest::newRow("right top") << kWork << spRightTop << QPoint(824, -164);
    QTest::newRow("right bottom") << kWork << spRightBottom << QPoint(824, 737);
    // The vertical middle is (B − h) / 2, the work area's top not subtracted.
    QTest::newRow("offset left") << kOffsetWork << spLeft << QPoint(-99, 217);
    // Here the middle is (600 - 165) / 2 = 217; counting from the work area's top of 50 would give
    // another value.
    QTest::newRow("offset right") << kOffsetWork << spRight << QPoint(899, 217);
    QTest::newRow("offset right top") << kOffsetWork << spRightTop << QPoint(700, -114);
    QTest::newRow("offset right bottom") << kOffsetWork << spRightBottom << QPoint(700, 599);
}

// The avoid rectangles are areas the notice must not cover. On the 1280 × 1024 screen the
// right-hand places begin at x = 1280 - 200 = 1080, and the middle ones at y = (1024 - 165) / 2 =
// 429, which a button from 420 to 443 overlaps.
void TestMsnMsg::freePlace_data()
{
    QTest::addColumn<QList<QRect>>("avoid");
    QTest::addColumn<int>("expected"); // -1: no free place
    const QRect topRight(1200, 30, 60, 24);     // a window's 退出 button
    const QRect bottomRight(1180, 980, 80, 24); // a dialog's 确定
    const QRect middleRight(1100, 420, 150, 24);
    const QRect middleLeft(10, 420, 150, 24);
    QTest::newRow("nothing open") << QList<QRect>{} << int(spRightTop);
    QTest::newRow("a button at the top right") << QList<QRect>{topRight} << int(spRightBottom);
    QTest::newRow("both right corners") << QList<QRect>{topRight, bottomRight} << int(spRight);
    QTest::newRow("only the left is free")
        << QList<QRect>{topRight, bottomRight, middleRight} << int(spLeft);
    QTest::newRow("everywhere") << QList<QRect>{topRight, bottomRight, middleRight, middleLeft}
                                << -1;
    // The button covers x 1000 to 1079 and the place begins at 1080, so they share no pixel.
    QTest::newRow("touching the edge of the place is no overlap")
        << QList<QRect>{QRect(1000, 30, 80, 24)} << int(spRightTop);
}

void TestMsnMsg::freePlace()
{
    QFETCH(QList<QRect>, avoid);
    QFETCH(int, expected);
    const QRect screen(0, 0, 1280, 1024);
    // The places are tried in the order listed, and the first that overlaps nothing is taken. The
    // result is empty when none is free, which the table writes as -1.
    const auto pos = MsnSlide::freePosition(screen, TMsgForm::kBaseSize, avoid,
                                            {spRightTop, spRightBottom, spRight, spLeft});
    QCOMPARE(pos ? int(*pos) : -1, expected);
    // A place that was found must also lie wholly on the screen when the notice rests there.
    if (pos)
        QVERIFY(screen.contains(MsnSlide::restRect(screen, TMsgForm::kBaseSize, *pos)));
}

void TestMsnMsg::startPlaces()
{
    QFETCH(QRect, work);
    QFETCH(TShowPos, pos);
    QFETCH(QPoint, start);
    QCOMPARE(MsnSlide::startPlace(work, kSize, pos), start);
    // A notice at its start is neither at rest nor gone.
    QVERIFY(!MsnSlide::isAtRest(work, start, kSize, pos));
}

// Places on both sides of each limit. A notice is at rest when it lies fully inside along its
// edge, for example at y = 738 - 165 = 573 at the bottom.
void TestMsnMsg::bounds_data()
{
    QTest::addColumn<TShowPos>("pos");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("atRest");
    QTest::addColumn<bool>("gone");
    QTest::newRow("left, one short of rest") << spLeft << QPoint(-1, 286) << false << false;
    QTest::newRow("left, at rest") << spLeft << QPoint(0, 286) << true << false;
    QTest::newRow("left, not yet gone") << spLeft << QPoint(-197, 286) << false << false;
    // Gone is reached at 0 - 200 + 2 = -198, one pixel before the start place of -199. The right
    // and bottom edges do likewise, with 1022 and 736.
    QTest::newRow("left, gone") << spLeft << QPoint(-198, 286) << false << true;
    QTest::newRow("right, one short of rest") << spRight << QPoint(825, 286) << false << false;
    QTest::newRow("right, at rest") << spRight << QPoint(824, 286) << true << false;
    QTest::newRow("right, not yet gone") << spRight << QPoint(1021, 286) << false << false;
    QTest::newRow("right, gone") << spRight << QPoint(1022, 286) << false << true;
    QTest::newRow("right top, one short") << spRightTop << QPoint(824, -1) << false << false;
    QTest::newRow("right top, at rest") << spRightTop << QPoint(824, 0) << true << false;
    QTest::newRow("right top, not yet gone") << spRightTop << QPoint(824, -163) << false << false;
    // At the top the limit is 0 - 165 + 1 = -164, which is the start place itself.
    QTest::newRow("right top, gone") << spRightTop << QPoint(824, -164) << false << true;
    QTest::newRow("right bottom, one short") << spRightBottom << QPoint(824, 574) << false << false;
    QTest::newRow("right bottom, at rest") << spRightBottom << QPoint(824, 573) << true << false;
    QTest::newRow("right bottom, not yet gone")
        << spRightBottom << QPoint(824, 735) << false << false;
    QTest::newRow("right bottom, gone") << spRightBottom << QPoint(824, 736) << false << true;
}

void TestMsnMsg::bounds()
{
    QFETCH(TShowPos, pos);
    QFETCH(QPoint, place);
    QFETCH(bool, atRest);
    QFETCH(bool, gone);
    QCOMPARE(MsnSlide::isAtRest(kWork, place, kSize, pos), atRest);
    QCOMPARE(MsnSlide::hasLeft(kWork, place, kSize, pos), gone);
}

void TestMsnMsg::firstTicksFollowTheSteps()
{
    // Steps 1, 1, 1, 2, 2, 2, 2, 3 pixels upward from the bottom edge.
    MsnSlide::State s;
    s.place = MsnSlide::startPlace(kWork, kSize, spRightBottom);
    const int tops[] = {736, 735, 734, 732, 730, 728, 726, 723};
    for (int top : tops) {
        // Each tick raises the counter first and then moves by the step for the new value. The
        // first tick uses counter 1 and goes from 737 to 736; the eighth uses counter 8, a step of
        // 3, and goes from 726 to 723.
        QVERIFY(!MsnSlide::slideInTick(kWork, kSize, spRightBottom, s));
        QCOMPARE(s.place, QPoint(824, top));
    }
    QCOMPARE(s.counter, 8);
    // Leaving continues from the counter reached: 7 gives 2 pixels, then 2, 2, 2, 1.
    const int outTops[] = {725, 727, 729, 731, 732};
    for (int top : outTops) {
        // On the way out the counter is lowered before the step is taken: 8 becomes 7, which gives
        // 2 pixels, so 723 becomes 725. The fifth tick reaches counter 3 and moves only 1.
        QVERIFY(!MsnSlide::slideOutTick(kWork, kSize, spRightBottom, s));
        QCOMPARE(s.place.y(), top);
    }
}

void TestMsnMsg::slideReachesRestExactlyAndLeaves_data()
{
    QTest::addColumn<QRect>("work");
    QTest::addColumn<TShowPos>("pos");
    for (const auto &w : {std::make_pair("screen", kWork), std::make_pair("offset", kOffsetWork)}) {
        QTest::addRow("%s left", w.first) << w.second << spLeft;
        QTest::addRow("%s right", w.first) << w.second << spRight;
        QTest::addRow("%s right top", w.first) << w.second << spRightTop;
        QTest::addRow("%s right bottom", w.first) << w.second << spRightBottom;
    }
}

// Runs a whole slide in and out for each edge and work area, checking each tick against the rules
// and not against fixed numbers. The limit of 1000 ticks turns a slide that never ends into a
// failure.
void TestMsnMsg::slideReachesRestExactlyAndLeaves()
{
    QFETCH(QRect, work);
    QFETCH(TShowPos, pos);
    MsnSlide::State s;
    const QPoint start = MsnSlide::startPlace(work, kSize, pos);
    const QPoint rest = restPlace(work, kSize, pos, start);
    s.place = start;
    int ticks = 0;
    QPoint previous = s.place;
    while (!MsnSlide::slideInTick(work, kSize, pos, s)) {
        QVERIFY(++ticks < 1000);
        const int moved = (s.place - previous).manhattanLength();
        // The tick has already raised the counter, so stepFor() of the present value is the most
        // it may have moved.
        QVERIFY(moved >= 1 && moved <= MsnSlide::stepFor(s.counter));
        // Moving along one axis only, never beyond the resting place.
        QVERIFY(s.place.x() == previous.x() || s.place.y() == previous.y());
        QVERIFY((s.place - start).manhattanLength() <= (rest - start).manhattanLength());
        previous = s.place;
    }
    // The last step is cut short if it would overshoot, so the notice stops exactly at rest.
    QCOMPARE(s.place, rest);
    // The loop ends on the tick that returns true, before ticks is raised for it.
    QCOMPARE(s.counter, ticks + 1); // the arriving tick counts too

    // Out again: fast first, slowing down, until it meets its bound.
    const int arrivalCounter = s.counter;
    int lastStep = MsnSlide::stepFor(s.counter);
    int outTicks = 0;
    bool gone = false;
    while (!gone) {
        QVERIFY(++outTicks < 1000);
        previous = s.place;
        gone = MsnSlide::slideOutTick(work, kSize, pos, s);
        // Leaving is not cut short: each tick moves its full step, the last one included, so the
        // notice may end a little past its bound.
        QCOMPARE((s.place - previous).manhattanLength(), s.step);
        QVERIFY(s.step <= lastStep);
        lastStep = s.step;
    }
    // The counter drops by one per tick and stops at zero, where the step is still 1 pixel, so the
    // notice keeps moving.
    QCOMPARE(s.counter, std::max(0, arrivalCounter - outTicks));
    // Without this check a slide out at constant speed would pass, since the steps above only have
    // to avoid growing.
    QVERIFY(lastStep < MsnSlide::stepFor(arrivalCounter - 1));
}

void TestMsnMsg::roundedClip()
{
    const QRegion r = MsnSlide::roundedClip(kSize);
    QVERIFY(r.contains(QPoint(100, 80)));
    QVERIFY(r.contains(QPoint(100, 0))); // middle of each edge
    QVERIFY(r.contains(QPoint(100, 164)));
    QVERIFY(r.contains(QPoint(0, 80)));
    QVERIFY(r.contains(QPoint(199, 80)));
    QVERIFY(!r.contains(QPoint(0, 0))); // the corners are cut
    QVERIFY(!r.contains(QPoint(199, 0)));
    QVERIFY(!r.contains(QPoint(0, 164)));
    // The ellipse's centre is 6.5 pixels in from both edges. The middle of pixel (1, 1) is 5 away
    // on each axis, about 7.1 in all, which is more than the radius of 6.5.
    QVERIFY(!r.contains(QPoint(1, 1)));
    QVERIFY(r.contains(QPoint(7, 7))); // but only within the 13 × 13 ellipse
}

// CR LF and LF CR each count as one line break, while a lone CR is a break of its own. Two CRs
// therefore give two breaks and keep the blank line between the sentences.
void TestMsnMsg::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("main window's notice")
        << QStringLiteral("你好！你有新的短消息！\r\r请及时查看。。。")
        << QStringLiteral("你好！你有新的短消息！\n\n请及时查看。。。");
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\nb";
    QTest::newRow("LF CR") << "a\n\rb"
                           << "a\nb";
    QTest::newRow("plain") << "a\nb"
                           << "a\nb";
}

void TestMsnMsg::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(MsnSlide::normalisedText(text), shown);
}

void TestMsnMsg::componentDefaults()
{
    TMSN_Msg msg;
    QCOMPARE(msg.msgCaption(), QString());
    QCOMPARE(msg.msgInfo(), QString());
    QCOMPARE(msg.showDelay(), 5);
    QCOMPARE(msg.position(), spRightBottom);
    QCOMPARE(msg.showKind(), mkInfo);
    QCOMPARE(msg.style(), msXpBlue);
    QVERIFY(msg.autoClose());
    const TFontSet &f = msg.msgFont();
    QCOMPARE(f.CaptionFont.font.pixelSize(), 12);
    QVERIFY(!f.CaptionFont.font.bold() && !f.CaptionFont.font.italic());
    QCOMPARE(f.CaptionFont.font.family(), QStringLiteral("宋体"));
    QCOMPARE(f.CaptionFont.color, QApplication::palette().color(QPalette::WindowText));
    // By default caption and text share one font and colour.
    QCOMPARE(f.InfoFont, f.CaptionFont);
    // Assigning copies both fonts.
    TFontSet other;
    other.CaptionFont = {TFontSet::songFont(19, true), QColor(Qt::darkMagenta)};
    other.InfoFont = {TFontSet::songFont(13), QColor(Qt::blue)};
    msg.setMsgFont(other);
    QCOMPARE(msg.msgFont(), other);
}

// The delay is kept in seconds and never below 1. The form gets it in milliseconds, so 3 becomes
// 3000.
void TestMsnMsg::delayZeroOrNegativeBecomesOne_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("kept");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-3") << -3 << 1;
    QTest::newRow("3") << 3 << 3;
}

void TestMsnMsg::delayZeroOrNegativeBecomesOne()
{
    QFETCH(int, delay);
    QFETCH(int, kept);
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    msg.setShowDelay(delay);
    TMsgForm *form = msg.Show();
    // Registered before the checks: a failed QVERIFY leaves the function at once, and cleanup()
    // can then still free the form.
    m_forms << form;
    QVERIFY(form);
    QCOMPARE(msg.showDelay(), kept);
    QCOMPARE(form->delayInterval(), kept * 1000);
}

// The kind of message selects the icon; the style selects the picture in front, and with it the
// height and colour of the application name.
void TestMsnMsg::noticeIsBuiltFromTheProperties_data()
{
    QTest::addColumn<TMsgKind>("kind");
    QTest::addColumn<TMsgStyle>("style");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("appNameTop");
    QTest::addColumn<QColor>("appNameColour");
    QTest::addColumn<QString>("frontPicture");
    QTest::newRow("info, XP blue")
        << mkInfo << msXpBlue << "imgInfo" << 7 << QColor(Qt::white) << "M_Image1";
    QTest::newRow("error, contracted")
        << mkError << msContracted << "imgError" << 3 << QColor(Qt::black) << "M_Image2";
    QTest::newRow("warning, XP blue")
        << mkWarning << msXpBlue << "imgWarning" << 7 << QColor(Qt::white) << "M_Image1";
}

void TestMsnMsg::noticeIsBuiltFromTheProperties()
{
    QFETCH(TMsgKind, kind);
    QFETCH(TMsgStyle, style);
    QFETCH(QString, icon);
    QFETCH(int, appNameTop);
    QFETCH(QColor, appNameColour);
    QFETCH(QString, frontPicture);

    // A window that has the focus before the notice appears. It must be active first, or the later
    // check that it has stayed active would prove nothing.
    QWidget typing;
    typing.show();
    QApplication::setActiveWindow(&typing);
    QVERIFY(QTest::qWaitForWindowActive(&typing));

    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    msg.setMsgCaption(QStringLiteral("新短消息："));
    msg.setMsgInfo(QStringLiteral("你好！你有新的短消息！"));
    msg.setShowKind(kind);
    msg.setStyle(style);
    msg.setPosition(spRightTop);
    TMsgForm *form = msg.Show();
    m_forms << form;
    QVERIFY(form);

    QCOMPARE(form->windowTitle(), QStringLiteral("消息显示窗体"));
    QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(form->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(form->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(form->isVisible());
    QCOMPARE(form->size(), QSize(200, 165));
    // Read before the wait below runs the event loop, so no timer has moved the notice from its
    // start place yet.
    QCOMPARE(form->pos(), QPoint(824, -164));
    QCOMPARE(form->mask(), MsnSlide::roundedClip(QSize(200, 165)));
    // Shown without taking the focus from the window the user works in.
    QTest::qWait(20);
    QCOMPARE(QApplication::activeWindow(), &typing);

    for (const char *name : {"imgInfo", "imgError", "imgWarning"}) {
        auto *l = form->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(l);
        QCOMPARE(l->geometry(), QRect(9, 33, 32, 32));
        // All three icons sit at the same spot, so exactly the one for this kind may be shown.
        // isVisibleTo() asks about the label's own state within the form.
        QCOMPARE(l->isVisibleTo(form), icon == QLatin1String(name));
    }
    auto *caption = form->findChild<QLabel *>(QStringLiteral("L_Caption"));
    QCOMPARE(caption->text(), QStringLiteral("新短消息："));
    QCOMPARE(caption->pos(), QPoint(51, 36));
    auto *text = form->findChild<QLabel *>(QStringLiteral("L_Msg"));
    QCOMPARE(text->text(), QStringLiteral("你好！你有新的短消息！"));
    QCOMPARE(text->geometry(), QRect(14, 73, 173, 74));
    auto *appName = form->findChild<QLabel *>(QStringLiteral("L_AppName"));
    QCOMPARE(appName->text(), QStringLiteral("Quavik"));
    QCOMPARE(appName->pos(), QPoint(12, appNameTop));
    QCOMPARE(appName->palette().color(QPalette::WindowText), appNameColour);
    QVERIFY(appName->font().bold());

    auto *front = form->findChild<QLabel *>(frontPicture);
    // Both pictures exist in either style. The style only decides which lies on top, so the other
    // must come earlier among the children.
    auto *back = form->findChild<QLabel *>(frontPicture == QLatin1String("M_Image1")
                                               ? QStringLiteral("M_Image2")
                                               : QStringLiteral("M_Image1"));
    QVERIFY(indexOf(back) < indexOf(front));
    // Both pictures lie behind the icons and labels.
    QVERIFY(indexOf(front) < indexOf(form->findChild<QLabel *>(icon)));
    QVERIFY(indexOf(front) < indexOf(text));
}

void TestMsnMsg::longTextGrowsTheNotice()
{
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("系统上有条未交帐记录！请及时查看。");
    msg.setMsgInfo(text);
    TMsgForm *form = msg.Show();
    m_forms << form;
    auto *label = form->findChild<QLabel *>(QStringLiteral("L_Msg"));
    const QFontMetrics fm(label->font());
    // Measures the wrapped text at the label's width of 173, with far more height than it can
    // need. What exceeds the label's usual 74 pixels is added to the form: a text 120 high would
    // give 165 + 46 = 211.
    const int needed = fm.boundingRect(QRect(0, 0, 173, 100000), Qt::TextWordWrap, text).height();
    // Makes sure the text really is too long for the label; with a shorter one the growth checks
    // would hold without any growth.
    QVERIFY2(needed > 74, qPrintable(QString::number(needed)));
    QCOMPARE(label->height(), needed);
    QCOMPARE(form->height(), 165 + (needed - 74));
    QCOMPARE(form->width(), 200);
    // The clip follows the new height; the notice starts just below the work area.
    QCOMPARE(form->mask(), MsnSlide::roundedClip(form->size()));
    QVERIFY(form->mask().contains(QPoint(100, form->height() - 1)));
    QVERIFY(!form->mask().contains(QPoint(0, form->height() - 1)));
    QCOMPARE(form->pos(), QPoint(824, 737));
    // It rests with its bottom on the work area's bottom.
    while (!form->isResting())
        form->tmFadeInTimer();
    QCOMPARE(form->pos(), QPoint(824, 738 - form->height()));
}

void TestMsnMsg::shortTextDoesNotGrow()
{
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    msg.setMsgInfo(QStringLiteral("你好！你有新的短消息！\r\r请及时查看。。。"));
    TMsgForm *form = msg.Show();
    m_forms << form;
    QCOMPARE(form->size(), QSize(200, 165));
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("L_Msg"))->text(),
             QStringLiteral("你好！你有新的短消息！\n\n请及时查看。。。"));
}

void TestMsnMsg::autoCloseLeavesAfterRest()
{
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    TMsgForm *form = msg.Show();
    // The form frees itself after closing, so it is followed through a guarded pointer from here
    // on.
    QPointer<TMsgForm> guard(form);
    m_forms << form;
    QVERIFY(form->isSlidingIn());
    while (!form->isResting())
        form->tmFadeInTimer();
    QVERIFY(!form->isSlidingIn());
    QCOMPARE(form->pos(), QPoint(824, 573));
    // Stands for the end of the resting time. With automatic closing on, this starts the way out.
    form->tmDelayTimer();
    QVERIFY(form->isSlidingOut());
    QVERIFY(!form->isResting());
    int ticks = 0;
    while (guard && guard->isVisible()) {
        QVERIFY(++ticks < 1000);
        guard->tmFadeOutTimer();
    }
    // Closing hides the form but does not delete it on the spot. Deletion waits for the event
    // loop, which first runs again in the QTRY_VERIFY below.
    QVERIFY(guard);
    QVERIFY(guard->pos().y() >= 736); // B − 2 met
    // stepFor(0) is 1, so y must be under 738: the last step may pass the bound of 736 by one
    // pixel at most.
    QVERIFY(guard->pos().y() < 736 + MsnSlide::stepFor(0) + 1);
    QVERIFY(!guard->isSlidingOut());
    QTRY_VERIFY(guard.isNull()); // a closed notice is freed
}

void TestMsnMsg::withoutAutoCloseItStaysUntilClicked()
{
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    msg.setAutoClose(false);
    msg.setPosition(spLeft);
    TMsgForm *form = msg.Show();
    m_forms << form;
    while (!form->isResting())
        form->tmFadeInTimer();
    QCOMPARE(form->pos(), QPoint(0, 286));
    form->tmDelayTimer();
    // Once the delay has run out the notice no longer counts as resting, yet it does not leave
    // either. It stands still in none of the three states.
    QVERIFY(!form->isSlidingOut() && !form->isResting() && !form->isSlidingIn());
    // Gives the event loop time to fire any timer left running; the place must not change.
    QTest::qWait(60);
    QCOMPARE(form->pos(), QPoint(0, 286));
    // A click on any part, here the text, sends it away.
    auto *label = form->findChild<QLabel *>(QStringLiteral("L_Msg"));
    // The label's geometry is in the form's coordinates, so its centre can be used directly as the
    // point to click.
    QTest::mouseClick(form, Qt::LeftButton, {}, label->geometry().center());
    QVERIFY(form->isClicked());
    QVERIFY(form->isSlidingOut());
}

// The click must stop the slide in, or both slides would pull at the notice. The way out goes on
// from the counter reached and not from a fixed one: after eight ticks the top is 723 and the
// counter 8, so the first tick out uses counter 7, moves 2 pixels and ends at 725.
void TestMsnMsg::clickDuringSlideInReversesAtOnce()
{
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    TMsgForm *form = msg.Show();
    m_forms << form;
    for (int i = 0; i < 8; ++i)
        form->tmFadeInTimer();
    QCOMPARE(form->pos(), QPoint(824, 723));
    QCOMPARE(form->stepCounter(), 8);
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(100, 20));
    QVERIFY(!form->isSlidingIn());
    QVERIFY(form->isSlidingOut());
    form->tmFadeOutTimer();
    QCOMPARE(form->stepCounter(), 7);
    QCOMPARE(form->pos(), QPoint(824, 725));
}

// Each Show() makes a form of its own and does not reuse or push aside an earlier one, so the
// second lies over the first. Both have their own counter; given equal ticks they stay together,
// after five at -164 + 1 + 1 + 1 + 2 + 2 = -157.
void TestMsnMsg::twoShowsGiveTwoNoticesAtOnePlace()
{
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    msg.setPosition(spRightTop);
    TMsgForm *a = msg.Show();
    TMsgForm *b = msg.Show();
    m_forms << a << b;
    QVERIFY(a && b && a != b);
    QVERIFY(a->isVisible() && b->isVisible());
    QCOMPARE(a->pos(), b->pos());
    for (int i = 0; i < 5; ++i) {
        a->tmFadeInTimer();
        b->tmFadeInTimer();
    }
    QCOMPARE(a->pos(), b->pos());
}

void TestMsnMsg::wholeRunInRealTime()
{
    // The main window's notice: top right, 1 second's rest, closes by itself.
    TMSN_Msg msg;
    msg.setWorkArea(kWork);
    msg.setPosition(spRightTop);
    msg.setShowDelay(1);
    msg.setMsgCaption(QStringLiteral("温馨提示："));
    msg.setMsgInfo(QStringLiteral("系统上有3条未交帐记录！\r\r请及时查看。。。"));
    // Followed through a guarded pointer because the notice frees itself at the end of the run.
    QPointer<TMsgForm> form(msg.Show());
    QVERIFY(form);
    // The QTRY macros run the event loop while they wait, so here the form's own timers do the
    // work. The times are upper limits, not delays. The pointer is tested first each time, as it
    // may turn null between two looks.
    QTRY_VERIFY_WITH_TIMEOUT(form && form->isResting(), 3000);
    QCOMPARE(form->pos(), QPoint(824, 0));
    // Allows 3 seconds for a rest of 1 second, which leaves room on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(form && form->isSlidingOut(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 5000);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the class.
QTEST_MAIN(TestMsnMsg)
#include "tst_msnmsg.moc"
