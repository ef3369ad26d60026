// SPDX-License-Identifier: GPL-3.0-or-later
// The register read and taken back through the programs themselves, on the data folder's files and on a PostgreSQL
// server of the test's own: what each change leaves in the history, undoing an operation row by row with
// Cartulo3_Admin, and its search.
#include "data_dir.h"
#include "processo.h"
#include "servidor_pg.h"

#include "arquivo_pasta.h"
#include "arquivo_servidor.h"
#include "caminhos.h"
#include "dobragem.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDirIterator>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// The register of one case: the importer and the console installed side by side, on the folder's files or on the
// server (whose tables are emptied first).
class Registo
{
public:
    Registo(const ServidorPg *servidor) : servidor_(servidor)
    {
        admin_ = silent.path(QStringLiteral("Admin/") + QFileInfo(ADMIN_BINARY).fileName());
        QDir().mkpath(silent.path(QStringLiteral("Admin")));
        QFile::copy(ADMIN_BINARY, admin_);
        QDir().mkpath(silent.path(QStringLiteral("base")));
        if (!servidor_)
            return;
        write_bytes(silent.path(QStringLiteral("base/servidor.json")),
                    "{\"ligacao\": \"" + servidor_->ligacao().toUtf8() + "\"}");
        ligacao_ = std::make_unique<LigacaoServidor>(ConfiguracaoServidor{servidor_->ligacao()},
                                                     QString::fromLatin1(ServidorPg::senha));
        ligacao_->garantir_esquema();
        ligacao_->executar(
            "TRUNCATE documentos, entidades, cartulo_envios, historico, historico_entidades, historico_operacoes");
    }

    Resultado importar(const QByteArray &csv)
    {
        write_bytes(silent.path(QStringLiteral("dados.csv")), csv);
        return correr(silent.exe, {QStringLiteral("--batch"), QStringLiteral("dados.csv")});
    }

    Resultado admin(const QStringList &args) const { return correr(admin_, args); }

    // The clock of the desk the next programs run on, as faketime reads it ("+1h": an hour ahead; "i-10": ten
    // seconds back at every look); empty: the machine's own.
    QString relogio;

    // Another desk's write transaction on the entity-year, held until it is dropped: the year's database file locked
    // for writing, or every row of the year on the server.
    std::shared_ptr<void> segurar(const QString &exercicio) const
    {
        if (servidor_) {
            auto outra = std::make_shared<LigacaoServidor>(ConfiguracaoServidor{servidor_->ligacao()},
                                                           QString::fromLatin1(ServidorPg::senha));
            outra->executar("BEGIN");
            outra->executar("SELECT id FROM documentos WHERE base_exercicio = $1 FOR UPDATE", {exercicio});
            return outra;
        }
        auto db = std::make_shared<SQLite::Database>(
            silent.path(QStringLiteral("base/bases/ABC_%1.db").arg(exercicio)).toStdString(), SQLite::OPEN_READWRITE);
        db->exec("BEGIN IMMEDIATE");
        return db;
    }

