// SPDX-License-Identifier: GPL-3.0-or-later
#include "servidor.h"

#include "caminhos.h"
#include "desistencia.h"
#include "dobragem.h"
#include "esquema_historico.h"
#include "ficheiros.h"
#include "plataforma.h"
#include "thread_da_janela.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <charconv>
#include <future>
#include <memory>
#include <string_view>
#include <thread>

namespace {

[[noreturn]] void falha_configuracao(const std::string &porque)
{
    throw FalhaServidor(TipoFalhaServidor::Configuracao, servidor_json_path().toStdString() + ": " + porque);
}

// libpq ends its messages with a line break.
std::string texto_libpq(const char *message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Whether the connection string names a password; also refuses a string libpq cannot read.
bool nomeia_senha(const QByteArray &ligacao)
{
    char *erro = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> opcoes(
        PQconninfoParse(ligacao.constData(), &erro), &PQconninfoFree);
    if (!opcoes) {
        const std::string porque = texto_libpq(erro);
        PQfreemem(erro);
        falha_configuracao("\"ligacao\" is not a connection string libpq can read: " + porque);
    }
    for (const PQconninfoOption *opcao = opcoes.get(); opcao->keyword; ++opcao) {
        if (std::string_view(opcao->keyword) == "password" && opcao->val && *opcao->val)
            return true;
    }
    return false;
}

// The kind of a failed statement, from its SQLSTATE.
TipoFalhaServidor tipo_do_estado(const char *sqlstate)
{
    const std::string_view estado = sqlstate ? sqlstate : "";
    if (estado == "55P03" || estado == "40P01")
        return TipoFalhaServidor::Bloqueado; // lock_not_available, deadlock_detected
    if (estado == "42501")
        return TipoFalhaServidor::SemPermissao;
    if (estado.starts_with("08") || estado == "57P01" || estado == "57P02" || estado == "57P03")
        return TipoFalhaServidor::Inalcancavel; // connection exceptions, the server shutting down
    return TipoFalhaServidor::Outra;
}

// The function that folds a location on the server as dobrar() folds it in the programs, made from dobrar() itself
// over every code point, so both fold alike: decomposed (NFD), combining marks dropped, simple case folding, which
// maps each remaining character to one. Three ways, the cheapest that serves: plain ASCII (only A to Z change);
// text of the Latin letters and marks below U+0370, most of a register, with a short table of those characters,
// precomposed or not; anything else decomposed by the server's normalize() and mapped with the whole table.
// translate() looks each character up in its table, so the short one keeps a Portuguese location cheap to write.
const std::string &definicao_dobrar()
{
    static const std::string definicao = [] {
        QString curto_de, curto_para, curto_apagar, de, para, apagar;
        for (char32_t cp = 0x41; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const QString letra = QString::fromUcs4(&cp, 1);
            if (QChar::category(cp) == QChar::Other_NotAssigned || QChar::category(cp) == QChar::Other_Control)
                continue;
            const QString dobrada = QString::fromUtf8(dobrar(letra));
            if (dobrada == letra)
                continue;
            if (cp < 0x370) {
                // Precomposed letters too: this table is used without decomposing first.
                if (dobrada.isEmpty()) {
                    curto_apagar += letra;
                } else if (dobrada.toUcs4().size() == 1) {
                    curto_de += letra;
                    curto_para += dobrada;
                }
            }
            // The whole table maps decomposed text: a character that decomposes never reaches it.
            if (letra.normalized(QString::NormalizationForm_D) != letra)
                continue;
            if (dobrada.isEmpty()) {
                apagar += letra;
            } else {
                de += letra;
                para += dobrada;
            }
        }
        // translate() drops the characters of its second text that have no counterpart in the third.
        curto_de += curto_apagar;
        de += apagar;
        return QStringLiteral("CREATE OR REPLACE FUNCTION cartulo_dobrar(t text) RETURNS text LANGUAGE sql IMMUTABLE "
                              "PARALLEL SAFE AS $f$ SELECT CASE WHEN octet_length(t) = char_length(t) "
                              "THEN translate(t, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') "
                              "WHEN t !~ '[^\\u0001-\\u036F]' THEN translate(t, '%1', '%2') "
                              "ELSE translate(normalize(t, NFD), '%3', '%4') END $f$")
            .arg(curto_de, curto_para, de, para)
            .toStdString();
    }();
    return definicao;
}

using Relogio = std::chrono::steady_clock;

enum class Espera { Pronto, Esgotada, Desistiu };

// Waits until the socket can be read (or written, or read, when `escrita`), in short slices so that a person who
// stops waiting is heard at once (unless `ouvir_desistencia` is false: the person was already heard).
Espera esperar(int socket, bool escrita, Relogio::time_point prazo, bool ouvir_desistencia = true)
{
    using namespace std::chrono;
    for (;;) {
        if (ouvir_desistencia && desistiu())
            return Espera::Desistiu;
        const auto falta = duration_cast<milliseconds>(prazo - Relogio::now());
        if (falta <= milliseconds::zero())
            return Espera::Esgotada;
        if (esperar_socket(socket, escrita, static_cast<int>(std::min(falta, milliseconds(200)).count())))
            return Espera::Pronto;
    }
}

// Asks the server to cancel the statement the connection is running, as its own cancel request does (on a
// connection of its own, which needs no login): true once the server took the request within `prazo`. libpq's
// request waits for the server without end, so it runs on a thread of its own, left to finish by itself when the
// server does not take it in time (a network that stopped carrying anything).
bool pedir_cancelamento(pg_conn *ligacao, std::chrono::milliseconds prazo)
{
    PGcancel *pedido = PQgetCancel(ligacao);
    if (!pedido)
        return false;
    auto entregue = std::make_shared<std::promise<bool>>();
    std::future<bool> resposta = entregue->get_future();
    std::thread([pedido, entregue] {
        char erro[256];
        const bool feito = PQcancel(pedido, erro, sizeof erro) == 1;
        PQfreeCancel(pedido);
        entregue->set_value(feito);
    }).detach();
    return resposta.wait_for(prazo) == std::future_status::ready && resposta.get();
}

// The time a connection may take: the connection's connect_timeout (10 seconds unless the string says otherwise),
// at least 2 seconds as libpq counts it, and never without end.
Relogio::time_point prazo_de_ligacao(pg_conn *ligacao)
{
    int segundos = 10;
    PQconninfoOption *opcoes = PQconninfo(ligacao);
    for (const PQconninfoOption *opcao = opcoes; opcao && opcao->keyword; ++opcao) {
        if (std::string_view(opcao->keyword) == "connect_timeout" && opcao->val && *opcao->val)
            segundos = std::atoi(opcao->val);
    }
    PQconninfoFree(opcoes);
    if (segundos <= 0)
        segundos = 60;
    return Relogio::now() + std::chrono::seconds(std::max(segundos, 2));
}

// Takes a connection started by PQconnectStartParams (or PQresetStart, when `reinicio`) to its end, within its
// connection time.
Espera completar_ligacao(pg_conn *ligacao, bool reinicio)
{
    const Relogio::time_point prazo = prazo_de_ligacao(ligacao);
    PostgresPollingStatusType estado = PGRES_POLLING_WRITING;
    for (;;) {
        if (estado == PGRES_POLLING_OK || estado == PGRES_POLLING_FAILED || PQsocket(ligacao) < 0)
            return Espera::Pronto;
        const Espera espera = esperar(PQsocket(ligacao), estado == PGRES_POLLING_WRITING, prazo);
        if (espera != Espera::Pronto)
            return espera;
        estado = reinicio ? PQresetPoll(ligacao) : PQconnectPoll(ligacao);
    }
}

// The SQLSTATE codes a failed connection's text carries, as libpq writes them when told to be verbose
// ("FATAL:  28P01: password authentication failed ..."); none when no server answered.
std::vector<std::string> estados_da_ligacao(const std::string &texto)
{
    // The severity, in the server's language, two spaces, then the code; libpq's own words may come before.
    static const QRegularExpression estado(QStringLiteral("\\w+:  ([0-9A-Z]{5}): "),
                                           QRegularExpression::UseUnicodePropertiesOption);
    std::vector<std::string> estados;
    auto encontrados = estado.globalMatch(QString::fromUtf8(texto));
    while (encontrados.hasNext())
        estados.push_back(encontrados.next().captured(1).toStdString());
    return estados;
}

// A failed connection's text without the lines only its maker reads (where in the server's source it failed).
std::string sem_localizacao(const std::string &texto)
{
    QStringList linhas = QString::fromUtf8(texto).split(u'\n');
    linhas.removeIf([](const QString &linha) { return linha.startsWith(QStringLiteral("LOCATION:")); });
    return linhas.join(u'\n').toStdString();
}

// Whether a connection that reached no server failed only because the server's identity could not be confirmed:
// it asked for a checked certificate (sslmode verify-ca or verify-full, from the string or the environment), and
// the same server answers over TLS once the check is left out. Told by asking the server again, never from
// libpq's text. `chaves` and `valores` end with their null.
bool identidade_recusada(pg_conn *falhada, std::vector<const char *> chaves, std::vector<const char *> valores)
{
    bool verifica = false;
    PQconninfoOption *opcoes = PQconninfo(falhada);
    for (const PQconninfoOption *opcao = opcoes; opcao && opcao->keyword; ++opcao) {
        if (std::string_view(opcao->keyword) == "sslmode" && opcao->val)
            verifica = std::string_view(opcao->val).starts_with("verify-");
    }
    PQconninfoFree(opcoes);
    if (!verifica)
        return false;
    // With a root certificate at hand, libpq checks against it even under "require": the root named is one that
    // cannot exist, in a folder made empty for the purpose.
    const QTemporaryDir vazia;
    const QByteArray sem_raiz = QDir::toNativeSeparators(vazia.filePath(QStringLiteral("nenhuma.crt"))).toLocal8Bit();
    for (const auto &[chave, valor] :
         {std::pair{"sslmode", "require"}, std::pair{"sslrootcert", sem_raiz.constData()}}) {
        chaves.insert(chaves.end() - 1, chave);
        valores.insert(valores.end() - 1, valor);
    }
    const PGPing sem_verificar = PQpingParams(chaves.data(), valores.data(), 1);
    return sem_verificar == PQPING_OK || sem_verificar == PQPING_REJECT;
}

} // namespace

std::optional<ConfiguracaoServidor> ler_configuracao_servidor()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = read_existing_file(servidor_json_path());
    } catch (const std::exception &e) {
        falha_configuracao(e.what());
    }
    if (!bytes)
        return std::nullopt;
    // Notepad starts what it saves as UTF-8 with a byte-order mark.
    if (bytes->startsWith("\xEF\xBB\xBF"))
        bytes->remove(0, 3);
    const std::optional<nlohmann::ordered_json> json = parse_json_file_bytes(*bytes);
    if (!json || !json->is_object())
        falha_configuracao("not a JSON object in UTF-8");
    const auto ligacao = json->find("ligacao");
    if (ligacao == json->end() || !ligacao->is_string() || ligacao->get<std::string>().empty())
        falha_configuracao("no \"ligacao\" text");
    const QByteArray texto = QByteArray::fromStdString(ligacao->get<std::string>());
    if (nomeia_senha(texto))
        falha_configuracao("\"ligacao\" names a password");
    return ConfiguracaoServidor{QString::fromUtf8(texto)};
}

