#pragma once

// A PostgreSQL server of the tests' own: a fresh cluster in a temporary folder, listening on 127.0.0.1 on a free
// port, with one role ("cartulo", password "segredo") and one database ("cartulo"); stopped and removed at the
// end. PostgreSQL refuses to run as root, so under root the cluster belongs to the unprivileged user nobody.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

class ServidorPg
{
public:
    static constexpr const char *role = "cartulo";
    static constexpr const char *senha = "segredo";

    // The tests' server commits without waiting for the disk (what they check never needs the server itself to
    // survive a crash, and a busy test machine's disk would make every commit slow); a benchmark asks for the
    // durable commits an office's server makes.
    enum class Commits { Rapidos, Duraveis };
    explicit ServidorPg(Commits commits = Commits::Rapidos) : commits_(commits) { ok_ = setup(); }

    ~ServidorPg()
    {
        if (started_)
            stop();
    }

    bool ok() const { return ok_; }
    // Why the server could not be had, for QSKIP.
    const QString &porque() const { return porque_; }
    int port() const { return port_; }
    // A connection string without the password.
    QString ligacao(const QString &database = QStringLiteral("cartulo")) const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(port_).arg(database, QLatin1String(role));
    }

    bool start()
    {
        started_ = run(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), data(), QStringLiteral("-l"), folder_.filePath(QStringLiteral("log")),
                        QStringLiteral("-w"), QStringLiteral("-o"),
                        QStringLiteral("-h 127.0.0.1 -p %1 -k %2%3")
                            .arg(port_)
                            .arg(folder_.path(), commits_ == Commits::Rapidos
                                                     ? QStringLiteral(" -c synchronous_commit=off")
                                                     : QString()),
                        QStringLiteral("start")});
        return started_;
    }

    bool stop()
    {
        started_ = false;
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                    QStringLiteral("stop")});
    }

private:
    Commits commits_;
    static constexpr uid_t nobody = 65534;

    bool setup()
    {
        if (!folder_.isValid())
            return fail(QStringLiteral("no temporary folder"));
        bin_ = bin_dir();
        if (bin_.isEmpty())
            return fail(QStringLiteral("no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb)"));
        port_ = free_port();
        if (port_ == 0)
            return fail(QStringLiteral("no free port on 127.0.0.1"));
        if (geteuid() == 0 && ::chown(folder_.path().toLocal8Bit().constData(), nobody, nobody) != 0)
            return fail(QStringLiteral("cannot give the folder to nobody"));
        QFile pwfile(folder_.filePath(QStringLiteral("senha")));
        if (!pwfile.open(QIODevice::WriteOnly) || pwfile.write(senha) < 0)
            return fail(QStringLiteral("cannot write the password file"));
        pwfile.close();
        if (geteuid() == 0 && ::chown(pwfile.fileName().toLocal8Bit().constData(), nobody, nobody) != 0)
            return fail(QStringLiteral("cannot give the password file to nobody"));
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QString::fromLatin1(role),
                                            QStringLiteral("--pwfile=") + pwfile.fileName(),
                                            QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"),
                                            QStringLiteral("UTF8"), QStringLiteral("--no-locale")}))
            return false;
        if (!start())
            return false;
        qputenv("PGPASSWORD", senha);
        if (!run(QStringLiteral("createdb"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                              QString::number(port_), QStringLiteral("-U"),
                                              QString::fromLatin1(role), QStringLiteral("cartulo")}))
            return false;
        qunsetenv("PGPASSWORD");
        return true;
    }

    QString data() const { return folder_.filePath(QStringLiteral("dados")); }

    static QString bin_dir()
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &version : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/") + version + QStringLiteral("/bin");
            if (QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        return {};
    }

    static int free_port()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    // Runs one of the server's programs, as nobody under root; false, with the reason kept, when it fails.
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QString path = bin_ + QLatin1Char('/') + program;
        QStringList args = arguments;
        if (geteuid() == 0) {
            args = QStringList{QStringLiteral("--reuid=%1").arg(nobody), QStringLiteral("--regid=%1").arg(nobody),
                               QStringLiteral("--clear-groups"), path} +
                   arguments;
            path = QStringLiteral("setpriv");
        }
        process.setWorkingDirectory(folder_.path());
        process.start(path, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return fail(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed());
        }
        return true;
    }

    bool fail(const QString &why)
    {
        porque_ = QStringLiteral("no PostgreSQL server for the tests: ") + why;
        return false;
    }

    QTemporaryDir folder_;
    QString bin_;
    QString porque_;
    int port_ = 0;
    bool started_ = false;
    bool ok_ = false;
};
