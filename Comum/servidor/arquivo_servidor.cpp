// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_servidor.h"

#include "base_servidor.h"
#include "dobragem.h"
#include "falhas.h"
#include "registo_servidor.h"
#include "texto.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <tuple>

namespace {

// How many locations are checked between two reports of a search for missing files.
constexpr qsizetype passo_da_verificacao = 256;

// The rows a file CODE_YEAR.db holds and a search reads: its own entity and year. $1 is the code in upper case.
constexpr const char *da_entidade = " FROM documentos WHERE upper(base_codigo) = $1 AND codigo_entidade = $1"
                                    " AND exercicio::text = base_exercicio";

// The files' order of months and journals: by their leading number and then their text, as the database engine of
// the files casts and compares them, absent values first. For the few lines of a year's overview the server sorts.
constexpr const char *ordem_meses = " cartulo_inteiro(mes) NULLS FIRST, mes COLLATE \"C\" NULLS FIRST,"
                                    " cartulo_inteiro(diario) NULLS FIRST, diario COLLATE \"C\" NULLS FIRST";

// The leading integer of a text as the files' database engine casts it: blanks skipped, a sign, the digits up to
// the first other character; 0 when there are none. Blanks, signs and digits are ASCII, so UTF-8 reads alike.
qint64 inteiro_inicial(std::string_view texto)
{
    size_t i = 0;
    while (i < texto.size() && (texto[i] == ' ' || (texto[i] >= '\t' && texto[i] <= '\r')))
        ++i;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-'))
        negativo = texto[i++] == '-';
    qint64 valor = 0;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
        const int digito = texto[i] - '0';
        if (valor > (std::numeric_limits<qint64>::max() - digito) / 10)
            return negativo ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        valor = valor * 10 + digito;
    }
    return negativo ? -valor : valor;
}

// The length of UTF-8 text in UTF-16 units, as the files' year order counts it.
qsizetype tamanho_utf16(std::string_view texto)
{
    qsizetype tamanho = 0;
    for (const char c : texto) {
        const auto byte = static_cast<unsigned char>(c);
        tamanho += (byte & 0xC0) != 0x80; // each character's first byte
        tamanho += byte >= 0xF0;          // and a second unit for a character beyond the first 65,536
    }
    return tamanho;
}

// Rows of documents (year, month, journal, number, location, id) in the files' order, as row numbers of the result:
// years by length and text, months and journals by their leading number and then their bytes, absent ones first,
// then numbers and the order of storing. The rows are put in order here rather than by the server: sorting many
// rows there would cost it a cast of every month and journal. Here the keys point into the result and are made
// once a row, so that a search finding every document of an entity costs little more than reading them.
std::vector<int> ordem_dos_ficheiros(const ResultadoServidor &resultado)
{
    struct Coluna
    {
        bool presente;
        qint64 valor;
        std::string_view texto;
        auto operator<=>(const Coluna &) const = default;
    };
    struct Chave
    {
        qsizetype ano_tamanho;
        std::string_view ano;
        Coluna mes;
        Coluna diario;
        qint64 numero;
        qint64 id;
        int linha;
    };
    const auto coluna = [&](int linha, int c) {
        const std::string_view texto = resultado.bytes(linha, c);
        return Coluna{!resultado.nulo(linha, c), inteiro_inicial(texto), texto};
    };
    std::vector<Chave> chaves;
    chaves.reserve(static_cast<size_t>(resultado.linhas()));
    for (int linha = 0; linha < resultado.linhas(); ++linha) {
        const std::string_view ano = resultado.bytes(linha, 0);
        chaves.push_back({tamanho_utf16(ano), ano, coluna(linha, 1), coluna(linha, 2), resultado.inteiro(linha, 3),
                          resultado.inteiro(linha, 5), linha});
    }
    // A year's length is counted in UTF-16 units as the files count it; its text is compared by bytes, which order
    // a year's digits as its UTF-16 units do.
    std::sort(chaves.begin(), chaves.end(), [](const Chave &a, const Chave &b) {
        return std::tie(a.ano_tamanho, a.ano, a.mes, a.diario, a.numero, a.id) <
               std::tie(b.ano_tamanho, b.ano, b.mes, b.diario, b.numero, b.id);
    });
    std::vector<int> ordem;
    ordem.reserve(chaves.size());
    for (const Chave &chave : chaves)
        ordem.push_back(chave.linha);
    return ordem;
}

// One column's texts for rows taken in order: rows of one month and journal follow one another, so their year,
// month and journal are made once and shared.
class TextoPartilhado
{
public:
    const QString &de(std::string_view bytes)
    {
        if (!feito_ || bytes != bytes_) {
            texto_ = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            bytes_ = bytes;
            feito_ = true;
        }
        return texto_;
    }

private:
    std::string_view bytes_;
    QString texto_;
    bool feito_ = false;
};

