#pragma once

#include <QString>

class MainHost;
class QWidget;

/**
 * The devices of a delivery counter as the windows see them: the customer
 * display that shows the amounts to the consignee, and the scanner that
 * captures signed receipts. The windows talk to whatever is registered with
 * setCurrent(); without a registration every call does nothing, so a desk
 * without devices (or a test) works the same way minus the devices.
 */
class DeskDevices
{
public:
    /** What an amount on the customer display stands for (the display's own indicator codes). */
    enum class Amount { Paid = 2, Due = 3, Change = 4 };

    virtual ~DeskDevices();

    /** Opens the customer display, if there is one; never blocks and never shows a message. */
    virtual void openDisplay() {}
    /** Shows \a amount (the text as the window shows it) with the indicator of \a kind. */
    virtual void showAmount(Amount kind, const QString &amount)
    {
        Q_UNUSED(kind);
        Q_UNUSED(amount);
    }
    /** Releases the customer display. */
    virtual void closeDisplay() {}

    /**
     * Returns true when a scanner was found, and while the search started
     * with the program is still running (scanReceipt() then waits for it and
     * tells the user when none turns up). False once the search found none.
     */
    virtual bool hasScanner() const { return false; }
    /**
     * Captures the signed receipt of consignment \a numId and stores it in
     * the image database in the background; tells the user itself (over
     * \a parent) when there is no scanner or the capture fails.
     */
    virtual void scanReceipt(qint64 numId, QWidget *parent)
    {
        Q_UNUSED(numId);
        Q_UNUSED(parent);
    }

    /**
     * Opens the viewer of the stored receipt images, which follows the
     * current consignment of the data module's SmpDsGoodsInfo, as a child
     * window of \a host.
     */
    virtual void showReceiptImages(MainHost *host) { Q_UNUSED(host); }

    /** Returns the registered devices, or devices that do nothing. */
    static DeskDevices *current();
    /** Registers \a devices (nullptr: none). The caller keeps ownership. */
    static void setCurrent(DeskDevices *devices);
};
