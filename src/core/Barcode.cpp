#include "Barcode.h"

#include <zint.h>

#include <memory>

namespace Barcode
{

QVector<bool> code128(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Printable ASCII only: zint would carry other text as bytes of its own
    // choosing, which no scanner gives back as typed.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return {};
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(),
                                                                 &ZBarcode_Delete);
    if (!symbol)
        return {};
    symbol->symbology = BARCODE_CODE128;
    const QByteArray data = text.toLatin1();
    const int error = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    if (error >= ZINT_ERROR || symbol->rows < 1)
        return {};
    // The encoded row is packed eight modules to a byte, the first module in
    // the lowest bit.
    QVector<bool> modules(symbol->width);
    for (int i = 0; i < symbol->width; ++i)
        modules[i] = (symbol->encoded_data[0][i >> 3] >> (i & 7)) & 1;
    return modules;
}

} // namespace Barcode
