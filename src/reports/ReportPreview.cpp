/*
 * Shows a laid-out report in a dialog and sends it to a printer or a PDF file. PageCanvas paints
 * the pages in one column inside a scroll area, and ReportPreview turns page numbers, zoom and
 * search hits into scroll positions on it. Both read the one document kept in Private, where page
 * indexes start at 0, while the numbers given to callers start at 1. Printing and PDF output go
 * from that document through ReportRenderer, so zoom and highlight play no part in them. The free
 * functions at the end check their data, have a template build the report, and pass it through
 * showReport() and showDocument().
 */
#include "ReportPreview.h"

#include "DataSet.h"
#include "Database.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "LoginInfo.h"
#include "ReportRenderer.h"
#include "ReportTemplates.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace
{

// The fit calculations take off two of these gaps, and showPage() stops one gap above a page, so a
// new value carries through to zoom and scrolling.
constexpr int kGap = 16; // pixels around and between pages

// The pages one under the other on a grey desk.
class PageCanvas : public QWidget
{
public:
    // Keeps a reference to the document, not a copy. The page tops are worked out from it here, so
    // changing the pages later would need another relayout().
    PageCanvas(const ReportDocument &doc, QWidget *parent) : QWidget(parent), m_doc(doc)
    {
        // Qt no longer clears the background before painting, so paintEvent() has to fill the
        // whole exposed area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        relayout();
    }

    // Page sizes are in millimetres, 25.4 to the inch. At 96 dpi and zoom 1 this gives about 3.78,
    // so a page 210 mm wide takes 793 pixels.
    double pxPerMm() const { return logicalDpiX() / 25.4 * m_zoom; }
    double zoom() const { return m_zoom; }
    // Takes the factor as it is; the limits are applied in ReportPreview::setZoom(). The tops are
    // pixels at the old scale and must be worked out again with each change.
    void setZoom(double zoom)
    {
        m_zoom = zoom;
        relayout();
        update();
    }

    // An index out of range gives 0 here, while pageLeft() needs a valid index.
    int pageTop(int index) const { return m_tops.value(index, 0); }
    int pageLeft(int index) const
    {
        return (width() - int(m_doc.pages.at(index).width * pxPerMm())) / 2;
    }
    /** Returns the index of the page shown at \a y. */
    int pageAt(int y) const
    {
        // The tops ascend, so the last one that passes the test wins. The allowance of one gap
        // matches showPage(): with tops at 16 and 1154, scrolling to 1138 already counts as the
        // second page, 1137 still as the first. Without pages the result is 0.
        int index = 0;
        for (int i = 0; i < m_tops.size(); ++i) {
            if (m_tops.at(i) <= y + kGap)
                index = i;
        }
        return index;
    }

    // The rectangle is in millimetres on its page. Page index -1 matches no page and so removes
    // the mark.
    void setHighlight(int pageIndex, const QRectF &rect)
    {
        m_highlightPage = pageIndex;
        m_highlight = rect;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
        const double scale = pxPerMm();
        for (int i = 0; i < m_doc.pages.size(); ++i) {
            const ReportPage &page = m_doc.pages.at(i);
            const QRect paper(pageLeft(i), m_tops.at(i), int(page.width * scale),
                              int(page.height * scale));
            if (!paper.intersects(event->rect()))
                continue;
            // The shadow goes down before the paper, which leaves just a 3 pixel edge at the right
            // and bottom.
            p.fillRect(paper.translated(3, 3), QColor(0x50, 0x50, 0x50));
            p.fillRect(paper, Qt::white);
            QList<QRectF> marks;
            if (i == m_highlightPage)
                marks << m_highlight;
            ReportRenderer::drawPage(p, page, scale, paper.topLeft(), marks);
        }
    }

private:
    void relayout()
    {
        // Sizes are cut to whole pixels in the same way as in paintEvent(), so the tops agree with
        // the paper drawn there.
        m_tops.clear();
        const double scale = pxPerMm();
        int y = kGap;
        int widest = 0;
        for (const ReportPage &page : m_doc.pages) {
            m_tops << y;
            y += int(page.height * scale) + kGap;
            widest = std::max(widest, int(page.width * scale));
        }
        // y already includes the gap below the last page. Without pages it is still one gap, and
        // the minimum makes the canvas 32 by 32 pixels.
        setFixedSize(widest + 2 * kGap, std::max(y, 2 * kGap));
    }

    const ReportDocument &m_doc;
    double m_zoom = 1.0;
    QList<int> m_tops;
    int m_highlightPage = -1;
    QRectF m_highlight;
};

} // namespace

