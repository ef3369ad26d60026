// SPDX-License-Identifier: GPL-3.0-or-later
#include "destino_importacao.h"

#include "arquivo_pasta.h"
#include "cache_ligacoes.h"
#include "caminhos.h"
#include "ficheiros.h"
#include "frases_falhas.h"
#include "observador_importacao.h"
#include "procura_ficheiros.h"
#include "saida.h"
#include "texto.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <stdexcept>

#ifdef CARTULO_SERVIDOR
#include "arquivo_servidor.h"
#include "base_servidor.h"
#endif

namespace {

// Chooses where an import stores its records, the databases of the data folder or a server, and
// hides the choice behind one interface. abrir_destino looks for a server configuration first and
// falls back to the folder; the importer then asks base() for the store of each code and year. On
// files that store comes from a bounded cache, so a reference may stop being valid once base() is
// called for another code or year. On the server the stores share one connection and are kept
// until fechar().
class DestinoFicheiros : public DestinoImportacao
{
public:
    explicit DestinoFicheiros(ObservadorImportacao &observador)
    {
        // The callback keeps a reference, so the observer must outlive this object.
        cache_.set_ao_esperar([&observador](const QString &ficheiro) { observador.aguardando(ficheiro); });
    }

    QList<Entidade> entidades() override { return load_entidades(); }

    QList<Entidade> alterar_entidades(const std::function<bool(QList<Entidade> &)> &change) override
    {
        return arquivo_.alterar_entidades(change, operacao());
    }

    ArmazemDocumentos &base(const QString &code, qint64 year, bool debug) override
    {
        BaseDocumentos &base = get_connection(cache_, code, year, debug);
        // A cached connection may still carry an earlier operation; comparing ids renews it only
        // when it differs.
        if (base.operacao().id != operacao().id)
            base.set_operacao(operacao());
        return base;
    }

    bool tem_documentos(const QString &code) override
    {
        // A search failure counts as a yes: what could not be searched may hold documents, and
        // answering no would hide that.
        const ResultadoProcura resultado = procurar_documentos(code, {});
        return !resultado.documentos.isEmpty() || !resultado.falhas.isEmpty();
    }

    void fechar() override { cache_.clear(); }

private:
    CacheLigacoes cache_;
    ArquivoPasta arquivo_;
};

#ifdef CARTULO_SERVIDOR
// The register the window also works with on the server; every entity-year is the same connection, so there is
// nothing to open or close but the connection itself. Its commits are the importer's, as on files: each record
// committed on its own, the last of them left for the server to write out until the run confirms them all.
class DestinoServidor : public DestinoImportacao
{
public:
    explicit DestinoServidor(const ConfiguracaoServidor &configuracao)
        : arquivo_(configuracao, QString(), Gravacao::Rapida)
    {
    }

    QList<Entidade> entidades() override { return arquivo_.entidades(); }

    QList<Entidade> alterar_entidades(const std::function<bool(QList<Entidade> &)> &change) override
    {
        return arquivo_.alterar_entidades(change, operacao());
    }

    ArmazemDocumentos &base(const QString &code, qint64 year, bool debug) override
    {
        const QString exercicio = QString::number(year);
        // The lookup creates an empty slot when there is none. If building the store throws, the
        // slot stays empty and the next call for that code and year tries again.
        auto &slot = bases_[{code, exercicio}];
        if (!slot) {
            debug_line(debug, QStringLiteral("base no servidor = %1_%2").arg(code, exercicio));
            slot = std::make_unique<BaseServidor>(arquivo_.ligacao(), code, exercicio);
            slot->set_operacao(operacao());
            // As on the files: a minute in all for an entity-year another desk holds.
            slot->limitar_espera(espera_por_base_ms);
        }
        return *slot;
    }

    bool tem_documentos(const QString &code) override
    {
        // Both sides are put in upper case, so the code matches whatever its case, and one row is
        // enough to answer.
        return !arquivo_.ligacao()
                    .executar("SELECT 1 FROM documentos WHERE upper(base_codigo) = $1 LIMIT 1", {upper_text(code)})
                    .empty();
    }

    void fechar() override { bases_.clear(); }

    void confirmar() override { arquivo_.ligacao().tornar_duravel(); }
    bool confirma_depois() const override { return true; }

private:
    ArquivoServidor arquivo_;
    // Declared after arquivo_ so that the stores are destroyed before the connection they were
    // built on.
    std::map<std::pair<QString, QString>, std::unique_ptr<BaseServidor>> bases_;
};
#endif

} // namespace

std::unique_ptr<DestinoImportacao> abrir_destino(ObservadorImportacao &observador)
{
#ifdef CARTULO_SERVIDOR
    try {
        // Constructed inside the try, so a server failure while setting up the destination is
        // reported like one in the configuration. With no configuration, control falls through to
        // the data folder.
        if (const auto configuracao = ler_configuracao_servidor())
            return std::make_unique<DestinoServidor>(*configuracao);
    } catch (const FalhaServidor &e) {
        throw std::runtime_error(motivo_falha_servidor(e)->toStdString());
    }
#else
    // The entry's presence alone stops the import, without reading it: going on would put the
    // records in local files while the folder points to a server.
    if (ha_entrada(servidor_json_path()))
        throw std::runtime_error(QStringLiteral("A pasta de dados indica um servidor (%1), mas esta versão do Cartulo "
                                                "não liga a servidores: nada foi importado.")
                                     .arg(QDir::toNativeSeparators(servidor_json_path()))
                                     .toStdString());
#endif
    try {
        // Comes after the server has been ruled out, so a refused or server-bound import creates
        // no folders here.
        create_data_dirs();
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("Não foi possível preparar a pasta de dados %1: %2")
                                     .arg(QDir::toNativeSeparators(ficheiro_da_falha(e)), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    return std::make_unique<DestinoFicheiros>(observador);
}