namespace {

// The keywords and values of a connection, as libpq takes them: two lists that end with a null.
struct ListasLigacao
{
    explicit ListasLigacao(const std::vector<std::pair<QByteArray, QByteArray>> &parametros)
    {
        for (const auto &[chave, valor] : parametros) {
            chaves.push_back(chave.constData());
            valores.push_back(valor.constData());
        }
        chaves.push_back(nullptr);
        valores.push_back(nullptr);
    }
    std::vector<const char *> chaves;
    std::vector<const char *> valores;
};

// Starts a connection and takes it to its end within its connection time, with the server's errors written
// verbosely (their SQLSTATE in the text). Nothing when libpq has no memory for it.
pg_conn *ligar(const std::vector<std::pair<QByteArray, QByteArray>> &parametros, Espera *espera)
{
    const ListasLigacao listas(parametros);
    pg_conn *ligacao = PQconnectStartParams(listas.chaves.data(), listas.valores.data(), 1);
    *espera = Espera::Pronto;
    if (!ligacao)
        return nullptr;
    PQsetErrorVerbosity(ligacao, PQERRORS_VERBOSE);
    if (PQstatus(ligacao) != CONNECTION_BAD)
        *espera = completar_ligacao(ligacao, false);
    return ligacao;
}

} // namespace

