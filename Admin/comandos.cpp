// SPDX-License-Identifier: GPL-3.0-or-later
#include "comandos.h"

#include "bibliotecas.h"
#include "caminhos.h"
#include "comando_historico.h"
#include "comando_procurar.h"
#include "comando_servidor.h"
#include "comando_substituir.h"
#include "consola.h"
#include "copia.h"
#include "falhas.h"
#include "ficheiros.h"
#include "frases_falhas.h"
#include "frases_reposicao.h"
#include "plataforma.h"
#include "verbo.h"
#include "verificacao.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

// The folder's copies and checks work on its files; when the register is on a server those are not the register,
// and a copy or a check of them would look like one of it. Says so and returns true.
bool registo_no_servidor(const QString &o_que)
{
    if (!ha_entrada(servidor_json_path()))
        return false;
    // o_que continues the sentence after "e", so callers pass a clause with its own full stop,
    // such as "nenhuma cópia foi feita."
    queixar(QStringLiteral("O registo desta pasta está no servidor indicado em %1: os ficheiros da pasta não são o "
                           "registo, e %2 O servidor guarda-se com pg_dump (veja o README).")
                .arg(nativo(servidor_json_path()), o_que));
    return true;
}

// Copies the data folder into a new folder inside args[0], which the verb table's one declared
// argument provides. The outcome is read from r.pasta: empty when no copy was made.
int comando_copia(const QStringList &args)
{
    if (registo_no_servidor(QStringLiteral("nenhuma cópia foi feita.")))
        return 1;
    const ResultadoCopia r = copiar_dados(args[0]);
    // Leftovers of other, unfinished copies are only pointed out; they do not change the exit
    // status.
    for (const QString &pasta : r.incompletas)
        queixar(QStringLiteral("A pasta %1 é de uma cópia que não terminou: não é uma cópia e pode ser apagada.")
                    .arg(nativo(pasta)));
    for (const QString &problema : r.problemas)
        queixar(problema);
    // Two endings for a failed copy: with restos empty nothing stayed in the destination,
    // otherwise the leftover folder is named so that nobody takes it for a copy.
    if (r.pasta.isEmpty()) {
        queixar(r.restos.isEmpty()
                    ? QStringLiteral("A cópia não foi feita: %1 problema(s). Nada ficou em %2.")
                          .arg(r.problemas.size())
                          .arg(nativo(QDir::cleanPath(QFileInfo(args[0]).absoluteFilePath())))
                    : QStringLiteral("A cópia não foi feita: %1 problema(s). O que chegou a ser escrito ficou em %2, "
                                     "que não é uma cópia e pode ser apagada.")
                          .arg(r.problemas.size())
                          .arg(nativo(r.restos)));
        return 1;
    }
    dizer(QStringLiteral("Cópia feita em %1: %2 ficheiros, dos quais %3 bases de dados com %4 documentos.")
              .arg(nativo(r.pasta))
              .arg(r.ficheiros)
              .arg(r.bases)
              .arg(r.documentos));
    for (const QString &aviso : r.avisos)
        queixar(aviso);
    // The copy is usable, yet the status is 1: some files could not be read as databases and went
    // in unchanged, which whoever runs this from a script should hear about.
    if (!r.avisos.isEmpty()) {
        queixar(QStringLiteral("A cópia está completa, mas %1 ficheiro(s) da pasta de dados não são bases de dados "
                               "que se possam ler e foram copiados tal como estão.")
                    .arg(r.avisos.size()));
        return 1;
    }
    return 0;
}

