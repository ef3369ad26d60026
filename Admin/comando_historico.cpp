// SPDX-License-Identifier: GPL-3.0-or-later
#include "comando_historico.h"

#include "arquivo_admin.h"
#include "consola.h"
#include "desfazer_operacao.h"
#include "falhas.h"
#include "formato_csv.h"
#include "frases_falhas.h"
#include "verbo.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <numeric>

namespace {

// A row as a person finds it: its number and where it is filed.
QString documento(const MudancaHistorico &m)
{
    // The number after the operation wins; a row that has none then is named by the number it had
    // before, and by 0 when it has neither.
    const qint64 numero = m.numero_depois ? *m.numero_depois : m.numero_antes.value_or(0);
    return QStringLiteral("O documento %1 de %2, exercício %3, mês %4, diário %5 (id %6)")
        .arg(numero)
        .arg(m.entidade, m.exercicio, m.mes, m.diario)
        .arg(m.id);
}

// Why a row was left: what it holds now, since the operation.
QString porque_ficou(const std::optional<Documento> &agora)
{
    // No row at all now means it was deleted since; otherwise its present number and location show
    // what the later change left.
    if (!agora)
        return QStringLiteral("foi apagado depois da operação");
    return QStringLiteral("foi alterado depois da operação e tem agora o número %1 e a localização \"%2\"")
        .arg(agora->numero)
        .arg(agora->loc_url);
}

} // namespace

// Turns the options into a filter before the register is opened, so that a bad argument fails
// without touching it, and then streams the rows. A database that cannot be read is skipped and
// told at the end; a failure that is thrown ends the reading there.
int comando_historico(const QStringList &args)
{
    FiltroHistorico filtro;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &opcao = args[i];
        // Arguments come in pairs, so an option in last place or a word without the dashes is a
        // usage error: `--desde` alone has i + 1 = 1, which is already the size.
        if (i + 1 >= args.size() || !opcao.startsWith(QLatin1String("--")))
            throw UsoErrado();
        // Moves i onto the value, so that the loop's own step lands on the next option.
        const QString valor = args[++i];
        if (opcao == QLatin1String("--entidade")) {
            filtro.entidade = valor.trimmed();
        } else if (opcao == QLatin1String("--exercicio")) {
            // The first digit cannot be zero: 2024 passes, 02024 and -2024 do not.
            if (!QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(valor).hasMatch()) {
                queixar(QStringLiteral("Exercício inválido: %1 (escreva o ano, por exemplo 2024).").arg(valor));
                return 1;
            }
            filtro.exercicio = valor;
        } else if (opcao == QLatin1String("--desde")) {
            // Four digits for the year: a sign or a fifth digit would be read as a year no desk's clock gives.
            if (!QRegularExpression(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$")).match(valor).hasMatch() ||
                !QDate::fromString(valor, QStringLiteral("yyyy-MM-dd")).isValid()) {
                // The pattern alone would let 2024-02-30 through; the date conversion refuses it
                // because there is no such day.
                queixar(QStringLiteral("Data inválida: %1 (escreva-a como AAAA-MM-DD).").arg(valor));
                return 1;
            }
            filtro.desde = valor;
        } else if (opcao == QLatin1String("--operacao")) {
            filtro.operacao = valor.trimmed();
        } else {
            // Reached only when a value follows the unknown option; without one, the pair check
            // above has already thrown.
            queixar(QStringLiteral("Opção desconhecida: %1").arg(opcao));
            return 1;
        }
    }
    const std::unique_ptr<Arquivo> arquivo = abrir_registo(QStringLiteral(": o histórico não foi lido."));
    if (!arquivo)
        return 1;
    // Each line is written as it is read, so that a history of any length takes the same memory.
    const auto escrever = [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    };
    // Written before any row is read, so a filter that matches nothing still gives a CSV with its
    // heading.
    escrever(csv_cabecalho_historico());
    QList<FalhaArmazem> falhas;
    try {
        // The callback writes each change during the reading; the list returned holds the
        // databases that were passed over, not the changes.
        falhas = arquivo->ler_historico(filtro, [&](MudancaHistorico &&m) { escrever(csv_linha_historico(m)); });
    } catch (const FalhaArmazem &falha) {
        // The data folder itself could not be listed, or the server stopped answering: what was read is above.
        std::fflush(stdout);
        queixar_falhas({falha});
        queixar(QStringLiteral("O histórico não foi lido até ao fim."));
        return 1;
    }
    // Standard output is buffered, so it is flushed before the complaints; otherwise they could
    // show up ahead of the rows when both streams go to the same place.
    std::fflush(stdout);
    queixar_falhas(falhas);
    // Rows were written, but the history is not whole, so a script must not see 0.
    if (!falhas.isEmpty()) {
        queixar(QStringLiteral("O histórico destas bases de dados não foi lido; o das outras está acima."));
        return 1;
    }
    return 0;
}

