#include "comandos.h"

#include "caminhos.h"
#include "copia.h"
#include "ficheiros.h"
#include "substituicao.h"
#include "plataforma.h"
#include "frases_falhas.h"
#include "verificacao.h"

#ifdef CARTULO_SERVIDOR
#include "arquivo_da_pasta.h"
#include "servidor.h"
#include "servidor_admin.h"
#else
#include "arquivo_pasta.h"
#endif

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

void dizer(const QString &text)
{
    escrever_texto(stdout, text + u'\n');
}

void queixar(const QString &text)
{
    std::fflush(stdout);
    escrever_texto(stderr, text + u'\n');
}

QString nativo(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The folder's copies and checks work on its files; when the register is on a server those are not the register,
// and a copy or a check of them would look like one of it. Says so and returns true.
bool registo_no_servidor(const QString &o_que)
{
    if (!QFileInfo::exists(servidor_json_path()))
        return false;
    queixar(QStringLiteral("O registo desta pasta está no servidor indicado em %1: os ficheiros da pasta não são o "
                           "registo, e %2 O servidor guarda-se com pg_dump (veja o README).")
                .arg(nativo(servidor_json_path()), o_que));
    return true;
}

int copia(const QStringList &args)
{
    if (args.size() != 1) {
        queixar(QStringLiteral("uso: Cartulo3_Admin copia DESTINO"));
        return 1;
    }
    if (registo_no_servidor(QStringLiteral("nenhuma cópia foi feita.")))
        return 1;
    const ResultadoCopia r = copiar_dados(args[0]);
    dizer(QStringLiteral("Cópia feita em %1: %2 ficheiros, dos quais %3 bases de dados com %4 documentos.")
              .arg(nativo(r.pasta))
              .arg(r.ficheiros)
              .arg(r.bases)
              .arg(r.documentos));
    for (const QString &problema : r.problemas)
        queixar(problema);
    if (!r.problemas.isEmpty()) {
        queixar(QStringLiteral("A cópia não está completa: %1 problema(s).").arg(r.problemas.size()));
        return 1;
    }
    return 0;
}

int repor(const QStringList &args)
{
    if (args.size() != 1) {
        queixar(QStringLiteral("uso: Cartulo3_Admin repor ORIGEM"));
        return 1;
    }
    if (registo_no_servidor(QStringLiteral("nada foi reposto.")))
        return 1;
    int ficheiros = 0;
    const QString posta_de_lado = repor_dados(args[0], &ficheiros);
    if (!posta_de_lado.isEmpty())
        dizer(QStringLiteral("Os dados que estavam em %1 foram postos de lado em %2.")
                  .arg(nativo(BASE_DIR), nativo(posta_de_lado)));
    dizer(QStringLiteral("Dados repostos a partir de %1: %2 ficheiros.").arg(nativo(args[0])).arg(ficheiros));
    return 0;
}

int verificar(const QStringList &args)
{
    if (!args.isEmpty()) {
        queixar(QStringLiteral("uso: Cartulo3_Admin verificar"));
        return 1;
    }
    if (registo_no_servidor(QStringLiteral("não foram verificados.")))
        return 1;
    const ResultadoVerificacao r = verificar_dados();
    for (const QString &problema : r.problemas)
        queixar(problema);
    if (!r.problemas.isEmpty()) {
        queixar(QStringLiteral("%1 problema(s) encontrado(s) em %2.").arg(r.problemas.size()).arg(nativo(BASE_DIR)));
        return 1;
    }
    dizer(QStringLiteral("Sem problemas: %1 bases de dados com %2 documentos, entidades e última sessão em %3.")
              .arg(r.bases)
              .arg(r.documentos)
              .arg(nativo(BASE_DIR)));
    return 0;
}

int substituir(const QStringList &args)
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
            queixar(QStringLiteral("Opção desconhecida: %1").arg(args[i]));
            return 1;
        } else {
            posicionais << args[i];
        }
    }
    if (posicionais.size() != 2 || posicionais[0].isEmpty()) {
        queixar(QStringLiteral("uso: Cartulo3_Admin substituir ANTIGO NOVO [--entidade CODIGO] [--simular]"));
        return 1;
    }
    std::unique_ptr<Arquivo> arquivo;