LigacaoServidor::LigacaoServidor(const ConfiguracaoServidor &configuracao, const QString &senha, Gravacao gravacao)
    : gravacao_(gravacao)
{
    // Later keywords override what the expanded connection string sets, earlier ones are its defaults: a network
    // that stops carrying anything is noticed by the system within half a minute, unless the string says otherwise.
    parametros_ = {{"connect_timeout", "10"},
                   {"keepalives", "1"},
                   {"keepalives_idle", "10"},
                   {"keepalives_interval", "5"},
                   {"keepalives_count", "3"},
                   {"dbname", configuracao.ligacao.toUtf8()},
                   // Every text crosses as UTF-8, whatever the string says.
                   {"client_encoding", "UTF8"}};
    if (!senha.isEmpty())
        parametros_.emplace_back("password", senha.toUtf8());
    Espera espera = Espera::Pronto;
    ligacao_ = ligar(parametros_, &espera);
    if (!ligacao_)
        throw FalhaServidor(TipoFalhaServidor::Outra, "out of memory");
    if (espera == Espera::Pronto && PQstatus(ligacao_) == CONNECTION_OK) {
        PQsetErrorVerbosity(ligacao_, PQERRORS_DEFAULT);
        // Statements are sent and their answers waited for by the programs, never inside libpq, so that a server
        // that stops answering is given up (see pedir()).
        PQsetnonblocking(ligacao_, 1);
        // The server's notices (a connection ended by its administrator, say) would go to standard error
        // unasked; what matters reaches the programs as the failure of a statement.
        PQsetNoticeProcessor(
            ligacao_, [](void *, const char *) {}, nullptr);
        try {
            preparar();
        } catch (...) {
            PQfinish(ligacao_);
            throw;
        }
        return;
    }

    // libpq words its own messages in the person's language, so the kind is told from what the connection did and
    // from the server's own codes, never from the text.
    std::string porque = sem_localizacao(texto_libpq(PQerrorMessage(ligacao_)));
    const std::vector<std::string> estados = estados_da_ligacao(porque);
    const ListasLigacao listas(parametros_);
    TipoFalhaServidor tipo = TipoFalhaServidor::LigacaoRecusada;
    if (espera != Espera::Pronto) {
        tipo = TipoFalhaServidor::Inalcancavel;
        porque = espera == Espera::Desistiu ? "the wait for the server was abandoned"
                                            : "no answer within the connection time";
    } else if (PQconnectionNeedsPassword(ligacao_) ||
               std::find(estados.begin(), estados.end(), "28P01") != estados.end()) {
        // Asked for a password and given none, or given a wrong one (invalid_password).
        tipo = TipoFalhaServidor::LoginRecusado;
    } else if (!estados.empty()) {
        // The server answered and refused: no right to connect (42501), no such database (3D000), no line of
        // pg_hba.conf (28000); or it is starting or stopping.
        const std::string &estado = estados.back();
        if (estado.starts_with("08") || estado.starts_with("57P"))
            tipo = TipoFalhaServidor::Inalcancavel;
    } else {
        switch (PQpingParams(listas.chaves.data(), listas.valores.data(), 1)) {
        case PQPING_NO_RESPONSE:
            tipo = identidade_recusada(ligacao_, listas.chaves, listas.valores) ? TipoFalhaServidor::IdentidadeRecusada
                                                                                : TipoFalhaServidor::Inalcancavel;
            break;
        case PQPING_NO_ATTEMPT:
            // libpq refused the connection string itself (an option it does not know or cannot honour, such as
            // TLS in a build without it): no server was asked.
            tipo = TipoFalhaServidor::Configuracao;
            break;
        default:
            break;
        }
    }
    PQfinish(ligacao_);
    ligacao_ = nullptr;
    throw FalhaServidor(tipo, porque);
}