// Reads the arguments, leaves the undoing to desfazer_operacao and then only reports its result:
// unreadable databases, an operation not found or already undone, the rows left, the work of
// earlier undos and the totals. It has no handler for other exceptions, which go up to run_admin.
int comando_desfazer(const QStringList &args)
{
    QString id;
    OpcoesDesfazer opcoes;
    for (const QString &arg : args) {
        // Options may stand before or after the id. A second id or an unknown option throws
        // instead of being passed over, because this verb changes data.
        if (arg == QLatin1String("--simular"))
            opcoes.simular = true;
        else if (arg == QLatin1String("--repor-repetidos"))
            opcoes.repetidos_aceites = true;
        else if (arg.startsWith(QLatin1String("--")) || !id.isEmpty())
            throw UsoErrado();
        else
            id = arg.trimmed();
    }
    // The id was trimmed, so an argument made only of blanks counts as none.
    if (id.isEmpty())
        throw UsoErrado();
    const std::unique_ptr<Arquivo> arquivo = abrir_registo(QStringLiteral(": nada foi desfeito."));
    if (!arquivo)
        return 1;
    // Made before the work starts, so that its id can still be given when the undo stops halfway.
    const Operacao desfazimento = Operacao::nova();
    // The years undone before a failure stay undone, under this operation: the next run tells them as such.
    const QString parou = QStringLiteral("O desfazer parou nesta base de dados; as outras que já tinham sido "
                                         "desfeitas ficam assim. Operação: %1")
                              .arg(desfazimento.id);
    ResultadoDesfazer r;
    try {
        r = desfazer_operacao(*arquivo, id, desfazimento, opcoes);
    } catch (const FalhaArmazem &falha) {
        queixar_falhas({falha});
        queixar(parou);
        return 1;
    } catch (const FalhaServidor &falha) {
        queixar(*motivo_falha_servidor(falha) + u'.');
        queixar(parou);
        return 1;
    }
    // Said before the outcome, whichever it is; any failure here also makes every return below
    // give 1.
    queixar_falhas(r.falhas);
    // With unreadable databases the operation may be in one of them, so the second wording claims
    // only that it was not found in what could be read.
    if (!r.encontrada) {
        queixar(r.falhas.isEmpty()
                    ? QStringLiteral("A operação %1 não está no histórico: nada foi desfeito.").arg(id)
                    : QStringLiteral("A operação %1 não foi encontrada no histórico que foi possível ler: nada foi "
                                     "desfeito.")
                          .arg(id));
        return 1;
    }
    const QString nada_alterado =
        opcoes.simular ? QStringLiteral("Nada foi alterado (--simular).") : QStringLiteral("Nada foi alterado.");
    if (r.ja_desfeita()) {
        const QStringList por = r.desfeita_por();
        // For the ids A, B and C, mid(0, 2) joined gives "A, B", and the last is added as " e C":
        // "A, B e C". A single id takes the singular wording.
        dizer((por.size() == 1 ? QStringLiteral("A operação %1 já foi desfeita (pela operação %2). %3")
                               : QStringLiteral("A operação %1 já foi desfeita (pelas operações %2). %3"))
                  .arg(id,
                       por.size() == 1
                           ? por.first()
                           : por.mid(0, por.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" e ") + por.last(),
                       nada_alterado));
        // Repeating a finished undo is a success, unless some database could not be read and may
        // still hold rows of the operation.
        return r.falhas.isEmpty() ? 0 : 1;
    }
    // Only rows that were left are named here; the others show up in the totals. The repeated case
    // is tested first because it has its own option to offer, and it needs numero_antes to hold a
    // value.
    for (const Reversao &reversao : r.reversoes) {
        if (reversao.repetida)
            queixar(QStringLiteral("%1 não foi reposto: outro documento com o número %2 foi gravado no mesmo diário "
                                   "depois da operação (para o repor na mesma, use --repor-repetidos).")
                        .arg(documento(reversao.mudanca))
                        .arg(*reversao.mudanca.numero_antes));
        else if (reversao.deixada())
            queixar(QStringLiteral("%1 ficou como estava: %2.")
                        .arg(documento(reversao.mudanca), porque_ficou(reversao.agora)));
    }
    // What an earlier undo of the operation did (one that was stopped, say), told once per undo and entity-year
    // rather than row by row.
    for (const QString &anterior : r.desfeita_por()) {
        // Keeps the order in which the databases first appear; the map beside it sorts by key and
        // would lose that order.
        QStringList bases;
        QMap<QString, qsizetype> por_base;
        for (const Reversao &reversao : std::as_const(r.reversoes)) {
            if (reversao.desfeita_antes != anterior)
                continue;
            const QString base =
                QStringLiteral("%1, exercício %2").arg(reversao.mudanca.base_codigo, reversao.mudanca.base_exercicio);
            // Has to be tested before the count goes up, because ++ on a missing key inserts it
            // and the name would never reach the list.
            if (!por_base.contains(base))
                bases << base;
            ++por_base[base];
        }
        QStringList partes;
        for (const QString &base : std::as_const(bases))
            partes << QStringLiteral("%1 de %2").arg(por_base.value(base)).arg(base);
        // Two rows in one database and one in another give a total of 3 and the parts "2 de ..."
        // and "1 de ...". The sum starts from qsizetype(0) because accumulate adds in the type of
        // its start value.
        dizer(QStringLiteral("A operação %1 já tinha desfeito %2 alterações desta operação: %3.")
                  .arg(anterior)
                  .arg(std::accumulate(por_base.cbegin(), por_base.cend(), qsizetype(0)))
                  .arg(partes.join(QStringLiteral("; "))));
    }
    const qsizetype feitas = r.desfeitas();
    // Rows an earlier undo dealt with are not counted as work for this one: of 10 reversals with 4
    // undone before, the message says "de 6".
    const qsizetype por_fazer = r.reversoes.size() - r.desfeitas_antes();
    // In a simulation the same count tells what would be undone, and no operation id is shown
    // because none was recorded.
    if (opcoes.simular) {
        dizer(QStringLiteral("Seriam desfeitas %1 de %2 alterações da operação %3. %4")
                  .arg(feitas)
                  .arg(por_fazer)
                  .arg(id, nada_alterado));
    } else {
        dizer(QStringLiteral("Foram desfeitas %1 de %2 alterações da operação %3.").arg(feitas).arg(por_fazer).arg(id));
        // The undo is an operation in the history only when it changed something.
        if (feitas > 0)
            dizer(QStringLiteral("Operação: %1").arg(desfazimento.id));
        else
            dizer(nada_alterado);
    }
    // A failure outweighs rows left behind: with both, the status is 1, and 2 means that
    // everything was read but some rows stayed as they were.
    if (!r.falhas.isEmpty())
        return 1;
    return r.deixadas() > 0 ? 2 : 0;
}
