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
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {

// A row as a person finds it: its number and where it is filed.
QString documento(const MudancaHistorico &m)
{
    const qint64 numero = m.numero_depois ? *m.numero_depois : m.numero_antes.value_or(0);
    return QStringLiteral("O documento %1 de %2, exercício %3, mês %4, diário %5 (id %6)")
        .arg(numero)
        .arg(m.entidade, m.exercicio, m.mes, m.diario)
        .arg(m.id);
}

// Why a row was left: what it holds now, since the operation.
QString porque_ficou(const std::optional<Documento> &agora)
{
    if (!agora)
        return QStringLiteral("foi apagado depois da operação");
    return QStringLiteral("foi alterado depois da operação e tem agora o número %1 e a localização \"%2\"")
        .arg(agora->numero)
        .arg(agora->loc_url);
}

} // namespace

int comando_historico(const QStringList &args)
{
    FiltroHistorico filtro;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &opcao = args[i];
        if (i + 1 >= args.size() || !opcao.startsWith(QLatin1String("--")))
            throw UsoErrado();
        const QString valor = args[++i];
        if (opcao == QLatin1String("--entidade")) {
            filtro.entidade = valor.trimmed();
        } else if (opcao == QLatin1String("--exercicio")) {
            if (!QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(valor).hasMatch()) {
                queixar(QStringLiteral("Exercício inválido: %1 (escreva o ano, por exemplo 2024).").arg(valor));
                return 1;
            }
            filtro.exercicio = valor;
        } else if (opcao == QLatin1String("--desde")) {
            if (!QDate::fromString(valor, QStringLiteral("yyyy-MM-dd")).isValid()) {
                queixar(QStringLiteral("Data inválida: %1 (escreva-a como AAAA-MM-DD).").arg(valor));
                return 1;
            }
            filtro.desde = valor;
        } else if (opcao == QLatin1String("--operacao")) {
            filtro.operacao = valor.trimmed();
        } else {
            queixar(QStringLiteral("Opção desconhecida: %1").arg(opcao));
            return 1;
        }
    }
    const std::unique_ptr<Arquivo> arquivo = abrir_registo(QStringLiteral(": o histórico não foi lido."));
    if (!arquivo)
        return 1;
    ResultadoHistorico historico;
    try {
        historico = arquivo->historico(filtro);
    } catch (const FalhaArmazem &falha) {
        // The data folder itself could not be listed: nothing was read.
        queixar_falhas({falha});
        queixar(QStringLiteral("O histórico não foi lido."));
        return 1;
    }
    // Line by line, so that a long history is never held twice.
    const auto escrever = [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    };
    escrever(csv_cabecalho_historico());
    for (const MudancaHistorico &m : std::as_const(historico.mudancas))
        escrever(csv_linha_historico(m));
    std::fflush(stdout);
    queixar_falhas(historico.falhas);
    if (!historico.falhas.isEmpty()) {
        queixar(QStringLiteral("O histórico destas bases de dados não foi lido; o das outras está acima."));
        return 1;
    }
    return 0;
}

int comando_desfazer(const QStringList &args)
{
    QString id;
    bool simular = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--simular"))
            simular = true;
        else if (arg.startsWith(QLatin1String("--")) || !id.isEmpty())
            throw UsoErrado();
        else
            id = arg.trimmed();
    }
    if (id.isEmpty())
        throw UsoErrado();
    const std::unique_ptr<Arquivo> arquivo = abrir_registo(QStringLiteral(": nada foi desfeito."));
    if (!arquivo)
        return 1;
    const Operacao desfazimento = Operacao::nova();
    ResultadoDesfazer r;
    try {
        r = desfazer_operacao(*arquivo, id, desfazimento, simular);
    } catch (const FalhaArmazem &falha) {
        queixar_falhas({falha});
        queixar(QStringLiteral("O desfazer parou nesta base de dados; as outras que já tinham sido desfeitas ficam "
                               "assim. Operação: %1")
                    .arg(desfazimento.id));
        return 1;
    }
    queixar_falhas(r.falhas);
    if (!r.encontrada) {
        queixar(r.falhas.isEmpty()
                    ? QStringLiteral("A operação %1 não está no histórico: nada foi desfeito.").arg(id)
                    : QStringLiteral("A operação %1 não foi encontrada no histórico que foi possível ler: nada foi "
                                     "desfeito.")
                          .arg(id));
        return 1;
    }
    for (const Reversao &reversao : r.reversoes) {
        if (!reversao.desfeita)
            queixar(QStringLiteral("%1 ficou como estava: %2.")
                        .arg(documento(reversao.mudanca), porque_ficou(reversao.agora)));
    }
    const qsizetype feitas = r.reversoes.size() - r.deixadas();
    if (simular) {
        dizer(QStringLiteral("Seriam desfeitas %1 de %2 alterações da operação %3. Nada foi alterado (--simular).")
                  .arg(feitas)
                  .arg(r.reversoes.size())
                  .arg(id));
    } else {
        dizer(QStringLiteral("Foram desfeitas %1 de %2 alterações da operação %3.")
                  .arg(feitas)
                  .arg(r.reversoes.size())
                  .arg(id));
        dizer(QStringLiteral("Operação: %1").arg(desfazimento.id));
    }
    if (!r.falhas.isEmpty())
        return 1;
    return r.deixadas() > 0 ? 2 : 0;
}
