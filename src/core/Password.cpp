#include "Password.h"

#include <QByteArray>
#include <QStringList>

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace Password
{

namespace
{

// sodium_init() is safe to call more than once, but once is enough; the
// function-local static makes the first call thread-safe as well.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString hash(const QString &plain)
{
    if (!sodiumReady())
        throw std::runtime_error("password hashing library failed to initialise");
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString &stored, const QString &typed)
{
    if (!isHash(stored) || !sodiumReady())
        return false;
    const QByteArray s = stored.toLatin1();
    // The library expects a NUL-terminated string that fits its buffer size.
    if (s.size() >= int(crypto_pwhash_STRBYTES) || s.contains('\0'))
        return false;
    char buf[crypto_pwhash_STRBYTES];
    std::memset(buf, 0, sizeof buf);
    std::memcpy(buf, s.constData(), size_t(s.size()));
    const QByteArray t = typed.toUtf8();
    return crypto_pwhash_str_verify(buf, t.constData(), quint64(t.size())) == 0;
}

QString hashWithSettings(const QString &settings, const QString &typed)
{
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>": what crypto_pwhash_str writes before the hash.
    const QStringList parts = settings.split(QLatin1Char('$'));
    if (parts.size() != 5 || !parts.at(0).isEmpty() || parts.at(1) != QLatin1String("argon2id") ||
        parts.at(2) != QLatin1String("v=19") || !sodiumReady())
        return {};
    const QStringList costs = parts.at(3).split(QLatin1Char(','));
    if (costs.size() != 3 || costs.at(2) != QLatin1String("p=1") ||
        !costs.at(0).startsWith(QLatin1String("m=")) || !costs.at(1).startsWith(QLatin1String("t=")))
        return {};
    bool okM = false, okT = false;
    const qulonglong kib = costs.at(0).mid(2).toULongLong(&okM);
    const qulonglong passes = costs.at(1).mid(2).toULongLong(&okT);
    // Bounds of what the library accepts, so that a forged setting cannot
    // make this desk reserve memory without end.
    if (!okM || !okT || kib == 0 || kib > 1024 * 1024 || passes == 0 || passes > 64)
        return {};
    const QByteArray salt = QByteArray::fromBase64(parts.at(4).toLatin1(),
                                                   QByteArray::Base64Encoding |
                                                       QByteArray::OmitTrailingEquals);
    if (salt.size() != int(crypto_pwhash_SALTBYTES))
        return {};
    unsigned char out[32];
    const QByteArray t = typed.toUtf8();
    if (crypto_pwhash(out, sizeof out, t.constData(), quint64(t.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), passes,
                      size_t(kib) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    const QByteArray hashPart =
        QByteArray(reinterpret_cast<const char *>(out), sizeof out)
            .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    return settings + QLatin1Char('$') + QString::fromLatin1(hashPart);
}

bool verifyUnknownUser(const QString &typed)
{
    // A hash of random bytes made with the same costs as every stored hash:
    // no typed text matches it, and checking it costs what a real check costs.
    static const QString dummy = [] {
        if (!sodiumReady())
            return QString();
        unsigned char seed[16];
        randombytes_buf(seed, sizeof seed);
        try {
            return hash(QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(seed), sizeof seed).toHex()));
        } catch (const std::exception &) {
            return QString();
        }
    }();
    verify(dummy, typed);
    return false;
}

} // namespace Password