LigacaoServidor::~LigacaoServidor()
{
    PQfinish(ligacao_);
}

void LigacaoServidor::preparar()
{
    operacao_definida_.clear();
    // A change waits for another desk's lock up to 5 seconds (unless told otherwise), then fails as Bloqueado.
    espera_bloqueio_definida_.reset();
    definir_espera_bloqueio(espera_bloqueio_ms_);
    if (gravacao_ == Gravacao::Rapida)
        executar("SET synchronous_commit = off");
}

void LigacaoServidor::definir_espera_bloqueio(qint64 ms)
{
    espera_bloqueio_ms_ = std::max<qint64>(ms, 1);
    if (espera_bloqueio_definida_ == espera_bloqueio_ms_ && ligada())
        return;
    // For the session; set inside a transaction that rolls back, it goes back with it (see desfazer_transacao()).
    executar("SELECT set_config('lock_timeout', $1, false)", {QString::number(espera_bloqueio_ms_) + "ms"});
    espera_bloqueio_definida_ = espera_bloqueio_ms_;
}

void LigacaoServidor::usar_operacao(const Operacao &operacao)
{
    if (operacao.id == operacao_definida_ && ligada())
        return;
    executar("SELECT set_config('cartulo.operacao_n', cartulo_operacao($1, $2, $3, $4)::text, false)",
             {operacao.id, operacao.utilizador, operacao.computador, operacao.programa});
    operacao_definida_ = operacao.id;
    // Set inside a transaction, it goes with the transaction's rollback.
    operacao_na_transacao_ = em_transacao_;
}

void LigacaoServidor::tornar_duravel()
{
    if (gravacao_ != Gravacao::Rapida)
        return;
    // A commit that waits for the disk flushes the server's log up to it, and so every commit before it. It waits
    // only when its transaction wrote to the log (an id alone does not): an empty message is the least it can write.
    transacao([&] {
        executar("SET LOCAL synchronous_commit = on");
        executar("SELECT pg_logical_emit_message(true, 'cartulo', '')");
    });
}

bool LigacaoServidor::ligada() const
{
    return !perdida_ && PQstatus(ligacao_) == CONNECTION_OK;
}

void LigacaoServidor::restabelecer()
{
    using namespace std::chrono;
    if (espera_restante_ <= milliseconds::zero() && steady_clock::now() - ultima_tentativa_ < seconds(5))
        return;
    for (;;) {
        const auto inicio = steady_clock::now();
        ultima_tentativa_ = inicio;
        // A connection that no answer reached is taken as lost, whatever state libpq left it in.
        perdida_ = true;
        if (PQresetStart(ligacao_) && completar_ligacao(ligacao_, true) == Espera::Pronto &&
            PQstatus(ligacao_) == CONNECTION_OK) {
            perdida_ = false;
            PQsetnonblocking(ligacao_, 1);
            preparar();
            return;
        }
        // The person stopped waiting: this statement fails as the connection is, and the budget is kept for the
        // next one. The few seconds between attempts count from the end of this one, which may have waited the
        // whole connection time.
        if (espera_restante_ <= milliseconds::zero() || desistiu()) {
            ultima_tentativa_ = steady_clock::now();
            return;
        }
        std::this_thread::sleep_for(milliseconds(500));
        espera_restante_ -= duration_cast<milliseconds>(steady_clock::now() - inicio);
    }
}

bool LigacaoServidor::servidor_responde() const
{
    // The same login on a connection of its own: a server that is only busy answers it at once; one that cannot
    // be reached any more (a cable pulled, a link that stopped forwarding) does not within the connection time.
    Espera espera = Espera::Pronto;
    const std::unique_ptr<pg_conn, decltype(&PQfinish)> sonda(ligar(parametros_, &espera), &PQfinish);
    if (!sonda || espera != Espera::Pronto)
        return false;
    return PQstatus(sonda.get()) == CONNECTION_OK ||
           !estados_da_ligacao(texto_libpq(PQerrorMessage(sonda.get()))).empty();
}