// The verb table sets no argument count for this verb, so it checks its own. Nothing in the result
// is tested as a failure: repor_dados has to throw to report one, and run_admin then says it.
int comando_repor(const QStringList &args)
{
    QString origem;
    bool sem_prova = false;
    for (const QString &arg : args) {
        // A second `--sem-prova` fails this test and, because of its dashes, the next one too, so
        // it ends as a usage error, as does a second origin.
        if (arg == QLatin1String("--sem-prova") && !sem_prova)
            sem_prova = true;
        else if (origem.isNull() && !arg.startsWith(QLatin1String("--")))
            origem = arg;
        else
            throw UsoErrado{};
    }
    if (origem.isNull())
        throw UsoErrado{};
    if (registo_no_servidor(QStringLiteral("nada foi reposto.")))
        return 1;
    const ResultadoReposicao r = repor_dados(origem, sem_prova);
    // Files found with the copy but not in its manifest are named and left out; the restore still
    // counts as done.
    for (const QString &nota : r.notas)
        queixar(QStringLiteral("%1 não faz parte da cópia (não está no manifesto dela) e não foi reposto.").arg(nota));
    if (sem_prova)
        dizer(QStringLiteral("Reposto sem prova de que a cópia está completa (--sem-prova): corra Cartulo3_Admin "
                             "verificar e confira os dados."));
    // Empty when no earlier data had to be put aside, and then there is nothing to say.
    if (!r.posta_de_lado.isEmpty())
        dizer(QStringLiteral("Os dados que estavam em %1 foram postos de lado em %2.")
                  .arg(nativo(BASE_DIR), nativo(r.posta_de_lado)));
    dizer(QStringLiteral("Dados repostos a partir de %1: %2 ficheiros.").arg(nativo(origem)).arg(r.ficheiros));
    return 0;
}

// Leaves the checking to verificar_dados and tells every problem before the total. Any problem
// gives 1; the closing sentence with the counts is only for a folder that has none.
int comando_verificar(const QStringList &)
{
    if (registo_no_servidor(QStringLiteral("não foram verificados.")))
        return 1;
    const ResultadoVerificacao r = verificar_dados();
    for (const QString &problema : r.problemas)
        queixar(problema);
    if (!r.problemas.isEmpty()) {
        queixar(QStringLiteral("%1 problema(s) encontrado(s) em %2.").arg(r.problemas.size()).arg(nativo(BASE_DIR)));
        return 1;
    }
    // Only exactly 1 takes the singular, so a folder with none says "0 bases de dados".
    const QString bases =
        r.bases == 1 ? QStringLiteral("1 base de dados") : QStringLiteral("%1 bases de dados").arg(r.bases);
    const QString documentos =
        r.documentos == 1 ? QStringLiteral("1 documento") : QStringLiteral("%1 documentos").arg(r.documentos);
    dizer(QStringLiteral("Sem problemas: %1 com %2, entidades e última sessão em %3.")
              .arg(bases, documentos, nativo(BASE_DIR)));
    return 0;
}

// Builds the whole text first, with the libraries as bibliotecas_ligadas lists them, and writes it
// in one go to standard output.
int comando_versao(const QStringList &)
{
    QString texto = QStringLiteral("Cartulo %1\n"
                                   "Licença: %2 (GNU General Public License, versão 3 ou posterior); sem qualquer "
                                   "garantia.\n"
                                   "\n"
                                   "Bibliotecas incluídas:\n")
                        .arg(versao_cartulo(), QLatin1String(licenca_cartulo));
    for (const Biblioteca &b : bibliotecas_ligadas())
        texto += QStringLiteral("  %1 %2 (%3)\n").arg(b.nome, b.versao, b.licenca);
    escrever_texto(stdout, texto);
    return 0;
}

// The same text run_admin shows when no verb is given, but asked for: it goes to standard output
// and the status is 0.
int comando_ajuda(const QStringList &)
{
    escrever_texto(stdout, uso_admin());
    return 0;
}

// The verbs of `servidor`; the server's verbs are there in every build, so that the help is the same everywhere and
// a build without libpq says why it cannot do them.
constexpr Verbo verbos_servidor[] = {
    {.nome = u"enviar",
     .quantos = 0,
     .correr = comando_servidor_enviar,
     .ajuda = u"Copia a lista de entidades e as bases de dados da pasta de dados para o\n"
              u"servidor indicado em servidor.json, sem as apagar. Pode repetir-se: o que\n"
              u"já foi enviado não volta a sê-lo. No fim compara os documentos de cada base."},
    {.nome = u"trazer",
     .uso = u"DESTINO",
     .quantos = 1,
     .correr = comando_servidor_trazer,
     .ajuda = u"Escreve em DESTINO uma pasta de dados (entidades.json e bases/) com o que\n"
              u"está no servidor."},
};

