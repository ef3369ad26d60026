// SPDX-License-Identifier: GPL-3.0-or-later
#include "copia.h"

#include "bibliotecas.h"
#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ficheiro_motor.h"
#include "ficheiros.h"
#include "frases_falhas.h"
#include "historico_ficheiros.h"
#include "ligacao.h"
#include "modo_diario.h"
#include "reposicao.h"
#include "trinco_registo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>
#include <stdexcept>

namespace {

QString nativo(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void recusar(const QString &frase)
{
    throw std::runtime_error(frase.toStdString());
}

QString carimbo()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

bool existe(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// A name not taken yet: the stamp, then -2, -3... when one was taken in the same second.
QString nova_pasta(const QString &base)
{
    QString pasta = base;
    for (int n = 2; existe(pasta); ++n)
        pasta = base + QLatin1Char('-') + QString::number(n);
    return pasta;
}

// A folder this program makes to write into, removed with what it holds unless it is kept: a failure on the way
// leaves nothing behind.
class PastaDeObra
{
public:
    explicit PastaDeObra(const QString &prefixo)
    {
        for (int n = 1;; ++n) {
            path = prefixo + carimbo() + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString());
            if (QDir().mkdir(path))
                return;
            if (!existe(path) || n > 100)
                break;
        }
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(path)));
    }
    PastaDeObra(const PastaDeObra &) = delete;
    PastaDeObra &operator=(const PastaDeObra &) = delete;
    ~PastaDeObra()
    {
        if (!manter)
            QDir(path).removeRecursively();
    }
    // Removes it now; false when something of it is left.
    bool remover()
    {
        manter = true;
        return QDir(path).removeRecursively() || !existe(path);
    }

    QString path;
    bool manter = false;
};

// The files a database keeps beside itself while it is in use: never copied on their own.
bool is_companion(const QString &name)
{
    return name.endsWith(QLatin1String(".db-wal")) || name.endsWith(QLatin1String(".db-shm")) ||
           name.endsWith(QLatin1String(".db-journal"));
}

// The files of a folder, by name, its databases' companions left out. A folder that cannot be read throws,
// naming it: a copy must never take an unreadable folder for an empty one.
QFileInfoList data_files(const QString &folder)
{
    std::error_code error;
    const std::filesystem::path path(folder.toStdU16String());
    if (!std::filesystem::exists(path, error) && !error)
        return {};
    std::filesystem::directory_iterator it(path, error);
    if (error)
        throw FalhaArmazem(TipoFalha::Ilegivel, folder, error.message());
    QFileInfoList files;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!is_companion(file.fileName()))
            files << file;
    }
    return files;
}

// Whether anything stands at the path. One that cannot be looked at (a folder above it that cannot be read)
// throws, naming it, instead of passing for missing.
bool presente(const QString &path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw FalhaArmazem(TipoFalha::Ilegivel, path, error.message());
    return !error && status.type() != std::filesystem::file_type::not_found;
}

