// SPDX-License-Identifier: GPL-3.0-or-later
#include "importacao.h"

#include "caminhos.h"
#include "destino_importacao.h"
#include "falhas.h"
#include "frases_falhas.h"
#include "procura.h"
#include "registo_entidades.h"
#include "repr_registo.h"
#include "resumo_importacao.h"
#include "saida.h"
#include "texto.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <vector>

namespace {

// How many stored records wait, at most, for the store to confirm them on its disk: one commit that waits for the
// disk every so many records costs the run nothing measurable, and bounds what a lost connection leaves unknown.
constexpr std::size_t registos_por_confirmacao = 1000;

// A record that cannot be imported; its text goes to the "erro linha" debug line.
class ErroRegisto : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The integer of a field's decimal digits, taken in order with everything else dropped (a year of "2023/2024" is
// the file's way of naming one). What was dropped is said in a debug line, so that a "-1" or a "2024x" read as 1
// or 2024 can be found.
qint64 digits_value(const QString &text, const char *what, bool debug)
{
    const QString digits = decimal_digits_of(text);
    if (digits.isEmpty())
        throw ErroRegisto(
            QStringLiteral("%1 sem algarismos: %2").arg(QString::fromUtf8(what), repr_campo(text)).toStdString());
    const auto value = decimal_value(digits);
    if (!value)
        throw ErroRegisto(
            QStringLiteral("%1 demasiado grande: %2").arg(QString::fromUtf8(what), repr_campo(text)).toStdString());
    if (digits != text)
        debug_line(debug, QStringLiteral("%1 %2 lido como %3: só os algarismos contam")
                              .arg(QString::fromUtf8(what), repr_campo(text))
                              .arg(*value));
    return *value;
}

// An entity this run met first. It is registered before its first record is stored, so that no document is ever
// stored under a code that no list shows, even when the run is killed; at the end it is taken off again when none
// of its records could be stored.
struct Nova
{
    Entidade entidade;
    bool registada = false; // in the registry now
    bool nossa = false;     // this run put it there
    bool guardada = false;  // at least one of its records is stored
};

// The registry as the import sees it: the codes known, in upper case, and the entities this run met first.
struct Registo
{
    QSet<QString> codigos;
    QList<Nova> novas;
    QHash<QString, qsizetype> indice; // code → position in novas
    std::exception_ptr falha;         // the last registry write that failed
};

void register_new(Registo &registo, DestinoImportacao &destino, const QString &code, const QString &name)
{
    registo.codigos.insert(code);
    registo.indice.insert(code, registo.novas.size());
    registo.novas.append(Nova{Entidade{code, name}});
    Nova &nova = registo.novas.last();
    try {
        destino.alterar_entidades([&](QList<Entidade> &entidades) {
            nova.nossa = alteracao_registo::adicionar(entidades, nova.entidade);
            return nova.nossa;
        });
        nova.registada = true;
    } catch (const std::exception &) {
        // The record is stored all the same; the registration is tried again at the end and, failing, named.
        registo.falha = std::current_exception();
    }
}

// Everything one record does, up to its commit. Throws RegistoInvalido for a record skipped as invalid.
Desfecho import_record(const QStringList &fields, Registo &registo, DestinoImportacao &destino, bool debug)
{
    const QString code = upper_text(clean(fields[0]));
    const QString name = clean(fields[1]);
    const QString year_text = clean(fields[2]);
    const QString month_text = clean(fields[3]);
    const QString journal_text = clean(fields[4]);
    const QString number_text = clean(fields[5]);
    const QString location = clean(fields[6]);

    if (code.isEmpty())
        throw RegistoInvalido("o código da entidade está vazio");
    if (year_text.isEmpty())
        throw RegistoInvalido("o ano está vazio");
    if (number_text.isEmpty())
        throw RegistoInvalido("o número do documento está vazio");
    // Not made of decimal digits only, too large for any integer, or out of range: skipped.
    if (!is_decimal_number(number_text))
        throw RegistoInvalido(
            QStringLiteral("o número do documento não é um número: %1").arg(repr_campo(number_text)).toStdString());
    const auto number = decimal_value(number_text);
    if (!number || *number < numero_doc_minimo || *number > numero_doc_maximo)
        throw RegistoInvalido(
            QStringLiteral("o número do documento não está entre 1 e 999999: %1").arg(number_text).toStdString());
    // Fields past the seventh hold text: most likely a comma in an unquoted location, which would otherwise be
    // stored cut at the comma.
    for (qsizetype i = 7; i < fields.size(); ++i) {
        if (!clean(fields[i]).isEmpty())
            throw ErroRegisto(QStringLiteral("o registo tem mais de 7 campos (o campo %1 é %2): uma vírgula fora "
                                             "de aspas na localização?")
                                  .arg(i + 1)
                                  .arg(repr_campo(fields[i]))
                                  .toStdString());
    }

    // No path or address holds a NUL, and the server cannot store one: such a location is refused on every store.
    if (location.contains(QChar(u'\0')))
        throw ErroRegisto("a localização contém um carácter nulo, que nenhum caminho nem endereço pode ter");

    const qint64 year = digits_value(year_text, "ano", debug);
    const QString month = two_digits(digits_value(month_text, "mês", debug));
    const QString journal = two_digits(digits_value(journal_text, "diário", debug));

    if (!registo.codigos.contains(code)) {
        // A code that cannot name a file is never registered: its records all fail.
        verificar_codigo(code);
        register_new(registo, destino, code, name);
    }

    ArmazemDocumentos &base = destino.base(code, year, debug);
    const ChaveDocumento chave{{code, QString::number(year), month, journal}, *number};
    const ArmazemDocumentos::Fusao fusao = base.merge_doc_location(chave, location);
    if (const auto it = registo.indice.constFind(code); it != registo.indice.cend())
        registo.novas[*it].guardada = true;
    switch (fusao) {
    case ArmazemDocumentos::Fusao::Inserido:
        return Desfecho::Novo;
    case ArmazemDocumentos::Fusao::Atualizado:
        return Desfecho::Atualizado;
    case ArmazemDocumentos::Fusao::Inalterado:
        break;
    }
    return Desfecho::Inalterado;
}

// The end of the run for its new entities: those with a stored record and not yet registered are registered now;
// those this run registered and never stored a record for are taken off again. Tells the observer how many were
// added and which could not be registered.
void settle_new_entities(Registo &registo, DestinoImportacao &destino, ObservadorImportacao &observador)
{
    QList<Entidade> por_registar;
    for (const Nova &nova : std::as_const(registo.novas)) {
        if (nova.guardada && !nova.registada)
            por_registar.append(nova.entidade);
    }
    if (!por_registar.isEmpty()) {
        try {
            destino.alterar_entidades(
                [&](QList<Entidade> &entidades) { return alteracao_registo::adicionar(entidades, por_registar); });
            for (Nova &nova : registo.novas) {
                if (nova.guardada && !nova.registada)
                    nova.registada = nova.nossa = true;
            }
            por_registar.clear();
        } catch (const std::exception &) {
            registo.falha = std::current_exception();
        }
    }
    qint64 adicionadas = 0;
    for (const Nova &nova : std::as_const(registo.novas)) {
        if (!nova.registada || !nova.nossa)
            continue;
        bool fica = nova.guardada;
        if (!fica) {
            try {
                // Another program may have filed under it meanwhile, or a database of the code that cannot be read
                // may hold documents: then it stays, so that they can be found.
                fica = destino.tem_documentos(nova.entidade.codigo);
                if (!fica)
                    destino.alterar_entidades([&](QList<Entidade> &entidades) {
                        return alteracao_registo::remover(entidades, nova.entidade.codigo);
                    });
            } catch (const std::exception &) {
                fica = true; // it stays registered: nothing is lost, and it can be removed by hand
            }
        }
        if (fica)
            ++adicionadas;
    }
    QStringList codigos;
    for (const Entidade &entidade : std::as_const(por_registar))
        codigos << entidade.codigo;
    if (codigos.isEmpty() || !registo.falha) {
        observador.entidades(adicionadas, {}, nullptr);
        return;
    }
    try {
        std::rethrow_exception(registo.falha);
    } catch (const std::exception &e) {
        observador.entidades(adicionadas, codigos, &e);
    }
}

// A file that is plainly not text (a spreadsheet's ZIP container, an old spreadsheet, a PDF, NUL bytes near the
// start): the reason to give, in plain words; nothing when it may be text.
std::optional<QString> not_text(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // the reading says why
    const QByteArray start = file.read(TextoDescodificado::bloco);
    const bool binary = start.startsWith("PK\x03\x04") || start.startsWith("%PDF-") ||
                        start.startsWith("\xD0\xCF\x11\xE0") || start.contains('\0');
    if (!binary)
        return std::nullopt;
    return QStringLiteral("O ficheiro %1 não é um ficheiro CSV: parece ser uma folha de cálculo ou outro documento. "
                          "Abra-o na folha de cálculo e grave-o como CSV (UTF-8 ou Windows-1252), com sete campos "
                          "por linha e sem cabeçalho.")
        .arg(QDir::toNativeSeparators(path));
}

// A record's failure as the "erro linha" debug line gives it: the reason in the importer's words where the store
// only gives a kind, otherwise the failure's own text.
QString motivo_registo(const std::exception &e)
{
    // The window's sentence for a refused code, the code in place of its full stop.
    if (const auto *recusado = dynamic_cast<const CodigoRecusado *>(&e))
        return frase_falha(TipoFalha::CodigoRecusado).frase.chopped(1) + QStringLiteral(": ") +
               QString::fromUtf8(recusado->what());
    return QString::fromUtf8(e.what());
}

} // namespace

