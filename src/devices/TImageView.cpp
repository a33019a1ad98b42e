/*
 * Shows the stored receipt images of the current consignment one at a time, scaled to the window.
 * reload() closes the old image set, reads the consignment number and opens its images;
 * showCurrent() then decodes the current row and updates the label and buttons, and fitImage()
 * draws the picture. The current row is kept by the shared data set in DmLocal, so move() only
 * shifts that row and calls showCurrent(). A non-empty m_problem means there is nothing to show
 * and takes precedence over whatever the data set holds.
 */
#include "TImageView.h"

#include "DataSet.h"
#include "DmLocal.h"
#include "DmQuavik.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "ReportPreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

TImageView::TImageView(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TImageView"));
    setWindowTitle(QStringLiteral("签收单图像"));

    LaNumID = new QLabel(panel());
    LaNumID->setObjectName(QStringLiteral("LaNumID"));
    SbxImage = new QScrollArea(panel());
    SbxImage->setObjectName(QStringLiteral("SbxImage"));
    SbxImage->setAlignment(Qt::AlignCenter);
    SbxImage->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    ImgReceipt = new QLabel;
    ImgReceipt->setObjectName(QStringLiteral("ImgReceipt"));
    ImgReceipt->setAlignment(Qt::AlignCenter);
    SbxImage->setWidget(ImgReceipt);
    // Resizes are watched on the viewport, not the window, as its width is what the picture has to
    // fit.
    SbxImage->viewport()->installEventFilter(this);

    BtnPrior = makeButton(panel(), QStringLiteral("BtnPrior"), QStringLiteral("上一张"));
    BtnNext = makeButton(panel(), QStringLiteral("BtnNext"), QStringLiteral("下一张"));
    BtnPrint = makeButton(panel(), QStringLiteral("BtnPrint"), QStringLiteral("打印"));
    BtnRefresh = makeButton(panel(), QStringLiteral("BtnRefresh"), QStringLiteral("刷新"));
    BtnExit = makeButton(panel(), QStringLiteral("BtnExit"), QStringLiteral("退出"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnPrior, BtnNext, BtnPrint, BtnRefresh})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BtnExit);
    auto *layout = new QVBoxLayout(panel());
    layout->addWidget(LaNumID);
    layout->addWidget(SbxImage, 1);
    layout->addLayout(buttons);

    connect(BtnPrior, &QPushButton::clicked, this, Guard::slot(this, [this] { move(-1); }));
    connect(BtnNext, &QPushButton::clicked, this, Guard::slot(this, [this] { move(1); }));
    connect(BtnRefresh, &QPushButton::clicked, this, Guard::slot(this, [this] { reload(); }));
    connect(BtnPrint, &QPushButton::clicked, this, Guard::slot(this, [this] {
                // Printing reads the current row of the data set, so it needs an open set with at
                // least one row.
                if (DmLocal && DmLocal->SmpDsGetImg->isOpen() && !DmLocal->SmpDsGetImg->isEmpty())
                    previewImage(*DmLocal->SmpDsGetImg, this);
            }));
    connect(BtnExit, &QPushButton::clicked, this, &QWidget::close);
    // The images follow the consignment the other windows show.
    if (DmQuavik)
        connect(DmQuavik->SmpDsGoodsInfo, &DataSet::afterScroll, this,
                Guard::slot(this, [this] { reload(); }));

    // reload() throws again when reading fails; without Guard the exception would leave the
    // constructor and there would be no window.
    Guard::run(this, [this] { reload(); });
}

TImageView::~TImageView()
{
    // The pictures take memory; nobody else reads them.
    if (DmLocal)
        DmLocal->SmpDsGetImg->close();
}

void TImageView::reload()
{
    // The old state goes first, so that no path below can leave the images of the previous
    // consignment on show.
    m_numId = 0;
    m_problem.clear();
    if (DmLocal)
        DmLocal->SmpDsGetImg->close();
    const DataSet *goods = DmQuavik ? DmQuavik->SmpDsGoodsInfo : nullptr;
    if (!goods || !goods->isOpen() || goods->isEmpty()) {
        m_problem = QStringLiteral("没有选中的货物。");
    } else {
        // The number is set even when the image database is not connected, so the label can name
        // the consignment beside the problem.
        m_numId = goods->value(QStringLiteral("NumID")).toLongLong();
        if (!DmLocal || !TDmLocal::connected())
            m_problem = QStringLiteral("图像数据库没有连接。");
    }
    if (!m_problem.isEmpty()) {
        showCurrent();
        return;
    }
    try {
        DmLocal->openImages(m_numId);
    } catch (...) {
        // The error box (Guard) tells what failed; the window says there is nothing to show.
        m_problem = QStringLiteral("图像读取失败。");
        showCurrent();
        throw;
    }
    showCurrent();
}

void TImageView::move(int step)
{
    DataSet *images = DmLocal ? DmLocal->SmpDsGetImg : nullptr;
    if (!images || !images->isOpen())
        return;
    // Prior passes -1 and next 1; showCurrent() disables each button at its end of the list.
    images->moveTo(images->currentRow() + step);
    showCurrent();
}

void TImageView::showCurrent()
{
    const DataSet *images = DmLocal ? DmLocal->SmpDsGetImg : nullptr;
    const bool any = m_problem.isEmpty() && images && images->isOpen() && !images->isEmpty();
    const QString prefix = m_numId ? QStringLiteral("编号：%1    ").arg(m_numId) : QString();
    QImage image;
    if (!m_problem.isEmpty()) {
        LaNumID->setText(prefix + m_problem);
    } else if (!any) {
        LaNumID->setText(prefix + QStringLiteral("没有扫描的图像。"));
    } else {
        // Data that cannot be decoded gives a null image. The label then says so, but moving on
        // stays possible, as the buttons depend on the rows and not on the picture.
        image = QImage::fromData(images->value(QStringLiteral("Img")).toByteArray());
        // Rows count from 0 and the label from 1: row 1 of 3 reads as 2/3.
        LaNumID->setText(
            prefix +
            QStringLiteral("第 %1/%2 张").arg(images->currentRow() + 1).arg(images->rowCount()) +
            (image.isNull() ? QStringLiteral("（图像无法显示）") : QString()));
    }
    m_image = image;
    fitImage();
    BtnPrior->setEnabled(any && images->currentRow() > 0);
    BtnNext->setEnabled(any && images->currentRow() < images->rowCount() - 1);
    BtnPrint->setEnabled(any);
}

// Scales from m_image each time, not from the pixmap shown, so repeated resizing does not blur the
// picture. In a viewport 500 wide the limit is 498: an image of 1200 by 1600 becomes 498 by 664,
// while one 400 wide keeps its size.
void TImageView::fitImage()
{
    if (m_image.isNull()) {
        ImgReceipt->setPixmap(QPixmap());
    } else {
        // As wide as the view at most, the height following.
        const int width = std::max(50, SbxImage->viewport()->width() - 2);
        ImgReceipt->setPixmap(QPixmap::fromImage(
            m_image.width() > width ? m_image.scaledToWidth(width, Qt::SmoothTransformation)
                                    : m_image));
    }
    // The scroll area does not resize its widget by itself, so the label has to take the size of
    // the new pixmap.
    ImgReceipt->adjustSize();
}

bool TImageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SbxImage->viewport() && event->type() == QEvent::Resize)
        fitImage();
    // The event is passed on, so the scroll area still handles its own resize.
    return TChildBasic0::eventFilter(watched, event);
}

TImageView *openImageView(MainHost *host)
{
    return openChild<TImageView>(OpenMode::NonModal, host);
}