// Other spellings for the `--help` entry; declared ahead of the verb table because that entry
// refers to it.
constexpr QStringView outros_nomes_da_ajuda[] = {u"-h", u"/?"};

// Cartulo3_Admin's verbs, in the order the help shows them.
constexpr Verbo verbos[] = {
    {.nome = u"copia",
     .uso = u"DESTINO",
     .quantos = 1,
     .correr = comando_copia,
     .ajuda = u"Faz uma cópia coerente dos dados numa pasta nova dentro de DESTINO\n"
              u"(cartulo-copia-AAAA-MM-DD-HHMMSS), mesmo com os programas a trabalhar.\n"
              u"A pasta só tem esse nome quando a cópia está completa, com o manifesto."},
    {.nome = u"repor",
     .uso = u"ORIGEM [--sem-prova]",
     .correr = comando_repor,
     .ajuda = u"Repõe uma cópia, só se estiver completa: cada ficheiro é conferido com o\n"
              u"manifesto da cópia. Os dados atuais, se os houver, ficam postos de lado\n"
              u"(com a data e a hora no nome), nunca apagados. Com --sem-prova repõe uma\n"
              u"cópia sem manifesto (feita por uma versão anterior), tal como está."},
    {.nome = u"substituir",
     .uso = u"ANTIGO NOVO [--entidade CODIGO] [--simular]",
     .correr = comando_substituir,
     .ajuda = u"Quando os documentos mudam de sítio: substitui o início ANTIGO das\n"
              u"localizações por NOVO, numa entidade ou em todas. Termina com a linha\n"
              u"\"Operação: ID\": Cartulo3_Admin desfazer ID repõe o que foi alterado.\n"
              u"Com --simular só conta, sem alterar nada."},
    {.nome = u"procurar",
     .uso = u"TEXTO [--entidade CODIGO] [--numero N] [--sem-localizacao]",
     .correr = comando_procurar,
     .ajuda = u"Procura como a janela procura (uma parte da localização, sem olhar a\n"
              u"maiúsculas nem a acentos; o número; os documentos sem localização), em\n"
              u"todos os exercícios de uma entidade ou de todas, e escreve os documentos\n"
              u"encontrados no formato da exportação. Só lê: não altera nem cria nada.",
     .so_le = true},
    {.nome = u"historico",
     .uso = u"[--entidade CODIGO] [--exercicio ANO] [--desde AAAA-MM-DD] [--operacao ID]",
     .correr = comando_historico,
     .ajuda = u"Escreve no formato CSV as alterações registadas: quem, quando, em que\n"
              u"computador e programa, e o número e a localização de cada documento antes\n"
              u"e depois. Vêm pela ordem em que foram gravadas, seja qual for a hora dos\n"
              u"computadores: primeiro as da lista de entidades, depois as dos documentos,\n"
              u"nos ficheiros base de dados a base de dados (entidade e exercício). A\n"
              u"coluna ordem dá essa ordem dentro de cada base de dados (no servidor, em\n"
              u"todo ele).",
     .so_le = true},
    {.nome = u"desfazer",
     .uso = u"OPERACAO [--simular] [--repor-repetidos]",
     .correr = comando_desfazer,
     .ajuda = u"Desfaz uma operação do histórico, documento a documento: um documento\n"
              u"alterado depois dela fica como está e é indicado, e também um documento\n"
              u"apagado cujo número voltou a ser gravado no mesmo diário (com\n"
              u"--repor-repetidos é reposto na mesma). Sai com 2 quando algum ficou por\n"
              u"desfazer. O que outro desfazer da mesma operação já desfez não é desfeito\n"
              u"outra vez. Com --simular só diz o que faria."},
    {.nome = u"verificar",
     .quantos = 0,
     .correr = comando_verificar,
     .ajuda = u"Verifica as bases de dados, a lista de entidades e a última sessão, sem\n"
              u"alterar nada; indica cada problema encontrado.",
     .so_le = true},
    {.nome = u"servidor", .subverbos = verbos_servidor},
    {.nome = u"versao",
     .quantos = 0,
     .correr = comando_versao,
     .ajuda = u"Mostra a versão, a licença e as bibliotecas incluídas no programa.",
     .so_le = true},
    {.nome = u"--help",
     .sinonimos = outros_nomes_da_ajuda,
     .correr = comando_ajuda,
     .ajuda = u"Mostra esta ajuda.",
     .so_le = true},
};

} // namespace

