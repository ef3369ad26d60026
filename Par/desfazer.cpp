#include "desfazer.h"

#include "arquivo_atual.h"

void Desfazer::apagadas(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas)
{
    grupo_ = grupo;
    linhas_ = linhas;
}

QList<LinhaDocumento> Desfazer::desfazer()
{
    if (linhas_.isEmpty())
        return {};
    arquivo_atual().abrir_base(grupo_.codigo, grupo_.exercicio)->restore_rows(grupo_, linhas_);
    return std::exchange(linhas_, {});
}