pg_result *LigacaoServidor::pedir(const char *sql, const std::vector<const char *> &valores, bool decisiva)
{
    using namespace std::chrono;
    if (vigiada_)
        exigir_fora_da_janela("LigacaoServidor::pedir");
    // Not sent: certainly not carried out.
    if (!PQsendQueryParams(ligacao_, sql, static_cast<int>(valores.size()), nullptr, valores.data(), nullptr, nullptr,
                           0))
        throw FalhaServidor(PQstatus(ligacao_) == CONNECTION_BAD ? TipoFalhaServidor::Inalcancavel
                                                                 : TipoFalhaServidor::Outra,
                            texto_libpq(PQerrorMessage(ligacao_)));
    // Waits for the socket; the server is asked on a second connection whether it still answers once this one
    // has heard nothing for sonda_apos_ms, and again every as long after. A person who stops waiting (another
    // desk's lock, a long search) has the server cancel the statement, and its answer is waited for a moment: a
    // statement the server cancelled was not carried out, and the connection stays in use. A server that takes no
    // cancel request, gives no answer after one, or does not answer the second connection ends the wait: the
    // connection is lost, as if the network had dropped, and a decisive statement may have been carried out all
    // the same.
    auto proxima_sonda = Relogio::now() + milliseconds(sonda_apos_ms);
    // One request for the work the person stopped waiting for: its later statements are let finish, and a
    // cancellation the server carries out late (on the next statement) is still the person's.
    if (!desistiu())
        cancelamento_pedido_ = false;
    bool cancelado_aqui = false;
    const auto aguardar = [&](bool escrita) {
        for (;;) {
            switch (esperar(PQsocket(ligacao_), escrita, proxima_sonda, ouvir_desistencia_ && !cancelamento_pedido_)) {
            case Espera::Pronto:
                proxima_sonda =
                    Relogio::now() + milliseconds(cancelado_aqui ? resposta_ao_cancelamento_ms : sonda_apos_ms);
                return;
            case Espera::Desistiu:
                if (pedir_cancelamento(ligacao_, milliseconds(entrega_do_cancelamento_ms))) {
                    cancelamento_pedido_ = true;
                    cancelado_aqui = true;
                    proxima_sonda = Relogio::now() + milliseconds(resposta_ao_cancelamento_ms);
                    break;
                }
                perdida_ = true;
                throw FalhaServidor(TipoFalhaServidor::Inalcancavel, "the wait for the server was abandoned", decisiva);
            case Espera::Esgotada:
                if (cancelado_aqui || !servidor_responde()) {
                    perdida_ = true;
                    throw FalhaServidor(TipoFalhaServidor::Inalcancavel,
                                        desistiu() ? "the wait for the server was abandoned"
                                                   : "the server stopped answering",
                                        decisiva);
                }
                proxima_sonda = Relogio::now() + milliseconds(sonda_apos_ms);
                break;
            }
        }
    };
    for (;;) {
        const int envio = PQflush(ligacao_);
        if (envio < 0)
            return nullptr;
        if (envio == 0)
            break;
        aguardar(true);
        if (!PQconsumeInput(ligacao_))
            return nullptr;
    }
    pg_result *resultado = nullptr;
    for (;;) {
        while (PQisBusy(ligacao_)) {
            aguardar(false);
            if (!PQconsumeInput(ligacao_)) {
                PQclear(resultado);
                return nullptr;
            }
        }
        pg_result *seguinte = PQgetResult(ligacao_);
        if (!seguinte)
            return resultado;
        // One statement, one result; of any more, a failure is kept.
        if (!resultado || PQresultStatus(seguinte) == PGRES_FATAL_ERROR)
            std::swap(resultado, seguinte);
        PQclear(seguinte);
    }
}

ResultadoServidor::ResultadoServidor(pg_result *resultado) : resultado_(resultado, &PQclear) {}

int ResultadoServidor::linhas() const
{
    return PQntuples(resultado_.get());
}

int ResultadoServidor::colunas() const
{
    return PQnfields(resultado_.get());
}

bool ResultadoServidor::nulo(int linha, int coluna) const
{
    return PQgetisnull(resultado_.get(), linha, coluna);
}

std::string_view ResultadoServidor::bytes(int linha, int coluna) const
{
    return {PQgetvalue(resultado_.get(), linha, coluna),
            static_cast<size_t>(PQgetlength(resultado_.get(), linha, coluna))};
}

QString ResultadoServidor::texto(int linha, int coluna) const
{
    const std::string_view valor = bytes(linha, coluna);
    return QString::fromUtf8(valor.data(), static_cast<qsizetype>(valor.size()));
}

qint64 ResultadoServidor::inteiro(int linha, int coluna) const
{
    const std::string_view valor = bytes(linha, coluna);
    qint64 numero = 0;
    std::from_chars(valor.data(), valor.data() + valor.size(), numero);
    return numero;
}

ResultadoServidor LigacaoServidor::consultar(const char *sql, const std::vector<std::optional<QString>> &parametros)
{
    if (!ligada() && !em_transacao_)
        restabelecer();
    // Lost and not made again (or lost inside a transaction, whose work is gone with it).
    if (!ligada())
        throw FalhaServidor(TipoFalhaServidor::Inalcancavel, perdida_ && PQstatus(ligacao_) == CONNECTION_OK
                                                                 ? "the connection was given up"
                                                                 : texto_libpq(PQerrorMessage(ligacao_)));
    std::vector<QByteArray> textos;
    textos.reserve(parametros.size());
    std::vector<const char *> valores;
    valores.reserve(parametros.size());
    for (const std::optional<QString> &parametro : parametros) {
        if (parametro) {
            // libpq ends a text at its first NUL: the server would store the text cut there.
            if (parametro->contains(QChar(u'\0')))
                throw FalhaServidor(TipoFalhaServidor::Outra, "a text holds a NUL character, which the server cannot "
                                                              "store");
            textos.push_back(parametro->toUtf8());
            valores.push_back(textos.back().constData());
        } else {
            valores.push_back(nullptr);
        }
    }
    // A statement that commits by itself, or a COMMIT: once sent, it may be carried out whatever is heard.
    const bool decisiva = !em_transacao_ || std::string_view(sql) == "COMMIT";
    ResultadoServidor resultado(pedir(sql, valores, decisiva));
    pg_result *const pg = resultado.resultado_.get();
    const ExecStatusType estado = pg ? PQresultStatus(pg) : PGRES_FATAL_ERROR;
    if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) {
        const char *sqlstate = pg ? PQresultErrorField(pg, PG_DIAG_SQLSTATE) : nullptr;
        TipoFalhaServidor tipo = tipo_do_estado(sqlstate);
        // Cancelled at the person's request (query_canceled): the server did none of it.
        if (cancelamento_pedido_ && sqlstate && std::string_view(sqlstate) == "57014")
            tipo = TipoFalhaServidor::Cancelada;
        // Lost with no word from the server: what was sent may have been carried out.
        const bool perdida_sem_resposta = !sqlstate && PQstatus(ligacao_) == CONNECTION_BAD;
        if (perdida_sem_resposta)
            tipo = TipoFalhaServidor::Inalcancavel;
        throw FalhaServidor(tipo, texto_libpq(pg ? PQresultErrorMessage(pg) : PQerrorMessage(ligacao_)),
                            perdida_sem_resposta && decisiva);
    }
    return resultado;
}

