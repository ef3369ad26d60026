// SPDX-License-Identifier: GPL-3.0-or-later
#include "substituicao.h"

#include "caminhos.h"
#include "formato_csv.h"
#include "registo_entidades.h"
#include "texto.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>

// Replaces the start of stored locations in two stages. planear_substituicao() reads the candidate
// rows and keeps those that substituir_inicio() really changes, writing nothing;
// aplicar_substituicao() then takes that plan and writes it one entity-year at a time. Each
// planned change carries the row's id and its old location beside the new one, and
// csv_para_desfazer() builds the undo text from those old locations.
ComparacaoCaminhos comparacao_do_sistema()
{
#ifdef Q_OS_WIN
    return ComparacaoCaminhos::Windows;
#else
    return ComparacaoCaminhos::Exata;
#endif
}

namespace {

bool is_separator(QChar c, ComparacaoCaminhos comparacao)
{
    return c == u'/' || (comparacao == ComparacaoCaminhos::Windows && c == u'\\');
}

bool same(QChar a, QChar b, ComparacaoCaminhos comparacao)
{
    if (comparacao == ComparacaoCaminhos::Exata)
        return a == b;
    // Case folding leaves the two separators different, so they are matched before it.
    if (is_separator(a, comparacao) && is_separator(b, comparacao))
        return true;
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

std::optional<QString> substituir_inicio(const QString &loc_url, const QString &antigo, const QString &novo,
                                         ComparacaoCaminhos comparacao)
{
    if (antigo.isEmpty() || loc_url.size() < antigo.size())
        return std::nullopt;
    for (qsizetype i = 0; i < antigo.size(); ++i) {
        if (!same(loc_url[i], antigo[i], comparacao))
            return std::nullopt;
    }
    // "D:\Arquivo" does not start "D:\Arquivo2\x.pdf": the start ends at a separator, of either style (a
    // register kept on Linux may hold Windows paths, and the other way round).
    const auto ends_a_part = [](QChar c) { return c == u'/' || c == u'\\'; };
    // The test for equal length must come first: it keeps the index antigo.size() inside loc_url.
    const bool whole = loc_url.size() == antigo.size() || ends_a_part(antigo.back()) ||
                       ends_a_part(loc_url[antigo.size()]);
    if (!whole)
        return std::nullopt;
    // Under Windows rules, "D:\A" replaced by "E:\B" turns "d:\a\x.pdf" into "E:\B\x.pdf"; the
    // rest keeps its own case and separators.
    return novo + loc_url.mid(antigo.size());
}

PlanoSubstituicao planear_substituicao(Arquivo &arquivo, const QString &antigo, const QString &novo,
                                       const std::optional<QString> &codigo, ComparacaoCaminhos comparacao,
                                       const Andamento &andamento)
{
    PlanoSubstituicao plano;
    const QList<Entidade> entidades = arquivo.entidades();
    const QStringList codigos = codigo ? QStringList{upper_text(*codigo)} : arquivo.codigos_com_documentos();
    for (qsizetype i = 0; i < codigos.size(); ++i) {
        const QString &code = codigos[i];
        const Entidade *entidade = find_entidade(entidades, code);
        // Each entity is an equal share of the whole, its years shares of its own.
        Andamento da_entidade;
        if (andamento) {
            // With four entities, the second one (i = 1) half read gives (1 + 0.5) / 4 = 0.375.
            da_entidade = [&, i](const PassoAndamento &passo) {
                andamento({passo.codigo, passo.exercicio, (double(i) + passo.fracao) / double(codigos.size())});
            };
        }
        for (const DocumentoComId &found : arquivo.documentos_com_inicio(code, antigo, plano.falhas, da_entidade)) {
            // The store may hand over more rows than begin with `antigo` under this comparison, so
            // the decision is made here.
            const auto nova = substituir_inicio(found.doc.loc_url, antigo, novo, comparacao);
            if (!nova || *nova == found.doc.loc_url)
                continue;
            plano.alteracoes.append({code, entidade ? entidade->nome : QString(), found.doc, found.id, *nova});
            // Web locations give no path and are not counted.
            if (const auto path = caminho_local(*nova); path && QFileInfo::exists(*path))
                ++plano.novos_existentes;
        }
    }
    return plano;
}

QByteArray csv_para_desfazer(const PlanoSubstituicao &plano)
{
    QByteArray bytes;
    for (const PlanoSubstituicao::Alteracao &alteracao : plano.alteracoes)
        bytes += csv_documentos(alteracao.codigo, alteracao.nome, {alteracao.doc});
    return bytes;
}

QString ficheiro_para_desfazer()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString path = BASE_DIR + QStringLiteral("/desfazer-substituicao-%1.csv").arg(stamp);
    // The first name taken leads to "-2", then "-3". The name is chosen but no file is created, so
    // a second call within the same second differs only once the first file has been written.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = BASE_DIR + QStringLiteral("/desfazer-substituicao-%1-%2.csv").arg(stamp).arg(n);
    return path;
}

qint64 aplicar_substituicao(Arquivo &arquivo, const PlanoSubstituicao &plano, const Operacao &operacao,
                            QList<FalhaArmazem> &falhas, const Andamento &andamento)
{
    // One transaction per entity-year: one that fails changes nothing, the others are done.
    QMap<std::pair<QString, QString>, QList<ArmazemDocumentos::NovaLocalizacao>> por_base;
    // The old location goes along with the id, so that the store can recognise a row changed since
    // the plan.
    for (const PlanoSubstituicao::Alteracao &alteracao : plano.alteracoes)
        por_base[{alteracao.codigo, alteracao.doc.exercicio}].append(
            {alteracao.id, alteracao.doc.loc_url, alteracao.nova});
    qint64 alterados = 0;
    qsizetype feitas = 0;
    for (auto it = por_base.cbegin(); it != por_base.cend(); ++it, ++feitas) {
        // Told before the work, so three databases report 0, 1/3 and 2/3, never 1; one that fails
        // still counts as a step.
        if (andamento)
            andamento({it.key().first, it.key().second, double(feitas) / double(por_base.size())});
        try {
            const std::unique_ptr<ArmazemDocumentos> base = arquivo.abrir_base(it.key().first, it.key().second);
            base->set_operacao(operacao);
            // When this throws, nothing is added to the total, and the loop goes on with the next
            // entity-year.
            alterados += base->replace_locations(it.value());
        } catch (const FalhaArmazem &falha) {
            falhas.append(falha);
        }
    }
    return alterados;
}
