#include "ReportRenderer.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The page as drawn at any scale holds what the layout measured: a wrapped
// cell shows all its lines in the preview's small zoom as on paper.
class TestRenderer : public QObject
{
    Q_OBJECT

private slots:
    void wrappedCellKeepsItsLastLineAtEveryScale_data();
    void wrappedCellKeepsItsLastLineAtEveryScale();
    void pdfTextReadsAsPrinted_data();
    void pdfTextReadsAsPrinted();
};

namespace
{

// The lowest row with ink inside \a rect (in pixels), relative to its height.
double lowestInk(const QImage &image, const QRect &rect)
{
    for (int y = rect.bottom() - 2; y > rect.top(); --y)
        for (int x = rect.left() + 2; x < rect.right() - 2; ++x)
            if (qGray(image.pixel(x, y)) < 235)
                return double(y - rect.top()) / rect.height();
    return 0;
}

} // namespace

void TestRenderer::wrappedCellKeepsItsLastLineAtEveryScale_data()
{
    QTest::addColumn<double>("dpi");
    for (int dpi = 40; dpi <= 100; dpi += 4)
        QTest::addRow("%d dpi", dpi) << double(dpi);
}

void TestRenderer::wrappedCellKeepsItsLastLineAtEveryScale()
{
    QFETCH(double, dpi);
    ReportPage page;
    page.width = 120;
    page.height = 120;
    PageItem item;
    item.kind = ReportItem::Text;
    item.text = QStringLiteral("王五/13800000000/广州市天河区体育西路 191 号中石化大厦 B 座 2708 室，"
                               "周一至周五 9:00-18:00 送货，到前请先电话联系 Mr. Wang (ext 8021)，"
                               "货物易碎 FRAGILE — handle with care，谢谢配合！末");
    item.font.size = 9;
    item.align = Qt::AlignLeft | Qt::AlignTop;
    item.wordWrap = true;
    const double width = 60;
    const double textHeight =
        ReportRenderer::textMeasure()(item.text, width - 2 * ReportItem::kPaddingX, item.font);
    item.rect = QRectF(10, 10, width, textHeight + 2 * ReportItem::kPaddingY);
    page.items << item;

    // Drawn as the preview draws it: on a screen of 96 dpi, at a zoom.
    const auto inkAt = [&](double at) {
        const double px = at / 25.4;
        QImage image(int(page.width * px) + 1, int(page.height * px) + 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780); // 96 dpi
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            ReportRenderer::drawPage(p, page, px);
        }
        const QRect r = QRectF(item.rect.left() * px, item.rect.top() * px,
                               item.rect.width() * px, item.rect.height() * px)
                            .toAlignedRect();
        return lowestInk(image, r);
    };
    const double paper = inkAt(600);
    QVERIFY(paper > 0.8);
    const double shown = inkAt(dpi);
    // A cut last line would end the ink about one line (of ~10) higher.
    QVERIFY2(shown > paper - 0.06, qPrintable(QStringLiteral("%1 vs %2").arg(shown).arg(paper)));
}

void TestRenderer::pdfTextReadsAsPrinted_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("serif");
    QTest::newRow("regular") << false << false;
    QTest::newRow("bold") << true << false;
    QTest::newRow("serif bold") << true << true;
}

// A settlement or flight number in a PDF is copied and found as printed:
// letters followed by digits once lost their digits ("JZ -").
void TestRenderer::pdfTextReadsAsPrinted()
{
    QFETCH(bool, bold);
    QFETCH(bool, serif);
    const QString pdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdfToText.isEmpty())
        QSKIP("pdftotext is not installed");
    const QStringList lines = {QStringLiteral("结账编号：JZ20261218-001"),
                               QStringLiteral("航班车次：CZ3056 运单号：784-45364647"),
                               QStringLiteral("2026-12-18 合计 560.7")};
    ReportPage page;
    page.width = 180;
    page.height = 60;
    for (int i = 0; i < lines.size(); ++i) {
        PageItem item;
        item.kind = ReportItem::Text;
        item.text = lines.at(i);
        item.font.size = 10;
        item.font.bold = bold;
        item.font.serif = serif;
        item.align = Qt::AlignLeft | Qt::AlignTop;
        item.rect = QRectF(10, 10 + 12 * i, 160, 10);
        page.items << item;
    }
    ReportDocument doc;
    doc.pages << page;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    QString error;
    QVERIFY2(ReportRenderer::writePdf(doc, path, &error), qPrintable(error));
    QProcess p;
    p.start(pdfToText, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &line : lines)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" in ") + text));
}

QTEST_MAIN(TestRenderer)
#include "tst_renderer.moc"
