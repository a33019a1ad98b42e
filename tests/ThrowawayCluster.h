#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/**
 * A PostgreSQL cluster of a test's own, in a folder the test owns, on a free
 * loopback port: made with initdb (or copied from a primary with
 * pg_basebackup), started, stopped, promoted. Tests that need one skip when
 * the server programs are not installed (bin() empty).
 */
class ThrowawayCluster
{
public:
    /** The newest installed server programs' folder; empty when none. */
    static QString bin()
    {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
            const QString b = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
            if (QFile::exists(b + QStringLiteral("/pg_ctl")))
                return b;
        }
        return {};
    }

    static int freeLoopbackPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    /** Gives \a folder to the server's account when the test runs as root. */
    static bool prepareFolder(const QString &folder)
    {
        return ::geteuid() != 0 || QProcess::execute(QStringLiteral("chown"),
                                                     {QStringLiteral("postgres"), folder}) == 0;
    }

    /** A cluster in \a data, its log and socket in \a folder. */
    ThrowawayCluster(const QString &folder, const QString &data)
        : m_bin(bin()), m_folder(folder), m_data(data), m_port(freeLoopbackPort())
    {
    }

    ~ThrowawayCluster()
    {
        if (m_running)
            stop();
    }

    int port() const { return m_port; }
    QString data() const { return m_data; }
    bool running() const { return m_running; }
    QString output() const { return m_output; }

    /** Runs a server program, as the postgres account when the test runs as root. */
    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        QStringList all = args;
        QString exe = m_bin + QLatin1Char('/') + program;
        if (::geteuid() == 0) {
            // The server refuses to run as root.
            all = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                              QStringLiteral("--"), exe} +
                  args;
            exe = QStringLiteral("runuser");
        }
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, all);
        const bool finished = p.waitForFinished(120000);
        m_output = QString::fromLocal8Bit(p.readAll());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool initdb()
    {
        return run(QStringLiteral("initdb"),
                   {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                    QStringLiteral("--locale=C"), QStringLiteral("-N")});
    }

    /** Makes this cluster a streaming standby of the running \a primary. */
    bool baseBackupOf(const ThrowawayCluster &primary)
    {
        return run(QStringLiteral("pg_basebackup"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(primary.port()), QStringLiteral("-U"),
                    QStringLiteral("postgres"), QStringLiteral("-D"), m_data, QStringLiteral("-R"),
                    QStringLiteral("-X"), QStringLiteral("stream")});
    }

    bool start()
    {
        m_running = run(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("-l"),
             m_data + QStringLiteral(".log"), QStringLiteral("-o"),
             QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1").arg(m_port).arg(m_folder),
             QStringLiteral("start")});
        return m_running;
    }

    bool stop()
    {
        const bool ok = run(QStringLiteral("pg_ctl"),
                            {QStringLiteral("-D"), m_data, QStringLiteral("-w"),
                             QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")});
        if (ok)
            m_running = false;
        return ok;
    }

    bool promote()
    {
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("promote")});
    }

private:
    QString m_bin;
    QString m_folder;
    QString m_data;
    int m_port = 0;
    bool m_running = false;
    QString m_output;
};
