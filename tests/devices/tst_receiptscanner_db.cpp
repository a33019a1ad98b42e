// Signed receipts from scanner to image database, with the scanner library's
// virtual "test" scanner, on both databases.
#include "CounterDevices.h"
#include "Database.h"
#include "DeviceSetup.h"
#include "ReceiptScanner.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// An upper limit only: the waiting macros return as soon as their condition holds, so the full
// minute passes only when a test fails.
constexpr int kWaitMs = 60000;
// 200 mm, the test scanner's whole area, at 72 dpi.
constexpr int kFullSide = 566;

struct Stored {
    qint64 numId;
    QByteArray img;
};

// Reads the table in the order of its ID, which the tests take as the order of storing. The image
// connection must be open.
QList<Stored> storedImages()
{
    QSqlQuery q = Sql::exec(Database::images(),
                            QStringLiteral("select NumID, Img from SignatoryImg order by ID"));
    QList<Stored> out;
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toByteArray()});
    return out;
}

// Repeated numbers are kept, so a result such as 7, 8, 7 shows both the order and the number of
// rows.
QList<qint64> storedNumbers()
{
    QList<qint64> out;
    for (const Stored &s : storedImages())
        out.append(s.numId);
    return out;
}

DisplaySettings noDisplay()
{
    DisplaySettings d;
    d.port = QStringLiteral("/dev/quavik-no-such-port");
    return d;
}

} // namespace

// The scanner library is pointed once at a temporary directory, and configure() rewrites the files
// in it. A test that needs other settings calls configure() before it creates its scanner, then
// asks for captures and compares signals, message boxes and stored rows.
class TestReceiptScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpRegistersTheCounterDevices();
    void captureStoresOneBitmap_data();
    void captureStoresOneBitmap();
    void quickCapturesAreStoredInOrder();
    void refusals_data();
    void refusals();
    void failedUploadIsReportedAndTheQueueGoesOn();
    void quittingWaitsForQueuedCaptures();
    void quittingStopsASlowScanAfterTheBound();

private:
    /** Makes the scanner library see \a backends, the test scanner configured by \a testConf. */
    void configure(const QByteArray &backends, const QByteArray &testConf = {});

    // Shared by all tests and kept until the test object goes, since the environment variable
    // names this path throughout.
    QTemporaryDir m_sane;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestReceiptScanner::initTestCase()
{
    QVERIFY(m_sane.isValid());
    // Read by the library when it starts; every scanner of this program uses it.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(m_sane.path()));
}

