// SPDX-License-Identifier: GPL-3.0-or-later
#include "resumo_importacao.h"

#include "destino_importacao.h"
#include "falhas_sqlite.h"
#include "frases_falhas.h"

#include <QDir>

// Tallies what an import reports and turns the tally into Portuguese text. ContagemImportacao adds
// each outcome to `resumo_` and keeps only the first reasons, so a file full of bad records does
// not make the lists grow without end. Failures are worded by motivo_falha() as they arrive,
// because the summary holds strings and not exceptions. The remaining functions only read a
// summary: the linhas_ ones build lists of lines, which texto_resumo_lote() and
// texto_ignorados_lote() join under a first sentence.
void ContagemImportacao::inicio(qint64 tamanho)
{
    resumo_.tamanho = tamanho;
}

void ContagemImportacao::registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha)
{
    ++resumo_.lidos;
    resumo_.bytes_lidos = lidos;
    // Whatever the outcome, it ends the wait that aguardando() noted.
    resumo_.aguardando.reset();
    switch (desfecho) {
    case Desfecho::Novo:
        ++resumo_.novos;
        break;
    case Desfecho::Atualizado:
        ++resumo_.atualizados;
        break;
    case Desfecho::Inalterado:
        ++resumo_.inalterados;
        break;
    case Desfecho::Invalido:
        // An invalid record that comes without a reason is counted but not listed, unlike a failed
        // one, which gets a stock reason.
        ++resumo_.invalidos;
        if (falha && resumo_.primeiros_invalidos.size() < ResumoImportacao::falhas_guardadas)
            resumo_.primeiros_invalidos.append({numero, QString::fromUtf8(falha->what())});
        break;
    case Desfecho::Falhado:
        ++resumo_.falhados;
        if (resumo_.primeiras_falhas.size() < ResumoImportacao::falhas_guardadas)
            resumo_.primeiras_falhas.append(
                {numero, falha ? motivo_falha(*falha) : QStringLiteral("motivo desconhecido")});
        break;
    case Desfecho::Incerto:
        // Uncertain records share primeiras_falhas and its 20 places with the failed ones, which
        // is why linhas_falhas() adds the two counts.
        ++resumo_.incertos;
        if (resumo_.primeiras_falhas.size() < ResumoImportacao::falhas_guardadas)
            resumo_.primeiras_falhas.append(
                {numero, QStringLiteral("pode não ter ficado gravado, pois a ligação ao servidor perdeu-se antes de "
                                        "o confirmar: ") +
                             (falha ? motivo_falha(*falha) : QStringLiteral("motivo desconhecido"))});
        break;
    }
}

void ContagemImportacao::entidades(qint64 adicionadas, const QStringList &por_registar, const std::exception *falha)
{
    resumo_.entidades_adicionadas = adicionadas;
    // The full count is kept beside the shortened list so that linhas_falhas() can tell how many
    // codes are left out: of 25 codes, 20 are named and 5 counted.
    resumo_.total_por_registar = por_registar.size();
    resumo_.entidades_por_registar = por_registar.mid(0, ResumoImportacao::falhas_guardadas);
    if (falha)
        resumo_.falha_entidades = motivo_falha(*falha);
}

void ContagemImportacao::aguardando(const QString &ficheiro)
{
    resumo_.aguardando = ficheiro;
}

void ContagemImportacao::interrompida()
{
    resumo_.interrompida = true;
}

QString motivo_falha(const std::exception &e)
{
    // A failure that motivo_falha_servidor() can word is returned as it stands, before any wording
    // about files is tried.
    if (const auto servidor = motivo_falha_servidor(e))
        return *servidor;
    const QString detalhe = QString::fromUtf8(e.what());
    const QString caminho = QDir::toNativeSeparators(ficheiro_da_falha(e));
    const TipoFalha tipo = tipo_falha(e);
    // Of any other failure, the system's or the engine's own text is all there is to say.
    if (tipo == TipoFalha::Outra)
        return caminho.isEmpty() ? detalhe : caminho + QStringLiteral(": ") + detalhe;
    const QString oracao = frase_falha(tipo, ficheiro_da_falha(e)).oracao;
    // A refused code concerns no file: the code follows.
    if (tipo == TipoFalha::CodigoRecusado)
        return oracao + QStringLiteral(": ") + detalhe;
    const QString frase = QStringLiteral("o ficheiro ") + (caminho.isEmpty() ? QString() : caminho + u' ') + oracao;
    // A known defect takes the place of the exception's own text in the brackets; with neither,
    // the sentence stands without brackets.
    if (const auto defeito = defeito_da_falha(e))
        return frase + QStringLiteral(" (") + *defeito + u')';
    return detalhe.isEmpty() ? frase : frase + QStringLiteral(" (") + detalhe + u')';
}