// The verbs' part is made from the same table run_admin searches, so a new entry there appears in
// the help by itself. The exit codes at the end are fixed text and have to be kept in step with
// what the verbs return.
QString uso_admin()
{
    return QStringLiteral("Cartulo3_Admin: tarefas de administração dos dados do Cartulo (a pasta base ao lado dos "
                          "programas).\n"
                          "\n"
                          "Uso:\n") +
           ajuda_verbos(verbos) +
           QStringLiteral("\n"
                          "Código de saída: 0 quando tudo correu bem; 1 quando algo não foi feito (a razão\n"
                          "vai para o erro padrão); 2 quando desfazer deixou alguma alteração por desfazer.\n");
}

// Takes a command from its arguments to its exit status. The order matters: the verb is found
// first, then an interrupted restore is told, then verbs that cannot work without the data folder
// are turned away, and only after that are folders made and the verb run. Exceptions caught here
// become a line on standard error and status 1.
int run_admin(const QStringList &args, const ReposicaoInterrompida &reposicao)
{
    if (args.isEmpty()) {
        // Goes to standard error with status 1, since nothing was asked for; `--help` gives the
        // same text as a success.
        queixar(uso_admin());
        return 1;
    }
    // Points into the constant table, so it stays valid for the whole call; null means no such
    // verb.
    const Verbo *verbo = procurar_verbo(verbos, args[0]);
    if (!verbo) {
        queixar(QStringLiteral("Comando desconhecido: %1\n\n").arg(args[0]) + uso_admin());
        return 1;
    }
    // Said first, on lines of their own; the check says what is left among its problems, and only what the start
    // finished here.
    ReposicaoInterrompida dito = reposicao;
    // The verb is recognised by its function, not its name. The lists are cleared in the copy
    // only, because impede_arranque is asked of the original below.
    if (verbo->correr == comando_verificar) {
        dito.a_meio.clear();
        dito.prontas.clear();
        dito.por_mover.clear();
    }
    // On standard error, so that the CSV some verbs write to standard output stays free of these
    // sentences.
    for (const QString &frase : frases_reposicao(dito))
        queixar(frase);
    // With the data folder missing because of it, only what mends that (or reads nothing) runs.
    if (reposicao.impede_arranque() && verbo->correr != comando_verificar && verbo->correr != comando_repor &&
        verbo->correr != comando_versao && verbo->correr != comando_ajuda)
        return 1;
    // A new verb that only reads must set so_le in the table; without it the folders are made
    // first, and the verb would fail on a data folder it cannot write.
    if (!verbo->so_le) {
        try {
            create_data_dirs();
        } catch (const std::exception &e) {
            // The path named is the one the exception carries, which can be a folder below the
            // data folder.
            queixar(QStringLiteral("Não foi possível preparar a pasta de dados %1: %2")
                        .arg(nativo(ficheiro_da_falha(e)), QString::fromUtf8(e.what())));
            return 1;
        }
    }
    try {
        // mid(1) drops the verb's own name, so `copia D` reaches comando_copia with D as args[0].
        return correr_verbo(*verbo, args.mid(1));
    } catch (const FalhaServidor &e) {
        // Has its own handler, ahead of the general one, so that a server failure is told in the
        // wording of motivo_falha_servidor and not by its what().
        queixar(*motivo_falha_servidor(e) + u'.');
        return 1;
    } catch (const std::exception &e) {
        // The last resort for whatever a verb let through, such as a record file that could not be
        // written; what() is read as UTF-8 to keep its accents.
        queixar(QString::fromUtf8(e.what()));
        return 1;
    }
}
