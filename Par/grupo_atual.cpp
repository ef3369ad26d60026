// SPDX-License-Identifier: GPL-3.0-or-later
#include "grupo_atual.h"

#include "base_documentos.h"
#include "caminhos.h"

#include "arquivo_atual.h"
#include "falhas.h"
#include "frases_falhas.h"
#include "texto.h"

#include <QFileInfo>

// Normalises the typed code and selector texts once, into a group that every later step uses as
// its key. Each call that needs documents opens the database through the current archive, on files
// or on the server, and short or refused codes yield a null connection instead of an error. Other
// store failures pass through to the caller.
QString codigo_recusado_porque(const QString &codigo)
{
    const QString code = code_text(codigo);
    // Length is tested after trimming, so " ab " counts as 2 and is refused here, before the
    // file-name check.
    if (character_count(code) < 3)
        return QStringLiteral("O código da entidade deve ter pelo menos 3 caracteres.");
    try {
        verificar_codigo(code);
    } catch (const CodigoRecusado &) {
        return frase_falha(TipoFalha::CodigoRecusado).frase;
    }
    return {};
}

GrupoAtual::GrupoAtual(const QString &codigo_escrito, const QString &exercicio, const QString &mes,
                       const QString &diario)
    : grupo_{code_text(codigo_escrito), trimmed_text(exercicio), trimmed_text(mes), trimmed_text(diario)}
{
}

QString registo_aguardado()
{
    if (arquivo_atual().no_servidor())
        return QStringLiteral("das entidades no servidor");
    return QFileInfo(ENTIDADES_FILE).fileName();
}

QString base_aguardada(const QString &codigo, const QString &exercicio)
{
    if (arquivo_atual().no_servidor())
        return QStringLiteral("%1 de %2 no servidor").arg(codigo, exercicio);
    return QFileInfo(db_file_path(codigo, exercicio)).fileName();
}

QString GrupoAtual::base_aguardada() const
{
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no arguments.
    return ::base_aguardada(grupo_.codigo, grupo_.exercicio);
}

bool GrupoAtual::codigo_completo() const
{
    return character_count(grupo_.codigo) >= 3;
}

std::unique_ptr<ArmazemDocumentos> GrupoAtual::connect_db() const
{
    if (!codigo_completo())
        return nullptr;
    try {
        return arquivo_atual().abrir_base(grupo_.codigo, grupo_.exercicio);
    } catch (const CodigoRecusado &) {
        // A slash, backslash or colon in the code: there is no such database, and nothing to tell.
        return nullptr;
    }
}

QList<LinhaDocumento> GrupoAtual::linhas() const
{
    // Null covers both an incomplete and a refused code, so either gives an empty list.
    const auto conn = connect_db();
    return conn ? conn->select_linhas(grupo_) : QList<LinhaDocumento>{};
}

bool GrupoAtual::numero_listado(ArmazemDocumentos &conn, qint64 numero) const
{
    return conn.find_doc_location({grupo_, numero}).has_value();
}

ResultadoRemocao GrupoAtual::apagar(ArmazemDocumentos &conn, const LinhaDocumento &linha) const
{
    // The group is not consulted here: `conn` must already be the database that holds `linha`.
    return conn.delete_row(linha);
}
