#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>

/**
 * The receipt scanner through the scanner library (SANE). An instance holds
 * the library open from construction to destruction; the library keeps
 * global state, so only one instance may exist at a time, and every call
 * except cancel() must come from the thread that created it.
 *
 * Which devices the library sees comes from its configuration folder
 * (SANE_CONFIG_DIR, else the system's).
 */
class SaneScanner
{
public:
    SaneScanner();
    ~SaneScanner();
    SaneScanner(const SaneScanner &) = delete;
    SaneScanner &operator=(const SaneScanner &) = delete;

    /**
     * Looks for scanners, opens the first and sets it up for receipts:
     * colour, 72 dpi, the whole scan area. Returns false with the reason in
     * \a error when a step fails; hasDevice() tells whether one was found at all.
     */
    bool setUp(QString *error);
    /** Returns true when the last search found at least one scanner. */
    bool hasDevice() const { return !m_deviceName.isEmpty(); }
    /** Returns the name of the scanner in use (empty when none). */
    QString deviceName() const { return m_deviceName; }

    /**
     * Scans one page and returns it as a bitmap file (BMP). Opens and sets up
     * the scanner again when the set-up could not open it. Returns an empty
     * array with the reason in \a error on failure or cancellation.
     */
    QByteArray scanBmp(QString *error);
    /** Scans one page as an image; a null image with the reason in \a error on failure. */
    QImage scan(QString *error);

    /** Stops a scan in progress from any thread; later scans work again. */
    void cancel();

    /** One frame as the scanner delivers it. */
    struct Frame {
        enum class Kind { Gray, Rgb, Red, Green, Blue };
        Kind kind = Kind::Gray;
        int depth = 8; ///< bits per sample: 1, 8 or 16 (host byte order)
        int pixelsPerLine = 0;
        int bytesPerLine = 0;
        int lines = -1; ///< -1: unknown before the end (hand scanners)
        QByteArray data;
    };
    /**
     * Puts the frames of one page together: one grey or colour frame, or
     * three single-colour frames. Returns a null image when they do not make
     * a picture. A line-art sample of 1 is black.
     */
    static QImage assemble(const QList<Frame> &frames);
    /** Returns \a image as a bitmap file (BMP). */
    static QByteArray toBmp(const QImage &image);

private:
    bool openAndConfigure(QString *error);

    void *m_handle = nullptr; // SANE_Handle
    QString m_deviceName;
    bool m_initialised = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_scanning{false};
};