// Both files are truncated first, so no setting of an earlier test survives. An empty backends
// list leaves the library with no scanner to find.
void TestReceiptScanner::configure(const QByteArray &backends, const QByteArray &testConf)
{
    QFile dll(m_sane.filePath(QStringLiteral("dll.conf")));
    QVERIFY(dll.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dll.write(backends);
    dll.close();
    QFile test(m_sane.filePath(QStringLiteral("test.conf")));
    QVERIFY(test.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The test scanner is limited to one device, and the options of the test follow. The file is
    // written out when the QFile is destroyed on return.
    test.write("number_of_devices 1\n" + testConf);
}

void TestReceiptScanner::init()
{
    QUAVIK_NEED_BACKEND();
    QString why;
    QVERIFY2(TestSupport::openFreshDatabase(Database::kImages, &why), qPrintable(why));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    // The default for every test: one test scanner with no further options. Tests may overwrite
    // it.
    configure("test\n");
}

void TestReceiptScanner::cleanup()
{
    m_dialogs.reset();
    TestSupport::dropDatabase(Database::kImages);
}

void TestReceiptScanner::startUpRegistersTheCounterDevices()
{
    // The counter devices are tied to this object's lifetime, so resetting it below stands for the
    // end of the program.
    auto owner = std::make_unique<QObject>();
    setUpDeskDevices(owner.get());
    auto *devices = dynamic_cast<CounterDevices *>(DeskDevices::current());
    QVERIFY(devices);
    // The search runs in the background from the start.
    QCOMPARE(devices->scanner()->state(), ReceiptScanner::State::Searching);
    QTRY_COMPARE_WITH_TIMEOUT(devices->scanner()->state(), ReceiptScanner::State::Ready, kWaitMs);
    owner.reset();
    // After the owner is gone, current() still returns an object, but another kind, which reports
    // no scanner. The old pointer is not used again.
    QVERIFY(!dynamic_cast<CounterDevices *>(DeskDevices::current()));
    QVERIFY(!DeskDevices::current()->hasScanner());
}

void TestReceiptScanner::captureStoresOneBitmap_data()
{
    QTest::addColumn<QByteArray>("testConf");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height"); // 0: any

    // 200 mm at 72 dpi is 200 / 25.4 * 72 = 566.9, cut to 566 pixels. In the same way the 110 mm
    // of the hand scanner give 311.8, cut to 311.
    QTest::newRow("colour, 72 dpi, whole area")
        << QByteArray("test-picture \"Color pattern\"\n") << kFullSide << kFullSide;
    QTest::newRow("three passes, one per colour")
        << QByteArray("three-pass true\ntest-picture \"Color pattern\"\n") << kFullSide
        << kFullSide;
    QTest::newRow("16 bits per sample")
        << QByteArray("depth 16\ntest-picture \"Color pattern\"\n") << kFullSide << kFullSide;
    // A hand scanner knows its height only at the end (11 cm wide).
    QTest::newRow("height unknown before the end")
        << QByteArray("hand-scanner true\ntest-picture \"Color pattern\"\n") << 311 << 0;
}

void TestReceiptScanner::captureStoresOneBitmap()
{
    QFETCH(QByteArray, testConf);
    QFETCH(int, width);
    QFETCH(int, height);
    configure("test\n", testConf);

    CounterDevices devices(noDisplay());
    // The spy is connected before the search starts, so no signal can be missed.
    QSignalSpy stored(devices.scanner(), &ReceiptScanner::stored);
    devices.startScannerSearch();
    // True although the search has only just been started; a request made now waits behind it.
    QVERIFY(devices.hasScanner());
    devices.scanReceipt(42, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, kWaitMs);
    QCOMPARE(devices.scanner()->state(), ReceiptScanner::State::Ready);

    const QList<Stored> rows = storedImages();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().numId, qint64(42));
    // The two letters that open every BMP file.
    QVERIFY(rows.first().img.startsWith("BM"));
    const QImage image = QImage::fromData(rows.first().img, "BMP");
    QCOMPARE(image.width(), width);
    if (height)
        QCOMPARE(image.height(), height);
    else
        QVERIFY(image.height() > 0);
    // The test picture is a colour pattern, so an image in which every pixel has equal red, green
    // and blue was scanned in grey.
    QVERIFY2(!image.isGrayscale(), "the scanner was not set to colour");
    QVERIFY(m_dialogs->messages().isEmpty());
    QCOMPARE(devices.scanner()->pending(), 0);
}

void TestReceiptScanner::quickCapturesAreStoredInOrder()
{
    CounterDevices devices(noDisplay());
    QSignalSpy stored(devices.scanner(), &ReceiptScanner::stored);
    devices.startScannerSearch();
    // Both asked for before the first is done.
    devices.scanReceipt(7, nullptr);
    devices.scanReceipt(8, nullptr);
    devices.scanReceipt(7, nullptr);
    QCOMPARE(devices.scanner()->pending(), 4); // the search and three captures
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 3, kWaitMs);

    QCOMPARE(stored.at(0).at(0).toLongLong(), qint64(7));
    QCOMPARE(stored.at(1).at(0).toLongLong(), qint64(8));
    // Number 7 was scanned twice and has two rows: a later capture adds an image and does not
    // replace the earlier one.
    QCOMPARE(storedNumbers(), (QList<qint64>{7, 8, 7}));
    for (const Stored &s : storedImages())
        QVERIFY(s.img.startsWith("BM"));
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestReceiptScanner::refusals_data()
{
    QTest::addColumn<QByteArray>("backends");
    // Whether the receipt is asked for after the search has finished or while it still runs. In
    // the second case the refusal can only come once the search has found nothing.
    QTest::addColumn<bool>("searchDone");
    QTest::addColumn<bool>("imagesOpen");
    QTest::addColumn<QString>("message");

    QTest::newRow("no scanner") << QByteArray() << true << true << "找不到扫描仪？";
    QTest::newRow("no scanner, asked while still searching")
        << QByteArray() << false << true << "找不到扫描仪？";
    QTest::newRow("no image database")
        << QByteArray("test\n") << true << false << "图像数据库没有连接，扫描的图像无法保存。";
}

void TestReceiptScanner::refusals()
{
    QFETCH(QByteArray, backends);
    QFETCH(bool, searchDone);
    QFETCH(bool, imagesOpen);
    QFETCH(QString, message);
    configure(backends);

    CounterDevices devices(noDisplay());
    QSignalSpy searched(devices.scanner(), &ReceiptScanner::searchFinished);
    devices.startScannerSearch();
    if (searchDone) {
        QTRY_COMPARE_WITH_TIMEOUT(searched.count(), 1, kWaitMs);
        // Only the rows with an empty backends list end without a scanner.
        QCOMPARE(devices.hasScanner(), !backends.isEmpty());
    } else {
        QVERIFY(devices.hasScanner()); // not known yet
    }
    if (!imagesOpen)
        Database::images().close();

    devices.scanReceipt(5, nullptr);
    // Waited for rather than checked at once, because a request made during the search is answered
    // later, from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->messages().size(), 1, kWaitMs);
    const ScriptedDialogs::Message box = m_dialogs->lastMessage();
    QCOMPARE(box.text, message);
    QCOMPARE(box.caption, DialogService::applicationTitle());
    QCOMPARE(box.icon, DialogService::Icon::Information);
    // With the image database open, the scanner must be the missing part. In the row that asked
    // during the search, hasScanner() has therefore changed from true to false.
    QVERIFY(!devices.hasScanner() || !imagesOpen);
    QTRY_COMPARE_WITH_TIMEOUT(devices.scanner()->pending(), 0, kWaitMs);
    // The table can be read only where the test left the connection open.
    if (imagesOpen)
        QVERIFY(storedImages().isEmpty());
}

void TestReceiptScanner::failedUploadIsReportedAndTheQueueGoesOn()
{
    // The database refuses the image of one consignment.
    const QSqlDatabase img = Database::images();
    // PostgreSQL needs a function for the trigger to call, while the other branch puts condition
    // and error into the trigger itself. Both raise the text "refused 666", which is looked for in
    // the message box below.
    if (TestSupport::backend() == Backend::Postgres) {
        Sql::exec(img, QStringLiteral(
                           "create function refuse_666() returns trigger language plpgsql as $$ "
                           "begin if new.NumID = 666 then raise exception 'refused 666'; end if; "
                           "return new; end $$"));
        Sql::exec(img, QStringLiteral("create trigger refuse_666 before insert on SignatoryImg "
                                      "for each row execute function refuse_666()"));
    } else {
        Sql::exec(img, QStringLiteral(
                           "create trigger refuse_666 before insert on SignatoryImg "
                           "when new.NumID = 666 begin select raise(abort, 'refused 666'); end"));
    }

    CounterDevices devices(noDisplay());
    QSignalSpy stored(devices.scanner(), &ReceiptScanner::stored);
    QSignalSpy failed(devices.scanner(), &ReceiptScanner::failed);
    devices.startScannerSearch();
    devices.scanReceipt(666, nullptr);
    devices.scanReceipt(5, nullptr);
    // Counts both outcomes, so the wait ends after two finished captures however they went; the
    // checks below then tell them apart.
    QTRY_COMPARE_WITH_TIMEOUT(stored.count() + failed.count(), 2, kWaitMs);

    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toLongLong(), qint64(666));
    // The refused capture came first in the queue, and the one behind it was still stored.
    QCOMPARE(storedNumbers(), QList<qint64>{5});
    QCOMPARE(m_dialogs->messages().size(), 1);
    const ScriptedDialogs::Message box = m_dialogs->lastMessage();
    QVERIFY2(box.text.startsWith(QStringLiteral("签收单图像保存失败（编号 666）：")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("refused 666")), qPrintable(box.text));
    QCOMPARE(box.icon, DialogService::Icon::Critical);
}