struct ReportPreview::Private {
    ReportDocument doc;
    QToolBar *toolBar = nullptr;
    QScrollArea *scroll = nullptr;
    PageCanvas *canvas = nullptr;
    // Text of the running search; find() starts over when it is given another one.
    QString lastFind;
    // Set and reset together with foundItem: both are -1 or both point at an existing item.
    int foundPage = -1; // index
    int foundItem = -1;
    // True once a zoom has been set, by the user or by the first fit; from then on resizing the
    // window leaves the zoom alone.
    bool fitted = false;
};

ReportPreview::ReportPreview(const ReportDocument &document, QWidget *parent)
    : QDialog(parent), d(new Private)
{
    // Must come before the canvas is made, which lays out its pages from d->doc in its
    // constructor.
    d->doc = document;
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + d->doc.title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 760);

    d->toolBar = new QToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("ToolBarPreview"));
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char *name, const QString &text, const QKeySequence &key) {
        QAction *a = d->toolBar->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    actZoomIn = action("actZoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn);
    actZoomOut = action("actZoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut);
    actFitWidth = action("actFitWidth", QStringLiteral("页宽"), {});
    actFitPage = action("actFitPage", QStringLiteral("整页"), {});
    d->toolBar->addSeparator();
    actPrint = action("actPrint", QStringLiteral("打印"), QKeySequence::Print);
    actSavePdf = action("actSavePdf", QStringLiteral("保存PDF"), QKeySequence::Save);
    d->toolBar->addSeparator();
    EdtFind = new QLineEdit(this);
    EdtFind->setObjectName(QStringLiteral("EdtFind"));
    EdtFind->setPlaceholderText(QStringLiteral("查找内容"));
    EdtFind->setMaximumWidth(180);
    d->toolBar->addWidget(EdtFind);
    actFind = action("actFind", QStringLiteral("查找"), QKeySequence::FindNext);
    d->toolBar->addSeparator();
    LaPage = new QLabel(this);
    LaPage->setObjectName(QStringLiteral("LaPage"));
    d->toolBar->addWidget(LaPage);
    d->toolBar->addSeparator();
    actClose = action("actClose", QStringLiteral("关闭"), {});

    // Has no button. It is added to the dialog itself because a shortcut works only when its
    // action belongs to a widget.
    auto *focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    addAction(focusFind);

    d->scroll = new QScrollArea(this);
    d->scroll->setObjectName(QStringLiteral("ScrollPages"));
    d->scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->scroll->setBackgroundRole(QPalette::Dark);
    d->canvas = new PageCanvas(d->doc, d->scroll);
    d->canvas->setObjectName(QStringLiteral("PagesView"));
    d->scroll->setWidget(d->canvas);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->toolBar);
    layout->addWidget(d->scroll, 1);

    connect(actZoomIn, &QAction::triggered, this, &ReportPreview::zoomIn);
    connect(actZoomOut, &QAction::triggered, this, &ReportPreview::zoomOut);
    connect(actFitWidth, &QAction::triggered, this, &ReportPreview::fitWidth);
    connect(actFitPage, &QAction::triggered, this, &ReportPreview::fitPage);
    connect(actPrint, &QAction::triggered, this, [this] { print(); });
    connect(actSavePdf, &QAction::triggered, this, [this] { saveAsPdf(); });
    connect(actFind, &QAction::triggered, this, [this] { find(EdtFind->text()); });
    connect(EdtFind, &QLineEdit::returnPressed, this, [this] { find(EdtFind->text()); });
    connect(focusFind, &QAction::triggered, this, [this] {
        EdtFind->setFocus();
        EdtFind->selectAll();
    });
    connect(actClose, &QAction::triggered, this, &QDialog::reject);
    connect(d->scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ReportPreview::updatePageLabel);
    // No scroll has happened yet to trigger the label, so its first text is written here.
    updatePageLabel();
}

ReportPreview::~ReportPreview()
{
    delete d;
}

const ReportDocument &ReportPreview::document() const
{
    return d->doc;
}

QToolBar *ReportPreview::toolBar() const
{
    return d->toolBar;
}

double ReportPreview::zoom() const
{
    return d->canvas->zoom();
}

void ReportPreview::setZoom(double factor)
{
    // Read before the zoom changes, because the scroll position is in pixels of the old scale.
    // Afterwards the view goes to the top of that page, not to the former place within it.
    const int page = currentPage();
    d->canvas->setZoom(std::clamp(factor, 0.25, 4.0));
    d->fitted = true;
    showPage(page);
}

void ReportPreview::zoomIn()
{
    // One step in and one step out cancel each other except at the limits: 3.5 goes to 4.0 instead
    // of 4.375, and the next step out gives 3.2.
    setZoom(zoom() * 1.25);
}

void ReportPreview::zoomOut()
{
    setZoom(zoom() / 1.25);
}

void ReportPreview::fitWidth()
{
    if (d->doc.pages.isEmpty())
        return;
    // The first page sets the scale for the whole document. At 96 dpi a 210 mm page is about 794
    // pixels wide, so a viewport of 1000 pixels, 968 without the gaps, gives a zoom of about 1.22.
    const double pageWidthPx = d->doc.pages.first().width * logicalDpiX() / 25.4;
    const double available = d->scroll->viewport()->width() - 2 * kGap;
    setZoom(available / pageWidthPx);
}

void ReportPreview::fitPage()
{
    if (d->doc.pages.isEmpty())
        return;
    const ReportPage &page = d->doc.pages.first();
    const double px = logicalDpiX() / 25.4;
    const QSize view = d->scroll->viewport()->size();
    // The tighter direction decides. For a 210 by 297 mm page at 96 dpi in a 1000 by 700 viewport,
    // the width would allow 1.22 but the height 0.6, so 0.6 is used.
    setZoom(std::min((view.width() - 2.0 * kGap) / (page.width * px),
                     (view.height() - 2.0 * kGap) / (page.height * px)));
}

// Counts from 1; 0 means that the document has no pages.
int ReportPreview::currentPage() const
{
    if (d->doc.pages.isEmpty())
        return 0;
    return d->canvas->pageAt(d->scroll->verticalScrollBar()->value()) + 1;
}

void ReportPreview::showPage(int number)
{
    if (number < 1 || number > d->doc.pages.size())
        return;
    d->scroll->verticalScrollBar()->setValue(d->canvas->pageTop(number - 1) - kGap);
    // The scroll bar sends no signal when its value stays the same, so the label is refreshed here
    // as well.
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    LaPage->setText(
        QStringLiteral("第 %1 页 / 共 %2 页").arg(currentPage()).arg(d->doc.pages.size()));
}

// Repeating a text, in whatever case, moves on to the next matching item and wraps round at the
// end; another text starts from the first page. An empty text returns false and leaves the last
// match standing.
bool ReportPreview::find(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (text.compare(d->lastFind, Qt::CaseInsensitive) != 0) {
        d->lastFind = text;
        d->foundPage = -1;
        d->foundItem = -1;
    }
    // Walk every item once, starting after the last match.
    QList<QPair<int, int>> order;
    // Flattens pages and items into one sequence, so that the search can cross page ends and wrap
    // with a single index.
    for (int p = 0; p < d->doc.pages.size(); ++p) {
        for (int i = 0; i < d->doc.pages.at(p).items.size(); ++i)
            order.append({p, i});
    }
    // Stays 0 when no match is remembered, since -1 equals no index in the list.
    int start = 0;
    for (int k = 0; k < order.size(); ++k) {
        if (order.at(k).first == d->foundPage && order.at(k).second == d->foundItem) {
            start = k + 1;
            break;
        }
    }
    for (int n = 0; n < order.size(); ++n) {
        // With five items and the last match at position 2, the order is 3, 4, 0, 1, 2: the old
        // match is tried last, so a sole match is found again. A start of 5 wraps to 0.
        const auto [p, i] = order.at((start + n) % order.size());
        const PageItem &item = d->doc.pages.at(p).items.at(i);
        // Each item is tested by itself: words spread over two items do not match, and several
        // hits within one item count as one.
        if (item.text.contains(text, Qt::CaseInsensitive)) {
            d->foundPage = p;
            d->foundItem = i;
            d->canvas->setHighlight(p, item.rect.normalized());
            const double scale = d->canvas->pxPerMm();
            const QRectF r = item.rect.normalized();
            // Turns the centre of the item from page millimetres into canvas pixels and scrolls
            // just far enough to show it with a 50 pixel margin.
            d->scroll->ensureVisible(d->canvas->pageLeft(p) + int(r.center().x() * scale),
                                     d->canvas->pageTop(p) + int(r.center().y() * scale), 50, 50);
            updatePageLabel();
            return true;
        }
    }
    // With the position forgotten, the same text is searched from the first page next time.
    d->foundPage = -1;
    d->foundItem = -1;
    d->canvas->setHighlight(-1, {});
    DialogService::instance()->information(QStringLiteral("找不到“%1”！").arg(text),
                                           DialogService::applicationTitle(), this);
    return false;
}

int ReportPreview::foundPage() const
{
    return d->foundPage + 1;
}

QRectF ReportPreview::foundRect() const
{
    // One test is enough, as page and item are set together. The result is in millimetres on the
    // page, not in canvas pixels.
    if (d->foundPage < 0)
        return {};
    return d->doc.pages.at(d->foundPage).items.at(d->foundItem).rect.normalized();
}

// The document's print mode decides whether the user is asked: DefaultPrinter prints at once, any
// other mode opens the print dialog first. Cancelling returns false without a message.
bool ReportPreview::print()
{
    if (d->doc.printMode == ReportPrintMode::DefaultPrinter) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            DialogService::instance()->warning(QStringLiteral("找不到默认打印机，不能打印！"),
                                               DialogService::applicationTitle(), this);
            return false;
        }
        QPrinter printer(info, QPrinter::HighResolution);
        return printTo(printer);
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printTo(printer);
}