QStringList linhas_contagem(const ResumoImportacao &r)
{
    QStringList linhas{
        QStringLiteral("Registos lidos: %1").arg(r.lidos),
        QStringLiteral("Documentos novos: %1").arg(r.novos),
        QStringLiteral("Localizações atualizadas: %1").arg(r.atualizados),
        QStringLiteral("Sem alterações: %1").arg(r.inalterados),
        QStringLiteral("Ignorados por serem inválidos: %1").arg(r.invalidos),
        QStringLiteral("Falhados: %1").arg(r.falhados),
        QStringLiteral("Entidades adicionadas: %1").arg(r.entidades_adicionadas),
    };
    // Position 6 falls between the failed records and the entities, so it must change whenever
    // lines are added or removed above that point.
    if (r.incertos > 0)
        linhas.insert(6, QStringLiteral("Talvez gravados (ligação perdida antes de o servidor confirmar): %1 "
                                        "(importe o ficheiro de novo para os gravar com certeza)")
                             .arg(r.incertos));
    return linhas;
}

QStringList linhas_falhas(const ResumoImportacao &r, qsizetype maximo)
{
    QStringList linhas;
    // The registry failure comes first and does not count towards `maximo`, which limits the
    // records alone.
    if (r.falha_entidades) {
        QString quais = r.entidades_por_registar.join(QStringLiteral(", "));
        if (r.total_por_registar > r.entidades_por_registar.size())
            quais += QStringLiteral(" e mais %1").arg(r.total_por_registar - r.entidades_por_registar.size());
        linhas << QStringLiteral("As novas entidades %1 não foram registadas: ").arg(quais) + *r.falha_entidades;
    }
    const qsizetype mostradas = std::min(maximo, r.primeiras_falhas.size());
    for (qsizetype i = 0; i < mostradas; ++i) {
        const FalhaRegisto &f = r.primeiras_falhas[i];
        // The number is filled in first, since digits cannot form a place marker; the reason goes
        // in last, so a percent sign in it is left alone.
        linhas << QStringLiteral("Registo %1: %2").arg(f.numero).arg(f.motivo);
    }
    // With 30 failed records, 2 uncertain ones and 20 shown, the line speaks of 12 more.
    if (r.falhados + r.incertos > mostradas)
        linhas << QStringLiteral("... e mais %1 registos falhados.").arg(r.falhados + r.incertos - mostradas);
    return linhas;
}

QString texto_resumo_lote(const ResumoImportacao &r)
{
    const QString primeira = r.interrompida ? QStringLiteral("A importação foi interrompida e nem tudo foi gravado.")
                                            : QStringLiteral("A importação terminou, mas nem tudo foi gravado.");
    // join() puts line feeds only between the lines, so the last one gets its own here.
    return (QStringList{primeira} + linhas_contagem(r) + linhas_falhas(r)).join(u'\n') + u'\n';
}

QStringList linhas_invalidos(const ResumoImportacao &r, qsizetype maximo)
{
    QStringList linhas;
    const qsizetype mostrados = std::min(maximo, r.primeiros_invalidos.size());
    for (qsizetype i = 0; i < mostrados; ++i) {
        const FalhaRegisto &f = r.primeiros_invalidos[i];
        linhas << QStringLiteral("Registo %1: %2").arg(f.numero).arg(f.motivo);
    }
    // Invalid records that came without a reason are missing from the list but are part of
    // r.invalidos, so they are counted here.
    if (r.invalidos > mostrados)
        linhas << QStringLiteral("... e mais %1 registos inválidos.").arg(r.invalidos - mostrados);
    return linhas;
}

QString texto_ignorados_lote(const ResumoImportacao &r)
{
    const QString primeira = QStringLiteral("A importação terminou, mas alguns registos foram ignorados por serem "
                                            "inválidos.");
    return (QStringList{primeira} + linhas_contagem(r) + linhas_invalidos(r)).join(u'\n') + u'\n';
}

QString texto_nada_valido(const ResumoImportacao &r)
{
    // The sentence holds only when nada_valido() is true; the caller has to make sure of that, as
    // nothing is tested here.
    QString text = QStringLiteral("Nenhum dos %1 registos do ficheiro é válido; nada foi importado.").arg(r.lidos);
    // The first listed reason serves as a sample; when no invalid record brought one, the text
    // ends with the count.
    if (!r.primeiros_invalidos.isEmpty())
        text += QStringLiteral(" Registo %1: %2")
                    .arg(r.primeiros_invalidos.first().numero)
                    .arg(r.primeiros_invalidos.first().motivo);
    return text + u'\n';
}
