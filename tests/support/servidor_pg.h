// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A PostgreSQL server of the tests' own: a fresh cluster in a temporary folder, listening on 127.0.0.1 on a free
// port, with one role ("cartulo", password "segredo") and one database ("cartulo"); stopped and removed at the
// end. PostgreSQL refuses to run as root, so under root the cluster belongs to the unprivileged user nobody.
//
// When CARTULO_SERVIDOR_TESTES names a port, the tests use the server listening there on 127.0.0.1 instead, with the
// same role and password, each in a database of its own made for the run and dropped after it: the Windows tests
// under Wine reach the server that scripts/windows.sh started on the same machine. That server is not the tests'
// to stop.

#include "servidor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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
    // A server that takes connections over TLS only (hostssl), with a certificate for the name "localhost" signed
    // by a root the tests make (certificado("raiz.crt")); another root, certificado("estranha.crt"), signed
    // nothing it holds. Always a server of the tests' own.
    enum class Tls { Nao, SoTls };
    explicit ServidorPg(Commits commits = Commits::Rapidos, Tls tls = Tls::Nao) : commits_(commits), tls_(tls)
    {
        const QByteArray partilhado = qgetenv("CARTULO_SERVIDOR_TESTES");
        if (!partilhado.isEmpty() && tls == Tls::Nao) {
            ok_ = use_shared(partilhado.toInt());
        } else {
#ifdef _WIN32
            ok_ = fail(QStringLiteral("CARTULO_SERVIDOR_TESTES names no server's port"));
#else
            ok_ = setup();
#endif
        }
    }

    ~ServidorPg()
    {
        if (!database_.isEmpty())
            administer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
#ifndef _WIN32
        if (started_)
            stop();
#endif
    }

    bool ok() const { return ok_; }
    // Why the server could not be had, for QSKIP.
    const QString &porque() const { return porque_; }
    int port() const { return port_; }
    // A connection string without the password.
    QString ligacao(const QString &database = QString()) const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3")
            .arg(port_)
            .arg(database.isEmpty() ? (database_.isEmpty() ? QStringLiteral("cartulo") : database_) : database,
                 QLatin1String(role));
    }

    // A connection string for the TLS server that checks its certificate against `raiz` (a file of
    // certificado()) and its name against `host`, without the password.
    QString ligacao_tls(const QString &raiz, const QString &host = QStringLiteral("localhost")) const
    {
        return QStringLiteral("host=%1 port=%2 dbname=cartulo user=%3 sslmode=verify-full sslrootcert=%4")
            .arg(host)
            .arg(port_)
            .arg(QLatin1String(role), certificado(raiz));
    }
    QString certificado(const QString &nome) const { return folder_.filePath(QStringLiteral("certs/") + nome); }

    // Whether the tests may stop and start the server (not a shared one).
    bool pode_reiniciar() const { return database_.isEmpty(); }

    // Stops and starts the tests' own server (false for a shared one: see pode_reiniciar()).
    bool start()
    {
#ifdef _WIN32
        return false;
#else
        started_ = run(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), data(), QStringLiteral("-l"), folder_.filePath(QStringLiteral("log")),
                        QStringLiteral("-w"), QStringLiteral("-o"),
                        QStringLiteral("-h 127.0.0.1 -p %1 -k %2%3%4")
                            .arg(port_)
                            .arg(folder_.path(),
                                 commits_ == Commits::Rapidos ? QStringLiteral(" -c synchronous_commit=off")
                                                              : QString(),
                                 tls_ == Tls::SoTls
                                     ? QStringLiteral(" -c ssl=on -c ssl_cert_file=%1 -c ssl_key_file=%2")
                                           .arg(certificado(QStringLiteral("servidor.crt")),
                                                certificado(QStringLiteral("servidor.key")))
                                     : QString()),
                        QStringLiteral("start")});
        return started_;
#endif
    }

    // `crash` stops it as a crash would: no shutdown checkpoint, commits not yet written out are undone.
    bool stop(bool crash = false)
    {
#ifdef _WIN32
        Q_UNUSED(crash);
        return false;
#else
        started_ = false;
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-m"),
                    crash ? QStringLiteral("immediate") : QStringLiteral("fast"), QStringLiteral("-w"),
                    QStringLiteral("stop")});
#endif
    }

private:
    // A database of its own on the shared server, made through the role's own login.
    bool use_shared(int port)
    {
        if (port <= 0)
            return fail(QStringLiteral("CARTULO_SERVIDOR_TESTES is not a port"));
        port_ = port;
        const QString name = QStringLiteral("cartulo_%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                             QLatin1Char('0'));
        if (!administer(QStringLiteral("CREATE DATABASE %1").arg(name)))
            return false;
        database_ = name;
        return true;
    }

    bool administer(const QString &sql)
    {
        try {
            LigacaoServidor administracao(ConfiguracaoServidor{ligacao(QStringLiteral("postgres"))},
                                          QString::fromLatin1(senha));
            administracao.executar(sql.toUtf8().constData());
            return true;
        } catch (const std::exception &e) {
            return fail(QStringLiteral("the shared server: ") + QString::fromUtf8(e.what()));
        }
    }

#ifndef _WIN32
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
        if (tls_ == Tls::SoTls && !only_tls())
            return false;
        if (!start())
            return false;
        qputenv("PGPASSWORD", senha);
        if (tls_ == Tls::SoTls) {
            qputenv("PGSSLMODE", "require");
            // createdb runs as nobody with root's home: libpq must not look for a client certificate there.
            qputenv("PGSSLCERT", certificado(QStringLiteral("nenhum.crt")).toLocal8Bit());
        }
        if (!run(QStringLiteral("createdb"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                              QString::number(port_), QStringLiteral("-U"),
                                              QString::fromLatin1(role), QStringLiteral("cartulo")}))
            return false;
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSSLMODE");
        qunsetenv("PGSSLCERT");
        return true;
    }

    // The certificates, and connections over the network refused unless they come over TLS.
    bool only_tls()
    {
        const QString certs = folder_.filePath(QStringLiteral("certs"));
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral("bash"), {QStringLiteral(CARTULO_TESTS_SUPPORT) + QStringLiteral("/certificados.sh"),
                                            certs});
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
            return fail(QStringLiteral("certificados.sh failed: ") + QString::fromLocal8Bit(make.readAll()));
        QFile hba(data() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write("local all all scram-sha-256\n"
                      "hostssl all all 127.0.0.1/32 scram-sha-256\n"
                      "hostssl all all ::1/128 scram-sha-256\n") < 0)
            return fail(QStringLiteral("cannot write pg_hba.conf"));
        hba.close();
        if (geteuid() == 0) {
            QStringList paths{certs};
            for (const QString &name : QDir(certs).entryList(QDir::Files))
                paths << certs + QLatin1Char('/') + name;
            for (const QString &each : std::as_const(paths)) {
                const QByteArray path = each.toLocal8Bit();
                if (::chown(path.constData(), nobody, nobody) != 0)
                    return fail(QStringLiteral("cannot give the certificates to nobody"));
            }
        }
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

#endif

    bool fail(const QString &why)
    {
        porque_ = QStringLiteral("no PostgreSQL server for the tests: ") + why;
        return false;
    }

    Commits commits_;
    Tls tls_;
    QTemporaryDir folder_;
    QString bin_;
    QString database_; // the run's own database on a shared server
    QString porque_;
    int port_ = 0;
    bool started_ = false;
    bool ok_ = false;
};