// The documents of a result in the files' order, each with its id.
template <class Juntar> void na_ordem_dos_ficheiros(const ResultadoServidor &resultado, Juntar juntar)
{
    TextoPartilhado ano, mes, diario;
    for (const int linha : ordem_dos_ficheiros(resultado))
        juntar(DocumentoEncontrado{ano.de(resultado.bytes(linha, 0)), mes.de(resultado.bytes(linha, 1)),
                                   diario.de(resultado.bytes(linha, 2)), resultado.inteiro(linha, 3),
                                   resultado.texto(linha, 4)},
               resultado.inteiro(linha, 5));
}

QList<DocumentoEncontrado> documentos_na_ordem(const ResultadoServidor &resultado)
{
    QList<DocumentoEncontrado> docs;
    docs.reserve(resultado.linhas());
    na_ordem_dos_ficheiros(resultado, [&](DocumentoEncontrado &&doc, qint64) { docs.append(std::move(doc)); });
    return docs;
}

// A time of the history as the history gives it: UTC, ISO 8601, to the millisecond.
std::string quando_iso(const char *coluna)
{
    return std::string("to_char(") + coluna + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

} // namespace

ArquivoServidor::ArquivoServidor(const ConfiguracaoServidor &configuracao, const QString &senha, Gravacao gravacao)
    : ligacao_(configuracao, senha, gravacao)
{
    ligacao_.garantir_esquema();
    ligacao_.vigiar_thread_da_janela();
}

QList<Entidade> ArquivoServidor::entidades()
{
    return carregar_entidades(ligacao_);
}

QList<Entidade> ArquivoServidor::alterar_entidades(const std::function<bool(QList<Entidade> &)> &change,
                                                   const Operacao &operacao)
{
    // The server writes the registry's history itself, when the change commits, under the session's operation.
    ligacao_.usar_operacao(operacao);
    return atualizar_entidades(ligacao_, change);
}

std::unique_ptr<ArmazemDocumentos> ArquivoServidor::abrir_base(const QString &codigo, const QString &exercicio)
{
    // The same codes as on files: an office can always move its register back to a folder.
    verificar_codigo(codigo);
    return std::make_unique<BaseServidor>(ligacao_, codigo, exercicio);
}

QByteArray ArquivoServidor::marca_do_ano(const QString &codigo, const QString &exercicio)
{
    // Every insert and update gives its row the writing transaction's id, later than any before it; a delete
    // lowers the count. So the two change whenever the year's rows do.
    static const std::string sql =
        std::string("SELECT count(*), coalesce(max(xmin::text::bigint), 0)") + da_entidade + " AND base_exercicio = $2";
    const std::vector<LinhaServidor> linhas = ligacao_.executar(sql.c_str(), {upper_text(codigo), exercicio});
    if (linhas.empty() || inteiro_da_coluna(linhas.front()[0]) == 0)
        return {};
    return (texto_da_coluna(linhas.front()[0]) + u' ' + texto_da_coluna(linhas.front()[1])).toUtf8();
}

QStringList ArquivoServidor::anos_com_documentos(const QString &codigo)
{
    QStringList anos;
    for (const LinhaServidor &linha : ligacao_.executar(
             "SELECT DISTINCT base_exercicio FROM documentos WHERE upper(base_codigo) = $1", {upper_text(codigo)}))
        anos << texto_da_coluna(linha[0]);
    std::sort(anos.begin(), anos.end(), ano_antes);
    return anos;
}

QStringList ArquivoServidor::codigos_com_documentos()
{
    QStringList codigos;
    for (const LinhaServidor &linha : ligacao_.executar("SELECT DISTINCT upper(base_codigo) FROM documentos"))
        codigos << texto_da_coluna(linha[0]);
    codigos.sort();
    return codigos;
}