std::vector<LinhaServidor> LigacaoServidor::executar(const char *sql,
                                                     const std::vector<std::optional<QString>> &parametros)
{
    const ResultadoServidor resultado = consultar(sql, parametros);
    std::vector<LinhaServidor> linhas;
    const int n_linhas = resultado.linhas();
    const int n_colunas = resultado.colunas();
    linhas.reserve(static_cast<size_t>(n_linhas));
    for (int linha = 0; linha < n_linhas; ++linha) {
        LinhaServidor valores_linha;
        valores_linha.reserve(static_cast<size_t>(n_colunas));
        for (int coluna = 0; coluna < n_colunas; ++coluna) {
            if (resultado.nulo(linha, coluna))
                valores_linha.emplace_back(std::nullopt);
            else
                valores_linha.emplace_back(resultado.texto(linha, coluna));
        }
        linhas.push_back(std::move(valores_linha));
    }
    return linhas;
}

void LigacaoServidor::garantir_esquema(int ate)
{
    // The version's row is read before anything is created: a newer schema is refused without a change.
    transacao([&] {
        // One program at a time creates the schema; the lock ends with the transaction.
        executar("SELECT pg_advisory_xact_lock(4122020)");
        const bool existe = !executar("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                                      "AND tablename = 'cartulo_esquema'")
                                 .empty();
        int versao = 0;
        if (existe) {
            const auto linhas = executar("SELECT max(versao) FROM cartulo_esquema");
            if (!linhas.empty() && linhas[0][0])
                versao = linhas[0][0]->toInt();
        }
        if (versao > versao_esquema)
            throw FalhaServidor(TipoFalhaServidor::EsquemaMaisRecente, "schema version " + std::to_string(versao) +
                                                                           ", these programs know up to " +
                                                                           std::to_string(versao_esquema));
        if (versao < 1 && ate >= 1) {
            executar("CREATE TABLE IF NOT EXISTS cartulo_esquema (versao integer NOT NULL)");
            // The registry: its order is the order of the rows, as the file's is the order of its array.
            executar("CREATE TABLE entidades ("
                     "posicao bigserial PRIMARY KEY, "
                     "codigo text NOT NULL, "
                     "nome text NOT NULL)");
            executar("CREATE INDEX idx_entidades_codigo ON entidades (upper(codigo))");
            // One table for every entity and year: base_codigo and base_exercicio say which file the row would
            // be in; the other columns are those of a file's own table.
            executar("CREATE TABLE documentos ("
                     "id bigserial PRIMARY KEY, "
                     "base_codigo text NOT NULL, "
                     "base_exercicio text NOT NULL, "
                     "codigo_entidade text, "
                     "exercicio bigint, "
                     "mes text, "
                     "diario text, "
                     "numero_doc bigint NOT NULL CHECK (numero_doc BETWEEN 1 AND 999999), "
                     "loc_url text)");
            executar("CREATE INDEX idx_doc_mes_diario ON documentos (base_codigo, base_exercicio, mes, diario)");
            executar("CREATE INDEX idx_doc_numero ON documentos (base_codigo, base_exercicio, numero_doc)");
            executar("CREATE INDEX idx_doc_loc ON documentos (loc_url)");
            // The data folders' database files moved in, each recorded in the transaction that sent it.
            executar("CREATE TABLE cartulo_envios ("
                     "base_codigo text NOT NULL, "
                     "base_exercicio text NOT NULL, "
                     "PRIMARY KEY (base_codigo, base_exercicio))");
            // The importer's merge of one record in one statement, so one round trip: under the entity-year's
            // lock, a new key is inserted (0); a stored one takes a non-empty, different location (1); otherwise
            // nothing changes (2). The same decision as BaseDocumentos::merge_doc_location on a file.
            executar(R"(CREATE FUNCTION cartulo_fundir(p_base_codigo text, p_base_exercicio text, p_codigo text,
                                  p_exercicio bigint, p_mes text, p_diario text, p_numero bigint, p_loc text)
                RETURNS integer LANGUAGE plpgsql AS $f$
                DECLARE
                    atual text;
                BEGIN
                    PERFORM pg_advisory_xact_lock(hashtextextended(p_base_codigo || '_' || p_base_exercicio, 0));
                    SELECT loc_url INTO atual FROM documentos
                        WHERE base_codigo = p_base_codigo AND base_exercicio = p_base_exercicio
                          AND codigo_entidade = p_codigo AND exercicio = p_exercicio AND mes = p_mes
                          AND diario = p_diario AND numero_doc = p_numero
                        ORDER BY id LIMIT 1;
                    IF NOT FOUND THEN
                        INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario,
                                                numero_doc, loc_url)
                            VALUES (p_base_codigo, p_base_exercicio, p_codigo, p_exercicio, p_mes, p_diario,
                                    p_numero, p_loc);
                        RETURN 0;
                    END IF;
                    IF p_loc <> '' AND p_loc IS DISTINCT FROM coalesce(atual, '') THEN
                        UPDATE documentos SET loc_url = p_loc
                            WHERE base_codigo = p_base_codigo AND base_exercicio = p_base_exercicio
                              AND codigo_entidade = p_codigo AND exercicio = p_exercicio AND mes = p_mes
                              AND diario = p_diario AND numero_doc = p_numero;
                        RETURN 1;
                    END IF;
                    RETURN 2;
                END
                $f$)");
            executar("INSERT INTO cartulo_esquema (versao) VALUES ($1)", {QString::number(1)});
            versao = 1;
        }
        if (versao < 2 && ate >= 2) {
            // The search and the relink run on the server: each row keeps its location folded as the search
            // box folds it, computed by the server as the row is written, and the entity's rows are found by
            // its code in any case, as the files are found by name.
            executar(definicao_dobrar().c_str());
            executar(R"(CREATE FUNCTION cartulo_inteiro(t text) RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE
                AS $f$ SELECT CASE WHEN t IS NULL THEN NULL
                    ELSE coalesce(substring(t FROM '^[[:space:]]*([+-]?[0-9]+)')::numeric, 0) END $f$)");
            executar("ALTER TABLE documentos ADD COLUMN loc_dobrada text "
                     "GENERATED ALWAYS AS (cartulo_dobrar(loc_url)) STORED");
            executar("CREATE INDEX idx_doc_entidade ON documentos (upper(base_codigo), base_exercicio)");
            executar("UPDATE cartulo_esquema SET versao = $1", {QString::number(2)});
        }
        if (versao < 3 && ate >= 3) {
            // The fold of every script dobrar() folds (the first one knew some scripts only), and the locations
            // not of plain ASCII folded again with it, before the history below would see the rewrite.
            executar(definicao_dobrar().c_str());
            executar("UPDATE documentos SET loc_url = loc_url WHERE octet_length(loc_url) <> char_length(loc_url)");
            // A row's id is its own within its entity-year, as in a file: a database file moved in keeps its
            // ids, and so its history stays true. New rows take the shared sequence's next number, which is kept
            // above every id moved in. The id leads the key: led by the entity-year, the key would offer the
            // importer's look-up of a number (the first row of it by id) a scan of the whole year in id order.
            executar("ALTER TABLE documentos DROP CONSTRAINT documentos_pkey, "
                     "ADD PRIMARY KEY (id, base_codigo, base_exercicio)");
            // The history: one line per change of a document row, written by the server in the change's own
            // transaction, whichever statement made it. Who made it is kept once per operation: the connection
            // names its operation for its session (usar_operacao()); a change made by hand in SQL is its
            // transaction's own operation, under the server's login.
            executar("CREATE TABLE historico_operacoes ("
                     "n bigserial PRIMARY KEY, "
                     "operacao text NOT NULL UNIQUE, "
                     "utilizador text NOT NULL, "
                     "computador text NOT NULL, "
                     "programa text NOT NULL, "
                     // Every line of the operation comes after this one: its lines are found from there on.
                     "primeira bigint NOT NULL)");
            executar("CREATE TABLE historico ("
                     "seq bigserial PRIMARY KEY, "
                     "operacao bigint NOT NULL, "
                     "quando timestamptz NOT NULL DEFAULT clock_timestamp(), "
                     "acao text NOT NULL, "
                     "base_codigo text NOT NULL, "
                     "base_exercicio text NOT NULL, "
                     "codigo_entidade text, "
                     "exercicio bigint, "
                     "mes text, "
                     "diario text, "
                     "id bigint NOT NULL, "
                     "numero_antes bigint, "
                     "local_antes text, "
                     "numero_depois bigint, "
                     "local_depois text)");
            executar("CREATE INDEX idx_historico_base ON historico (upper(base_codigo), base_exercicio)");
            // The operation's number, its row made when missing.
            executar(R"(CREATE FUNCTION cartulo_operacao(p_operacao text, p_utilizador text, p_computador text,
                                                         p_programa text) RETURNS bigint LANGUAGE plpgsql AS $f$
                DECLARE
                    numero bigint;
                BEGIN
                    SELECT n INTO numero FROM historico_operacoes WHERE operacao = p_operacao;
                    IF NOT FOUND THEN
                        INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira)
                            VALUES (p_operacao, p_utilizador, p_computador, p_programa,
                                    (SELECT coalesce(max(seq), 0) FROM historico))
                            ON CONFLICT (operacao) DO NOTHING;
                        SELECT n INTO numero FROM historico_operacoes WHERE operacao = p_operacao;
                    END IF;
                    RETURN numero;
                END
                $f$)");
            // A change made by hand in SQL, with no operation named for the session, is its transaction's own
            // operation, under the server's login; kept for the rest of the transaction.
            executar(R"(CREATE FUNCTION cartulo_operacao_sql() RETURNS bigint LANGUAGE plpgsql AS $f$
                DECLARE
                    numero bigint := cartulo_operacao('sql-' || txid_current()::text, session_user::text,
                                                      coalesce(host(inet_client_addr()), ''),
                                                      current_setting('application_name'));
                BEGIN
                    PERFORM set_config('cartulo.operacao_n', numero::text, true);
                    RETURN numero;
                END
                $f$)");
            // Written by the server for every row a statement changes, in its transaction. In this version the desks'
            // role could still add lines of its own; the fourth takes that away (esquema_historico.h).
            executar(R"(CREATE FUNCTION cartulo_historico() RETURNS trigger LANGUAGE plpgsql AS $f$
                DECLARE
                    numero bigint := nullif(current_setting('cartulo.operacao_n', true), '')::bigint;
                BEGIN
                    -- A database file moved in brings its own history.
                    IF current_setting('cartulo.sem_historico', true) = 'on' THEN
                        RETURN NULL;
                    END IF;
                    IF numero IS NULL THEN
                        numero := cartulo_operacao_sql();
                    END IF;
                    IF TG_OP = 'INSERT' THEN
                        INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio,
                                               mes, diario, id, numero_depois, local_depois)
                        VALUES (numero, 'novo', NEW.base_codigo, NEW.base_exercicio, NEW.codigo_entidade,
                                NEW.exercicio, NEW.mes, NEW.diario, NEW.id, NEW.numero_doc, NEW.loc_url);
                    ELSIF TG_OP = 'DELETE' THEN
                        INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio,
                                               mes, diario, id, numero_antes, local_antes)
                        VALUES (numero, 'apagado', OLD.base_codigo, OLD.base_exercicio, OLD.codigo_entidade,
                                OLD.exercicio, OLD.mes, OLD.diario, OLD.id, OLD.numero_doc, OLD.loc_url);
                    ELSIF OLD.numero_doc IS DISTINCT FROM NEW.numero_doc OR OLD.loc_url IS DISTINCT FROM NEW.loc_url THEN
                        INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio,
                                               mes, diario, id, numero_antes, local_antes, numero_depois, local_depois)
                        VALUES (numero, 'alterado', NEW.base_codigo, NEW.base_exercicio, NEW.codigo_entidade,
                                NEW.exercicio, NEW.mes, NEW.diario, NEW.id, OLD.numero_doc, OLD.loc_url,
                                NEW.numero_doc, NEW.loc_url);
                    END IF;
                    RETURN NULL;
                END
                $f$)");
            executar("CREATE TRIGGER cartulo_historico AFTER INSERT OR UPDATE OR DELETE ON documentos "
                     "FOR EACH ROW EXECUTE FUNCTION cartulo_historico()");
            // The registry's changes, recorded by the programs in the change's transaction.
            executar("CREATE TABLE historico_entidades ("
                     "seq bigserial PRIMARY KEY, "
                     "operacao bigint NOT NULL, "
                     "quando timestamptz NOT NULL DEFAULT clock_timestamp(), "
                     "acao text NOT NULL, "
                     "codigo text NOT NULL, "
                     "nome_antes text, "
                     "nome_depois text)");
            executar(R"(CREATE FUNCTION cartulo_registar_entidade(p_acao text, p_codigo text, p_antes text,
                                                                  p_depois text)
                RETURNS void LANGUAGE plpgsql AS $f$
                DECLARE
                    numero bigint := nullif(current_setting('cartulo.operacao_n', true), '')::bigint;
                BEGIN
                    IF numero IS NULL THEN
                        numero := cartulo_operacao_sql();
                    END IF;
                    INSERT INTO historico_entidades (operacao, acao, codigo, nome_antes, nome_depois)
                        VALUES (numero, p_acao, p_codigo, nullif(p_antes, ''), nullif(p_depois, ''));
                END
                $f$)");
            executar("UPDATE cartulo_esquema SET versao = $1", {QString::number(3)});
        }
        if (versao < 4 && ate >= 4) {
            tornar_historico_do_servidor(*this);
            criar_ligacao_dos_desfazimentos();
        }
    });
}

