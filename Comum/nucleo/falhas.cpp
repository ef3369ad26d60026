#include "falhas.h"

void verificar_codigo(const QString &codigo)
{
    for (const QChar c : codigo) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\0')
            throw CodigoRecusado(codigo);
    }
}

QString ficheiro_da_falha(const std::exception &e)
{
    if (const auto *falha = dynamic_cast<const FalhaArmazem *>(&e))
        return falha->ficheiro();
    return {};
}
