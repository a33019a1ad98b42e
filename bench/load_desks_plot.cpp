// Draws the curve of the desk load: the 95th percentile of each desk action
// (left axis, ms, logarithmic) and the actions per second of all desks
// (right axis) against the number of desks, from the figures load_desks
// writes (--figures). Lines of a "#" and empty lines are passed over.
//
//   load_desks_plot <figures.tsv> <plot.png>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Reads tab-separated rows into sorted maps, fits both vertical scales to the values found, and
// paints everything into an in-memory image that is saved at the end. The rows of the action "all"
// give the rate curve and also set the horizontal scale and its labels, so they must be present;
// rows of other actions each feed one latency curve. The scaling lambdas are shared by the grid,
// the labels and the curves, which keeps them aligned. The exit code is 2 for missing arguments
// and 1 when reading, finding figures or writing fails.
int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when constructed;
    // offscreen lets the program run without a display. The application object itself is needed
    // for drawing text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: load_desks_plot <figures.tsv> <plot.png>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // desks -> value, per action; the last run of a number of desks counts.
    QMap<QString, QMap<int, double>> p95;
    QMap<int, double> perSecond;
    QTextStream s(&in);
    while (!s.atEnd()) {
        const QString line = s.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList c = line.split(QLatin1Char('\t'));
        // Short rows are dropped whole, so the fixed indexes below stay in range.
        if (c.size() < 9)
            continue;
        const int desks = c.at(0).toInt();
        if (c.at(1) == QLatin1String("all"))
            perSecond[desks] = c.at(5).toDouble();
        else
            p95[c.at(1)][desks] = c.at(7).toDouble();
    }
    // Also stops a file that has action rows but no "all" row: lastKey() below needs a non-empty
    // map.
    if (perSecond.isEmpty()) {
        std::fprintf(stderr, "no figures in %s\n", argv[1]);
        return 1;
    }

    const int width = 1000, height = 540;
    const QRect plot(80, 50, 640, 400);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);

    // The map is sorted by key, so its last key is the largest. The axis starts at zero desks:
    // with a maximum of 200, 50 desks land at 80 + 640 * 50 / 200 = 240.
    const int maxDesks = perSecond.lastKey();
    const auto x = [&](int desks) {
        return plot.left() + plot.width() * double(desks) / double(maxDesks);
    };
    // Left axis: 0.1 ms to the power of ten above the goal or the largest
    // figure, whichever is higher.
    double top = 1000;
    // A largest figure of 2500 raises the top to 10000; exactly 1000 leaves it alone.
    for (const auto &series : p95)
        for (double v : series)
            while (v > top)
                top *= 10;
    const double bottom = 0.1;
    const auto yMs = [&](double ms) {
        // Zero has no logarithm, so smaller values are drawn on the bottom edge. With a top of
        // 1000 the axis spans four decades of 100 pixels, which puts 100 ms at 449 - 300 = 149.
        const double v = std::clamp(ms, bottom, top);
        return plot.bottom() - plot.height() * (std::log10(v) - std::log10(bottom)) /
                                   (std::log10(top) - std::log10(bottom));
    };
    // Doubling from 10 takes a highest rate of 130 to 160, labelled 0, 40, 80, 120 and 160.
    double rateTop = 10;
    for (double v : perSecond)
        while (v > rateTop)
            rateTop *= 2;
    const auto yRate = [&](double r) { return plot.bottom() - plot.height() * r / rateTop; };

    p.setPen(QColor(220, 220, 220));
    for (double ms = bottom; ms <= top; ms *= 10)
        p.drawLine(QPointF(plot.left(), yMs(ms)), QPointF(plot.right(), yMs(ms)));
    p.setPen(QPen(QColor(200, 60, 60), 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), yMs(100)), QPointF(plot.right(), yMs(100)));
    p.drawText(QPointF(plot.left() + 4, yMs(100) - 4), QStringLiteral("goal: p95 100 ms"));
    p.setPen(Qt::black);
    p.drawRect(plot);
    for (double ms = bottom; ms <= top; ms *= 10)
        p.drawText(QRectF(plot.left() - 70, yMs(ms) - 8, 64, 16), Qt::AlignRight,
                   QString::number(ms) + QStringLiteral(" ms"));
    for (int i = 0; i <= 4; ++i) {
        const double r = rateTop * i / 4;
        p.drawText(QRectF(plot.right() + 6, yRate(r) - 8, 60, 16), Qt::AlignLeft,
                   QString::number(r));
    }
    for (auto it = perSecond.cbegin(); it != perSecond.cend(); ++it)
        p.drawText(QRectF(x(it.key()) - 30, plot.bottom() + 4, 60, 16), Qt::AlignHCenter,
                   QString::number(it.key()));
    p.drawText(QRectF(plot.left(), plot.bottom() + 22, plot.width(), 16), Qt::AlignHCenter,
               QStringLiteral("desks"));
    // The shift and rotation would move everything drawn later, hence the save and restore around
    // each vertical caption.
    p.save();
    p.translate(18, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-150, -8, 300, 16), Qt::AlignHCenter,
               QStringLiteral("95th percentile per action (log scale)"));
    p.restore();
    p.save();
    p.translate(plot.right() + 52, plot.center().y());
    p.rotate(90);
    p.drawText(QRectF(-150, -8, 300, 16), Qt::AlignHCenter,
               QStringLiteral("actions per second, all desks"));
    p.restore();
    font.setPixelSize(16);
    p.setFont(font);
    p.drawText(QRectF(0, 12, width, 24), Qt::AlignHCenter,
               QStringLiteral("Many desks on one PostgreSQL server"));
    font.setPixelSize(13);
    p.setFont(font);

    const QList<QColor> colours = {
        QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),
        QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194),
        QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207)};
    int legend = 0;
    // The scale is passed in, so latency and rate curves share this code. Each call also takes the
    // next legend row.
    const auto series = [&](const QString &name, const QMap<int, double> &values, const QColor &c,
                            const std::function<double(double)> &y, bool thick) {
        QPainterPath path;
        bool first = true;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QPointF pt(x(it.key()), y(it.value()));
            first ? path.moveTo(pt) : path.lineTo(pt);
            first = false;
        }
        p.setPen(QPen(c, thick ? 3 : 1.8));
        // drawPath fills with the current brush, and the previous call left its marker colour
        // there; without this the area under a curve would be filled.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(c);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            p.drawEllipse(QPointF(x(it.key()), y(it.value())), 3, 3);
        // Rows are 20 pixels apart: the first at 60, the third at 100.
        const double ly = plot.top() + 10 + legend * 20;
        p.drawLine(QPointF(plot.right() + 80, ly), QPointF(plot.right() + 100, ly));
        p.setPen(Qt::black);
        p.drawText(QPointF(plot.right() + 106, ly + 5), name);
        ++legend;
    };
    int i = 0;
    // Actions come in name order, so a new name can shift the colours of those after it; a tenth
    // action reuses the first colour.
    for (auto it = p95.cbegin(); it != p95.cend(); ++it, ++i)
        series(it.key() + QStringLiteral(" p95"), it.value(), colours.at(i % colours.size()), yMs,
               false);
    series(QStringLiteral("actions/s"), perSecond, Qt::black, yRate, true);
    // Painting has to be finished before the image is saved, and the painter would otherwise stay
    // active until main returns.
    p.end();
    // The image format follows from the suffix of the given file name.
    if (!image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
