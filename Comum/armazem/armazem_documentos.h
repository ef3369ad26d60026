// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "historico.h"
#include "operacao.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

// The documents listed together: one entity, year, month and journal. The year is the decimal text of the
// year (the store compares "2020" and 2020 alike).
struct GrupoDocumentos
{
    QString codigo;
    QString exercicio;
    QString mes;
    QString diario;

    bool operator==(const GrupoDocumentos &) const = default;
};

// The document numbers the register accepts; the stores' constraints hold the same range.
constexpr qint64 numero_doc_minimo = 1;
constexpr qint64 numero_doc_maximo = 999999;

// One document's key: its group and its number.
struct ChaveDocumento
{
    GrupoDocumentos grupo;
    qint64 numero = 0;
};

// A listed document: its number and location (empty when none was given).
struct Documento
{
    qint64 numero = 0;
    QString loc_url;

    friend bool operator==(const Documento &, const Documento &) = default;
};

// A row as the window lists it: the document and the row's own identity in its store, which is what the window's
// commands act on (two rows may carry one number).
struct LinhaDocumento
{
    qint64 id = 0;
    qint64 numero = 0;
    QString loc_url;

    friend bool operator==(const LinhaDocumento &, const LinhaDocumento &) = default;
};

// What storing a typed document came to.
struct ResultadoGravacao
{
    enum class Estado {
        Gravado,      // written and committed
        Repetido,     // not written: the group lists the number in more other rows than were accepted
        Desaparecido, // not written: the row to change is no longer there (another program deleted it)
        Alterado,     // not written: the row no longer holds what the person saw (another program changed it)
    };
    Estado estado = Estado::Gravado;
    qint64 id = 0;                  // the row written
    int repetidas = 0;              // the group's other rows with the number, when Repetido
    std::optional<Documento> agora; // what the row holds now, when Alterado
};

// What deleting a row the person saw came to.
struct ResultadoRemocao
{
    enum class Estado {
        Apagado,      // deleted and committed
        Desaparecido, // it was no longer there
        Alterado,     // not deleted: it no longer holds what the person saw
    };
    Estado estado = Estado::Apagado;
    std::optional<Documento> agora; // what the row holds now, when Alterado
};

// One change of an operation undone, or left as it is: because the row no longer holds what the operation left, or
// because an earlier undo put it back already, or because the row to put back has its number taken again.
struct Reversao
{
    MudancaHistorico mudanca;
    bool desfeita = false;
    std::optional<Documento> agora; // what the row held before the undo (nothing: no such row)
    QString desfeita_antes;         // left: the earlier undo's operation that put this row back already
    bool repetida = false;          // left: a deleted row whose group holds its number again in another row

    // Left for a reason that is not an earlier undo: someone changed the row, or filed its number again.
    bool deixada() const { return !desfeita && desfeita_antes.isEmpty(); }
};

// How an undo goes about an entity-year's changes.
struct OpcoesReversao
{
    bool simular = false;           // says what it would do and changes nothing
    bool repetidos_aceites = false; // puts a deleted row back even when its group holds its number again meanwhile
    // The rows that earlier undos of the same operation put back already, by id: each one's undo operation. Such a
    // row, no longer holding what the operation left, is told as undone before rather than as changed since (and
    // as undone, when that earlier undo is this very one, tried again after a failure).
    std::map<qint64, QString> ja_desfeitas;
};

// The documents of one entity and year, wherever they are kept: the entity-year's database file, or the office's
// server. Each change is its own transaction, committed before the call returns, and its rows are written to the
// history in that same transaction, under this object's operation; failures throw the store's own failure
// (FalhaArmazem for files, FalhaServidor for the server).
class ArmazemDocumentos
{
public:
    virtual ~ArmazemDocumentos() = default;

    // The operation the changes made through this object belong to: a new one of its own unless it is told one
    // (an import run, a relink across years, an undo).
    const Operacao &operacao() const { return operacao_; }
    virtual void set_operacao(const Operacao &operacao) { operacao_ = operacao; }