    // Another program's row, added as a program that keeps no history would add it.
    void inserir(qint64 numero, const QString &loc)
    {
        if (ligacao_) {
            ligacao_->executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes,"
                               " diario, numero_doc, loc_url) VALUES ('ABC', '2020', 'ABC', 2020, '01', '01', $1, $2)",
                               {QString::number(numero), loc});
            return;
        }
        SQLite::Database db(silent.path(QStringLiteral("base/bases/ABC_2020.db")).toStdString(),
                            SQLite::OPEN_READWRITE);
        SQLite::Statement insert(db, "INSERT INTO documentos (codigo_entidade, exercicio, mes, diario, numero_doc,"
                                     " loc_url) VALUES ('ABC', 2020, '01', '01', ?, ?)");
        insert.bind(1, static_cast<int64_t>(numero));
        insert.bind(2, loc.toStdString());
        insert.exec();
    }

    // The rows of ABC 2020 (or another year), 01, 01 as "id number location", by id.
    QStringList linhas(const QString &exercicio = QStringLiteral("2020")) const
    {
        QStringList linhas;
        if (ligacao_) {
            for (const LinhaServidor &l :
                 ligacao_->executar("SELECT id, numero_doc, loc_url FROM documentos"
                                    " WHERE base_codigo = 'ABC' AND base_exercicio = $1 ORDER BY id",
                                    {exercicio}))
                linhas << QStringLiteral("%1 %2 %3").arg(*l[0], *l[1], l[2].value_or(QString()));
            return linhas;
        }
        SQLite::Database db(silent.path(QStringLiteral("base/bases/ABC_%1.db").arg(exercicio)).toStdString());
        SQLite::Statement query(db, "SELECT id, numero_doc, loc_url FROM documentos ORDER BY id");
        while (query.executeStep())
            linhas << QStringLiteral("%1 %2 %3")
                          .arg(query.getColumn(0).getInt64())
                          .arg(query.getColumn(1).getInt64())
                          .arg(QString::fromStdString(query.getColumn(2).getString()));
        return linhas;
    }

    // How many operations ABC 2020's history names (on the server, the whole history).
    qint64 operacoes() const
    {
        if (ligacao_)
            return ligacao_->executar("SELECT count(*) FROM historico_operacoes")[0][0]->toLongLong();
        SQLite::Database db(silent.path(QStringLiteral("base/bases/ABC_2020.db")).toStdString());
        return db.execAndGet("SELECT count(*) FROM historico_operacoes").getInt64();
    }

    // The history as `historico` writes it: its lines, the header first.
    QStringList historico(const QStringList &filtro = {}) const
    {
        const Resultado r = admin(QStringList{QStringLiteral("historico")} + filtro);
        if (r.code != 0)
            qWarning() << r.err;
        QStringList linhas = QString::fromUtf8(r.out).split(QStringLiteral("\r\n"));
        linhas.removeAll(QString());
        return linhas;
    }

    // The history's rows with the columns asked for, joined by spaces, header left out.
    QStringList colunas(const QList<int> &quais, const QStringList &filtro = {}) const
    {
        QStringList linhas;
        for (const QString &linha : historico(filtro).mid(1)) {
            const QStringList campos = linha.split(u',');
            QStringList escolhidos;
            for (const int c : quais)
                escolhidos << campos.value(c);
            linhas << escolhidos.join(u' ');
        }
        return linhas;
    }

    // The register as a program in this process sees it (a window, say).
    std::unique_ptr<Arquivo> arquivo() const
    {
        set_data_paths(silent.path(QStringLiteral("Par")));
        create_data_dirs();
        if (servidor_)
            return std::make_unique<ArquivoServidor>(ConfiguracaoServidor{servidor_->ligacao()},
                                                     QString::fromLatin1(ServidorPg::senha));
        return std::make_unique<ArquivoPasta>();
    }

    Instalacao silent{SILENT_BINARY, QStringLiteral("Silent")};

private:
    // A program of the installation, on the desk's clock.
    Resultado correr(const QString &programa, const QStringList &args) const
    {
        QProcess process;
        QProcessEnvironment env = Instalacao::no_display();
        // Only the wall clock moves: the timers and lock waits keep the machine's steady one.
        env.insert(QStringLiteral("DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(silent.root.path());
        if (relogio.isEmpty())
            process.start(programa, args);
        else
            process.start(QStringLiteral("faketime"), QStringList{QStringLiteral("-f"), relogio, programa} + args);
        return wait_for_result(process, 120000);
    }

    const ServidorPg *servidor_;
    QString admin_;
    std::unique_ptr<LigacaoServidor> ligacao_;
};

// The columns of `historico`'s CSV.
enum Coluna {
    ColOperacao,
    Quando,
    Utilizador,
    Computador,
    Programa,
    Acao,
    ColEntidade,
    Exercicio,
    Mes,
    Diario,
    Id,
    NumeroAntes,
    LocalAntes,
    NumeroDepois,
    LocalDepois,
    NomeAntes,
    NomeDepois,
    SessaoServidor,
    Endereco,
    Desfaz,
    Ordem
};

// The operation a program named on its last line ("Operação: ID").
QString operacao_dita(const Resultado &r)
{
    const QStringList linhas = QString::fromUtf8(r.out).trimmed().split(u'\n');
    const QString ultima = linhas.last();
    return ultima.startsWith(QStringLiteral("Operação: ")) ? ultima.mid(10) : QString();
}

} // namespace

class TstHistorico : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServidorPg> servidor;

    // Each case runs on the folder's files and on the server.
    void lojas()
    {
        QTest::addColumn<bool>("no_servidor");
        QTest::newRow("ficheiros") << false;
        QTest::newRow("servidor") << true;
    }

    std::unique_ptr<Registo> registo()
    {
        QFETCH(bool, no_servidor);
        if (!no_servidor)
            return std::make_unique<Registo>(nullptr);
        if (!servidor->ok()) {
            qWarning("%s", qPrintable(servidor->porque()));
            return nullptr;
        }
        return std::make_unique<Registo>(servidor.get());
    }

