// SPDX-License-Identifier: GPL-3.0-or-later
#include "copia.h"

#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ficheiros.h"
#include "frases_falhas.h"
#include "historico_ficheiros.h"
#include "ligacao.h"
#include "trinco_registo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// A name not taken yet: the stamp, then -2, -3... when a copy was taken in the same second.
QString nova_pasta(const QString &base)
{
    QString pasta = base;
    for (int n = 2; QFileInfo::exists(pasta) || QFileInfo(pasta).isSymLink(); ++n)
        pasta = base + QLatin1Char('-') + QString::number(n);
    return pasta;
}

// The files a database keeps beside itself while it is in use: never copied on their own.
bool is_companion(const QString &name)
{
    return name.endsWith(QLatin1String(".db-wal")) || name.endsWith(QLatin1String(".db-shm")) ||
           name.endsWith(QLatin1String(".db-journal"));
}

QFileInfoList data_files(const QString &folder)
{
    QFileInfoList files;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!is_companion(file.fileName()))
            files << file;
    }
    return files;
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

void copy_file(const QString &from, const QString &to)
{
    const auto bytes = read_existing_file(from);
    write_file_atomically(to, bytes.value_or(QByteArray()));
}

QString porque(const std::exception &e)
{
    return frase_falha(tipo_falha(e), ficheiro_da_falha(e)).oracao;
}

bool holds_data(const QString &base)
{
    if (QFileInfo::exists(base + QStringLiteral("/entidades.json")) ||
        QFileInfo::exists(base + QStringLiteral("/ultima_sessao.json")))
        return true;
    return !data_files(base + QStringLiteral("/bases")).isEmpty();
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
    if (!QDir().mkpath(dest))
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(dest)));

    ResultadoCopia resultado;
    resultado.pasta = nova_pasta(dest + QStringLiteral("/cartulo-copia-") + carimbo());
    if (!QDir().mkpath(resultado.pasta + QStringLiteral("/bases")))
        recusar(QStringLiteral("Não foi possível criar a pasta %1.").arg(nativo(resultado.pasta)));

    {
        // As the programs see them: no change is half-way while the lock is held.
        const TrincoRegisto trinco(ENTIDADES_FILE + QStringLiteral(".lock"));
        for (const QString &path : {ENTIDADES_FILE, ULTIMA_SESSAO_FILE}) {
            if (!QFileInfo::exists(path))
                continue;
            try {
                copy_file(path, resultado.pasta + QLatin1Char('/') + QFileInfo(path).fileName());
                ++resultado.ficheiros;
            } catch (const std::exception &e) {
                resultado.problemas << QStringLiteral("%1: não foi copiado (%2)").arg(nativo(path), e.what());
            }
        }
        // The registry's history, as one committed state, beside the registry it tells of.
        if (QFileInfo::exists(historico_entidades_path())) {
            try {
                copiar_base(historico_entidades_path(),
                            resultado.pasta + QLatin1Char('/') + QFileInfo(historico_entidades_path()).fileName());
                ++resultado.ficheiros;
            } catch (const std::exception &e) {
                resultado.problemas << QStringLiteral("%1: não foi copiado (%2)")
                                           .arg(nativo(historico_entidades_path()), e.what());
            }
        }
    }

    for (const QFileInfo &file : data_files(BASES_DIR)) {
        const QString to = resultado.pasta + QStringLiteral("/bases/") + file.fileName();
        if (!file.fileName().endsWith(QLatin1String(".db"))) {
            copy_file(file.filePath(), to);
            ++resultado.ficheiros;
            continue;
        }
        try {
            resultado.documentos += copiar_base(file.filePath(), to);
            ++resultado.ficheiros;
            ++resultado.bases;
        } catch (const std::exception &e) {
            QFile::remove(to);
            if (tipo_falha(e) == TipoFalha::NaoEBaseDeDados) {
                // Nothing is left out of a copy: the bytes as they are, for whoever mends it. Read with a file of
                // this program's own, which is safe only because it holds no connection to that file any more (the
                // failed copy's closed with it): closing this one can drop no lock of its.
                copy_file(file.filePath(), to);
                ++resultado.ficheiros;
                resultado.problemas << QStringLiteral("%1: %2; copiado tal como está")
                                           .arg(nativo(file.filePath()), porque(e));
            } else {
                resultado.problemas << QStringLiteral("%1: não foi copiado: %2 (%3)")
                                           .arg(nativo(file.filePath()), porque(e), QString::fromUtf8(e.what()));
            }
        }
    }
    return resultado;
}

QString repor_dados(const QString &origem, int *ficheiros)
{
    const QString from = QDir::cleanPath(QFileInfo(origem).absoluteFilePath());
    if (!QFileInfo(from + QStringLiteral("/bases")).isDir() && !QFileInfo::exists(from + QStringLiteral("/entidades.json")))
        recusar(QStringLiteral("%1 não é uma cópia dos dados do Cartulo (não tem a pasta bases nem o ficheiro "
                               "entidades.json).")
                    .arg(nativo(from)));
    if (inside(from, BASE_DIR))
        recusar(QStringLiteral("A cópia a repor não pode estar dentro da pasta de dados."));

    QString posta_de_lado;
    if (holds_data(BASE_DIR)) {
        for (const QFileInfo &file : data_files(BASES_DIR)) {
            if (file.fileName().endsWith(QLatin1String(".db")) && base_em_uso(file.filePath()))
                recusar(QStringLiteral("Outro programa está a usar %1: feche o Cartulo e o importador em todos os "
                                       "postos e tente de novo.")
                            .arg(nativo(file.filePath())));
        }
        {
            // Nobody is changing the registry either.
            const TrincoRegisto trinco(ENTIDADES_FILE + QStringLiteral(".lock"));
        }
        posta_de_lado = nova_pasta(BASE_DIR + QStringLiteral("-antes-de-repor-") + carimbo());
        if (!QDir().rename(BASE_DIR, posta_de_lado))
            recusar(QStringLiteral("Não foi possível pôr de lado a pasta de dados %1 (outro programa está a usá-la?).")
                        .arg(nativo(BASE_DIR)));
    }
    create_data_dirs();
    int copiados = 0;
    for (const QString &name : {QStringLiteral("entidades.json"), QStringLiteral("ultima_sessao.json"),
                                QFileInfo(historico_entidades_path()).fileName()}) {
        if (QFileInfo::exists(from + QLatin1Char('/') + name)) {
            copy_file(from + QLatin1Char('/') + name, BASE_DIR + QLatin1Char('/') + name);
            ++copiados;
        }
    }
    for (const QFileInfo &file : data_files(from + QStringLiteral("/bases"))) {
        copy_file(file.filePath(), BASES_DIR + QLatin1Char('/') + file.fileName());
        ++copiados;
    }
    if (ficheiros)
        *ficheiros = copiados;
    return posta_de_lado;
}
