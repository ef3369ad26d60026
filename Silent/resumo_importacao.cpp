#include "resumo_importacao.h"

#include "falhas.h"

#include <QDir>

void ContagemImportacao::inicio(qint64 tamanho)
{
    resumo_.tamanho = tamanho;
}

void ContagemImportacao::registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha)
{
    ++resumo_.lidos;
    resumo_.bytes_lidos = lidos;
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
        ++resumo_.invalidos;
        break;
    case Desfecho::Falhado:
        ++resumo_.falhados;
        if (resumo_.primeiras_falhas.size() < ResumoImportacao::falhas_guardadas)
            resumo_.primeiras_falhas.append(
                {numero, falha ? motivo_falha(*falha) : QStringLiteral("motivo desconhecido")});
        break;
    }
}

void ContagemImportacao::entidades(qint64 adicionadas, const std::exception *falha)
{
    resumo_.entidades_adicionadas = adicionadas;
    if (falha)
        resumo_.falha_entidades = motivo_falha(*falha);
}

void ContagemImportacao::interrompida()
{
    resumo_.interrompida = true;
}

QString motivo_falha(const std::exception &e)
{
    const QString detalhe = QString::fromUtf8(e.what());
    const QString caminho = QDir::toNativeSeparators(ficheiro_da_falha(e));
    const QString ficheiro = caminho.isEmpty() ? QStringLiteral("o ficheiro") : QStringLiteral("o ficheiro ") + caminho;
    QString frase;
    switch (tipo_falha(e)) {
    case TipoFalha::Bloqueado:
        frase = ficheiro + QStringLiteral(" está bloqueado por outro programa");
        break;
    case TipoFalha::Ilegivel:
        frase = ficheiro + QStringLiteral(" não pode ser aberto nem lido");
        break;
    case TipoFalha::NaoEBaseDeDados:
        frase = ficheiro + QStringLiteral(" não é uma base de dados ou está danificado");
        break;
    case TipoFalha::CodigoRecusado:
        return QStringLiteral("o código da entidade não pode conter barras nem dois pontos: ") + detalhe;
    case TipoFalha::LigacaoSimbolica:
        frase = ficheiro + QStringLiteral(" é uma ligação simbólica e nada é escrito através dela");
        break;
    case TipoFalha::SemEspaco:
        frase = QStringLiteral("o disco está cheio (ao escrever %1)").arg(caminho.isEmpty() ? ficheiro : caminho);
        break;
    case TipoFalha::SemPermissao:
        frase = QStringLiteral("não há permissão para escrever ") + ficheiro;
        break;
    case TipoFalha::EmUsoNoModoLocal:
        frase = ficheiro + QStringLiteral(" está aberto por outro programa no modo de disco local e a pasta de dados"
                                          " está a ser usada através da rede");
        break;
    case TipoFalha::Outra:
        return caminho.isEmpty() ? detalhe : caminho + QStringLiteral(": ") + detalhe;
    }
    return detalhe.isEmpty() ? frase : frase + QStringLiteral(" (") + detalhe + u')';
}

QStringList linhas_contagem(const ResumoImportacao &r)
{
    return {
        QStringLiteral("Registos lidos: %1").arg(r.lidos),
        QStringLiteral("Documentos novos: %1").arg(r.novos),
        QStringLiteral("Localizações atualizadas: %1").arg(r.atualizados),
        QStringLiteral("Sem alterações: %1").arg(r.inalterados),
        QStringLiteral("Ignorados por serem inválidos: %1").arg(r.invalidos),
        QStringLiteral("Falhados: %1").arg(r.falhados),
        QStringLiteral("Entidades adicionadas: %1").arg(r.entidades_adicionadas),
    };
}

QStringList linhas_falhas(const ResumoImportacao &r, qsizetype maximo)
{
    QStringList linhas;
    if (r.falha_entidades)
        linhas << QStringLiteral("As novas entidades não foram registadas: ") + *r.falha_entidades;
    const qsizetype mostradas = std::min(maximo, r.primeiras_falhas.size());
    for (qsizetype i = 0; i < mostradas; ++i) {
        const FalhaRegisto &f = r.primeiras_falhas[i];
        linhas << QStringLiteral("Registo %1: %2").arg(f.numero).arg(f.motivo);
    }
    if (r.falhados > mostradas)
        linhas << QStringLiteral("... e mais %1 registos falhados.").arg(r.falhados - mostradas);
    return linhas;
}

QString texto_resumo_lote(const ResumoImportacao &r)
{
    const QString primeira = r.interrompida ? QStringLiteral("A importação foi interrompida e nem tudo foi gravado.")
                                            : QStringLiteral("A importação terminou, mas nem tudo foi gravado.");
    return (QStringList{primeira} + linhas_contagem(r) + linhas_falhas(r)).join(u'\n') + u'\n';
}
