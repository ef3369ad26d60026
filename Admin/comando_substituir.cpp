// SPDX-License-Identifier: GPL-3.0-or-later
#include "comando_substituir.h"

#include "arquivo_admin.h"
#include "caminhos.h"
#include "consola.h"
#include "falhas.h"
#include "ficheiros.h"
#include "frases_falhas.h"
#include "substituicao.h"
#include "verbo.h"

#include <memory>
#include <optional>

// Replaces the start of the documents' locations in steps that go from harmless to lasting. First
// a plan is made by reading, and a database that cannot be read ends the command there; then the
// old locations are written to a file; only then are the changes applied, under a new operation
// whose id `desfazer` takes. A simulation stops after the plan.
int comando_substituir(const QStringList &args)
{
    QStringList posicionais;
    std::optional<QString> entidade;
    bool simular = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--simular")) {
            simular = true;
        } else if (args[i] == QLatin1String("--entidade") && i + 1 < args.size()) {
            entidade = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            // An `--entidade` in last place, with no value after it, also ends up here.
            queixar(QStringLiteral("Opção desconhecida: %1").arg(args[i]));
            return 1;
        } else {
            posicionais << args[i];
        }
    }
    // ANTIGO cannot be empty because every location starts with the empty text; NOVO may be.
    if (posicionais.size() != 2 || posicionais[0].isEmpty())
        throw UsoErrado();
    const std::unique_ptr<Arquivo> arquivo = abrir_registo(QStringLiteral(": nada foi alterado."));
    if (!arquivo)
        return 1;
    PlanoSubstituicao plano;
    QList<FalhaArmazem> falhas;
    qint64 alterados = 0;
    try {
        plano = planear_substituicao(*arquivo, posicionais[0], posicionais[1], entidade, comparacao_do_sistema());
    } catch (const FalhaServidor &e) {
        queixar(*motivo_falha_servidor(e) + QStringLiteral(": nada foi alterado."));
        return 1;
    }
    for (const FalhaArmazem &falha : plano.falhas)
        queixar(QStringLiteral("%1: não pôde ser lido (%2)").arg(nativo(falha.ficheiro()), falha.what()));
    // An incomplete plan is not applied: some databases would get the new locations and the unread
    // ones would keep the old.
    if (!plano.falhas.isEmpty())
        return 1;
    dizer(QStringLiteral("%1 documentos têm a localização a começar por %2; %3 dos novos caminhos existem.")
              .arg(plano.alteracoes.size())
              .arg(posicionais[0])
              .arg(plano.novos_existentes));
    if (simular) {
        dizer(QStringLiteral("Nada foi alterado (--simular)."));
        return 0;
    }
    // Leaves before the record file and the operation are made, so a run with nothing to change
    // leaves neither behind.
    if (plano.alteracoes.isEmpty())
        return 0;
    // The locations as they were, kept as a record beside the data; the history is the way back.
    const QString registo = ficheiro_para_desfazer();
    // Must come before the changes: if the writing throws, nothing has been altered yet.
    write_file_atomically(registo, csv_para_desfazer(plano));
    const Operacao operacao = Operacao::nova();
    const QString para_desfazer =
        QStringLiteral("Cartulo3_Admin desfazer %1 repõe as localizações anteriores.").arg(operacao.id);
    try {
        alterados = aplicar_substituicao(*arquivo, plano, operacao, falhas);
    } catch (const FalhaServidor &e) {
        // Part of the changes may already be in, so the operation's id is given here too for
        // undoing them.
        queixar(*motivo_falha_servidor(e) + QStringLiteral(": a substituição parou a meio. ") + para_desfazer);
        dizer(QStringLiteral("Operação: %1").arg(operacao.id));
        return 1;
    }
    dizer(QStringLiteral("Foram alteradas %1 localizações. As anteriores ficaram registadas em %2; ")
              .arg(alterados)
              .arg(nativo(registo)) +
          para_desfazer);
    for (const FalhaArmazem &falha : falhas)
        queixar(QStringLiteral("%1: nada foi alterado (%2)").arg(nativo(falha.ficheiro()), falha.what()));
    // Of 10 planned and 7 altered, 3 were changed by others. With failures the shortfall would
    // include the rows of the failed databases, so it is not put down to other programs.
    if (alterados < plano.alteracoes.size() && falhas.isEmpty())
        queixar(QStringLiteral("%1 localizações foram alteradas por outro programa entretanto e ficaram como estavam.")
                    .arg(plano.alteracoes.size() - alterados));
    // Kept as the last line on standard output, as the help promises.
    dizer(QStringLiteral("Operação: %1").arg(operacao.id));
    return falhas.isEmpty() ? 0 : 1;
}