ResultadoProcura ArquivoServidor::procurar(const QString &codigo, const CriterioProcura &criterio,
                                           const Andamento &andamento)
{
    std::string sql = std::string("SELECT base_exercicio, mes, diario, numero_doc, loc_url, id") + da_entidade;
    std::vector<std::optional<QString>> parametros{upper_text(codigo)};
    if (!criterio.parte_loc.isEmpty()) {
        // The part folded here and each location folded by the server, alike.
        parametros.emplace_back(QString::fromUtf8(dobrar(criterio.parte_loc)));
        sql += " AND strpos(loc_dobrada, $" + std::to_string(parametros.size()) + ") > 0";
    }
    if (criterio.numero) {
        parametros.emplace_back(QString::number(*criterio.numero));
        sql += " AND numero_doc = $" + std::to_string(parametros.size());
    }
    if (criterio.so_sem_localizacao)
        sql += " AND (loc_url IS NULL OR loc_url = '')";
    if (criterio.so_em_falta)
        sql += " AND loc_url <> ''";

    const QString code = upper_text(codigo);
    if (andamento)
        andamento({code, {}, 0});
    const ResultadoServidor linhas = ligacao_.consultar(sql.c_str(), parametros);
    ResultadoProcura resultado;
    VerificadorCaminhos verificador;
    // The query is one step; asking the file system whether each location is still there may take far longer
    // (a share gone slow), so that part is told as it goes.
    qsizetype vistos = 0;
    na_ordem_dos_ficheiros(linhas, [&](DocumentoEncontrado &&doc, qint64) {
        if (criterio.so_em_falta && andamento && vistos++ % passo_da_verificacao == 0)
            andamento({code, doc.exercicio, double(vistos) / double(linhas.linhas())});
        if (!criterio.so_em_falta || verificador.local_em_falta(doc.loc_url))
            resultado.documentos.append(std::move(doc));
    });
    return resultado;
}

QList<DocumentoEncontrado> ArquivoServidor::documentos_do_ano(const QString &codigo, const QString &exercicio)
{
    static const std::string sql = std::string("SELECT base_exercicio, mes, diario, numero_doc, loc_url, id") +
                                   da_entidade + " AND base_exercicio = $2";
    return documentos_na_ordem(ligacao_.consultar(sql.c_str(), {upper_text(codigo), exercicio}));
}

QList<LinhaResumo> ArquivoServidor::resumo_do_ano(const QString &codigo, const QString &exercicio)
{
    static const std::string sql =
        std::string("SELECT mes, diario, count(*), count(*) FILTER (WHERE loc_url IS NULL OR loc_url = '')") +
        da_entidade + " AND base_exercicio = $2 GROUP BY mes, diario ORDER BY" + ordem_meses;
    QList<LinhaResumo> linhas;
    for (const LinhaServidor &linha : ligacao_.executar(sql.c_str(), {upper_text(codigo), exercicio}))
        linhas.append({texto_da_coluna(linha[0]), texto_da_coluna(linha[1]), inteiro_da_coluna(linha[2]),
                       inteiro_da_coluna(linha[3])});
    return linhas;
}

QList<DocumentoComId> ArquivoServidor::documentos_com_inicio(const QString &codigo, const QString &inicio,
                                                             QList<FalhaArmazem> &, const Andamento &andamento)
{
    if (andamento)
        andamento({upper_text(codigo), {}, 0});
    std::string sql = std::string("SELECT base_exercicio, mes, diario, numero_doc, loc_url, id") + da_entidade;
    std::vector<std::optional<QString>> parametros{upper_text(codigo)};
    // A start of plain ASCII (a drive, a share's name) narrows the rows on the server: every location that begins
    // with it, in either case and with either separator, begins with its folded form once folded. Any other
    // start is compared here only.
    const bool ascii = std::all_of(inicio.cbegin(), inicio.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && !inicio.isEmpty()) {
        QString dobrado = QString::fromUtf8(dobrar(inicio));
        dobrado.replace(u'\\', u'/');
        parametros.emplace_back(dobrado);
        sql += " AND starts_with(translate(loc_dobrada, '\\', '/'), $2)";
    }
    QList<DocumentoComId> docs;
    na_ordem_dos_ficheiros(ligacao_.consultar(sql.c_str(), parametros), [&](DocumentoEncontrado &&doc, qint64 id) {
        docs.append({std::move(doc), id});
    });
    return docs;
}

void historico_do_registo_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro,
                                      const LeitorHistorico &leitor)
{
    // The registry's changes are never an undo's (an undo leaves the registry as it is).
    if (!filtro.exercicio.isEmpty() || !filtro.desfaz.isEmpty())
        return;
    const ResultadoServidor registo =
        ligacao.consultar(("SELECT o.operacao, " + quando_iso("h.quando") +
                           ", o.utilizador, o.computador, o.programa, h.acao, h.codigo, h.nome_antes, h.nome_depois,"
                           " h.sessao, h.endereco, h.seq"
                           " FROM historico_entidades h LEFT JOIN historico_operacoes o ON o.n = h.operacao"
                           " WHERE ($1 = '' OR upper(h.codigo) = $1)"
                           " AND ($2 = '' OR h.quando >= nullif($2, '')::date::timestamp AT TIME ZONE 'UTC')"
                           " AND ($3 = '' OR o.operacao = $3) ORDER BY h.seq")
                              .c_str(),
                          {upper_text(filtro.entidade), filtro.desde, filtro.operacao});
    for (int i = 0; i < registo.linhas(); ++i) {
        MudancaHistorico m;
        ler_autoria(m, [&](int coluna) { return registo.texto(i, coluna); });
        m.base_codigo = m.entidade = registo.texto(i, 6);
        m.nome_antes = registo.texto(i, 7);
        m.nome_depois = registo.texto(i, 8);
        m.sessao_servidor = registo.texto(i, 9);
        m.endereco = registo.texto(i, 10);
        m.ordem = registo.inteiro(i, 11);
        leitor(std::move(m));
    }
}

