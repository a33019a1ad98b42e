#pragma once

#include "WindowBases.h"

#include <QImage>

class QLabel;
class QPushButton;
class QScrollArea;

/**
 * "签收单图像": the stored receipt images of the current consignment of the
 * data module's SmpDsGoodsInfo, one at a time, read through GetImg into the
 * image data module's SmpDsGetImg. The window follows the current
 * consignment while it is open; "打印" previews the image shown with the
 * image report. Exists at most once.
 */
class TImageView : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TImageView(MainHost *host, QWidget *parent = nullptr);
    ~TImageView() override;

    QLabel *LaNumID = nullptr; ///< consignment number and which image of how many
    QScrollArea *SbxImage = nullptr;
    QLabel *ImgReceipt = nullptr; ///< the image shown
    QPushButton *BtnPrior = nullptr;
    QPushButton *BtnNext = nullptr;
    QPushButton *BtnPrint = nullptr;
    QPushButton *BtnRefresh = nullptr;
    QPushButton *BtnExit = nullptr;

    /** Reads the images of the current consignment again and shows the first. */
    void reload();
    /** Returns the consignment whose images are shown (0: none). */
    qint64 numId() const { return m_numId; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrent();
    void fitImage();
    void move(int step);

    qint64 m_numId = 0;
    QImage m_image;    ///< the image shown, at its own size
    QString m_problem; ///< why there is nothing to show, when that is so
};

/** Opens the image viewer, or brings it to the front. */
TImageView *openImageView(MainHost *host);