#ifdef CARTULO_SERVIDOR
    try {
        arquivo = abrir_arquivo_da_pasta();
    } catch (const FalhaServidor &e) {
        queixar(*motivo_falha_servidor(e) + QStringLiteral(": nada foi alterado."));
        return 1;
    }
#else
    if (QFileInfo::exists(servidor_json_path())) {
        queixar(QStringLiteral("O registo desta pasta está no servidor indicado em %1, e esta versão do Cartulo não "
                               "liga a servidores: nada foi alterado.")
                    .arg(nativo(servidor_json_path())));
        return 1;
    }
    arquivo = std::make_unique<ArquivoPasta>();
#endif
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
    if (plano.alteracoes.isEmpty())
        return 0;
    const QString desfazer = ficheiro_para_desfazer();
    write_file_atomically(desfazer, csv_para_desfazer(plano));
    try {
        alterados = aplicar_substituicao(*arquivo, plano, falhas);
    } catch (const FalhaServidor &e) {
        queixar(*motivo_falha_servidor(e) + QStringLiteral(": a substituição parou a meio. As localizações "
                                                           "anteriores ficaram em %1 (importá-lo repõe-nas).")
                                                .arg(nativo(desfazer)));
        return 1;
    }
    dizer(QStringLiteral("Foram alteradas %1 localizações. As anteriores ficaram em %2 (importá-lo repõe-nas).")
              .arg(alterados)
              .arg(nativo(desfazer)));
    for (const FalhaArmazem &falha : falhas)
        queixar(QStringLiteral("%1: nada foi alterado (%2)").arg(nativo(falha.ficheiro()), falha.what()));
    if (alterados < plano.alteracoes.size() && falhas.isEmpty())
        queixar(QStringLiteral("%1 localizações foram alteradas por outro programa entretanto e ficaram como estavam.")
                    .arg(plano.alteracoes.size() - alterados));
    return falhas.isEmpty() ? 0 : 1;
}

// `servidor enviar` and `servidor trazer DESTINO`, on the server the data folder's servidor.json names.
int servidor(const QStringList &args)
{
    const bool enviar = args.size() == 1 && args[0] == QLatin1String("enviar");
    const bool trazer = args.size() == 2 && args[0] == QLatin1String("trazer");
    if (!enviar && !trazer) {
        queixar(QStringLiteral("uso: Cartulo3_Admin servidor enviar | Cartulo3_Admin servidor trazer DESTINO"));
        return 1;
    }
#ifdef CARTULO_SERVIDOR
    const std::optional<ConfiguracaoServidor> configuracao = ler_configuracao_servidor();
    if (!configuracao) {
        queixar(QStringLiteral("A pasta de dados não indica nenhum servidor: falta %1.").arg(nativo(servidor_json_path())));
        return 1;
    }
    LigacaoServidor ligacao(*configuracao);
    if (enviar) {
        const ResultadoEnvio r = enviar_para_servidor(ligacao);
        dizer(QStringLiteral("Enviadas para o servidor %1 bases de dados com %2 documentos; %3 já lá estavam.")
                  .arg(r.bases)
                  .arg(r.documentos)
                  .arg(r.ja_enviadas));
        for (const QString &diferenca : r.diferencas)
            queixar(diferenca);
        if (!r.diferencas.isEmpty()) {
            queixar(QStringLiteral("Os documentos do servidor não correspondem aos dos ficheiros em %1 base(s) de "
                                   "dados.")
                        .arg(r.diferencas.size()));
            return 1;
        }
        dizer(QStringLiteral("Cada base de dados tem no servidor os documentos que tem no ficheiro."));
        return 0;
    }
    const ResultadoTrazer r = trazer_do_servidor(ligacao, args[1]);
    dizer(QStringLiteral("Dados do servidor escritos em %1: %2 bases de dados com %3 documentos e a lista de entidades.")
              .arg(nativo(args[1]))
              .arg(r.bases)
              .arg(r.documentos));
    return 0;
#else
    queixar(QStringLiteral("Esta versão do Cartulo não liga a servidores."));
    return 1;
#endif
}

} // namespace

