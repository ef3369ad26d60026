// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the manager lists a large register: one group holding 20,000 documents.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_folhario [rows [page_size [wal|rollback]]]
//
// The page size (default: the store's) and the journal apply to the database the benchmark creates.
// Measures the window's construction until it is shown (registry, code list, first entity's list), then
// load_docs as a whole and its database read alone, each the median of several runs.
#include "base_documentos.h"
#include "caminhos.h"
#include "folhario.h"
#include "seletores.h"
#include "tabela_documentos.h"
#include "medicao.h"
#include "modo_diario.h"
#include "registo_entidades.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    if (argc > 2)
        set_new_database_page_size(QByteArray(argv[2]).toInt());
    if (argc > 3)
        set_journal_mode_for_tests(QByteArray(argv[3]) == "rollback" ? ModoDiario::Rollback : ModoDiario::Wal);

    QTemporaryDir root;
    set_data_paths(root.filePath("Par"));
    create_data_dirs();
    save_entidades({{"ABC", "Empresa de Teste, Lda."}});
    // The window's first start would open on today's year and month: the benchmark's group is the lists' first.
    set_hoje_para_testes(QDate());
    const GrupoDocumentos grupo{"ABC", "2020", "00", "00"};
    {
        auto conn = open_entity_year_db("ABC", "2020");
        SQLite::Transaction transaction(conn->db());
        // Stored in a shuffled order, so the list's ordering has work to do.
        for (int i = 0; i < rows; ++i) {
            const qint64 numero = (static_cast<qint64>(i) * 7919) % rows + 1;
            conn->insert_doc({grupo, numero},
                             QStringLiteral("\\\\servidor\\arquivo\\ABC\\2020\\00\\00\\documento_%1.pdf").arg(numero));
        }
        transaction.commit();
    }

    std::unique_ptr<Folhario> window;
    const double startup = median_ms(5, [&] {
        window = std::make_unique<Folhario>();
        window->show();
        QCoreApplication::processEvents();
    });
    if (window->tabela()->rowCount() != rows) {
        std::fprintf(stderr, "expected %d rows, the table has %d\n", rows, window->tabela()->rowCount());
        return 1;
    }
    const double load = median_ms(9, [&] { window->recarregar(); });
    const double read = median_ms(9, [&] { open_entity_year_db("ABC", "2020")->select_docs(grupo); });

    std::printf("documents in the group            %d\n", rows);
    std::printf("window construction to shown      %8.1f ms\n", startup);
    std::printf("load_docs (read and fill)         %8.1f ms\n", load);
    std::printf("  of which database read          %8.1f ms\n", read);
    std::printf("  table fill                      %8.1f ms\n", load - read);
    return 0;
}