void TestReceiptScanner::quittingWaitsForQueuedCaptures()
{
    CounterDevices devices(noDisplay());
    devices.startScannerSearch();
    devices.scanReceipt(3, nullptr);
    devices.scanReceipt(4, nullptr);
    // As the application quits: no event loop runs any more.
    devices.shutDown();
    QCOMPARE(storedNumbers(), (QList<qint64>{3, 4}));
    // After shutting down, a new capture is turned away with false instead of being queued.
    QVERIFY(!devices.scanner()->capture(5));
}

void TestReceiptScanner::quittingStopsASlowScanAfterTheBound()
{
    // A scan that takes seconds: every piece arrives late.
    configure("test\n", "read-limit true\nread-limit-size 1000\nread-delay true\n"
                        "read-delay-duration 200000\n");
    // Used without CounterDevices, so that the test can pass its own bound to shutDown(). Both
    // captures are accepted although no search was asked for here.
    ReceiptScanner scanner;
    QVERIFY(scanner.capture(3));
    QVERIFY(scanner.capture(4));
    // Past the bound the scan is stopped, and what it read is not stored as a picture.
    QVERIFY(!scanner.shutDown(300));
    QVERIFY(storedImages().isEmpty());
}

QTEST_MAIN(TestReceiptScanner)
#include "tst_receiptscanner_db.moc"
