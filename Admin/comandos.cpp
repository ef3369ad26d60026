#include "comandos.h"

#include "caminhos.h"
#include "copia.h"
#include "ficheiros.h"
#include "substituicao.h"
#include "plataforma.h"
#include "verificacao.h"

#include <QDir>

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

int copia(const QStringList &args)
{
    if (args.size() != 1) {
        queixar(QStringLiteral("uso: Cartulo3_Admin copia DESTINO"));
        return 1;
    }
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
    const PlanoSubstituicao plano =
        planear_substituicao(posicionais[0], posicionais[1], entidade, comparacao_do_sistema());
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
    QList<FalhaArmazem> falhas;
    const qint64 alterados = aplicar_substituicao(plano, falhas);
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
    } catch (const std::exception &e) {
        queixar(QString::fromUtf8(e.what()));
        return 1;
    }
    queixar(QStringLiteral("Comando desconhecido: %1\n\n").arg(comando) + uso_admin());
    return 1;
}
