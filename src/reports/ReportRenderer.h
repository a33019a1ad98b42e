#pragma once

#include "ReportModel.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;
class QPrinter;

/**
 * Draws laid-out reports with QPainter on any paint device: the preview's
 * page view, a printer, a PDF file. Texts are set in a CJK face ("Noto Sans
 * CJK SC", headings "Noto Serif CJK SC", with the usual Chinese faces as
 * fallbacks); the same faces measure the texts when a report is laid out, so
 * what the page model says fits is what the page shows.
 */
namespace ReportRenderer
{

/** Returns the text measure of layoutReport() based on the report faces' metrics. */
ReportTextMeasure textMeasure();

/** Returns \a report laid out into pages, measured with the report faces. */
ReportDocument layout(const Report &report);

/**
 * Returns the Qt font for \a font on \a device at \a pxPerMm device pixels
 * per millimetre, so that a point on paper stays a point at any scale.
 */
QFont qtFont(const ReportFont &font, double pxPerMm, const QPaintDevice *device);

/**
 * Draws \a page with its top-left corner at \a origin (device pixels), at
 * \a pxPerMm device pixels per millimetre. \a highlights (millimetres on the
 * page) are marked, as the preview marks what was found.
 */
void drawPage(QPainter &painter, const ReportPage &page, double pxPerMm, const QPointF &origin = {},
              const QList<QRectF> &highlights = {});

/** Returns \a page drawn on a white image at \a dpi. */
QImage pageImage(const ReportPage &page, double dpi);

/**
 * Prints every page of \a doc on \a printer, each on paper of the page's
 * size and orientation, without margins of the printer's own. Returns false
 * with the reason in \a error when the printer cannot start.
 */
bool print(const ReportDocument &doc, QPrinter &printer, QString *error = nullptr);

/**
 * Writes \a doc as a PDF file at \a path, one PDF page per page. Returns
 * false with the reason in \a error when the file cannot be written.
 */
bool writePdf(const ReportDocument &doc, const QString &path, QString *error = nullptr);

/**
 * Makes \a image the picture that items naming \a name show. The company
 * emblem "logo" has a drawn stand-in until one is set.
 */
void setNamedPicture(const QString &name, const QImage &image);
/** Returns the picture known as \a name; a null image when there is none. */
QImage namedPicture(const QString &name);

} // namespace ReportRenderer

/**
 * Writes every report template as a PDF into \a dir, filled from the main
 * connection's database (see ReportTemplates::sampleReports()); the image
 * report shows a drawn specimen of a signed receipt. Files are named after
 * their templates: frRepPickUp.pdf, frRepMatchCar.pdf, frRepgoodslist.pdf,
 * frReportconfig.pdf, frReportsingle.pdf, frRepImg.pdf. Returns true when all
 * were written; the reason of a failure goes to standard error.
 */
bool renderReportsToPdf(const QString &dir);