QString uso_admin()
{
    return QStringLiteral(
        "Cartulo3_Admin: tarefas de administração dos dados do Cartulo (a pasta base ao lado dos programas).\n"
        "\n"
        "Uso:\n"
        "  Cartulo3_Admin copia DESTINO\n"
        "      Faz uma cópia coerente dos dados numa pasta nova dentro de DESTINO\n"
        "      (cartulo-copia-AAAA-MM-DD-HHMMSS), mesmo com os programas a trabalhar.\n"
        "  Cartulo3_Admin repor ORIGEM\n"
        "      Repõe uma cópia. Os dados atuais, se os houver, ficam postos de lado\n"
        "      (com a data e a hora no nome), nunca apagados.\n"
        "  Cartulo3_Admin substituir ANTIGO NOVO [--entidade CODIGO] [--simular]\n"
        "      Quando os documentos mudam de sítio: substitui o início ANTIGO das\n"
        "      localizações por NOVO, numa entidade ou em todas. Guarda antes, na pasta\n"
        "      de dados, um ficheiro com as localizações atuais que, importado, as repõe.\n"
        "      Com --simular só conta, sem alterar nada.\n"
        "  Cartulo3_Admin verificar\n"
        "      Verifica as bases de dados, a lista de entidades e a última sessão, sem\n"
        "      alterar nada; indica cada problema encontrado.\n"
        "  Cartulo3_Admin servidor enviar\n"
        "      Copia a lista de entidades e as bases de dados da pasta de dados para o\n"
        "      servidor indicado em servidor.json, sem as apagar. Pode repetir-se: o que\n"
        "      já foi enviado não volta a sê-lo. No fim compara os documentos de cada base.\n"
        "  Cartulo3_Admin servidor trazer DESTINO\n"
        "      Escreve em DESTINO uma pasta de dados (entidades.json e bases/) com o que\n"
        "      está no servidor.\n"
        "  Cartulo3_Admin --help\n"
        "      Mostra esta ajuda.\n"
        "\n"
        "Código de saída: 0 quando tudo correu bem; 1 quando algo não foi feito (a razão\n"
        "vai para o erro padrão).\n");
}

int run_admin(const QStringList &args)
{
    if (args.isEmpty()) {
        queixar(uso_admin());
        return 1;
    }
    const QString comando = args[0];
    const QStringList resto = args.mid(1);
    try {
        if (comando == QLatin1String("--help") || comando == QLatin1String("-h") || comando == QLatin1String("/?")) {
            escrever_texto(stdout, uso_admin());
            return 0;
        }
        if (comando == QLatin1String("copia"))
            return copia(resto);
        if (comando == QLatin1String("repor"))
            return repor(resto);
        if (comando == QLatin1String("verificar"))
            return verificar(resto);
        if (comando == QLatin1String("substituir"))
            return substituir(resto);
        if (comando == QLatin1String("servidor"))
            return servidor(resto);
    } catch (const std::exception &e) {
#ifdef CARTULO_SERVIDOR
        if (const auto *falha = dynamic_cast<const FalhaServidor *>(&e)) {
            queixar(QStringLiteral("O servidor não pôde ser usado: ") + QString::fromUtf8(falha->what()));
            return 1;
        }
#endif
        queixar(QString::fromUtf8(e.what()));
        return 1;
    }
    queixar(QStringLiteral("Comando desconhecido: %1\n\n").arg(comando) + uso_admin());
    return 1;
}