// The path with every folder that exists resolved (links included), the rest as written.
QString resolved(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

bool inside(const QString &path, const QString &folder)
{
    const QString a = resolved(path);
    const QString b = resolved(folder);
    return a.compare(b, Qt::CaseInsensitive) == 0 || a.startsWith(b + QLatin1Char('/'), Qt::CaseInsensitive);
}

QString porque(const std::exception &e)
{
    const QString oracao = frase_falha(tipo_falha(e), ficheiro_da_falha(e)).oracao;
    return QStringLiteral("%1 (%2)").arg(oracao, QString::fromUtf8(e.what()));
}

bool holds_data(const QString &base)
{
    if (QFileInfo::exists(base + QStringLiteral("/entidades.json")) ||
        QFileInfo::exists(base + QStringLiteral("/ultima_sessao.json")))
        return true;
    return !QDir(base + QStringLiteral("/bases")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

QString nome_historico_registo()
{
    return QFileInfo(historico_entidades_path()).fileName();
}

// One line of a manifest.
struct EntradaManifesto
{
    QString nome; // relative to the copy's folder, with '/'
    ResumoFicheiro resumo;
};

QByteArray manifesto_json(const QList<EntradaManifesto> &entradas)
{
    nlohmann::ordered_json ficheiros = nlohmann::ordered_json::array();
    for (const EntradaManifesto &e : entradas)
        ficheiros.push_back(
            {{"nome", e.nome.toStdString()}, {"bytes", e.resumo.bytes}, {"sha256", e.resumo.sha256.toStdString()}});
    nlohmann::ordered_json json = {
        {"copia_do_cartulo", versao_cartulo().toStdString()},
        {"feita_em", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()},
        {"ficheiros", ficheiros},
    };
    return json_text(json);
}

// A name the manifest may give: the registry, the last session, the registry's history, or one file in bases/.
bool nome_aceite(const QString &nome)
{
    if (nome == QLatin1String("entidades.json") || nome == QLatin1String("ultima_sessao.json") ||
        nome == nome_historico_registo())
        return true;
    if (!nome.startsWith(QLatin1String("bases/")))
        return false;
    const QString resto = nome.mid(6);
    return !resto.isEmpty() && !resto.contains(u'/') && !resto.contains(u'\\') && resto != QLatin1String(".") &&
           resto != QLatin1String("..") && !resto.contains(u':') && !is_companion(resto);
}

// The manifest's files, read strictly; throws, worded for people, when it is not one.
QList<EntradaManifesto> ler_manifesto(const QString &copia)
{
    const QString path = copia + QLatin1Char('/') + QString::fromUtf16(manifesto_copia);
    const auto invalido = [&] {
        recusar(QStringLiteral("%1 não é um manifesto de cópia válido: a cópia não pode ser reposta como está.")
                    .arg(nativo(path)));
    };
    std::optional<QByteArray> bytes;
    try {
        bytes = read_existing_file(path);
    } catch (const std::exception &e) {
        recusar(QStringLiteral("%1: %2.").arg(nativo(path), porque(e)));
    }
    const auto json = bytes ? parse_json_file_bytes(*bytes) : std::nullopt;
    if (!json || !json->is_object() || !json->contains("ficheiros") || !(*json)["ficheiros"].is_array())
        invalido();
    QList<EntradaManifesto> entradas;
    QSet<QString> nomes;
    for (const auto &f : (*json)["ficheiros"]) {
        if (!f.is_object() || !f.contains("nome") || !f["nome"].is_string() || !f.contains("bytes") ||
            !f["bytes"].is_number_integer() || !f.contains("sha256") || !f["sha256"].is_string())
            invalido();
        EntradaManifesto e{QString::fromStdString(f["nome"].get<std::string>()),
                           {f["bytes"].get<qint64>(), QByteArray::fromStdString(f["sha256"].get<std::string>())}};
        if (!nome_aceite(e.nome) || nomes.contains(e.nome))
            invalido();
        nomes.insert(e.nome);
        entradas << e;
    }
    return entradas;
}

// Refuses, naming the file, while another program has a database of the data folder open.
void recusar_se_em_uso()
{
    for (const QFileInfo &file : data_files(BASES_DIR)) {
        if (file.fileName().endsWith(QLatin1String(".db")) && base_em_uso(file.filePath()))
            recusar(QStringLiteral("Outro programa está a usar %1: feche o Cartulo e o importador em todos os "
                                   "postos e tente de novo.")
                        .arg(nativo(file.filePath())));
    }
}

} // namespace

ResultadoCopia copiar_dados(const QString &destino)
{
    if (destino.trimmed().isEmpty())
        recusar(QStringLiteral("Indique a pasta onde guardar a cópia."));
    const QString dest = QDir::cleanPath(QFileInfo(destino).absoluteFilePath());
    if (inside(dest, BASE_DIR))
        recusar(QStringLiteral("A cópia não pode ficar dentro da pasta de dados (%1): escolha outra pasta.")
                    .arg(nativo(BASE_DIR)));
    // What is to be copied is listed before anything is written: a folder that cannot be read is said, naming it.
    try {
        presente(ENTIDADES_FILE);
        data_files(BASES_DIR);
    } catch (const std::exception &e) {
        recusar(QStringLiteral("Não foi possível ler %1: %2. Nenhuma cópia foi feita.")
                    .arg(nativo(ficheiro_da_falha(e)), porque(e)));
    }
    if (!QDir().mkpath(dest))
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(dest)));

    ResultadoCopia resultado;
    for (const QString &nome :
         QDir(dest).entryList({QStringLiteral("incompleta-cartulo-copia-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        resultado.incompletas << dest + QLatin1Char('/') + nome;

    PastaDeObra obra(dest + QStringLiteral("/incompleta-cartulo-copia-"));
    if (!QDir().mkdir(obra.path + QStringLiteral("/bases")))
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(obra.path + QStringLiteral("/bases"))));

    QList<EntradaManifesto> manifesto;
    const auto falhou = [&](const QString &path, const std::exception &e) {
        resultado.problemas << QStringLiteral("%1: não foi copiado: %2").arg(nativo(path), porque(e));
    };
    try {
        // As the programs see them: no change is half-way while the lock is held.
        const TrincoRegisto trinco(ENTIDADES_FILE + QStringLiteral(".lock"));
        for (const QString &path : {ENTIDADES_FILE, ULTIMA_SESSAO_FILE}) {
            try {
                const auto bytes = read_existing_file(path);
                if (!bytes)
                    continue;
                const QString nome = QFileInfo(path).fileName();
                write_file_atomically(obra.path + QLatin1Char('/') + nome, *bytes);
                manifesto << EntradaManifesto{
                    nome, {bytes->size(), QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex()}};
                ++resultado.ficheiros;
            } catch (const std::exception &e) {
                falhou(path, e);
            }
        }
        // The registry's history, as one committed state, beside the registry it tells of.
        if (presente(historico_entidades_path())) {
            const QString para = obra.path + QLatin1Char('/') + nome_historico_registo();
            try {
                copiar_base(historico_entidades_path(), para);
                manifesto << EntradaManifesto{nome_historico_registo(), resumir_ficheiro(para)};
                ++resultado.ficheiros;
            } catch (const std::exception &e) {
                falhou(historico_entidades_path(), e);
            }
        }
    } catch (const std::exception &e) {
        // The registry's lock itself.
        resultado.problemas << QStringLiteral("%1: %2").arg(nativo(ficheiro_da_falha(e)), porque(e));
    }

    // Listed after the registry was copied: every entity it names whose first document was filed by then is here.
    QFileInfoList files;
    try {
        files = data_files(BASES_DIR);
    } catch (const std::exception &e) {
        resultado.problemas << QStringLiteral("%1: %2").arg(nativo(ficheiro_da_falha(e)), porque(e));
    }
    for (const QFileInfo &file : files) {
        const QString nome = QStringLiteral("bases/") + file.fileName();
        const QString to = obra.path + QLatin1Char('/') + nome;
        try {
            if (!file.fileName().endsWith(QLatin1String(".db"))) {
                manifesto << EntradaManifesto{nome, copiar_ficheiro(file.filePath(), to)};
                ++resultado.ficheiros;
                continue;
            }
            try {
                resultado.documentos += copiar_base(file.filePath(), to);
                ++resultado.bases;
            } catch (const std::exception &e) {
                if (tipo_falha(e) != TipoFalha::NaoEBaseDeDados)
                    throw;
                // Nothing is left out of a copy: the bytes as they are, for whoever mends it. The half-made file and
                // its journal are this copy's own, in its unfinished folder, and the failed copy closed its
                // connection to them before it threw: no connection of this process or any other holds them, so
                // removing them by name drops no lock.
                QFile::remove(to + QStringLiteral("-journal"));
                QFile::remove(to);
                copiar_ficheiro(file.filePath(), to);
                resultado.avisos
                    << QStringLiteral("%1: %2; copiado tal como está").arg(nativo(file.filePath()), porque(e));
            }
            manifesto << EntradaManifesto{nome, resumir_ficheiro(to)};
            ++resultado.ficheiros;
        } catch (const std::exception &e) {
            falhou(file.filePath(), e);
            // A destination that cannot take more: the rest would fail alike.
            const TipoFalha tipo = tipo_falha(e);
            if (tipo == TipoFalha::SemEspaco || ficheiro_da_falha(e).startsWith(obra.path))
                break;
        }
    }

    if (resultado.problemas.isEmpty()) {
        try {
            write_file_atomically(obra.path + QLatin1Char('/') + QString::fromUtf16(manifesto_copia),
                                  manifesto_json(manifesto));
        } catch (const std::exception &e) {
            resultado.problemas << QStringLiteral("%1: não foi escrito: %2")
                                       .arg(nativo(dest + QLatin1Char('/') + QString::fromUtf16(manifesto_copia)),
                                            porque(e));
        }
    }
    if (resultado.problemas.isEmpty()) {
        // Whole, with its proof: it takes a copy's name.
        const QString pasta = nova_pasta(dest + QStringLiteral("/cartulo-copia-") +
                                         obra.path.section(QStringLiteral("incompleta-cartulo-copia-"), -1));
        if (QDir().rename(obra.path, pasta)) {
            obra.manter = true;
            resultado.pasta = pasta;
            return resultado;
        }
        resultado.problemas << QStringLiteral("%1: a cópia completa não pôde tomar este nome").arg(nativo(pasta));
    }
    if (!obra.remover())
        resultado.restos = obra.path;
    resultado.ficheiros = resultado.bases = 0;
    resultado.documentos = 0;
    return resultado;
}

ResultadoReposicao repor_dados(const QString &origem, bool sem_prova)
{
    const QString from = QDir::cleanPath(QFileInfo(origem).absoluteFilePath());
    const bool tem_manifesto = existe(from + QLatin1Char('/') + QString::fromUtf16(manifesto_copia));
    if (!tem_manifesto && !QFileInfo(from + QStringLiteral("/bases")).isDir() &&
        !QFileInfo::exists(from + QStringLiteral("/entidades.json")))
        recusar(QStringLiteral("%1 não é uma cópia dos dados do Cartulo (não tem a pasta bases nem o ficheiro "
                               "entidades.json).")
                    .arg(nativo(from)));
    if (inside(from, BASE_DIR))
        recusar(QStringLiteral("A cópia a repor não pode estar dentro da pasta de dados."));
    if (!tem_manifesto && !sem_prova)
        recusar(QStringLiteral("%1 não tem a prova de que está completa (o ficheiro %2): é uma cópia que não "
                               "terminou, ou uma feita por uma versão anterior do Cartulo. Nada foi reposto. Se sabe "
                               "que está completa, reponha-a com a opção --sem-prova.")
                    .arg(nativo(from), nativo(from + QLatin1Char('/') + QString::fromUtf16(manifesto_copia))));

    // The files to put back: the manifest's, each checked as it is copied; without one, what the folder holds.
    QList<EntradaManifesto> entradas;
    ResultadoReposicao resultado;
    if (tem_manifesto) {
        entradas = ler_manifesto(from);
        QSet<QString> nomes;
        for (const EntradaManifesto &e : entradas)
            nomes.insert(e.nome);
        QStringList presentes;
        for (const QString &nome :
             {QStringLiteral("entidades.json"), QStringLiteral("ultima_sessao.json"), nome_historico_registo()})
            if (existe(from + QLatin1Char('/') + nome))
                presentes << nome;
        for (const QFileInfo &file : data_files(from + QStringLiteral("/bases")))
            presentes << QStringLiteral("bases/") + file.fileName();
        for (const QString &nome : presentes)
            if (!nomes.contains(nome))
                resultado.notas << nativo(from + QLatin1Char('/') + nome);
    } else {
        for (const QString &nome :
             {QStringLiteral("entidades.json"), QStringLiteral("ultima_sessao.json"), nome_historico_registo()})
            if (existe(from + QLatin1Char('/') + nome))
                entradas << EntradaManifesto{nome, {}};
        for (const QFileInfo &file : data_files(from + QStringLiteral("/bases")))
            entradas << EntradaManifesto{QStringLiteral("bases/") + file.fileName(), {}};
    }

    recusar_se_em_uso();

    // Written beside the data folder, on the same disk, so that it can take its place in one step.
    const QString acima = QFileInfo(BASE_DIR).absolutePath();
    if (!QDir().mkpath(acima))
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(acima)));
    PastaDeObra obra(prefixo_reposicao_a_meio());
    if (!QDir().mkdir(obra.path + QStringLiteral("/bases")))
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(obra.path + QStringLiteral("/bases"))));
    for (const EntradaManifesto &e : entradas) {
        const QString de = from + QLatin1Char('/') + e.nome;
        if (!existe(de))
            recusar(QStringLiteral("Falta na cópia o ficheiro %1, que o manifesto dela indica: a cópia não está "
                                   "completa. Nada foi reposto.")
                        .arg(nativo(de)));
        ResumoFicheiro lido;
        try {
            lido = copiar_ficheiro(de, obra.path + QLatin1Char('/') + e.nome);
        } catch (const std::exception &falha) {
            const bool na_copia = ficheiro_da_falha(falha) == de;
            recusar(QStringLiteral("%1: %2. Nada foi reposto.")
                        .arg(nativo(na_copia ? de : BASE_DIR + QLatin1Char('/') + e.nome), porque(falha)));
        }
        if (tem_manifesto && lido != e.resumo)
            recusar(QStringLiteral("O ficheiro %1 não é o que a cópia guardou (%2 bytes em vez de %3, ou outro "
                                   "conteúdo): a cópia foi alterada ou danificada depois de feita. Nada foi reposto.")
                        .arg(nativo(de))
                        .arg(lido.bytes)
                        .arg(e.resumo.bytes));
        ++resultado.ficheiros;
    }
    // A folder used over a network stays marked as such.
    if (existe(marca_rede_file())) {
        QFile marca(obra.path + QStringLiteral("/usada_em_rede"));
        if (!marca.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            recusar(QStringLiteral("Não foi possível criar %1.").arg(nativo(marca.fileName())));
    }

    // Whole: marked so, then put in place of the data folder, which is set aside first.
    const QString pronta = prefixo_reposicao_pronta() + obra.path.mid(prefixo_reposicao_a_meio().size());
    if (!QDir().rename(obra.path, pronta))
        recusar(QStringLiteral("Não foi possível mudar o nome da pasta %1. Nada foi reposto.").arg(nativo(obra.path)));
    obra.path = pronta;
    recusar_se_em_uso();
    if (existe(BASE_DIR)) {
        {
            // Nobody is changing the registry either.
            const TrincoRegisto trinco(ENTIDADES_FILE + QStringLiteral(".lock"));
        }
        resultado.posta_de_lado = nova_pasta(prefixo_posta_de_lado() + carimbo());
        if (!QDir().rename(BASE_DIR, resultado.posta_de_lado))
            recusar(QStringLiteral("Não foi possível pôr de lado a pasta de dados %1 (outro programa está a usá-la?). "
                                   "Nada foi reposto.")
                        .arg(nativo(BASE_DIR)));
    }
    if (!QDir().rename(pronta, BASE_DIR) && (existe(pronta) || !existe(BASE_DIR))) {
        // Back as it was, if it can be; otherwise the next program to start finishes it.
        if (!resultado.posta_de_lado.isEmpty() && !QDir().rename(resultado.posta_de_lado, BASE_DIR)) {
            obra.manter = true;
            recusar(
                QStringLiteral("A cópia reposta, completa, ficou em %1, e os dados de antes em %2: não foi possível "
                               "pôr nenhuma delas no lugar de %3. O próximo programa a arrancar põe lá a reposta.")
                    .arg(nativo(pronta), nativo(resultado.posta_de_lado), nativo(BASE_DIR)));
        }
        recusar(QStringLiteral("Não foi possível pôr a cópia reposta no lugar de %1. Nada foi reposto.")
                    .arg(nativo(BASE_DIR)));
    }
    obra.manter = true;
    // A data folder that held no data (made empty by a program's start) is not kept aside.
    if (!resultado.posta_de_lado.isEmpty() && !holds_data(resultado.posta_de_lado)) {
        QDir posta(resultado.posta_de_lado);
        posta.rmdir(QStringLiteral("bases"));
        posta.remove(QStringLiteral("usada_em_rede"));
        if (QDir().rmdir(resultado.posta_de_lado))
            resultado.posta_de_lado.clear();
    }
    return resultado;
}
