#pragma once

#include "ReportModel.h"

#include <QDialog>
#include <QList>
#include <QRectF>
#include <QString>

class DataSet;
class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QToolBar;

/**
 * The report preview: the pages of a laid-out report one under the other,
 * with zoom, print, save as PDF, find and close. Reports whose paper goes
 * straight to the printer (delivery note, hand-over sheet) print on the
 * default printer without a printer dialog; the others ask for the printer.
 *
 * Windows do not create it themselves: they call showReport() (or one of the
 * preview functions below), which shows it through the dialog service.
 */
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(const ReportDocument &document, QWidget *parent = nullptr);
    ~ReportPreview() override;

    /** Returns the pages shown. */
    const ReportDocument &document() const;

    /** Returns the zoom factor: 1 shows the paper at its real size. */
    double zoom() const;
    /** Sets the zoom factor, kept between 0.25 and 4. */
    void setZoom(double factor);
    void zoomIn();
    void zoomOut();
    /** Zooms so that a page fills the view's width. */
    void fitWidth();
    /** Zooms so that a whole page fits the view. */
    void fitPage();

    /** Returns the page at the top of the view, from 1. */
    int currentPage() const;
    /** Scrolls page \a number (from 1) into view. */
    void showPage(int number);

    /**
     * Finds \a text (without regard to case) in the items after the last
     * match, wrapping to the first page; marks and shows the match. A text
     * found nowhere is told to the user. Returns true when found.
     */
    bool find(const QString &text);
    /** Returns the page (from 1) and place (millimetres) of the last match; page 0 when none. */
    int foundPage() const;
    QRectF foundRect() const;

    /**
     * Prints the pages: on the default printer when the report prints
     * without a dialog, else on the printer the user chooses. A missing
     * printer or a failure is told to the user. Returns true when printed.
     */
    bool print();
    /** Prints the pages on \a printer. A failure is told to the user. Returns true when printed. */
    bool printTo(QPrinter &printer);
    /**
     * Asks for a file name through the dialog service and writes the pages
     * there as PDF. A failure is told to the user. Returns true when written.
     */
    bool saveAsPdf();

    QToolBar *toolBar() const;
    QAction *actZoomIn = nullptr;
    QAction *actZoomOut = nullptr;
    QAction *actFitWidth = nullptr;
    QAction *actFitPage = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSavePdf = nullptr;
    QAction *actFind = nullptr;
    QAction *actClose = nullptr;
    QLineEdit *EdtFind = nullptr;
    QLabel *LaPage = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Private;
    Private *d;
    void updatePageLabel();
};

/**
 * Lays \a report out and shows it in a preview through the dialog service;
 * the preview is gone when this returns.
 */
void showReport(const Report &report, QWidget *parent = nullptr);
/** Shows an already laid-out document the same way. */
void showDocument(const ReportDocument &document, QWidget *parent = nullptr);

/**
 * Shows the delivery note of the current consignment of the data module's
 * SmpDsGoodsInfo, headed with its branch's texts from SmpDsArrivedInfo: what
 * the reprint shows after counting the print. Nothing happens without a
 * current consignment.
 */
void previewPickUpNote();

/** Shows the dispatch list of the data module's SmpDsMatchCar; nothing when it has no rows. */
void previewMatchCarList(QWidget *parent = nullptr);
/** Shows the pick-up list of the data module's smpgoodslist, printed by the logged-in user. */
void previewGoodsList(QWidget *parent = nullptr);
/** Shows the hand-over sheet of \a list (faxno, gotype, giveman, givetime). */
void previewHandOverSheet(const DataSet &list, QWidget *parent = nullptr);
/** Shows the sign-off list of \a list (faxno, number) confirmed by \a singleman at \a singletime.
 */
void previewSignOffList(const DataSet &list, const QString &singleman, const QString &singletime,
                        QWidget *parent = nullptr);
/** Shows the current image of \a images (field Img), one picture on its page. */
void previewImage(const DataSet &images, QWidget *parent = nullptr);
