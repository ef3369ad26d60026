// SPDX-License-Identifier: GPL-3.0-or-later
// What one save in the window costs: a fresh connection to the group's database (as every window action opens
// one), the number checked and the row stored in one write transaction, committed; with the window's
// synchronous=FULL against the importer's NORMAL, in the write-ahead log of a local disk and in the rollback journal
// of a shared folder. The database already holds 20,000 documents.
//
//   build/bench/bench_gravar [saves]
#include "base_documentos.h"
#include "caminhos.h"
#include "medicao.h"
#include "modo_diario.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    const int saves = argc > 1 ? std::atoi(argv[1]) : 200;
    const GrupoDocumentos grupo{"ABC", "2024", "01", "01"};
    for (const ModoDiario modo : {ModoDiario::Wal, ModoDiario::Rollback}) {
        for (const Gravacao gravacao : {Gravacao::Rapida, Gravacao::Segura}) {
            QTemporaryDir root;
            set_data_paths(root.filePath("Par"));
            create_data_dirs();
            set_journal_mode_for_tests(modo);
            {
                auto conn = open_entity_year_db("ABC", "2024");
                SQLite::Transaction fill(conn->db());
                for (int i = 1; i <= 20000; ++i)
                    conn->insert_doc({{"ABC", "2024", QString::number(i % 16), "01"}, i},
                                     QStringLiteral("\\\\srv\\docs\\%1.pdf").arg(i));
                fill.commit();
            }
            qint64 numero = 100000;
            const double ms = median_ms(saves, [&] {
                auto conn = open_entity_year_db("ABC", "2024", gravacao);
                conn->gravar_documento(grupo, std::nullopt, ++numero, QStringLiteral("C:\\Docs\\novo.pdf"), 0);
            });
            std::printf("%-22s %-30s %7.2f ms per save (median of %d)\n",
                        modo == ModoDiario::Wal ? "write-ahead log" : "rollback journal",
                        gravacao == Gravacao::Segura ? "synchronous=FULL (window)" : "synchronous=NORMAL",
                        ms, saves);
        }
    }
    return 0;
}