bool ReportPreview::printTo(QPrinter &printer)
{
    QString error;
    if (!ReportRenderer::print(d->doc, printer, &error)) {
        DialogService::instance()->showError(error, this);
        return false;
    }
    return true;
}

bool ReportPreview::saveAsPdf()
{
    DialogService::SaveRequest request;
    request.caption = QStringLiteral("保存为PDF文件");
    request.filter = QStringLiteral("PDF文件(*.pdf)|*.pdf");
    request.defaultName = d->doc.title + QStringLiteral(".pdf");
    request.defaultSuffix = QStringLiteral("pdf");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    // No file name means no file and no message; the error box is kept for a failed write.
    if (path.isEmpty())
        return false;
    QString error;
    if (!ReportRenderer::writePdf(d->doc, path, &error)) {
        DialogService::instance()->showError(error, this);
        return false;
    }
    return true;
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The first time the window has its size, show the pages as wide as it.
    if (!d->fitted && isVisible()) {
        fitWidth();
        // fitWidth() sets this through setZoom(), but returns early for a document without pages;
        // setting it here ends the automatic fit in that case too.
        d->fitted = true;
    }
}

// --- showing reports -------------------------------------------------------------------

void showDocument(const ReportDocument &document, QWidget *parent)
{
    // The dialog is destroyed when this function returns, so showPreview() must have finished with
    // it by then.
    auto preview =
        std::make_unique<ReportPreview>(document, parent ? parent : QApplication::activeWindow());
    DialogService::instance()->showPreview(preview.get());
}

