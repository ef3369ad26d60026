#include "historico_ficheiros.h"

#include "base_documentos.h"
#include "falhas_sqlite.h"
#include "ligacao.h"
#include "procura_ficheiros.h"
#include "texto.h"

#include <QFileInfo>

#include <SQLiteCpp/Statement.h>

#include <string>

namespace {

QString texto(const SQLite::Column &coluna)
{
    return coluna.isNull() ? QString() : QString::fromUtf8(coluna.getText());
}

std::optional<qint64> numero(const SQLite::Column &coluna)
{
    return coluna.isNull() ? std::nullopt : std::optional<qint64>(coluna.getInt64());
}

// One database's changes that the filter asks for, in the order they were made.
QList<MudancaHistorico> historico_da_base(const BaseDoAno &base, const FiltroHistorico &filtro)
{
    // The code as the file is named, which is how the year's database is opened again.
    const QString nome = QFileInfo(base.path).completeBaseName();
    const QString codigo = nome.left(nome.lastIndexOf(QLatin1Char('_')));
    QList<MudancaHistorico> mudancas;
    std::optional<SQLite::Database> db = abrir_leitura(base.path);
    if (!db)
        return mudancas;
    try {
        if (!db->tableExists("historico"))
            return mudancas;
        std::string sql = std::string("SELECT ") + colunas_historico + " FROM historico WHERE 1 = 1";
        if (!filtro.operacao.isEmpty())
            sql += " AND operacao = :operacao";
        if (!filtro.desde.isEmpty())
            sql += " AND quando >= :desde";
        SQLite::Statement linhas(*db, sql + " ORDER BY seq");
        if (!filtro.operacao.isEmpty())
            linhas.bind(":operacao", filtro.operacao.toStdString());
        if (!filtro.desde.isEmpty())
            linhas.bind(":desde", filtro.desde.toStdString());
        while (linhas.executeStep()) {
            MudancaHistorico m;
            m.operacao = texto(linhas.getColumn(0));
            m.quando = texto(linhas.getColumn(1));
            m.utilizador = texto(linhas.getColumn(2));
            m.computador = texto(linhas.getColumn(3));
            m.programa = texto(linhas.getColumn(4));
            m.acao = texto(linhas.getColumn(5));
            m.base_codigo = codigo;
            m.base_exercicio = base.exercicio;
            m.entidade = texto(linhas.getColumn(6));
            m.exercicio = texto(linhas.getColumn(7));
            m.mes = texto(linhas.getColumn(8));
            m.diario = texto(linhas.getColumn(9));
            m.id = linhas.getColumn(10).getInt64();
            m.numero_antes = numero(linhas.getColumn(11));
            m.local_antes = texto(linhas.getColumn(12));
            m.numero_depois = numero(linhas.getColumn(13));
            m.local_depois = texto(linhas.getColumn(14));
            mudancas.append(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, base.path);
    }
    return mudancas;
}

} // namespace

ResultadoHistorico historico_dos_ficheiros(const FiltroHistorico &filtro)
{
    ResultadoHistorico resultado;
    const QStringList codigos = filtro.entidade.isEmpty() ? codigos_com_bases() : QStringList{upper_text(filtro.entidade)};
    for (const QString &codigo : codigos) {
        for (const BaseDoAno &base : bases_da_entidade(codigo)) {
            if (!filtro.exercicio.isEmpty() && base.exercicio != filtro.exercicio)
                continue;
            try {
                resultado.mudancas += historico_da_base(base, filtro);
            } catch (const FalhaArmazem &falha) {
                resultado.falhas.append(falha);
            }
        }
    }
    ordenar_historico(resultado.mudancas);
    return resultado;
}
