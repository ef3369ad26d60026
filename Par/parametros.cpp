// SPDX-License-Identifier: GPL-3.0-or-later
#include "parametros.h"

#include "grupo_atual.h"
#include "texto.h"

#include <algorithm>

#include <stdexcept>

// Turns the command line into a list with fixed places (0 code, 1 name, 2 year, 3 month, 4
// journal, 5 document) and answers the window's questions about it. ParametrosInicio keeps the
// list as it is and works out each answer when asked, so a month or journal that is not a number
// throws only when mes() or diario() is called. Places the command line did not fill read as empty
// text. The registered entities are passed in by the caller; entidade_nova() only builds the one
// to add and stores nothing.
std::optional<QStringList> build_start_params_from_argv(const QStringList &args)
{
    if (args.isEmpty())
        return std::nullopt;
    // value(1) gives empty text when no name was passed, while args[0] relies on the check above.
    QStringList params{code_text(args[0]), trimmed_text(args.value(1))};
    // Takes at most four and fewer when fewer were given, so the list has two to six entries and
    // must be read with value(), not by index.
    params += args.mid(2, 4);
    return params;
}

qint64 parameter_integer(const QString &text)
{
    QStringView digits = QStringView(text).trimmed();
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    // The sign was cut off above, so only the digits are read here: "-3" is read as 3 and negated
    // at the end.
    const auto value = decimal_value(digits);
    if (!value)
        throw std::runtime_error(QStringLiteral("\"%1\" não é um número inteiro.").arg(text).toStdString());
    return negative ? -*value : *value;
}

ParametrosInicio::ParametrosInicio(QStringList params) : params(std::move(params)) {}

QString ParametrosInicio::codigo() const
{
    return code_text(params.value(0));
}

std::optional<Entidade> ParametrosInicio::entidade_nova(const QList<Entidade> &entidades) const
{
    // The code stands in for a missing or blank name below, so the new entity never has an empty
    // name.
    if (find_entidade(entidades, codigo()))
        return std::nullopt;
    const QString nome = trimmed_text(params.value(1));
    return Entidade{codigo(), nome.isEmpty() ? codigo() : nome};
}

std::optional<QString> ParametrosInicio::recusa(const QList<Entidade> &entidades) const
{
    const QString codigo = this->codigo();
    const QString chamada = QStringLiteral("O Cartulo foi aberto para a entidade «%1», ").arg(codigo);
    const QString fim = QStringLiteral(" Nada foi registado nem aberto: escolha a entidade na janela, ou corrija o "
                                       "código no programa que abriu o Cartulo.");
    // Comes before the checks whose sentence quotes the code, since there is none to quote.
    if (codigo.isEmpty())
        return QStringLiteral("O Cartulo foi aberto sem o código da entidade.") + fim;
    if (std::any_of(codigo.cbegin(), codigo.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return chamada + QStringLiteral("mas o código tem caracteres de controlo.") + fim;
    if (const QString porque = codigo_recusado_porque(codigo); !porque.isEmpty())
        return chamada + QStringLiteral("mas esse código não pode ser usado: ") + porque + fim;
    // The length matters only for an unregistered code: a new "AB12" is refused for its four
    // characters, while the same code already in the registry passes.
    if (!find_entidade(entidades, codigo) && character_count(codigo) != 3)
        return chamada +
               QStringLiteral("que não está registada; uma entidade nova aberta assim tem de ter um código "
                              "de 3 caracteres (registe-a primeiro em «Gerir Entidades»).") +
               fim;
    return std::nullopt;
}

QString ParametrosInicio::nome_mostrado(const QList<Entidade> &entidades) const
{
    const QString nome = trimmed_text(params.value(1));
    if (!nome.isEmpty())
        return nome;
    // Without a given name or a registered entity, the code itself is shown.
    const Entidade *entidade = find_entidade(entidades, codigo());
    return entidade ? entidade->nome : codigo();
}

std::optional<QString> ParametrosInicio::item(int index) const
{
    // value() gives empty text past the end of the list, so an absent parameter and one passed as
    // "" are treated alike.
    const QString text = params.value(index);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> ParametrosInicio::exercicio() const
{
    return item(2);
}

std::optional<QString> ParametrosInicio::mes() const
{
    const auto text = item(3);
    // The text goes through an integer and back, so "3", "03" and "+3" all select "03".
    return text ? std::optional<QString>(two_digits(parameter_integer(*text))) : std::nullopt;
}

std::optional<QString> ParametrosInicio::diario() const
{
    const auto text = item(4);
    return text ? std::optional<QString>(two_digits(parameter_integer(*text))) : std::nullopt;
}

std::optional<QString> ParametrosInicio::documento() const
{
    return item(5);
}
