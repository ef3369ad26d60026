#include "arquivo_servidor.h"

#include "base_servidor.h"
#include "dobragem.h"
#include "ligacao.h"
#include "registo_servidor.h"
#include "texto.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// The rows a file CODE_YEAR.db holds and a search reads: its own entity and year. $1 is the code in upper case.
constexpr const char *da_entidade = " FROM documentos WHERE upper(base_codigo) = $1 AND codigo_entidade = $1"
                                    " AND exercicio::text = base_exercicio";

// The files' order of months and journals: by their leading number and then their text, as the database engine of
// the files casts and compares them, absent values first. For the few lines of a year's overview the server sorts.
constexpr const char *ordem_meses = " cartulo_inteiro(mes) NULLS FIRST, mes COLLATE \"C\" NULLS FIRST,"
                                    " cartulo_inteiro(diario) NULLS FIRST, diario COLLATE \"C\" NULLS FIRST";

DocumentoEncontrado documento(const LinhaServidor &linha)
{
    return {texto_da_coluna(linha[0]), texto_da_coluna(linha[1]), texto_da_coluna(linha[2]), inteiro_da_coluna(linha[3]), texto_da_coluna(linha[4])};
}

// The leading integer of a text as the files' database engine casts it: blanks skipped, a sign, the digits up to
// the first other character; 0 when there are none.
qint64 inteiro_inicial(const QString &texto)
{
    qsizetype i = 0;
    while (i < texto.size() && (texto[i] == u' ' || (texto[i] >= u'\t' && texto[i] <= u'\r')))
        ++i;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == u'+' || texto[i] == u'-'))
        negativo = texto[i++] == u'-';
    qint64 valor = 0;
    for (; i < texto.size() && texto[i] >= u'0' && texto[i] <= u'9'; ++i) {
        const int digito = texto[i].unicode() - u'0';
        if (valor > (std::numeric_limits<qint64>::max() - digito) / 10)
            return negativo ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        valor = valor * 10 + digito;
    }
    return negativo ? -valor : valor;
}

// Rows of documents (year, month, journal, number, location, id) in the files' order, as indexes into `linhas`:
// years by value, months and journals as above, numbers, and the order of storing. The rows are put in order here
// rather than by the server: sorting many rows there would cost it a cast of every month and journal, here the
// keys are made once a row.
std::vector<size_t> ordem_dos_ficheiros(const std::vector<LinhaServidor> &linhas)
{
    struct Chave
    {
        qsizetype ano_tamanho;
        QString ano;
        qint64 mes_valor;
        QByteArray mes;
        qint64 diario_valor;
        QByteArray diario;
        qint64 numero;
        qint64 id;
        size_t linha;
        bool operator<(const Chave &outra) const
        {
            return std::tie(ano_tamanho, ano, mes_valor, mes, diario_valor, diario, numero, id) <
                   std::tie(outra.ano_tamanho, outra.ano, outra.mes_valor, outra.mes, outra.diario_valor, outra.diario,
                            outra.numero, outra.id);
        }
    };
    std::vector<Chave> chaves;
    chaves.reserve(linhas.size());
    for (size_t i = 0; i < linhas.size(); ++i) {
        const LinhaServidor &linha = linhas[i];
        const QString ano = texto_da_coluna(linha[0]);
        const QString mes = texto_da_coluna(linha[1]);
        const QString diario = texto_da_coluna(linha[2]);
        chaves.push_back({ano.size(), ano, inteiro_inicial(mes), mes.toUtf8(), inteiro_inicial(diario), diario.toUtf8(),
                          inteiro_da_coluna(linha[3]), inteiro_da_coluna(linha[5]), i});
    }
    std::sort(chaves.begin(), chaves.end());
    std::vector<size_t> ordem;
    ordem.reserve(chaves.size());
    for (const Chave &chave : chaves)
        ordem.push_back(chave.linha);
    return ordem;
}

