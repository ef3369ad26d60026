#include "fundo_programa.h"

#include <QCoreApplication>
#include <QPointer>

Fundo &fundo()
{
    // Made with the first call and ended with the application, after the window: a call still running then is
    // let finish.
    static QPointer<Fundo> instancia;
    if (!instancia) {
        instancia = new Fundo(nullptr);
        instancia->setParent(QCoreApplication::instance());
    }
    return *instancia;
}
