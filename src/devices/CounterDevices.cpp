/*
 * Forwards the desk's device calls to the customer display and the receipt scanner, and turns the
 * scanner's later signals into message boxes. A scan request is checked here, then queued; its
 * outcome arrives by signal after scanReceipt() has returned, with the latest requesting window as
 * the box's parent.
 */
#include "CounterDevices.h"

#include "CustomerDisplay.h"
#include "DialogService.h"
#include "DmLocal.h"
#include "ReceiptScanner.h"
#include "TImageView.h"

namespace
{

const QString kNoScanner = QStringLiteral("找不到扫描仪？");
const QString kNoImageDatabase = QStringLiteral("图像数据库没有连接，扫描的图像无法保存。");

} // namespace

CounterDevices::CounterDevices(const DisplaySettings &display, QObject *parent)
    : QObject(parent), m_display(new CustomerDisplay(display, this)),
      m_scanner(new ReceiptScanner(this))
{
    // Covers captures queued while the search was still running, which scanReceipt() lets through.
    connect(m_scanner, &ReceiptScanner::noScanner, this, [this](qint64) {
        DialogService::instance()->information(kNoScanner, DialogService::applicationTitle(),
                                               messageParent());
    });
    connect(m_scanner, &ReceiptScanner::failed, this, [this](qint64, const QString &message) {
        DialogService::instance()->showError(message, messageParent());
    });
    connect(m_scanner, &ReceiptScanner::setUpFailed, this, [this](const QString &message) {
        DialogService::instance()->showError(message, messageParent());
    });
}

CounterDevices::~CounterDevices()
{
    // Harmless after an earlier shutDown(): both devices return at once when already closed.
    shutDown();
}

void CounterDevices::openDisplay()
{
    m_display->open();
}

void CounterDevices::showAmount(Amount kind, const QString &amount)
{
    // The enum's value becomes the indicator digit, so its numbering matters: 2 goes out as ESC
    // "s" "2".
    m_display->show(int(kind), amount);
}

void CounterDevices::closeDisplay()
{
    m_display->close();
}

bool CounterDevices::hasScanner() const
{
    // NotStarted and Searching also answer true; a search that found nothing answers false.
    return m_scanner->state() != ReceiptScanner::State::None;
}

void CounterDevices::scanReceipt(qint64 numId, QWidget *parent)
{
    m_parent = parent;
    if (!hasScanner()) {
        DialogService::instance()->information(kNoScanner, DialogService::applicationTitle(),
                                               parent);
        return;
    }
    if (!TDmLocal::connected()) {
        DialogService::instance()->information(kNoImageDatabase, DialogService::applicationTitle(),
                                               parent);
        return;
    }
    m_scanner->capture(numId);
}

void CounterDevices::showReceiptImages(MainHost *host)
{
    openImageView(host);
}

void CounterDevices::startScannerSearch()
{
    m_scanner->start();
}

void CounterDevices::shutDown()
{
    m_display->close();
    m_scanner->shutDown();
}

QWidget *CounterDevices::messageParent() const
{
    // Null once that window is destroyed, so a late failure never uses a dangling parent.
    return m_parent.data();
}