QList<DocumentoEncontrado> na_ordem_dos_ficheiros(const std::vector<LinhaServidor> &linhas)
{
    QList<DocumentoEncontrado> docs;
    docs.reserve(static_cast<qsizetype>(linhas.size()));
    for (const size_t i : ordem_dos_ficheiros(linhas))
        docs.append(documento(linhas[i]));
    return docs;
}

} // namespace

ArquivoServidor::ArquivoServidor(const ConfiguracaoServidor &configuracao, const QString &senha)
    : ligacao_(configuracao, senha)
{
    ligacao_.garantir_esquema();
}

QList<Entidade> ArquivoServidor::entidades()
{
    return carregar_entidades(ligacao_);
}

QList<Entidade> ArquivoServidor::alterar_entidades(const std::function<bool(QList<Entidade> &)> &change)
{
    return atualizar_entidades(ligacao_, change);
}

std::unique_ptr<ArmazemDocumentos> ArquivoServidor::abrir_base(const QString &codigo, const QString &exercicio)
{
    // The same codes as on files: an office can always move its register back to a folder.
    verificar_codigo(codigo);
    return std::make_unique<BaseServidor>(ligacao_, codigo, exercicio);
}

QStringList ArquivoServidor::anos_com_documentos(const QString &codigo)
{
    QStringList anos;
    for (const LinhaServidor &linha :
         ligacao_.executar("SELECT DISTINCT base_exercicio FROM documentos WHERE upper(base_codigo) = $1",
                           {upper_text(codigo)}))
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

ResultadoProcura ArquivoServidor::procurar(const QString &codigo, const CriterioProcura &criterio)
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

    ResultadoProcura resultado;
    VerificadorCaminhos verificador;
    for (DocumentoEncontrado &doc : na_ordem_dos_ficheiros(ligacao_.executar(sql.c_str(), parametros))) {
        if (criterio.so_em_falta && !verificador.local_em_falta(doc.loc_url))
            continue;
        resultado.documentos.append(std::move(doc));
    }
    return resultado;
}

QList<DocumentoEncontrado> ArquivoServidor::documentos_do_ano(const QString &codigo, const QString &exercicio)
{
    static const std::string sql = std::string("SELECT base_exercicio, mes, diario, numero_doc, loc_url, id") +
                                   da_entidade + " AND base_exercicio = $2";
    return na_ordem_dos_ficheiros(ligacao_.executar(sql.c_str(), {upper_text(codigo), exercicio}));
}

QList<LinhaResumo> ArquivoServidor::resumo_do_ano(const QString &codigo, const QString &exercicio)
{
    static const std::string sql =
        std::string("SELECT mes, diario, count(*), count(*) FILTER (WHERE loc_url IS NULL OR loc_url = '')") +
        da_entidade + " AND base_exercicio = $2 GROUP BY mes, diario ORDER BY" + ordem_meses;
    QList<LinhaResumo> linhas;
    for (const LinhaServidor &linha : ligacao_.executar(sql.c_str(), {upper_text(codigo), exercicio}))
        linhas.append({texto_da_coluna(linha[0]), texto_da_coluna(linha[1]), inteiro_da_coluna(linha[2]), inteiro_da_coluna(linha[3])});
    return linhas;
}

QList<DocumentoComId> ArquivoServidor::documentos_com_inicio(const QString &codigo, const QString &inicio,
                                                             QList<FalhaArmazem> &)
{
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
    const std::vector<LinhaServidor> linhas = ligacao_.executar(sql.c_str(), parametros);
    QList<DocumentoComId> docs;
    for (const size_t i : ordem_dos_ficheiros(linhas))
        docs.append({documento(linhas[i]), inteiro_da_coluna(linhas[i][5])});
    return docs;
}

std::unique_ptr<Arquivo> abrir_arquivo_da_pasta(const QString &senha)
{
    if (const auto configuracao = ler_configuracao_servidor())
        return std::make_unique<ArquivoServidor>(*configuracao, senha);
    return std::make_unique<ArquivoPasta>();
}