std::optional<CsvAberto> try_open_csv(const QString &path, bool debug, QString *why)
{
    for (const Codificacao codificacao : {Codificacao::Utf8, Codificacao::Cp1252}) {
        const QString nome = QLatin1String(nome_codificacao(codificacao));
        CsvAberto csv;
        csv.file = std::make_unique<QFile>(path);
        try {
            if (!csv.file->open(QIODevice::ReadOnly))
                throw ErroLeitura(csv.file->errorString().toStdString());
            {
                // The first record must read in this encoding; reading it decodes at least the first block.
                TextoDescodificado probe_text(*csv.file, codificacao);
                LeitorCsv probe(probe_text);
                QStringList first;
                probe.next(first);
                // Plain ASCII decides nothing: a file in code page 1252 may hold its first accented letter far
                // down. The first byte above 0x7F in the file decides instead.
                if (codificacao == Codificacao::Utf8 && probe_text.so_ascii()) {
                    const auto alto = primeiro_byte_alto(*csv.file);
                    if (alto && !alto->falha_utf8.isEmpty())
                        throw ErroLeitura(alto->falha_utf8.toStdString());
                }
            }
            if (!csv.file->seek(0))
                throw ErroLeitura(csv.file->errorString().toStdString());
        } catch (const std::exception &e) {
            const QString reason = QString::fromUtf8(e.what());
            debug_line(debug, QStringLiteral("falhou %1: %2").arg(nome, reason));
            if (why)
                *why = reason;
            continue;
        }
        csv.texto = std::make_unique<TextoDescodificado>(*csv.file, codificacao);
        csv.leitor = std::make_unique<LeitorCsv>(*csv.texto);
        debug_line(debug, QStringLiteral("ficheiro aberto como ") + nome);
        return csv;
    }
    return std::nullopt;
}