QList<MudancaHistorico> historico_do_registo_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro)
{
    QList<MudancaHistorico> mudancas;
    historico_do_registo_no_servidor(ligacao, filtro, [&](MudancaHistorico &&m) { mudancas.append(std::move(m)); });
    return mudancas;
}

void historico_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro, const LeitorHistorico &leitor)
{
    // The registry's changes first, as on files; they are few.
    historico_do_registo_no_servidor(ligacao, filtro, leitor);
    // The documents' lines in the order the server committed them (`seq`), read through a cursor a batch at a
    // time, so that a history of any length takes the same memory. One operation's lines come after its
    // `primeira`: read from there on, they need no index of their own.
    const std::string sql =
        "DECLARE cartulo_historico NO SCROLL CURSOR FOR SELECT o.operacao, " + quando_iso("h.quando") +
        ", o.utilizador, o.computador, o.programa, h.acao, h.base_codigo, h.base_exercicio, h.codigo_entidade,"
        " h.exercicio, h.mes, h.diario, h.id, h.numero_antes, h.local_antes, h.numero_depois, h.local_depois,"
        " o.desfaz, h.seq, h.sessao, h.endereco FROM historico h LEFT JOIN historico_operacoes o ON o.n = h.operacao"
        " WHERE ($1 = '' OR upper(h.base_codigo) = $1) AND ($2 = '' OR h.base_exercicio = $2)"
        " AND ($3 = '' OR h.quando >= nullif($3, '')::date::timestamp AT TIME ZONE 'UTC')"
        " AND ($4 = '' OR (o.operacao = $4 AND h.seq > o.primeira))"
        " AND ($5 = '' OR (o.desfaz = $5 AND h.seq > o.primeira)) ORDER BY h.seq";
    // A cursor lives in a transaction: the caller's, or one of its own.
    const auto ler = [&] {
        ligacao.executar(sql.c_str(),
                         {upper_text(filtro.entidade), filtro.exercicio, filtro.desde, filtro.operacao, filtro.desfaz});
        for (;;) {
            const ResultadoServidor linhas = ligacao.consultar("FETCH 4096 FROM cartulo_historico");
            const auto numero = [&](int linha, int coluna) {
                return linhas.nulo(linha, coluna) ? std::nullopt : std::optional<qint64>(linhas.inteiro(linha, coluna));
            };
            for (int i = 0; i < linhas.linhas(); ++i) {
                MudancaHistorico m;
                ler_autoria(m, [&](int coluna) { return linhas.texto(i, coluna); });
                m.base_codigo = linhas.texto(i, 6);
                m.base_exercicio = linhas.texto(i, 7);
                m.entidade = linhas.texto(i, 8);
                m.exercicio = linhas.texto(i, 9);
                m.mes = linhas.texto(i, 10);
                m.diario = linhas.texto(i, 11);
                m.id = linhas.inteiro(i, 12);
                m.numero_antes = numero(i, 13);
                m.local_antes = linhas.texto(i, 14);
                m.numero_depois = numero(i, 15);
                m.local_depois = linhas.texto(i, 16);
                m.desfaz = linhas.texto(i, 17);
                m.ordem = linhas.inteiro(i, 18);
                m.sessao_servidor = linhas.texto(i, 19);
                m.endereco = linhas.texto(i, 20);
                leitor(std::move(m));
            }
            if (linhas.linhas() == 0)
                break;
        }
        ligacao.executar("CLOSE cartulo_historico");
    };
    if (ligacao.em_transacao())
        ler();
    else
        ligacao.transacao(ler);
}

ResultadoHistorico historico_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro)
{
    ResultadoHistorico resultado;
    historico_no_servidor(ligacao, filtro, [&](MudancaHistorico &&m) { resultado.mudancas.append(std::move(m)); });
    return resultado;
}

QList<FalhaArmazem> ArquivoServidor::ler_historico(const FiltroHistorico &filtro, const LeitorHistorico &leitor)
{
    historico_no_servidor(ligacao_, filtro, leitor);
    return {};
}
