/*
 * Draws laid-out report pages to images, printers and PDF files, all through drawPage, which takes
 * positions in millimetres plus a scale and an origin. Layout and drawing share one text measure
 * at 600 dots per inch, so line breaks do not depend on the zoom. print and writePdf open the
 * device, draw page after page, close it, and only then rewrite the text maps of a finished PDF
 * file, so that copying and searching find the right characters. Picture items without image bytes
 * look their image up in a shared table of named pictures, which must be filled before drawing.
 * renderReportsToPdf runs the whole path on sample reports.
 */
#include "ReportRenderer.h"

#include "Barcode.h"

#include "Database.h"
#include "DbError.h"
#include "LoginInfo.h"
#include "ReportTemplates.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace ReportRenderer
{

namespace
{

// The order is the preference: the first installed family is used, and later ones step in for
// characters it lacks. sharedGlyphIdeographs builds its fonts through qtFont too, so a change here
// also changes the glyphs that table is built from.
const QStringList &sansFamilies()
{
    static const QStringList families = {
        QStringLiteral("Noto Sans CJK SC"),    QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Droid Sans Fallback"), QStringLiteral("SimSun"),
        QStringLiteral("DejaVu Sans")};
    return families;
}

const QStringList &serifFamilies()
{
    static const QStringList families = {
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
        QStringLiteral("AR PL UMing CN"),    QStringLiteral("SimSun"),
        QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("DejaVu Serif")};
    return families;
}

// Takes 0xRRGGBB and ignores the top byte, so the colour is fully opaque: 0x1F4E8C gives red 31,
// green 78, blue 140.
QColor colourOf(quint32 rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// The stand-in emblem of the delivery note: a freight box in a ring.
QImage drawnLogo()
{
    QImage image(440, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1F, 0x4E, 0x8C);
    p.setPen(QPen(blue, 14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(70, 10, 280, 280));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRect(QRectF(140, 110, 140, 100));
    QPainterPath roof;
    roof.moveTo(140, 110);
    roof.lineTo(170, 80);
    roof.lineTo(310, 80);
    roof.lineTo(280, 110);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(200, 110, 20, 40));
    return image;
}

// The table is built on the first call with the drawn emblem under "logo"; setNamedPicture can
// replace that entry later. It is returned by reference because setNamedPicture writes into it.
QHash<QString, QImage> &pictures()
{
    static QHash<QString, QImage> named = {{QStringLiteral("logo"), drawnLogo()}};
    return named;
}

// A paint device at a printer's resolution to measure texts on.
const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // Images store their resolution in dots per metre: 600 / 0.0254 rounds to 23622, which
        // reads back as 600 dots per inch. drawPage derives its text scale from this same value,
        // so changing it here changes measuring and drawing together.
        const int dotsPerMeter = int(std::lround(600 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

int textFlags(const PageItem &item)
{
    return int(item.align) | (item.wordWrap ? int(Qt::TextWordWrap) : 0);
}

// QPageSize gets the short side first and the orientation carries the turn: a page of 297 x 210 mm
// becomes a 210 x 297 sheet in landscape. Margins are zero because the item positions already
// count from the paper's edge.
QPageLayout pageLayoutFor(const ReportPage &page)
{
    const bool landscape = page.width > page.height;
    const QSizeF portrait(std::min(page.width, page.height), std::max(page.width, page.height));
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void drawFrame(QPainter &p, const QRectF &r, int sides, double widthPx)
{
    // Square caps run half a pen width past each end, so two separately drawn sides still close
    // their common corner. The mitred join does the same for the full rectangle.
    p.setPen(QPen(Qt::black, widthPx, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    if (sides == FrameAll) {
        p.drawRect(r);
        return;
    }
    if (sides & FrameLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & FrameTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (sides & FrameRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (sides & FrameBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawVerticalText(QPainter &p, const QRectF &r, const QString &text, const QFontMetricsF &fm,
                      Qt::Alignment align)
{
    // Characters are stacked one per step, slightly tighter than the font's line height. With a
    // height of 100 the step is 95, so three characters take 285; centred in a cell 400 high they
    // start 57.5 below its top. Text taller than the cell starts above it when centred or bottom
    // aligned, and the caller's clip cuts off the excess.
    const double step = fm.height() * 0.95;
    const double total = step * text.size();
    double y = r.top();
    if (align & Qt::AlignVCenter)
        y = r.top() + (r.height() - total) / 2;
    else if (align & Qt::AlignBottom)
        y = r.bottom() - total;
    for (const QChar ch : text) {
        p.drawText(QRectF(r.left(), y, r.width(), step), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString(ch));
        y += step;
    }
}

// The bars of a Code 128 symbol centred in \a r, quiet zones included: a
// module is 0.33 mm, narrower where the symbol would not fit otherwise. Each
// bar is snapped to whole device pixels so its edges stay sharp, which
// scanners need more than the exact width of one module.
void drawBarcode(QPainter &p, const QRectF &r, const QString &text, double pxPerMm)
{
    const QVector<bool> modules = Barcode::code128(text);
    if (modules.isEmpty())
        return;
    const int total = int(modules.size()) + 2 * Barcode::kQuietModules;
    constexpr double kModuleMm = 0.33;
    // The width is the smaller of what fits the cell and 0.33 mm. At 600 dots per inch 0.33 mm is
    // about 7.8 pixels; a symbol too long for the cell gets narrower modules instead of being cut
    // off.
    const double module = std::min(r.width() / total, kModuleMm * pxPerMm);
    const double left = r.left() + (r.width() - module * total) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The whole cell is painted white first, so no fill or search highlight underneath lowers the
    // contrast of the bars or spoils the quiet zones.
    p.fillRect(r, Qt::white);
    const double top = std::round(r.top());
    const double height = std::round(r.bottom()) - top;
    int i = 0;
    while (i < modules.size()) {
        if (!modules.at(i)) {
            ++i;
            continue;
        }
        // A run of dark modules is painted as one bar. Both edges are rounded from their distance
        // to the left end, not from the previous bar, so rounding errors do not add up along the
        // symbol. With left at 0 and a module of 7.8, edges at 15.6 and 23.4 become 16 and 23.
        int j = i;
        while (j < modules.size() && modules.at(j))
            ++j;
        const double x0 = std::round(left + (Barcode::kQuietModules + i) * module);
        const double x1 = std::round(left + (Barcode::kQuietModules + j) * module);
        p.fillRect(QRectF(x0, top, x1 - x0, height), Qt::black);
        i = j;
    }
    p.restore();
}

// Scales the image up or down to the largest size that fits the cell without distortion and
// centres it. An image of 440 x 300 in a cell of 100 x 100 becomes 100 x 68.2, starting 15.9 below
// the top. A null image, such as one from undecodable bytes or an unknown name, paints nothing.
void drawPicture(QPainter &p, const QRectF &r, const QImage &image)
{
    if (image.isNull() || r.isEmpty())
        return;
    QSizeF size = image.size();
    size.scale(r.size(), Qt::KeepAspectRatio);
    const QRectF target(r.left() + (r.width() - size.width()) / 2,
                        r.top() + (r.height() - size.height()) / 2, size.width(), size.height());
    p.drawImage(target, image);
}

// Qt names every glyph it embeds in a PDF after the lowest code point that
// maps to it. The CJK faces share the glyphs of many radicals and strokes
// (U+2E80 to U+33FF) with the ideographs themselves, so without help a PDF
// viewer copies "配车" as "配⻋" and a search for "日期" finds nothing. This
// table maps each such code point to the ideograph drawn with the same glyph.
const QHash<ushort, ushort> &sharedGlyphIdeographs()
{
    // Built once, on first use, because it looks up more than twenty thousand characters in each
    // of four fonts. Both strings hold one 16-bit unit per character, so a position in a glyph
    // list gives back the code point as start plus index.
    static const QHash<ushort, ushort> table = [] {
        QHash<ushort, ushort> map;
        QString unified;
        for (ushort u = 0x4E00; u <= 0x9FFF; ++u)
            unified += QChar(u);
        QString low;
        for (ushort c = 0x2E80; c < 0x3400; ++c)
            low += QChar(c);
        for (const ReportFont &face : {ReportFont{10, false, false}, ReportFont{10, true, false},
                                       ReportFont{10, false, true}, ReportFont{10, true, true}}) {
            // Only glyph numbers matter here, so the scale of 1 and the missing device have no
            // effect on the result.
            const QRawFont raw = QRawFont::fromFont(qtFont(face, 1, nullptr));
            if (!raw.isValid())
                continue;
            const QList<quint32> ideographGlyphs = raw.glyphIndexesForString(unified);
            QHash<quint32, ushort> ideographOf;
            for (int i = 0; i < ideographGlyphs.size(); ++i) {
                // Glyph 0 means the font lacks the character, and it must be skipped or all
                // missing characters would seem to share one shape. Where several ideographs share
                // a glyph, the lowest code point wins.
                if (ideographGlyphs.at(i) != 0 && !ideographOf.contains(ideographGlyphs.at(i)))
                    ideographOf.insert(ideographGlyphs.at(i), ushort(0x4E00 + i));
            }
            const QList<quint32> lowGlyphs = raw.glyphIndexesForString(low);
            for (int i = 0; i < lowGlyphs.size(); ++i) {
                const auto it = ideographOf.constFind(lowGlyphs.at(i));
                const ushort c = ushort(0x2E80 + i);
                // The first face to supply a mapping keeps it. For example U+2F47, the radical for
                // sun, leads to U+65E5 when the font draws both with the same glyph.
                if (lowGlyphs.at(i) != 0 && it != ideographOf.cend() && !map.contains(c))
                    map.insert(c, *it);
            }
        }
        return map;
    }();
    return table;
}

// Rewrites the Unicode targets of one ToUnicode CMap in place. Only targets
// of single codes and of explicit arrays change; a range mapped onto
// consecutive code points is left alone. Every token keeps its length, so
// the file's offsets stay valid.
void fixCMap(char *begin, char *end)
{
    const QHash<ushort, ushort> &table = sharedGlyphIdeographs();
    auto fixToken = [&table](char *token) { // token points at '<' of "<XXXX>"
        bool ok = false;
        const ushort c = QByteArray(token + 1, 4).toUShort(&ok, 16);
        const auto it = table.constFind(c);
        if (!ok || it == table.cend())
            return;
        // Four digits are always written, padded with zeros, because the replacement has to fill
        // exactly the place of the old one. Targets are ideographs from U+4E00 on, which are not
        // keys of the table, so a second pass over the same map changes nothing.
        const QByteArray hex = QByteArray::number(*it, 16).toUpper().rightJustified(4, '0');
        memcpy(token + 1, hex.constData(), 4);
    };
    // Accepts exactly four hex digits between angle brackets. Longer targets, such as surrogate
    // pairs or several characters for one glyph, do not match and stay as they are.
    auto isToken = [end](const char *p) {
        return p + 6 <= end && p[0] == '<' && p[5] == '>' &&
               std::all_of(p + 1, p + 5, [](char ch) { return std::isxdigit(uchar(ch)); });
    };
    bool inChars = false;
    bool inRanges = false;
    char *line = begin;
    while (line < end) {
        char *eol = std::find(line, end, '\n');
        const QByteArray text = QByteArray::fromRawData(line, int(eol - line)).trimmed();
        // The opening keyword follows a count, as in "12 beginbfchar", hence the test on the
        // line's end; the closing keyword stands alone. Lines outside both sections, such as the
        // code space range, are never touched.
        if (text.endsWith("beginbfchar"))
            inChars = true;
        else if (text == "endbfchar")
            inChars = false;
        else if (text.endsWith("beginbfrange"))
            inRanges = true;
        else if (text == "endbfrange")
            inRanges = false;
        else if (inChars || inRanges) {
            QList<char *> tokens;
            char *bracket = std::find(line, eol, '[');
            for (char *p = line; p < eol; ++p) {
                if (isToken(p))
                    tokens << p;
            }
            // A bfchar line is a code and its target, as in "<0012> <2F47>"; only the second token
            // may change, since the first is the glyph code used by the page content.
            if (inChars && tokens.size() == 2) {
                fixToken(tokens.at(1));
            } else if (inRanges && bracket != eol) {
                for (char *t : tokens) {
                    if (t > bracket)
                        fixToken(t);
                }
            } else if (inRanges && tokens.size() == 3 &&
                       memcmp(tokens.at(0), tokens.at(1), 6) == 0) {
                fixToken(tokens.at(2));
            }
        }
        line = eol + 1;
    }
}

// Corrects the ToUnicode maps of the PDF file at \a path; see sharedGlyphIdeographs().
void fixPdfTextMapping(const QString &path)
{
    // A file that cannot be opened is left as it is and nothing is reported: the pages look the
    // same, only copied and searched text differs.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    QByteArray pdf = file.readAll();
    bool changed = false;
    static const QRegularExpression ref(QStringLiteral("/ToUnicode (\\d+) 0 R"));
    QRegularExpressionMatchIterator it = ref.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        // The leading line break makes the number match in full; without it, looking for object 5
        // would also hit "15 0 obj".
        const QByteArray object = "\n" + it.next().captured(1).toLatin1() + " 0 obj";
        const qsizetype at = pdf.indexOf(object);
        if (at < 0)
            continue;
        const qsizetype stream = pdf.indexOf("stream\n", at);
        const qsizetype endStream = pdf.indexOf("endstream", stream);
        if (stream < 0 || endStream < 0)
            continue;
        const QByteArray before = pdf.mid(stream, endStream - stream);
        // The map starts after the seven bytes of "stream" and its line break. It is edited inside
        // the loaded bytes, and the copy taken before tells whether anything changed.
        fixCMap(pdf.data() + stream + 7, pdf.data() + endStream);
        changed = changed || pdf.mid(stream, endStream - stream) != before;
    }
    // Writing from the start without truncating is enough, because the length is unchanged.
    if (changed && file.seek(0))
        file.write(pdf);
}

} // namespace

// Gives a font that covers the wanted number of pixels on the device, whatever resolution the
// device reports. Size 10 at 600 dots per inch is 83.3 pixels; on a device reporting 600 that is
// 10 points, on one reporting 96 it is 62.5. Pass the device that will be painted on, or the size
// comes out wrong; without one, 96 is assumed.
QFont qtFont(const ReportFont &font, double pxPerMm, const QPaintDevice *device)
{
    QFont f;
    f.setFamilies(font.serif ? serifFamilies() : sansFamilies());
    f.setBold(font.bold);
    const double pixels = font.size * 25.4 / 72.0 * pxPerMm;
    const double dpi = device ? device->logicalDpiY() : 96.0;
    // The lower bound keeps the size positive, as Qt rejects a point size of zero or less.
    f.setPointSizeF(std::max(0.5, pixels * 72.0 / dpi));
    f.setHintingPreference(QFont::PreferNoHinting);
    // The glyphs straight from the font's character map: shaping swaps the
    // digits of a Latin run ("JZ20261218-001", "CA1501") for variants no
    // character maps to, and a PDF then holds no text for them (copying or
    // searching the number finds "JZ -"). Latin and Han need no shaping.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Takes the width in millimetres and returns the height in millimetres. The box is made so tall
// that only the width limits the text, and the result is at least one line, so an empty text still
// takes up a row.
ReportTextMeasure textMeasure()
{
    return [](const QString &text, double width, const ReportFont &font) {
        const QImage &device = measureDevice();
        const double pxPerMm = device.logicalDpiX() / 25.4;
        const QFontMetricsF fm(qtFont(font, pxPerMm, &device), &device);
        const QRectF bounds =
            fm.boundingRect(QRectF(0, 0, width * pxPerMm, 1e7),
                            int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), text);
        return std::max(bounds.height(), fm.height()) / pxPerMm;
    };
}

ReportDocument layout(const Report &report)
{
    return layoutReport(report, textMeasure());
}

void drawPage(QPainter &p, const ReportPage &page, double pxPerMm, const QPointF &origin,
              const QList<QRectF> &highlights)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Converts millimetres on the page to device pixels; origin is where the paper's top left
    // corner lies on the device.
    auto toDevice = [&](const QRectF &mm) {
        return QRectF(origin.x() + mm.left() * pxPerMm, origin.y() + mm.top() * pxPerMm,
                      mm.width() * pxPerMm, mm.height() * pxPerMm);
    };
    const QRectF paper = toDevice(QRectF(0, 0, page.width, page.height));
    p.setClipRect(paper);

    // Highlights go under the items, so the marked text stays readable on top of them.
    for (const QRectF &h : highlights)
        p.fillRect(toDevice(h), QColor(255, 230, 0, 140));

    for (const PageItem &item : page.items) {
        const QRectF r = toDevice(item.rect);
        switch (item.kind) {
        case ReportItem::Line:
            // Lines and frames are at least one pixel wide: 0.1 mm at 96 dots per inch would be
            // only 0.38 pixels and would fade on screen.
            p.setPen(QPen(Qt::black, std::max(1.0, item.frameWidth * pxPerMm), Qt::SolidLine,
                          Qt::SquareCap));
            // The line is the diagonal of its rectangle, so a rectangle without height gives a
            // horizontal line and one without width a vertical line.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportItem::Barcode:
            // The bars keep clear of the cell's frame.
            drawBarcode(p,
                        r.adjusted(ReportItem::kPaddingX * pxPerMm, 2 * ReportItem::kPaddingY * pxPerMm,
                                   -ReportItem::kPaddingX * pxPerMm,
                                   -2 * ReportItem::kPaddingY * pxPerMm),
                        item.barcode, pxPerMm);
            if (item.frame != FrameNone)
                drawFrame(p, r, item.frame, std::max(1.0, item.frameWidth * pxPerMm));
            break;
        case ReportItem::Picture: {
            QImage image;
            // Image bytes carried by the item take precedence over a picture name.
            if (!item.picture.isEmpty())
                image = QImage::fromData(item.picture);
            else if (!item.pictureName.isEmpty())
                image = namedPicture(item.pictureName);
            drawPicture(p, r, image);
            if (item.frame != FrameNone)
                drawFrame(p, r, item.frame, std::max(1.0, item.frameWidth * pxPerMm));
            break;
        }
        case ReportItem::Text: {
            if (item.fill)
                p.fillRect(r, colourOf(*item.fill));
            if (!item.text.isEmpty()) {
                const QRectF inner =
                    r.adjusted(ReportItem::kPaddingX * pxPerMm, ReportItem::kPaddingY * pxPerMm,
                               -ReportItem::kPaddingX * pxPerMm, -ReportItem::kPaddingY * pxPerMm);
                p.save();
                // Setting a clip replaces the one before it, so the paper's bounds have to be
                // included again. The clip is the whole cell, not the padded area, so strokes
                // reaching into the padding are kept.
                p.setClipRect(r.intersected(paper));
                // Text is set at the scale the layout measured it and scaled
                // to the page: at a small zoom, fonts rounded to whole pixels
                // would take more lines than the layout left room for.
                const double measured = measureDevice().logicalDpiX() / 25.4;
                // At 96 dots per inch the scale is 96 / 600 = 0.16. A text area 378 pixels wide
                // becomes about 2362 units, which is 100 mm at the measuring resolution, so lines
                // wrap as the layout counted them.
                const double scale = pxPerMm / measured;
                p.translate(inner.topLeft());
                p.scale(scale, scale);
                const QRectF local(0, 0, inner.width() / scale, inner.height() / scale);
                const QFont font = qtFont(item.font, measured, p.device());
                p.setFont(font);
                p.setPen(colourOf(item.color));
                if (item.vertical)
                    drawVerticalText(p, local, item.text, QFontMetricsF(font, p.device()),
                                     item.align);
                else
                    p.drawText(local, textFlags(item), item.text);
                // Drops the text's clip and scale before the frame is drawn. The frame comes last
                // so that neither the fill nor the text covers it.
                p.restore();
            }
            if (item.frame != FrameNone)
                drawFrame(p, r, item.frame, std::max(1.0, item.frameWidth * pxPerMm));
            break;
        }
        }
    }
    p.restore();
}

QImage pageImage(const ReportPage &page, double dpi)
{
    const double pxPerMm = dpi / 25.4;
    // Sizes are rounded up so that the last part of a pixel is not lost: 210 x 297 mm at 96 dots
    // per inch gives 794 x 1123.
    QImage image(int(std::ceil(page.width * pxPerMm)), int(std::ceil(page.height * pxPerMm)),
                 QImage::Format_RGB32);
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    // The resolution is set before painting starts because qtFont reads it from the device to work
    // out the font size.
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter p(&image);
    drawPage(p, page, pxPerMm);
    return image;
}

bool print(const ReportDocument &doc, QPrinter &printer, QString *error)
{
    if (doc.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有任何页面，无法打印！");
        return false;
    }
    // Full page mode puts the origin at the paper's corner, where the page's millimetres start.
    // The first page's layout must be set before the painter begins, since that opens the first
    // sheet.
    printer.setFullPage(true);
    printer.setDocName(doc.title);
    printer.setPageLayout(pageLayoutFor(doc.pages.first()));
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机“%1”无法开始打印！").arg(printer.printerName());
        return false;
    }
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i > 0) {
            // A new layout applies from the next sheet on, so it is set before newPage; that lets
            // portrait and landscape pages share one job.
            printer.setPageLayout(pageLayoutFor(doc.pages.at(i)));
            if (!printer.newPage()) {
                p.end();
                if (error)
                    *error = QStringLiteral("打印第%1页时出错！").arg(i + 1);
                return false;
            }
        }
        drawPage(p, doc.pages.at(i), printer.resolution() / 25.4);
    }
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("打印未能完成！");
        return false;
    }
    // Runs only after the painter has ended, when the file is complete. Output to a real printer
    // has no file to correct.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        fixPdfTextMapping(printer.outputFileName());
    return true;
}

bool writePdf(const ReportDocument &doc, const QString &path, QString *error)
{
    if (doc.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有任何页面，无法保存！");
        return false;
    }
    {
        QPdfWriter writer(path);
        // The same resolution as the text measure, so drawPage sets text at a scale of 1.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Quavik"));
        writer.setTitle(doc.title);
        writer.setPageLayout(pageLayoutFor(doc.pages.first()));
        QPainter p;
        if (!p.begin(&writer)) {
            if (error)
                *error = QStringLiteral("无法写入文件“%1”！").arg(QDir::toNativeSeparators(path));
            return false;
        }
        for (int i = 0; i < doc.pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(pageLayoutFor(doc.pages.at(i)));
                writer.newPage();
            }
            drawPage(p, doc.pages.at(i), writer.resolution() / 25.4);
        }
        if (!p.end()) {
            if (error)
                *error = QStringLiteral("无法写入文件“%1”！").arg(QDir::toNativeSeparators(path));
            return false;
        }
    }
    // QPdfWriter reports a file it could not create only by leaving it missing or empty.
    const QFileInfo written(path);
    if (!written.exists() || written.size() == 0) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”！").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // Must stay outside the block above: the writer has to be gone, with the file closed, before
    // the file is reopened and edited.
    fixPdfTextMapping(path);
    return true;
}

void setNamedPicture(const QString &name, const QImage &image)
{
    pictures().insert(name, image);
}

// An unknown name gives a null image, which drawPicture leaves blank.
QImage namedPicture(const QString &name)
{
    return pictures().value(name);
}

} // namespace ReportRenderer

namespace
{

// A specimen of a scanned signed receipt for the image report's sample.
QByteArray specimenReceipt()
{
    // The size is 210 x 297 mm at 150 dots per inch, the same resolution the two fonts below are
    // scaled for.
    QImage image(1240, 1754, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 246));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 4));
        p.drawRect(QRect(100, 140, 1040, 900));
        for (int y = 290; y < 1040; y += 150)
            p.drawLine(100, y, 1140, y);
        QFont f = ReportRenderer::qtFont(ReportFont{20, true, true}, 150 / 25.4, &image);
        p.setFont(f);
        p.drawText(QRect(100, 160, 1040, 120), Qt::AlignCenter, QStringLiteral("签收单"));
        p.setFont(ReportRenderer::qtFont(ReportFont{12}, 150 / 25.4, &image));
        const QStringList lines = {QStringLiteral("收货人："), QStringLiteral("件数："),
                                   QStringLiteral("签收人："), QStringLiteral("签收时间：")};
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(130, 290 + i * 150, 900, 150), Qt::AlignVCenter, lines.at(i));
        QPainterPath signature;
        signature.moveTo(420, 820);
        signature.cubicTo(480, 700, 520, 900, 600, 780);
        signature.cubicTo(660, 700, 700, 880, 820, 760);
        p.setPen(QPen(QColor(20, 40, 140), 6));
        p.drawPath(signature);
    }
    // The painter's block has ended by now, so the image is finished before it is encoded.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Writes one PDF per report, named after the report, into dir, which is created when needed.
