// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "observador_importacao.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A record that could not be stored: its number in the file and the reason, in the importer's words.
struct FalhaRegisto
{
    qint64 numero = 0;
    QString motivo;

    friend bool operator==(const FalhaRegisto &, const FalhaRegisto &) = default;
};

// Everything one import did, counted as it went.
struct ResumoImportacao
{
    // How many failures are kept with their reasons; the rest are only counted.
    static constexpr qsizetype falhas_guardadas = 20;

    qint64 tamanho = 0;     // bytes in the file
    qint64 bytes_lidos = 0; // bytes read so far
    qint64 lidos = 0;       // records read
    qint64 novos = 0;
    qint64 atualizados = 0;
    qint64 inalterados = 0;
    qint64 invalidos = 0;
    qint64 falhados = 0;
    qint64 incertos = 0; // maybe stored: the connection to the server was lost before it said
    qint64 entidades_adicionadas = 0;
    std::optional<QString> falha_entidades; // why the new entities could not be registered
    QStringList entidades_por_registar;     // their codes, the first 20
    qint64 total_por_registar = 0;
    QList<FalhaRegisto> primeiras_falhas;
    QList<FalhaRegisto> primeiros_invalidos; // the records skipped as invalid, with why
    bool interrompida = false;
    std::optional<QString> aguardando; // the database a record waits for, while it waits

    // Something was not stored that should have been: a failed record, or the registry write.
    bool com_falhas() const { return falhados > 0 || incertos > 0 || falha_entidades.has_value(); }
    // The file held records and not one of them was valid: most likely not the file meant.
    bool nada_valido() const { return lidos > 0 && invalidos == lidos; }
};

// The observer that counts: batch mode prints what it holds, the interactive mode shows it.
class ContagemImportacao : public ObservadorImportacao
{
public:
    void inicio(qint64 tamanho) override;
    void registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha) override;
    void entidades(qint64 adicionadas, const QStringList &por_registar, const std::exception *falha) override;
    void interrompida() override;
    void aguardando(const QString &ficheiro) override;

    const ResumoImportacao &resumo() const { return resumo_; }

private:
    ResumoImportacao resumo_;
};

// A store or record failure in the importer's own words: what happened to which file, then the engine's text.
QString motivo_falha(const std::exception &e);

// The counts, one line each ("Registos lidos: 10"); the records of unknown fate only when there are some.
QStringList linhas_contagem(const ResumoImportacao &resumo);

// The registry failure and the first failed records, one line each ("Registo 3: ..."), then how many more
// failed; at most `maximo` records are listed.
QStringList linhas_falhas(const ResumoImportacao &resumo, qsizetype maximo = ResumoImportacao::falhas_guardadas);

// The first records skipped as invalid, one line each ("Registo 1: ..."), then how many more; at most `maximo`.
QStringList linhas_invalidos(const ResumoImportacao &resumo, qsizetype maximo = ResumoImportacao::falhas_guardadas);

// What batch mode writes to standard error when something failed: a first line, the counts, the failures.
QString texto_resumo_lote(const ResumoImportacao &resumo);

// What batch mode writes to standard error when everything valid was stored and some records were skipped as
// invalid: a first line, the counts, the first of them.
QString texto_ignorados_lote(const ResumoImportacao &resumo);

// The one line batch mode writes to standard error when no record of the file was valid.
QString texto_nada_valido(const ResumoImportacao &resumo);