    // Number and location of every row of the group, by ascending number, then in the order the rows were stored.
    virtual QList<Documento> select_docs(const GrupoDocumentos &grupo) = 0;
    // The same rows with their identities, in the same order.
    virtual QList<LinhaDocumento> select_linhas(const GrupoDocumentos &grupo) = 0;
    // The location of the first row with the key, or nothing when no row has it.
    virtual std::optional<QString> find_doc_location(const ChaveDocumento &chave) = 0;
    virtual void insert_doc(const ChaveDocumento &chave, const QString &loc_url) = 0;
    // Renumbers (and relocates) every row of the group numbered `numero_antigo`.
    virtual void update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                            const QString &loc_url) = 0;
    virtual void update_doc_location(const ChaveDocumento &chave, const QString &loc_url) = 0;
    virtual void delete_doc(const ChaveDocumento &chave) = 0;

    // Stores a document typed by a person: the row `vista` (as the person saw it) takes the number and location
    // or, without one, a row is added to the group. Everything is checked and the row written in one write
    // transaction, so what the person was asked about is what is stored: when the row no longer holds the number
    // and location it was seen with, nothing is written and the answer says what it holds now; when the group's
    // other rows with the number (none counted when a row keeps its own number) are more than `repetidas_aceites`,
    // nothing is written and the answer says how many.
    virtual ResultadoGravacao gravar_documento(const GrupoDocumentos &grupo, const std::optional<LinhaDocumento> &vista,
                                               qint64 numero, const QString &loc_url, int repetidas_aceites) = 0;
    // Deletes the row `vista`, in one write transaction, only when it still holds the number and location it was
    // seen with.
    virtual ResultadoRemocao delete_row(const LinhaDocumento &vista) = 0;
    // Puts rows back as they were, identities included (what an undo of a deletion stores), in one transaction.
    // Unless `repetidos_aceites`, nothing is written when the group holds a number of theirs meanwhile (another
    // program filed it again): the numbers are returned, in order, for the person to be asked.
    virtual QList<qint64> restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas,
                                       bool repetidos_aceites) = 0;

    // One row's location to change: from `antiga` (as it was read) to `nova`.
    struct NovaLocalizacao
    {
        qint64 id = 0;
        QString antiga;
        QString nova;
    };
    // Changes the locations in one transaction; a row whose location is no longer `antiga` (another program
    // changed it meanwhile) is left alone. Returns how many rows changed.
    virtual int replace_locations(const QList<NovaLocalizacao> &alteracoes) = 0;

    enum class Fusao {
        Inserido,
        Atualizado,
        Inalterado,
    };
    // The importer's merge of one record, committed as one transaction: a new key is inserted; a stored one
    // takes the location when it is not empty and differs from the first row's. The write lock is taken up
    // front, so the look-up and the change are one decision another program cannot come between.
    virtual Fusao merge_doc_location(const ChaveDocumento &chave, const QString &loc_url) = 0;

    // Undoes an operation's changes to this entity-year's rows (`mudancas`, as the history lists them, in the order
    // they were committed), last first, in one write transaction: a row the operation added is removed, one it
    // changed or deleted is put back as it was (a deleted row with its identity), each only while the row still
    // holds what the operation left, and a deleted one only while no other row of its group holds its number
    // (unless the options accept that); any other is left as it is. The undo's operation (operacao()) names the
    // operation it undoes.
    virtual QList<Reversao> reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes) = 0;