private slots:
    void initTestCase()
    {
        servidor = std::make_unique<ServidorPg>();
        qputenv("PGPASSWORD", ServidorPg::senha);
    }

    void two_rows_of_one_number_relinked_and_undone_get_their_own_locations_back_data() { lojas(); }
    void two_rows_of_one_number_relinked_and_undone_get_their_own_locations_back()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,5,/arquivo/antigo/fatura.pdf\n").code, 0);
        r->inserir(5, QStringLiteral("/arquivo/antigo/recibo.pdf"));
        r->inserir(5, QStringLiteral("/outro/nota.pdf"));
        const QStringList antes = r->linhas();
        QCOMPARE(antes.size(), 3);

        const Resultado relink = r->admin({"substituir", "/arquivo/antigo", "/arquivo/novo"});
        QCOMPARE(relink.code, 0);
        const QString operacao = operacao_dita(relink);
        QVERIFY2(!operacao.isEmpty(), relink.out.constData());
        QVERIFY(r->linhas() != antes);
        // The relink's two changes, by the console, each with its row's before and after.
        QCOMPARE(
            r->colunas({Programa, Acao, NumeroAntes, LocalAntes, NumeroDepois, LocalDepois}, {"--operacao", operacao}),
            (QStringList{"Cartulo3_Admin alterado 5 /arquivo/antigo/fatura.pdf 5 /arquivo/novo/fatura.pdf",
                         "Cartulo3_Admin alterado 5 /arquivo/antigo/recibo.pdf 5 /arquivo/novo/recibo.pdf"}));

        const Resultado simulado = r->admin({"desfazer", operacao, "--simular"});
        QCOMPARE(simulado.code, 0);
        QVERIFY2(simulado.out.contains("Nada foi alterado (--simular)"), simulado.out.constData());
        QVERIFY(r->linhas() != antes);

        const Resultado desfeito = r->admin({"desfazer", operacao});
        QCOMPARE(desfeito.code, 0);
        QCOMPARE(r->linhas(), antes);
        // The undo is an operation of its own in the history.
        const QString desfazimento = operacao_dita(desfeito);
        QVERIFY(!desfazimento.isEmpty() && desfazimento != operacao);
        QCOMPARE(r->colunas({Acao, LocalAntes, LocalDepois}, {"--operacao", desfazimento}).size(), 2);

        // The undo's lines name what they undo.
        QCOMPARE(r->colunas({Desfaz}, {"--operacao", desfazimento}), (QStringList{operacao, operacao}));

        // Undone again: said so, and nothing is changed or made.
        const QStringList historico = r->historico();
        const qint64 operacoes = r->operacoes();
        const Resultado outra_vez = r->admin({"desfazer", operacao});
        QCOMPARE(outra_vez.code, 0);
        QCOMPARE(QString::fromUtf8(outra_vez.out),
                 QStringLiteral("A operação %1 já foi desfeita (pela operação %2). Nada foi alterado.\n")
                     .arg(operacao, desfazimento));
        QCOMPARE(outra_vez.err, QByteArray());
        QCOMPARE(r->linhas(), antes);
        QCOMPARE(r->historico(), historico);
        QCOMPARE(r->operacoes(), operacoes);

        const Resultado nenhuma = r->admin({"desfazer", "nao-existe"});
        QCOMPARE(nenhuma.code, 1);
        QVERIFY2(nenhuma.err.contains("não está no histórico"), nenhuma.err.constData());
    }

    void an_import_undone_takes_back_its_rows_and_leaves_one_changed_since_data() { lojas(); }
    void an_import_undone_takes_back_its_rows_and_leaves_one_changed_since()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,1,/a.pdf\nABC,Empresa,2020,01,01,2,/b.pdf\n").code, 0);
        const QStringList antes = r->linhas();
        // The wrong file: one location changed, two new documents.
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,2,/errado/b.pdf\nABC,Empresa,2020,01,01,3,/errado/c.pdf\n"
                             "ABC,Empresa,2020,01,01,4,/errado/d.pdf\n")
                     .code,
                 0);
        // The entity the first run registered is in the history too, with its name.
        QVERIFY(r->colunas({Programa, Acao, ColEntidade, NomeDepois})
                    .contains("Cartulo3_Silent entidade_adicionada ABC Empresa"));
        const QStringList historico = r->colunas({ColOperacao, Programa, Acao, NumeroDepois}, {"--exercicio", "2020"});
        QCOMPARE(historico.size(), 5);
        const QString importacao = historico.last().section(u' ', 0, 0);
        QCOMPARE(r->colunas({Programa, Acao, NumeroAntes, LocalAntes, NumeroDepois, LocalDepois},
                            {"--operacao", importacao}),
                 (QStringList{"Cartulo3_Silent alterado 2 /b.pdf 2 /errado/b.pdf",
                              "Cartulo3_Silent novo   3 /errado/c.pdf", "Cartulo3_Silent novo   4 /errado/d.pdf"}));
        // Another run changes document 4 meanwhile: it is left as that run left it, and named.
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,4,/certo/d.pdf\n").code, 0);

        const Resultado desfeito = r->admin({"desfazer", importacao});
        QCOMPARE(desfeito.code, 2);
        QVERIFY2(desfeito.err.contains("O documento 4 de ABC, exercício 2020, mês 01, diário 01"),
                 desfeito.err.constData());
        QVERIFY2(desfeito.err.contains("/certo/d.pdf"), desfeito.err.constData());
        QVERIFY2(desfeito.out.contains("Foram desfeitas 2 de 3 alterações"), desfeito.out.constData());
        QStringList esperadas = antes;
        esperadas << r->linhas().last(); // the row changed since, as it is
        QCOMPARE(r->linhas(), esperadas);
        QVERIFY(r->linhas().last().endsWith(QStringLiteral(" 4 /certo/d.pdf")));
    }

    // One desk an hour ahead, and a desk whose clock goes back while it imports: the history lists, replays and
    // undoes each database's changes in the order they were committed.
    void the_history_follows_the_commits_not_the_desks_clocks_data() { lojas(); }
    void the_history_follows_the_commits_not_the_desks_clocks()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        if (QStandardPaths::findExecutable(QStringLiteral("faketime")).isEmpty())
            QSKIP("faketime is not installed");
        r->relogio = QStringLiteral("+1h");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,7,/um.pdf\n").code, 0);
        r->relogio.clear();
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,7,/dois.pdf\n").code, 0);
        QCOMPARE(r->colunas({Acao, NumeroAntes, LocalAntes, NumeroDepois, LocalDepois}, {"--exercicio", "2020"}),
                 (QStringList{"novo   7 /um.pdf", "alterado 7 /um.pdf 7 /dois.pdf"}));

        // Ten seconds back at every look at the clock: the import's second line is stamped before its first.
        r->relogio = QStringLiteral("@2026-06-01 12:00:00 i-10");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,8,/a.pdf\nABC,Empresa,2020,01,01,8,/b.pdf\n").code, 0);
        r->relogio.clear();
        const QString importacao = r->colunas({ColOperacao}, {"--exercicio", "2020"}).last();
        QCOMPARE(r->colunas({Acao, NumeroDepois, LocalDepois}, {"--operacao", importacao}),
                 (QStringList{"novo 8 /a.pdf", "alterado 8 /b.pdf"}));

        // Replayed line by line in the order listed, the history gives the rows stored; the order is the listing's.
        std::map<qint64, QString> replay;
        qint64 ordem = 0;
        for (const QString &linha : r->colunas({Acao, Id, NumeroDepois, LocalDepois, Ordem}, {"--exercicio", "2020"})) {
            const QStringList c = linha.split(u' ');
            QVERIFY2(c[4].toLongLong() > ordem, qPrintable(linha));
            ordem = c[4].toLongLong();
            if (c[0] == acao_apagado)
                replay.erase(c[1].toLongLong());
            else
                replay[c[1].toLongLong()] = c[1] + ' ' + c[2] + ' ' + c[3];
        }
        QStringList replayed;
        for (const auto &[id, linha] : replay)
            replayed << linha;
        QCOMPARE(replayed, r->linhas());

        const Resultado desfeito = r->admin({"desfazer", importacao});
        QCOMPARE(desfeito.code, 0);
        QCOMPARE(desfeito.err, QByteArray());
        QVERIFY2(desfeito.out.contains("Foram desfeitas 2 de 2 alterações"), desfeito.out.constData());
        QCOMPARE(r->linhas().size(), 1);
        QVERIFY(r->linhas().first().endsWith(QStringLiteral(" 7 /dois.pdf")));
    }

    // An undo stopped by another desk's lock on one of the years undoes the others; the next run undoes the rest,
    // says what the first one did instead of blaming another program row by row, and a third finds nothing to do.
    void an_undo_stopped_midway_is_finished_by_the_next_data() { lojas(); }
    void an_undo_stopped_midway_is_finished_by_the_next()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,1,/a.pdf\nABC,Empresa,2021,01,01,1,/a.pdf\n").code, 0);
        const QStringList antes2020 = r->linhas(QStringLiteral("2020"));
        const QStringList antes2021 = r->linhas(QStringLiteral("2021"));
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,1,/b.pdf\nABC,Empresa,2020,01,01,2,/c.pdf\n"
                             "ABC,Empresa,2021,01,01,1,/b.pdf\nABC,Empresa,2021,01,01,2,/c.pdf\n")
                     .code,
                 0);
        const QString importacao = r->colunas({ColOperacao}).last();

        // The years are undone last first: 2021 is undone, 2020 is held.
        QString primeiro;
        {
            const auto segura = r->segurar(QStringLiteral("2020"));
            const Resultado parado = r->admin({"desfazer", importacao});
            QCOMPARE(parado.code, 1);
            QVERIFY2(parado.err.contains("O desfazer parou"), parado.err.constData());
            primeiro = QString::fromUtf8(parado.err).section(QStringLiteral("Operação: "), 1).trimmed();
        }
        QCOMPARE(r->linhas(QStringLiteral("2021")), antes2021);
        QVERIFY(r->linhas(QStringLiteral("2020")) != antes2020);

        const Resultado resto = r->admin({"desfazer", importacao});
        QCOMPARE(resto.code, 0);
        QCOMPARE(resto.err, QByteArray());
        const QStringList saida = QString::fromUtf8(resto.out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(saida.size(), 3);
        QCOMPARE(saida[0], QStringLiteral("A operação %1 já tinha desfeito 2 alterações desta operação: 2 de ABC, "
                                          "exercício 2021.")
                               .arg(primeiro));
        QCOMPARE(saida[1], QStringLiteral("Foram desfeitas 2 de 2 alterações da operação %1.").arg(importacao));
        const QString segundo = operacao_dita(resto);
        QCOMPARE(r->linhas(QStringLiteral("2020")), antes2020);
        QCOMPARE(r->linhas(QStringLiteral("2021")), antes2021);

        const Resultado terceiro = r->admin({"desfazer", importacao});
        QCOMPARE(terceiro.code, 0);
        QCOMPARE(QString::fromUtf8(terceiro.out),
                 QStringLiteral("A operação %1 já foi desfeita (pelas operações %2 e %3). Nada foi alterado.\n")
                     .arg(importacao, primeiro, segundo));
    }

    // A row the operation filed, changed and deleted: undone, it is as before the operation, and an undo again
    // finds every change undone rather than putting the deleted row back.
    void a_row_changed_thrice_by_one_operation_is_undone_once_data() { lojas(); }
    void a_row_changed_thrice_by_one_operation_is_undone_once()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,1,/1.pdf\n").code, 0);
        const QStringList antes = r->linhas();
        const Operacao janela = Operacao::nova();
        {
            const std::unique_ptr<Arquivo> arquivo = r->arquivo();
            const std::unique_ptr<ArmazemDocumentos> base = arquivo->abrir_base("ABC", "2020");
            base->set_operacao(janela);
            const GrupoDocumentos grupo{"ABC", "2020", "01", "01"};
            const ResultadoGravacao novo = base->gravar_documento(grupo, std::nullopt, 5, "/a.pdf", 0);
            QCOMPARE(novo.estado, ResultadoGravacao::Estado::Gravado);
            QCOMPARE(base->gravar_documento(grupo, LinhaDocumento{novo.id, 5, "/a.pdf"}, 6, "/b.pdf", 0).estado,
                     ResultadoGravacao::Estado::Gravado);
            QCOMPARE(base->delete_row({novo.id, 6, "/b.pdf"}).estado, ResultadoRemocao::Estado::Apagado);
        }
        QCOMPARE(r->colunas({Acao}, {"--operacao", janela.id}), (QStringList{"novo", "alterado", "apagado"}));

        const Resultado desfeito = r->admin({"desfazer", janela.id});
        QCOMPARE(desfeito.code, 0);
        QVERIFY2(desfeito.out.contains("Foram desfeitas 3 de 3 alterações"), desfeito.out.constData());
        QCOMPARE(r->linhas(), antes);
        const Resultado outra_vez = r->admin({"desfazer", janela.id});
        QCOMPARE(outra_vez.code, 0);
        QVERIFY2(outra_vez.out.contains("já foi desfeita (pela operação " + operacao_dita(desfeito).toUtf8() + ")"),
                 outra_vez.out.constData());
        QCOMPARE(r->linhas(), antes);
    }

    // Deleted rows whose numbers another program filed again meanwhile are not put back unasked: they are named and
    // the others put back; asked for, they are put back too, beside the new row.
    void deleted_rows_whose_numbers_were_filed_again_are_named_data() { lojas(); }
    void deleted_rows_whose_numbers_were_filed_again_are_named()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,28,/28.pdf\nABC,Empresa,2020,01,01,29,/29.pdf\n"
                             "ABC,Empresa,2020,01,01,30,/30.pdf\n")
                     .code,
                 0);
        const QStringList antes = r->linhas();
        // A window deletes the three rows at once.
        const Operacao apagar = Operacao::nova();
        {
            const std::unique_ptr<Arquivo> arquivo = r->arquivo();
            const std::unique_ptr<ArmazemDocumentos> base = arquivo->abrir_base("ABC", "2020");
            base->set_operacao(apagar);
            for (const LinhaDocumento &linha : base->select_linhas({"ABC", "2020", "01", "01"}))
                QCOMPARE(base->delete_row(linha).estado, ResultadoRemocao::Estado::Apagado);
        }
        // Another desk files a new 29.
        QCOMPARE(r->importar("ABC,Empresa,2020,01,01,29,/novo29.pdf\n").code, 0);
        const QString novo = r->linhas().first();
        const QString id29 = antes[1].section(u' ', 0, 0);

        const Resultado desfeito = r->admin({"desfazer", apagar.id});
        QCOMPARE(desfeito.code, 2);
        QCOMPARE(QString::fromUtf8(desfeito.err),
                 QStringLiteral("O documento 29 de ABC, exercício 2020, mês 01, diário 01 (id %1) não foi reposto: "
                                "outro documento com o número 29 foi gravado no mesmo diário depois da operação (para "
                                "o repor na mesma, use --repor-repetidos).\n")
                     .arg(id29));
        QVERIFY2(desfeito.out.contains("Foram desfeitas 2 de 3 alterações"), desfeito.out.constData());
        QCOMPARE(r->linhas(), (QStringList{antes[0], antes[2], novo}));

        const Resultado repetido = r->admin({"desfazer", apagar.id, "--repor-repetidos"});
        QCOMPARE(repetido.code, 0);
        QCOMPARE(repetido.err, QByteArray());
        QVERIFY2(repetido.out.contains("Foram desfeitas 1 de 1 alterações"), repetido.out.constData());
        QCOMPARE(r->linhas(), (QStringList{antes[0], antes[1], antes[2], novo}));
    }

    // Two importers and a window's saves at once on one entity-year: every committed change has its line, in the
    // order the rows went through them, and a save that was not written has none.
    void concurrent_changes_each_leave_exactly_their_lines_data() { lojas(); }
    void concurrent_changes_each_leave_exactly_their_lines()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QByteArray a, b;
        for (int n = 1; n <= 200; ++n)
            a += "ABC,Empresa,2020,01,01," + QByteArray::number(n) + ",/a/" + QByteArray::number(n) + ".pdf\n";
        for (int n = 101; n <= 300; ++n)
            b += "ABC,Empresa,2020,01,01," + QByteArray::number(n) + ",/b/" + QByteArray::number(n) + ".pdf\n";
        write_bytes(r->silent.path(QStringLiteral("a.csv")), a);
        write_bytes(r->silent.path(QStringLiteral("b.csv")), b);
        QProcess primeiro, segundo;
        r->silent.start(primeiro, {QStringLiteral("--batch"), QStringLiteral("a.csv")});
        r->silent.start(segundo, {QStringLiteral("--batch"), QStringLiteral("b.csv")});

        const std::unique_ptr<Arquivo> arquivo = r->arquivo();
        const GrupoDocumentos grupo{"ABC", "2020", "01", "01"};
        int gravados = 0;
        for (int i = 0; i < 100; ++i) {
            // The second save of each number finds it filed and writes nothing.
            const ResultadoGravacao g =
                arquivo->abrir_base("ABC", "2020")
                    ->gravar_documento(grupo, std::nullopt, 1000 + i % 50, QStringLiteral("/janela/%1.pdf").arg(i), 0);
            gravados += g.estado == ResultadoGravacao::Estado::Gravado;
        }
        QCOMPARE(gravados, 50);
        QCOMPARE(wait_for_result(primeiro, 120000).code, 0);
        QCOMPARE(wait_for_result(segundo, 120000).code, 0);

        // Replayed line by line, the history gives exactly the rows stored.
        FiltroHistorico documentos;
        documentos.exercicio = QStringLiteral("2020");
        const QList<MudancaHistorico> historico = arquivo->historico(documentos).mudancas;
        std::map<qint64, Documento> reconstruidos;
        int da_janela = 0;
        for (const MudancaHistorico &m : historico) {
            da_janela += m.programa == QCoreApplication::applicationName();
            const auto anterior = reconstruidos.find(m.id);
            if (m.acao == acao_novo) {
                QVERIFY(anterior == reconstruidos.end());
            } else {
                QVERIFY(anterior != reconstruidos.end());
                QCOMPARE(anterior->second, (Documento{*m.numero_antes, m.local_antes}));
            }
            if (m.acao == acao_apagado)
                reconstruidos.erase(m.id);
            else
                reconstruidos[m.id] = Documento{*m.numero_depois, m.local_depois};
        }
        QCOMPARE(da_janela, 50);
        std::map<qint64, Documento> guardados;
        for (const LinhaDocumento &linha : arquivo->abrir_base("ABC", "2020")->select_linhas(grupo))
            guardados[linha.id] = Documento{linha.numero, linha.loc_url};
        QCOMPARE(guardados.size(), size_t(350));
        QVERIFY(reconstruidos == guardados);
    }

    void the_history_is_filtered_and_its_options_checked()
    {
        Registo r(nullptr);
        QCOMPARE(r.importar("ABC,Empresa,2020,01,01,1,/a.pdf\nABC,Empresa,2021,01,01,1,/b.pdf\n"
                            "XYZ,Outra,2020,02,01,7,\"/c,d.pdf\"\n")
                     .code,
                 0);
        const QStringList tudo = r.historico();
        QCOMPARE(tudo.first(), QStringLiteral("operacao,quando,utilizador,computador,programa,acao,entidade,exercicio,"
                                              "mes,diario,id,numero_antes,local_antes,numero_depois,local_depois,"
                                              "nome_antes,nome_depois,sessao_servidor,endereco,desfaz,ordem"));
        // Three documents and the two entities the run registered.
        QCOMPARE(tudo.size(), 6);
        const QString xyz = tudo.filter(QStringLiteral("/c,d.pdf")).value(0);
        QVERIFY2(xyz.contains(",\"/c,d.pdf\","), qPrintable(xyz));
        // On files no server saw the change: the registry's two columns and the server's two are empty, and it
        // undid nothing.
        QVERIFY2(xyz.contains(QLatin1String(",\"/c,d.pdf\",,,,,,")), qPrintable(xyz));
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f-]{36},\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z,"))
                .match(xyz)
                .hasMatch());
        QStringList abc = r.colunas({Acao, ColEntidade, Exercicio}, {"--entidade", "abc"});
        abc.sort();
        QCOMPARE(abc, (QStringList{"entidade_adicionada ABC ", "novo ABC 2020", "novo ABC 2021"}));
        QCOMPARE(r.colunas({ColEntidade, Exercicio}, {"--exercicio", "2020"}), (QStringList{"ABC 2020", "XYZ 2020"}));
        QCOMPARE(r.colunas({ColEntidade}, {"--desde", "2999-01-01"}), QStringList{});
        QCOMPARE(r.colunas({Acao, ColEntidade}, {"--desde", "2000-01-01", "--entidade", "XYZ", "--exercicio", "2020"}),
                 QStringList{"novo XYZ"});
        // A date is four digits of year, the month and the day: no sign, no fifth digit.
        for (const QString &errada :
             {QStringLiteral("17/12/2026"), QStringLiteral("-2024-01-01"), QStringLiteral("+2024-01-01"),
              QStringLiteral("12024-01-01"), QStringLiteral("2024-02-30")}) {
            const Resultado data_errada = r.admin({"historico", "--desde", errada});
            QCOMPARE(data_errada.code, 1);
            QCOMPARE(QString::fromUtf8(data_errada.err),
                     QStringLiteral("Data inválida: %1 (escreva-a como AAAA-MM-DD).\n").arg(errada));
            QCOMPARE(data_errada.out, QByteArray());
        }
        QCOMPARE(r.admin({"historico", "--entidade"}).code, 1);

        // A backup carries the history: the years' databases hold theirs, the registry's goes beside it.
        const QString copias = r.silent.path(QStringLiteral("copias"));
        QCOMPARE(r.admin({"copia", copias}).code, 0);
        const QStringList feitas = QDir(copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(feitas.size(), 1);
        SQLite::Database copia((copias + "/" + feitas.first() + "/historico_entidades.db").toStdString());
        QCOMPARE(copia.execAndGet("SELECT group_concat(codigo) FROM historico_entidades").getString(),
                 std::string("ABC,XYZ"));
    }

    // A year's database written before the history: read as having none, and given one by its first change,
    // without touching its rows.
    // The console's search matches as the window's does (a part of the location in any case and without accents,
    // the number, the documents without a location), over every year of one entity or of all, writes what it finds
    // in the export's layout, and creates nothing.
    void the_console_search_finds_what_the_window_finds_data() { lojas(); }
    void the_console_search_finds_what_the_window_finds()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        QCOMPARE(r->importar("ABC,Empresa A,2020,01,01,1,C:\\Arquivo\\F\xC3\xA1tura.pdf\n"
                             "ABC,Empresa A,2021,02,01,2,\n"
                             "XYZ,\"A\xC3\xA7\xC3\xA3o, Lda\",2020,12,99,3,D:\\FATURA-x.pdf\n"
                             "ABC,Empresa A,2020,01,01,4,/outro.pdf\n")
                     .code,
                 0);
        const auto procurar = [&](const QStringList &args) {
            const Resultado p = r->admin(QStringList{QStringLiteral("procurar")} + args);
            return std::make_pair(p.code, QString::fromUtf8(p.code == 0 ? p.out : p.err));
        };
        const QString fatura_abc = QStringLiteral("ABC,Empresa A,2020,01,01,1,C:\\Arquivo\\F\u00e1tura.pdf\r\n");
        const QString fatura_xyz = QStringLiteral("XYZ,\"A\u00e7\u00e3o, Lda\",2020,12,99,3,D:\\FATURA-x.pdf\r\n");
        QCOMPARE(procurar({"fatura"}), std::make_pair(0, fatura_abc + fatura_xyz));
        QCOMPARE(procurar({"fatura", "--entidade", "abc"}), std::make_pair(0, fatura_abc));
        QCOMPARE(procurar({"", "--sem-localizacao"}),
                 std::make_pair(0, QStringLiteral("ABC,Empresa A,2021,02,01,2,\r\n")));
        QCOMPARE(procurar({"", "--numero", "4"}),
                 std::make_pair(0, QStringLiteral("ABC,Empresa A,2020,01,01,4,/outro.pdf\r\n")));
        QCOMPARE(procurar({"nada disto"}), std::make_pair(0, QString()));
        const auto errado = procurar({"fatura", "--numero", "0"});
        QCOMPARE(errado.first, 1);
        QVERIFY2(errado.second.startsWith(QStringLiteral("Número inválido: 0")), qPrintable(errado.second));
        QCOMPARE(r->admin({"procurar"}).code, 1);

        // It reads only: an entity with no documents leaves the data folder exactly as it was.
        const auto pasta = [&] {
            QStringList entradas;
            QDirIterator it(r->silent.path(QStringLiteral("base")),
                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                entradas << f.filePath() + ' ' + QString::number(f.size()) + ' ' +
                                QString::number(f.lastModified().toMSecsSinceEpoch());
            }
            entradas.sort();
            return entradas;
        };
        const QStringList antes = pasta();
        QCOMPARE(procurar({"x", "--entidade", "NOVA"}), std::make_pair(0, QString()));
        QCOMPARE(pasta(), antes);
    }

    // Locations in many scripts are found alike on both stores: exactly those whose folded text holds the folded
    // search, as the desk folds both.
    void the_console_search_finds_alike_in_every_script_data() { lojas(); }
    void the_console_search_finds_alike_in_every_script()
    {
        const auto r = registo();
        if (!r)
            QSKIP("no server");
        const QStringList locais{
            QStringLiteral("C:\\Arquivo\\ＡＢＣ-001.pdf"),
            QStringLiteral("C:\\Capítulo Ⅻ.pdf"),
            QStringLiteral("D:\\Ꞵeta.pdf"),
            QStringLiteral("x\u1AB0y\u20D0z.pdf"),
            QStringLiteral("/Σοφία/ΣΟΦΙΑ.pdf"),
            QStringLiteral("/Москва/Отчёт.pdf"),
            QStringLiteral("/Việt Nam/Hóa đơn.pdf"),
            QStringLiteral("/Երևան/Ա.pdf"),
            QStringLiteral("/\U00010400\U00010401.pdf"),
            QStringLiteral("C:\\Faturação\\Crédito.pdf"),
            QStringLiteral("/Ꭰ\uAB70.pdf"),
            QStringLiteral("/ǅungla/Ǆ.pdf"),
        };
        QByteArray csv;
        for (qsizetype i = 0; i < locais.size(); ++i)
            csv += "ABC,Empresa A,2020,01,01," + QByteArray::number(i + 1) + ",\"" + locais[i].toUtf8() + "\"\n";
        QCOMPARE(r->importar(csv).code, 0);
        for (const QString &procura :
             {QStringLiteral("ａｂｃ"), QStringLiteral("ⅻ"), QStringLiteral("ꞵ"), QStringLiteral("xyz"),
              QStringLiteral("σοφια/σοφια"), QStringLiteral("МОСКВА/ОТЧЕТ"), QStringLiteral("viet nam/hoa"),
              QStringLiteral("/եՐ"), QStringLiteral("\U00010428\U00010429"), QStringLiteral("FATURACAO"),
              QStringLiteral("\u13A0Ꭰ"), QStringLiteral("ǆungla/ǆ")}) {
            QString esperado;
            const QByteArray parte = dobrar(procura);
            for (qsizetype i = 0; i < locais.size(); ++i) {
                if (dobrar(locais[i]).contains(parte))
                    esperado += QStringLiteral("ABC,Empresa A,2020,01,01,%1,%2\r\n").arg(i + 1).arg(locais[i]);
            }
            QVERIFY2(!esperado.isEmpty(), qPrintable(procura));
            const Resultado p = r->admin({QStringLiteral("procurar"), procura});
            QCOMPARE(p.code, 0);
            QCOMPARE(QString::fromUtf8(p.out), esperado);
        }
    }

    void a_database_made_before_the_history_is_read_and_written_without_loss()
    {
        Registo r(nullptr);
        QDir().mkpath(r.silent.path(QStringLiteral("base/bases")));
        {
            SQLite::Database db(r.silent.path(QStringLiteral("base/bases/ABC_2020.db")).toStdString(),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE documentos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo_entidade TEXT,"
                    " exercicio INTEGER, mes TEXT, diario TEXT,"
                    " numero_doc INTEGER NOT NULL CHECK (numero_doc BETWEEN 1 AND 999999), loc_url TEXT)");
            db.exec(
                "INSERT INTO documentos (codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                " VALUES ('ABC', 2020, '01', '01', 1, '/velho/1.pdf'), ('ABC', 2020, '01', '01', 1, '/velho/1b.pdf')");
        }
        const QByteArray antes = read_bytes(r.silent.path(QStringLiteral("base/bases/ABC_2020.db")));
        QCOMPARE(r.historico().size(), 1); // the header alone
        QCOMPARE(read_bytes(r.silent.path(QStringLiteral("base/bases/ABC_2020.db"))), antes);

        QCOMPARE(r.importar("ABC,Empresa,2020,01,01,2,/novo/2.pdf\n").code, 0);
        QCOMPARE(r.linhas(), (QStringList{"1 1 /velho/1.pdf", "2 1 /velho/1b.pdf", "3 2 /novo/2.pdf"}));
        QCOMPARE(r.colunas({Acao, Id, NumeroDepois, LocalDepois}, {"--exercicio", "2020"}),
                 QStringList{"novo 3 2 /novo/2.pdf"});
    }
};

QTEST_GUILESS_MAIN(TstHistorico)
#include "tst_historico.moc"
