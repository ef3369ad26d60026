// SPDX-License-Identifier: GPL-3.0-or-later
#include "parametros.h"

#include "texto.h"

#include <stdexcept>

std::optional<QStringList> build_start_params_from_argv(const QStringList &args)
{
    if (args.isEmpty())
        return std::nullopt;
    const QString code = code_text(args[0]);
    if (character_count(code) != 3)
        return std::nullopt;
    QStringList params{code, trimmed_text(args.value(1))};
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
    if (find_entidade(entidades, codigo()))
        return std::nullopt;
    const QString nome = trimmed_text(params.value(1));
    return Entidade{codigo(), nome.isEmpty() ? codigo() : nome};
}

QString ParametrosInicio::nome_mostrado(const QList<Entidade> &entidades) const
{
    const QString nome = trimmed_text(params.value(1));
    if (!nome.isEmpty())
        return nome;
    const Entidade *entidade = find_entidade(entidades, codigo());
    return entidade ? entidade->nome : codigo();
}

std::optional<QString> ParametrosInicio::item(int index) const
{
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