protected:
    // Row by row changes by identity, for reverter_mudancas() inside the store's write transaction.
    virtual std::optional<Documento> linha_por_id(qint64 id) = 0;
    virtual void apagar_por_id(qint64 id) = 0;
    virtual void alterar_por_id(qint64 id, const Documento &documento) = 0;
    virtual void inserir_com_id(const GrupoDocumentos &grupo, qint64 id, const Documento &documento) = 0;

    // The undo's decisions and changes, for a store to run inside its write transaction (or, simulating, alone).
    QList<Reversao> reverter_mudancas(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes)
    {
        // What the simulation would have left in each row it went through.
        std::map<qint64, std::optional<Documento>> simulado;
        // What each row the operation changed held before its first change to it. A number one of these rows holds
        // is the operation's, not another program's, and is its own undo's business.
        std::map<qint64, std::optional<Documento>> encontrado;
        for (const MudancaHistorico &m : mudancas) {
            encontrado.try_emplace(m.id, m.numero_antes ? std::optional(Documento{*m.numero_antes, m.local_antes})
                                                        : std::nullopt);
        }
        // The rows told as put back by an earlier undo.
        std::set<qint64> desfeitas_antes;
        QList<Reversao> reversoes;
        for (auto it = mudancas.crbegin(); it != mudancas.crend(); ++it) {
            const MudancaHistorico &m = *it;
            const auto deixado =
                m.numero_depois ? std::optional(Documento{*m.numero_depois, m.local_depois}) : std::nullopt;
            const auto anterior =
                m.numero_antes ? std::optional(Documento{*m.numero_antes, m.local_antes}) : std::nullopt;
            const auto ja_visto = simulado.find(m.id);
            const std::optional<Documento> agora = ja_visto != simulado.end() ? ja_visto->second : linha_por_id(m.id);
            // A row an earlier undo put back: every change of the operation to it is told as undone then (its
            // earlier changes too, whatever the row holds), unless the row holds again what the operation left and
            // not what it found (that undo was itself undone).
            const auto antes = opcoes.ja_desfeitas.find(m.id);
            if (antes != opcoes.ja_desfeitas.end() &&
                (desfeitas_antes.contains(m.id) || agora != deixado || agora == encontrado.at(m.id))) {
                desfeitas_antes.insert(m.id);
                Reversao r{m, false, agora, {}, false};
                if (antes->second == operacao().id)
                    r.desfeita = true;
                else
                    r.desfeita_antes = antes->second;
                reversoes << r;
                continue;
            }
            if (agora != deixado) {
                reversoes << Reversao{m, false, agora, {}, false};
                continue;
            }
            const GrupoDocumentos grupo{m.entidade, m.exercicio, m.mes, m.diario};
            if (anterior && !agora && !opcoes.repetidos_aceites &&
                numero_de_outra_linha(grupo, anterior->numero, encontrado)) {
                reversoes << Reversao{m, false, agora, {}, true};
                continue;
            }
            if (opcoes.simular)
                simulado[m.id] = anterior;
            else if (!anterior)
                apagar_por_id(m.id);
            else if (agora)
                alterar_por_id(m.id, *anterior);
            else
                inserir_com_id(grupo, m.id, *anterior);
            reversoes << Reversao{m, true, agora, {}, false};
        }
        return reversoes;
    }

    // Whether a row the operation did not change holds the number in the group.
    bool numero_de_outra_linha(const GrupoDocumentos &grupo, qint64 numero,
                               const std::map<qint64, std::optional<Documento>> &da_operacao)
    {
        if (!find_doc_location({grupo, numero}))
            return false;
        const QList<LinhaDocumento> linhas = select_linhas(grupo);
        return std::any_of(linhas.cbegin(), linhas.cend(), [&](const LinhaDocumento &linha) {
            return linha.numero == numero && !da_operacao.contains(linha.id);
        });
    }

    // Whether a row, as it is stored now, still holds what the person saw.
    static bool como_visto(const Documento &agora, const LinhaDocumento &vista)
    {
        return agora.numero == vista.numero && agora.loc_url == vista.loc_url;
    }

    // The numbers of `linhas` the group holds again, once each in order: restore_rows' check, for a store to run
    // inside its write transaction.
    QList<qint64> numeros_de_novo(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas)
    {
        QList<qint64> repetidos;
        for (const LinhaDocumento &linha : linhas) {
            if (!repetidos.contains(linha.numero) && find_doc_location({grupo, linha.numero}))
                repetidos << linha.numero;
        }
        return repetidos;
    }

    // The merge's decision and change, for a store to run inside its write transaction.
    Fusao fundir(const ChaveDocumento &chave, const QString &loc_url)
    {
        const std::optional<QString> stored = find_doc_location(chave);
        if (!stored) {
            insert_doc(chave, loc_url);
            return Fusao::Inserido;
        }
        if (!loc_url.isEmpty() && loc_url != *stored) {
            update_doc_location(chave, loc_url);
            return Fusao::Atualizado;
        }
        return Fusao::Inalterado;
    }

private:
    Operacao operacao_ = Operacao::nova();
};
