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