void LigacaoServidor::criar_ligacao_dos_desfazimentos()
{
    // An undo names the operation it undoes, so that undoing that one again, or again after an undo that was
    // stopped, is known for what it is. The desks name it through the function, for their session's own operation
    // only, once, and only for an operation with lines the server saw this login write (the owner, moving a data
    // folder's history in, names its undos before their lines): they never change the history's tables themselves. Run
    // within the history's own step, whose search_path it keeps.
    executar("ALTER TABLE historico_operacoes ADD COLUMN IF NOT EXISTS desfaz text");
    executar(R"(CREATE OR REPLACE FUNCTION cartulo_desfaz(p_desfaz text) RETURNS void LANGUAGE sql
        SECURITY DEFINER SET search_path FROM CURRENT AS $f$
            UPDATE historico_operacoes o SET desfaz = p_desfaz
                WHERE o.n = nullif(current_setting('cartulo.operacao_n', true), '')::bigint AND o.desfaz IS NULL
                  AND (cartulo_do_dono(session_user)
                       OR EXISTS (SELECT 1 FROM historico h WHERE h.operacao = o.n AND h.sessao = session_user::text))
        $f$)");
}

void LigacaoServidor::desfazer_transacao() noexcept
{
    em_transacao_ = false;
    if (operacao_na_transacao_)
        operacao_definida_.clear();
    espera_bloqueio_definida_.reset();
    if (!ligada())
        return;
    // Also when the person stopped waiting: a rollback is never cancelled, and it ends the locks others wait for.
    ouvir_desistencia_ = false;
    const auto ouvir = qScopeGuard([this] { ouvir_desistencia_ = true; });
    try {
        executar("ROLLBACK");
    } catch (const std::exception &) {
        // The connection went with it: the server rolls back by itself.
    }
}