// Problems go to standard error. Failing to create the directory or to read the sample rows stops
// everything; a report that cannot be written only makes the result false, and the rest are still
// written.
bool renderReportsToPdf(const QString &dir)
{
    QTextStream err(stderr);
    if (!QDir().mkpath(dir)) {
        err << "cannot create " << dir << Qt::endl;
        return false;
    }
    const QString user =
        CurrentUser::name().isEmpty() ? QStringLiteral("打印员") : CurrentUser::name();
    const QDateTime now = QDateTime::currentDateTime();
    QList<Report> reports;
    try {
        reports = ReportTemplates::sampleReports(Database::main(), user, now);
    } catch (const DbError &e) {
        err << "cannot read the sample rows: " << e.message() << Qt::endl;
        return false;
    }
    // The image report is added separately, built from a drawn receipt instead of database rows.
    reports << ReportTemplates::imageReport(QList<QByteArray>{specimenReceipt()});

    bool ok = true;
    for (const Report &report : reports) {
        const ReportDocument doc = ReportRenderer::layout(report);
        QString error;
        const QString path = QDir(dir).filePath(report.name + QStringLiteral(".pdf"));
        if (!ReportRenderer::writePdf(doc, path, &error)) {
            err << report.name << ": " << error << Qt::endl;
            ok = false;
        }
    }
    return ok;
}
