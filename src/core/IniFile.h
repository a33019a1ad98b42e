#pragma once

#include <QHash>
#include <QString>

/**
 * Reads a Windows-style ini file the way the desk client always has:
 * sections and keys are matched without regard to case, values are trimmed,
 * a missing file, section or key yields the caller's default, and the file
 * name itself is found without regard to case inside its folder.
 *
 * Values are taken verbatim otherwise: commas and percent signs have no
 * special meaning (unlike QSettings).
 */
class IniFile
{
public:
    IniFile() = default;

    /** Loads \a fileName from \a folder, matching the name without regard to case. */
    static IniFile load(const QString &folder, const QString &fileName);
    /** Parses ini text (UTF-8, or GBK when the bytes are not valid UTF-8). */
    static IniFile fromBytes(const QByteArray &bytes);

    /** Returns true when a file was found and read. */
    bool exists() const { return m_exists; }
    /**
     * Returns true when the file is there but could not be read (no read
     * permission): not the same as a missing file, whose keys are defaults.
     */
    bool unreadable() const { return m_unreadable; }
    /** Returns the path of the file that was read, empty when none. */
    QString path() const { return m_path; }

    /** Returns the trimmed value, or \a def when the key is missing. */
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    /**
     * Returns the value as an integer, the way Windows reads one: leading
     * blanks and a sign, then the leading decimal digits; no digits gives 0.
     * A missing key gives \a def.
     */
    int readInteger(const QString &section, const QString &key, int def) const;
    /** Returns true when the key is present. */
    bool hasKey(const QString &section, const QString &key) const;

    /** Finds \a fileName in \a folder without regard to case; empty when absent. */
    static QString findFile(const QString &folder, const QString &fileName);

private:
    bool m_exists = false;
    bool m_unreadable = false;
    QString m_path;
    QHash<QString, QHash<QString, QString>> m_sections; // lower-case names
};
