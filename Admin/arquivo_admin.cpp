// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_admin.h"

#include "caminhos.h"
#include "consola.h"
#include "falhas.h"
#include "ficheiros.h"
#include "frases_falhas.h"

#ifdef CARTULO_SERVIDOR
#include "arquivo_da_pasta.h"
#else
#include "arquivo_pasta.h"

#include <QFileInfo>
#endif

// Opens the register the admin verbs work through, and puts storage failures into words on
// standard error. The build decides what can be opened: with CARTULO_SERVIDOR the choice is left
// to abrir_arquivo_da_pasta, otherwise only the folder's own files. A null result means the reason
// has already been said, so callers just return 1.
std::unique_ptr<Arquivo> abrir_registo(const QString &nada_feito)
{
#ifdef CARTULO_SERVIDOR
    try {
        return abrir_arquivo_da_pasta();
    } catch (const FalhaServidor &e) {
        queixar(*motivo_falha_servidor(e) + nada_feito);
        return nullptr;
    }
#else
    // Without this test the folder's files would be opened as if they were the register, which is
    // on the server.
    if (ha_entrada(servidor_json_path())) {
        queixar(QStringLiteral("O registo desta pasta está no servidor indicado em %1, e esta versão do Cartulo não "
                               "liga a servidores%2")
                    .arg(nativo(servidor_json_path()), nada_feito));
        return nullptr;
    }
    return std::make_unique<ArquivoPasta>();
#endif
}

void queixar_falhas(const QList<FalhaArmazem> &falhas)
{
    for (const FalhaArmazem &falha : falhas)
        queixar(QStringLiteral("%1: %2 (%3)")
                    .arg(nativo(falha.ficheiro()), frase_falha(falha.tipo(), falha.ficheiro()).oracao, falha.what()));
}
