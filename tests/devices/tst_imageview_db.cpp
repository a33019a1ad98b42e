// The viewer of stored receipt images: it shows the images of the current
// consignment, follows it, and prints the image shown.
#include "CounterDevices.h"
#include "Database.h"
#include "DeskDevices.h"
#include "DmLocal.h"
#include "Fixtures.h"
#include "Procedures.h"
#include "SaneScanner.h"
#include "TImageView.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace
{

// A plain bitmap in the format the scanner code stores. The height is fixed at 20, and the tests
// give each image its own width, so the width of the pixmap on screen tells which stored image is
// shown.
QByteArray bitmap(int width, QRgb colour)
{
    QImage image(width, 20, QImage::Format_RGB888);
    image.fill(colour);
    return SaneScanner::toBmp(image);
}

} // namespace

// Each test starts with an empty image database and two consignments, the first of them current in
// the query dataset. The tests store images, open the viewer and read its label, picture and
// buttons.
class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheImagesOfTheCurrentConsignment();
    void withoutImagesNothingToPrint();

private:
    std::unique_ptr<WindowFixture> m_fx;
    std::unique_ptr<TDmLocal> m_local;
    // The numbers the database gave the two consignments in init(); label texts and numId() are
    // compared with them.
    int m_first = 0;
    int m_second = 0;
};

void TestImageView::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    QString why;
    QVERIFY2(TestSupport::openFreshDatabase(Database::kImages, &why), qPrintable(why));
    m_local = std::make_unique<TDmLocal>();
    m_first = Fixtures::addConsignment({{"Addr", "北京"}, {"ConsigneeInfo", "张三/13800000000"}});
    m_second = Fixtures::addConsignment({{"Addr", "北京"}, {"ConsigneeInfo", "李四/13900000000"}});
    // Both consignments have the same Addr, so the query returns both. Ordering by NumID puts
    // m_first on the current row and m_second one next() away, which the tests rely on.
    m_fx->dm().SmpDsGoodsInfo->open(
        QStringLiteral("select * from GoodsInfoSubView where Addr = ? order by NumID"), {"北京"});
}

void TestImageView::cleanup()
{
    // The database is dropped last, once the window fixture and the local data module are gone.
    m_fx.reset();
    m_local.reset();
    TestSupport::dropDatabase(Database::kImages);
}

void TestImageView::showsTheImagesOfTheCurrentConsignment()
{
    const QSqlDatabase img = Database::images();
    Procedures::AddSignatoryImg(img, m_first, bitmap(30, qRgb(255, 0, 0)));
    // Stored between the two images of m_first, so a viewer that ignored the consignment number
    // would count three images and show width 40 second.
    Procedures::AddSignatoryImg(img, m_second, bitmap(40, qRgb(0, 0, 255)));
    Procedures::AddSignatoryImg(img, m_first, bitmap(50, qRgb(0, 255, 0)));

    // Through the desk's devices, as the delivery desk opens it.
    CounterDevices devices(DisplaySettings{QStringLiteral("/dev/quavik-no-such-port"), 2400});
    DeskDevices::setCurrent(&devices);
    DeskDevices::current()->showReceiptImages(&m_fx->host());
    TImageView *view = windowRef<TImageView>().get();
    QVERIFY(view);
    QCOMPARE(view->numId(), qint64(m_first));
    QCOMPARE(view->LaNumID->text(), QStringLiteral("编号：%1    第 1/2 张").arg(m_first));
    QCOMPARE(view->ImgReceipt->pixmap().width(), 30); // oldest first, not scaled up
    QVERIFY(!view->BtnPrior->isEnabled());

    QTest::mouseClick(view->BtnNext, Qt::LeftButton);
    QCOMPARE(view->LaNumID->text(), QStringLiteral("编号：%1    第 2/2 张").arg(m_first));
    QCOMPARE(view->ImgReceipt->pixmap().width(), 50);
    QVERIFY(!view->BtnNext->isEnabled());

    // The printed page is the image shown.
    QTest::mouseClick(view->BtnPrint, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().previews().size(), 1);
    // The dataset behind the printout must hold the second image byte for byte, not the one shown
    // when the window opened.
    QCOMPARE(DmLocal->SmpDsGetImg->value(QStringLiteral("Img")).toByteArray(),
             bitmap(50, qRgb(0, 255, 0)));

    // Another consignment in the query window: the viewer follows.
    m_fx->dm().SmpDsGoodsInfo->next();
    // Only the query dataset moved; nothing was called on the viewer. The position starts again
    // too, from 2/2 to 1/1.
    QCOMPARE(view->numId(), qint64(m_second));
    QCOMPARE(view->LaNumID->text(), QStringLiteral("编号：%1    第 1/1 张").arg(m_second));
    QCOMPARE(view->ImgReceipt->pixmap().width(), 40);

    // Opening again brings the same window to the front.
    DeskDevices::current()->showReceiptImages(&m_fx->host());
    QCOMPARE(windowRef<TImageView>().get(), view);
    view->close();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    // The registered pointer refers to a local object, so it is cleared before that object goes
    // out of scope.
    DeskDevices::setCurrent(nullptr);
}

void TestImageView::withoutImagesNothingToPrint()
{
    TImageView *view = openImageView(&m_fx->host());
    QVERIFY(view);
    QCOMPARE(view->LaNumID->text(), QStringLiteral("编号：%1    没有扫描的图像。").arg(m_first));
    QVERIFY(!view->BtnPrint->isEnabled());
    QVERIFY(!view->BtnNext->isEnabled());

    // An image stored meanwhile appears on "刷新".
    Procedures::AddSignatoryImg(Database::images(), m_first, bitmap(30, qRgb(1, 2, 3)));
    QTest::mouseClick(view->BtnRefresh, Qt::LeftButton);
    QCOMPARE(view->LaNumID->text(), QStringLiteral("编号：%1    第 1/1 张").arg(m_first));
    QVERIFY(view->BtnPrint->isEnabled());

    // Without the image database the window says so instead of failing.
    Database::images().close();
    QTest::mouseClick(view->BtnRefresh, Qt::LeftButton);
    QCOMPARE(view->LaNumID->text(),
             QStringLiteral("编号：%1    图像数据库没有连接。").arg(m_first));
    // Printing was possible before the click; losing the connection must turn it off again,
    // without a message box.
    QVERIFY(!view->BtnPrint->isEnabled());
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    view->close();
}

QTEST_MAIN(TestImageView)
#include "tst_imageview_db.moc"