void showReport(const Report &report, QWidget *parent)
{
    showDocument(ReportRenderer::layout(report), parent);
}

void previewPickUpNote()
{
    if (!DmQuavik)
        return;
    const DataSet *goods = DmQuavik->SmpDsGoodsInfo;
    // The note is about one consignment, so without a current row nothing is shown.
    if (!goods->isOpen() || goods->currentRow() < 0)
        return;
    const ReportTemplates::BranchTexts texts = ReportTemplates::branchTexts(
        DmQuavik->SmpDsArrivedInfo, goods->text(QStringLiteral("Addr")), Database::main());
    showReport(ReportTemplates::pickUpNote(*goods, texts));
}

void previewMatchCarList(QWidget *parent)
{
    if (!DmQuavik || !DmQuavik->SmpDsMatchCar->isOpen() || DmQuavik->SmpDsMatchCar->isEmpty())
        return;
    showReport(ReportTemplates::matchCarList(*DmQuavik->SmpDsMatchCar), parent);
}

void previewGoodsList(QWidget *parent)
{
    // An open but empty list still gets its preview, unlike the list in previewMatchCarList().
    if (!DmQuavik || !DmQuavik->smpgoodslist->isOpen())
        return;
    showReport(ReportTemplates::goodsList(*DmQuavik->smpgoodslist, CurrentUser::name()), parent);
}

void previewHandOverSheet(const DataSet &list, QWidget *parent)
{
    // This function and the two below do not test whether their data set is open or has rows; that
    // is left to the caller.
    showReport(ReportTemplates::handOverSheet(list), parent);
}

void previewSignOffList(const DataSet &list, const QString &singleman, const QString &singletime,
                        QWidget *parent)
{
    showReport(ReportTemplates::signOffList(list, singleman, singletime), parent);
}

void previewImage(const DataSet &images, QWidget *parent)
{
    showReport(ReportTemplates::imageReport(images), parent);
}
