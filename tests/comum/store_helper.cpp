// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one store operation in its own process, for the tests that need several programs at once or a crash.
//   store_helper ROOT add PREFIX COUNT     adds entities PREFIX0..PREFIX<COUNT-1>, one locked change each
//   store_helper ROOT rewrite COUNT        rewrites the registry COUNT times, alternating two long lists
//   store_helper ROOT insert-and-die CODE YEAR NUMBER LOCATION
//                                          inserts one row and kills itself as soon as the insert returns
//   store_helper ROOT hold CODE YEAR         opens the database as the store does, says "aberta" and keeps it open
//                                          until its standard input ends
//   store_helper ROOT lock-and-die         takes the registry's lock and kills itself while holding it
//   store_helper ROOT file-one-by-one CODE YEAR COUNT
//                                          files documents 1..COUNT as the manager does: a connection each
//   store_helper ROOT file-on-one CODE YEAR COUNT
//                                          files documents 1..COUNT on one connection, a commit each, as the
//                                          importer does; says "aberta" once open, and keeps the connection open
//                                          after the last commit until its standard input ends
// CARTULO_TEST_JOURNAL=wal or rollback chooses the journal instead of the folder's disk; CARTULO_TEST_ABANDONO_MS
// sets the registry lock's take-over time; CARTULO_TEST_OUTRO_POSTO makes the helper take this machine's running
// programs' locks for another machine's, as a desk elsewhere on the share would.
#include "base_documentos.h"
#include "caminhos.h"
#include "modo_diario.h"
#include "registo_entidades.h"
#include "trinco_registo.h"

#include <QLockFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Ends the process at once, with no cleanup, as a power cut or a killed program would.
[[noreturn]] void die_now()
{
#ifdef Q_OS_WIN
    // The exit code QProcess::kill() gives, which QProcess reports as a crash.
    TerminateProcess(GetCurrentProcess(), 0xf291);
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

QList<Entidade> long_list(const QString &nome, int count)
{
    QList<Entidade> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("E%1").arg(i), nome});
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    try {
        set_data_paths(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Par"));
        create_data_dirs();
        const QByteArray journal = qgetenv("CARTULO_TEST_JOURNAL");
        if (!journal.isEmpty())
            set_journal_mode_for_tests(journal == "rollback" ? ModoDiario::Rollback : ModoDiario::Wal);
        if (qEnvironmentVariableIsSet("CARTULO_TEST_ABANDONO_MS"))
            TrincoRegisto::definir_abandono_ms(qEnvironmentVariableIntValue("CARTULO_TEST_ABANDONO_MS"));
        if (qEnvironmentVariableIsSet("CARTULO_TEST_OUTRO_POSTO"))
            TrincoRegisto::tratar_como_de_outra_maquina(true);
        const QByteArray command = argv[2];
        if (command == "add" && argc == 5) {
            for (int i = 0; i < QByteArray(argv[4]).toInt(); ++i)
                add_entidade({QString::fromUtf8(argv[3]) + QString::number(i), QStringLiteral("Nome")});
        } else if (command == "rewrite" && argc == 4) {
            const auto a = long_list(QStringLiteral("Primeira versão"), 2000);
            const auto b = long_list(QStringLiteral("Segunda"), 3000);
            for (int i = 0; i < QByteArray(argv[3]).toInt(); ++i)
                save_entidades(i % 2 ? b : a);
        } else if (command == "insert-and-die" && argc == 7) {
            auto db = open_entity_year_db(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
            db->insert_doc({{QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), "01", "01"},
                            QByteArray(argv[5]).toLongLong()},
                           QString::fromUtf8(argv[6]));
            die_now();
        } else if (command == "file-one-by-one" && argc == 6) {
            const GrupoDocumentos grupo{QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), "01", "01"};
            for (int i = 1; i <= QByteArray(argv[5]).toInt(); ++i)
                open_entity_year_db(grupo.codigo, grupo.exercicio)
                    ->insert_doc({grupo, i}, QStringLiteral("/a/%1").arg(i));
        } else if (command == "file-on-one" && argc == 6) {
            const GrupoDocumentos grupo{QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), "01", "01"};
            auto db = open_entity_year_db(grupo.codigo, grupo.exercicio, Gravacao::Rapida);
            std::printf("aberta\n");
            std::fflush(stdout);
            for (int i = 1; i <= QByteArray(argv[5]).toInt(); ++i)
                db->insert_doc({grupo, i}, QStringLiteral("/a/%1").arg(i));
            while (std::getchar() != EOF) {
            }
        } else if (command == "hold" && argc == 5) {
            auto db = open_entity_year_db(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
            db->select_docs({QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), "01", "01"});
            std::printf("aberta\n");
            std::fflush(stdout);
            while (std::getchar() != EOF) {
            }
        } else if (command == "lock-and-die" && argc == 3) {
            QLockFile lock(ENTIDADES_FILE + QStringLiteral(".lock"));
            if (!lock.tryLock(0))
                return 1;
            die_now();
        } else {
            return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
