/*
 * Turns an ini file into a table of sections and keys held in memory, which every later lookup
 * queries without going back to the disk. load() resolves the name with findFile() and passes the
 * bytes to fromBytes(), which decodes and parses them. Names are stored in lower case, so the
 * lookups lower-case their arguments before searching. Keys above the first header are kept under
 * the empty section name.
 */
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

QString IniFile::findFile(const QString &folder, const QString &fileName)
{
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // The exact spelling is tried first, so it wins when the folder holds several names that
    // differ only in case.
    const QString exact = dir.filePath(fileName);
    if (QFile::exists(exact))
        return exact;
    const auto entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries) {
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return {};
}

IniFile IniFile::load(const QString &folder, const QString &fileName)
{
    const QString path = findFile(folder, fileName);
    if (path.isEmpty())
        return {};
    QFile f(path);
    // The result has a path but no sections: exists() stays false and each read gives its default,
    // so only unreadable() tells this from a missing file.
    if (!f.open(QIODevice::ReadOnly)) {
        IniFile none;
        none.m_unreadable = true;
        none.m_path = path;
        return none;
    }
    IniFile ini = fromBytes(f.readAll());
    ini.m_exists = true;
    ini.m_path = path;
    return ini;
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    QString text;
    {
        // Stateless makes a sequence cut off at the end of the bytes an error too, instead of
        // being held over for a next call.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            // Files written by Windows installers are in the GBK code page.
            QStringDecoder gbk("GBK");
            // Qt may have no GBK decoder; Latin-1 accepts any bytes and keeps ASCII names and
            // numbers readable.
            text = gbk.isValid() ? gbk(bytes) : QString::fromLatin1(bytes);
        }
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    IniFile ini;
    ini.m_exists = true;
    QString section;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // Windows takes a "[name" line without its bracket for no header at
            // all: the keys after it stay in the section before, rather than
            // a typo such as "[Len" silently overriding the defaults.
            if (close > 0) {
                section = line.mid(1, close - 1).trimmed().toLower();
                continue;
            }
        }
        // Only the first "=" divides the line: "a=b=c" gives key "a" and value "b=c". A line
        // without one, or with nothing before it, is dropped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // Windows strips one pair of enclosing double quotes.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        auto &sec = ini.m_sections[section];
        if (!sec.contains(key)) // the first occurrence wins, as on Windows
            sec.insert(key, value);
    }
    return ini;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(section.toLower());
    return s != m_sections.cend() && s->contains(key.toLower());
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const auto s = m_sections.constFind(section.toLower());
    if (s == m_sections.cend())
        return def;
    const auto v = s->constFind(key.toLower());
    return v == s->cend() ? def : *v;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    // Asked first because a key that is present but empty must give 0, not the default.
    if (!hasKey(section, key))
        return def;
    const QString v = readString(section, key);
    int i = 0;
    while (i < v.size() && v.at(i).isSpace())
        ++i;
    bool neg = false;
    if (i < v.size() && (v.at(i) == QLatin1Char('-') || v.at(i) == QLatin1Char('+'))) {
        neg = v.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 n = 0;
    while (i < v.size() && v.at(i) >= QLatin1Char('0') && v.at(i) <= QLatin1Char('9')) {
        n = n * 10 + (v.at(i).unicode() - '0');
        // Stopping here keeps the 64-bit sum from overflowing on a long run of digits;
        // "-99999999999" ends as -2147483647.
        if (n > 0x7fffffff)
            break;
        ++i;
    }
    n = qMin<qint64>(n, 0x7fffffff);
    return int(neg ? -n : n);
}