QString clean(const QString &field)
{
    if (field.isEmpty())
        return {};
    QString text = field;
    text.remove(QChar(0xFEFF));
    text.remove(u'"');
    return trimmed_text(text);
}

void process_csv(const QString &path, bool debug, ObservadorImportacao &observador)
{
    debug_line(debug, QStringLiteral("process_csv chamado com: ") + path);
    if (!QFileInfo::exists(path)) {
        debug_line(debug, QStringLiteral("ficheiro não existe: ") + path);
        return;
    }
    if (const auto porque = not_text(path)) {
        debug_line(debug, QStringLiteral("leitor CSV inválido"));
        throw ErroLeitura(porque->toStdString());
    }

    const std::unique_ptr<DestinoImportacao> destino = abrir_destino(observador);
    Registo registo;
    // Which codes are registered decides what each record does to the registry: without a registry that reads
    // whole, no record is stored, and the file is left as it is for someone to mend.
    QList<Entidade> registadas;
    try {
        registadas = destino->entidades();
    } catch (const std::exception &e) {
        QString texto = QStringLiteral("As entidades registadas não podem ser lidas, e nada foi importado: %1.")
                            .arg(motivo_falha(e));
        if (defeito_da_falha(e))
            texto += QStringLiteral(" Repare o ficheiro ou reponha-o de uma cópia, e importe de novo.");
        throw std::runtime_error(texto.toStdString());
    }
    for (const Entidade &entidade : std::as_const(registadas))
        registo.codigos.insert(upper_text(entidade.codigo));

    QString why;
    auto csv = try_open_csv(path, debug, &why);
    if (!csv) {
        debug_line(debug, QStringLiteral("leitor CSV inválido"));
        throw ErroLeitura(
            QStringLiteral("O ficheiro não pode ser lido como CSV em utf-8 nem em cp1252: %1").arg(why).toStdString());
    }
    observador.inicio(csv->file->size());

    // Only what is on the store's disk is counted as stored. Where that takes a confirmation (the server), the
    // records that stored something wait for one, every so many records and at the end; a connection lost before
    // it leaves them, and the record under way, of unknown fate, and they are counted so.
    struct Pendente
    {
        qint64 numero;
        Desfecho desfecho;
    };
    std::vector<Pendente> pendentes;
    const auto incertos = [&](const std::exception &porque) {
        for (const Pendente &p : pendentes)
            observador.registo(p.numero, Desfecho::Incerto, csv->file->pos(), &porque);
        pendentes.clear();
    };
    const auto confirmar = [&] {
        try {
            destino->confirmar();
        } catch (const std::exception &e) {
            incertos(e);
            return;
        }
        for (const Pendente &p : pendentes)
            observador.registo(p.numero, p.desfecho, csv->file->pos(), nullptr);
        pendentes.clear();
    };

    // Whatever happens while reading, what was stored stays committed and the new entities are settled.
    const auto clean_up = [&] {
        csv->file->close();
        destino->fechar();
        if (!registo.novas.isEmpty()) {
            settle_new_entities(registo, *destino, observador);
            debug_line(debug, QStringLiteral("entidades gravadas"));
        }
        if (destino->confirma_depois())
            confirmar();
        else
            destino->confirmar();
    };

    try {
        QStringList fields;
        qint64 numero = 0;
        for (;;) {
            if (observador.cancelado()) {
                observador.interrompida();
                break;
            }
            if (!csv->leitor->next(fields))
                break;
            ++numero;
            if (debug)
                debug_line(true, QStringLiteral("linha: ") + repr_registo(fields));
            try {
                if (!csv->leitor->problema().isEmpty())
                    throw ErroRegisto(csv->leitor->problema().toStdString());
                if (fields.size() < 7)
                    throw RegistoInvalido(fields.isEmpty()
                                              ? std::string("linha vazia")
                                              : "tem " + std::to_string(fields.size()) + " campos; são precisos 7");
                const Desfecho desfecho = import_record(fields, registo, *destino, debug);
                if (destino->confirma_depois() && (desfecho == Desfecho::Novo || desfecho == Desfecho::Atualizado)) {
                    pendentes.push_back({numero, desfecho});
                    if (pendentes.size() >= registos_por_confirmacao)
                        confirmar();
                } else {
                    observador.registo(numero, desfecho, csv->file->pos(), nullptr);
                }
            } catch (const RegistoInvalido &e) {
                observador.registo(numero, Desfecho::Invalido, csv->file->pos(), &e);
            } catch (const std::exception &e) {
                debug_line(debug, QStringLiteral("erro linha: ") + motivo_registo(e));
                const auto *servidor = dynamic_cast<const FalhaServidor *>(&e);
                // The connection was lost: what it had not confirmed may be gone with a crash of the server.
                if (servidor && servidor->tipo() == TipoFalhaServidor::Inalcancavel)
                    incertos(e);
                observador.registo(numero, servidor && servidor->talvez_feita() ? Desfecho::Incerto : Desfecho::Falhado,
                                   csv->file->pos(), &e);
            }
        }
    } catch (...) {
        clean_up();
        throw;
    }
    clean_up();
}
