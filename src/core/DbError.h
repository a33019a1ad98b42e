#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>

/**
 * A database failure carrying a message for the user. The core throws it
 * where an operation cannot go on; the application catches it at the event
 * loop and shows it in the standard error box, and the program goes on.
 *
 * A failure the user can do something about (another desk writing, a server
 * that does not answer, a file without write permission, a damaged file) is
 * told in plain Chinese first, what to do next, and the database's own words
 * after it as the technical detail.
 */
class DbError : public std::runtime_error
{
public:
    /** What went wrong, as far as the user is concerned. */
    enum class Kind {
        Other,
        Damaged,     // the database file is damaged (or is not a database at all)
        Locked,      // another desk holds the embedded file's write lock
        ReadOnly,    // the file or its folder cannot be written by this program
        Unreachable, // the server cannot be reached, or the connection broke
        Login,       // the server refused the configured login
        RowLocked,   // another desk holds a lock on the rows
        Timeout,     // the server did not answer within the statement's bound
        Conflict,    // two desks' changes met (deadlock, serialisation)
        TooLong,     // a text longer than its column holds
        Refused,     // the rules of a consignment's life the database keeps refused the write
    };

    explicit DbError(const QString &message, Kind kind = Kind::Other);
    /** \a database names the file or server of the failed statement, for the message. */
    explicit DbError(const QSqlError &error, const QString &database = {});

    /** Returns the message as the user sees it. */
    QString message() const { return m_message; }
    Kind kind() const { return m_kind; }

    /** Returns what \a error means for the user. */
    static Kind kindOf(const QSqlError &error);
    /**
     * Returns the message for \a error: the plain explanation for the kinds
     * above, followed by the database's own text; the database's text alone
     * for any other failure.
     */
    static QString explain(const QSqlError &error, const QString &database = {});
    /**
     * Returns the message of a statement the server at \a database did not
     * answer at all within its bound (the wait was cut and the connection
     * opened anew). \a atCommit: the wait was for a commit, whose outcome
     * the server never told.
     */
    static QString noAnswerMessage(const QString &database = {}, bool atCommit = false);
    /** Returns the message a write refused on a damaged file gets. */
    static QString damagedMessage(const QString &detail = {});

private:
    QString m_message;
    Kind m_kind = Kind::Other;
};
