#pragma once

#include "DeskDevices.h"
#include "DisplaySettings.h"

#include <QObject>
#include <QPointer>

class CustomerDisplay;
class ReceiptScanner;
class QWidget;

/**
 * The counter's real devices behind DeskDevices: the customer display on
 * its serial port and the receipt scanner with its worker thread. Failures
 * of a capture reach the user in the standard error box, a missing scanner
 * as "找不到扫描仪？"; the display never shows a message.
 */
class CounterDevices : public QObject, public DeskDevices
{
    Q_OBJECT
public:
    explicit CounterDevices(const DisplaySettings &display, QObject *parent = nullptr);
    /** Waits (bounded) for the captures still queued, as shutDown() does. */
    ~CounterDevices() override;

    void openDisplay() override;
    void showAmount(Amount kind, const QString &amount) override;
    void closeDisplay() override;
    bool hasScanner() const override;
    /**
     * Queues a capture for \a numId. Without a scanner shows "找不到扫描仪？";
     * without the image database says it cannot store the image.
     */
    void scanReceipt(qint64 numId, QWidget *parent) override;
    void showReceiptImages(MainHost *host) override;

    /** Starts looking for the scanner in the background. */
    void startScannerSearch();
    /** Lets queued captures finish (bounded) and releases both devices; for the application's quit.
     */
    void shutDown();

    CustomerDisplay *display() const { return m_display; }
    ReceiptScanner *scanner() const { return m_scanner; }

private:
    QWidget *messageParent() const;

    CustomerDisplay *m_display;
    ReceiptScanner *m_scanner;
    QPointer<QWidget> m_parent; ///< the window that asked for the last capture
};
