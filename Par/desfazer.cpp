#include "desfazer.h"

#include "arquivo_atual.h"

void Desfazer::apagadas(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas)
{
    grupo_ = grupo;
    linhas_ = linhas;
}

Desfazer::Reposicao Desfazer::desfazer(bool repetidos_aceites)
{
    if (linhas_.isEmpty())
        return {};
    const QList<qint64> repetidos =
        arquivo_atual().abrir_base(grupo_.codigo, grupo_.exercicio)->restore_rows(grupo_, linhas_, repetidos_aceites);
    if (!repetidos.isEmpty())
        return {{}, repetidos};
    return {std::exchange(linhas_, {}), {}};
}
