#include "importacao.h"

#include "caminhos.h"
#include "registo_entidades.h"
#include "repr_registo.h"
#include "texto.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace {

std::function<void(const QString &)> &saida()
{
    static std::function<void(const QString &)> writer = [](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    };
    return writer;
}

void debug_line(bool debug, const QString &text)
{
    if (debug)
        write_line(QStringLiteral("DEBUG: ") + text);
}

// A record that cannot be imported; its text goes to the "erro linha" debug line.
class ErroRegisto : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The integer of a field's decimal digits, taken in order with everything else dropped.
qint64 digits_value(const QString &text, const char *what)
{
    const QString digits = decimal_digits_of(text);
    if (digits.isEmpty())
        throw ErroRegisto(
            QStringLiteral("%1 sem algarismos: %2").arg(QString::fromUtf8(what), repr_campo(text)).toStdString());
    const auto value = decimal_value(digits);
    if (!value)
        throw ErroRegisto(
            QStringLiteral("%1 demasiado grande: %2").arg(QString::fromUtf8(what), repr_campo(text)).toStdString());
    return *value;
}

// The registry as the import sees it: the codes known, in upper case, and the entities this run adds.
struct Registo
{
    QSet<QString> codigos;
    QList<Entidade> novas;
};

// Everything one record does, up to its commit.
Desfecho import_record(const QStringList &fields, Registo &registo, CacheLigacoes &cache, bool debug)
{
    const QString code = upper_text(clean(fields[0]));
    const QString name = clean(fields[1]);
    const QString year_text = clean(fields[2]);
    const QString month_text = clean(fields[3]);
    const QString journal_text = clean(fields[4]);
    const QString number_text = clean(fields[5]);
    const QString location = clean(fields[6]);

    if (code.isEmpty() || year_text.isEmpty() || number_text.isEmpty())
        return Desfecho::Invalido;
    // Not made of decimal digits only, too large for any integer, or out of range: skipped.
    const auto number = decimal_value(number_text);
    if (!number || *number < numero_doc_minimo || *number > numero_doc_maximo)
        return Desfecho::Invalido;

    const qint64 year = digits_value(year_text, "ano");
    const QString month = two_digits(digits_value(month_text, "mês"));
    const QString journal = two_digits(digits_value(journal_text, "diário"));

    // Registered before the database is touched, so the entity is kept even when the record then fails.
    if (!registo.codigos.contains(code)) {
        registo.codigos.insert(code);
        registo.novas.append({code, name});
    }

    BaseDocumentos &conn = get_connection(cache, code, year, debug);
    const ChaveDocumento chave{{code, QString::number(year), month, journal}, *number};
    switch (conn.merge_doc_location(chave, location)) {
    case BaseDocumentos::Fusao::Inserido:
        return Desfecho::Novo;
    case BaseDocumentos::Fusao::Atualizado:
        return Desfecho::Atualizado;
    case BaseDocumentos::Fusao::Inalterado:
        break;
    }
    return Desfecho::Inalterado;
}

// A record's failure as the "erro linha" debug line gives it: the reason in the importer's words where the store
// only gives a kind, otherwise the failure's own text.
QString motivo_registo(const std::exception &e)
{
    if (const auto *recusado = dynamic_cast<const CodigoRecusado *>(&e))
        return QStringLiteral("O código da entidade não pode conter barras nem dois pontos: ") +
               QString::fromUtf8(recusado->what());
    return QString::fromUtf8(e.what());
}

} // namespace

void set_saida(std::function<void(const QString &)> writer)
{
    saida() = std::move(writer);
}

void write_line(const QString &line)
{
    saida()(line);
}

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

    Registo registo;
    for (const Entidade &entidade : load_entidades())
        registo.codigos.insert(upper_text(entidade.codigo));
    CacheLigacoes cache;

    QString why;
    auto csv = try_open_csv(path, debug, &why);
    if (!csv) {
        debug_line(debug, QStringLiteral("leitor CSV inválido"));
        throw ErroLeitura(
            QStringLiteral("O ficheiro não pode ser lido como CSV em utf-8 nem em cp1252: %1").arg(why).toStdString());
    }
    observador.inicio(csv->file->size());

    // Whatever happens while reading, what was stored stays committed and the new entities are registered.
    const auto clean_up = [&] {
        csv->file->close();
        cache.clear();
        if (!registo.novas.isEmpty()) {
            try {
                add_entidades(registo.novas);
                observador.entidades(registo.novas.size(), nullptr);
            } catch (const std::exception &e) {
                // The documents stay stored; the failure goes to whoever follows the run.
                observador.entidades(0, &e);
            }
            debug_line(debug, QStringLiteral("entidades gravadas"));
        }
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
            Desfecho desfecho = Desfecho::Invalido;
            if (fields.size() >= 7) {
                try {
                    desfecho = import_record(fields, registo, cache, debug);
                } catch (const std::exception &e) {
                    debug_line(debug, QStringLiteral("erro linha: ") + motivo_registo(e));
                    observador.registo(numero, Desfecho::Falhado, csv->file->pos(), &e);
                    continue;
                }
            }
            observador.registo(numero, desfecho, csv->file->pos(), nullptr);
        }
    } catch (...) {
        clean_up();
        throw;
    }
    clean_up();
}
