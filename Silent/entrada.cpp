#include "entrada.h"

#include "caminhos.h"
#include "importacao.h"
#include "plataforma.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

namespace {

const QString titulo = QStringLiteral("Cartulo3 Silent");

void report_interactive_failure(const QString &reason)
{
    write_line(QStringLiteral("ERRO: ") + reason);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return; // no dialog toolkit: nothing more can be shown
    QMessageBox::critical(nullptr, titulo, QStringLiteral("Erro:\n") + reason);
}

// Whether a window can be shown at all; without a display the toolkit would end the program outright.
bool display_available()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

Argumentos read_arguments(QStringList args)
{
    Argumentos result;
    result.debug = args.removeOne(QStringLiteral("--debug"));
    if (args.isEmpty())
        return result;
    if (args[0].toLower() == QLatin1String("--batch")) {
        if (args.size() >= 2)
            result.candidato = args[1];
    } else if (!args[0].startsWith(u'-')) {
        result.candidato = args[0];
    }
    if (result.candidato && result.candidato->isEmpty())
        result.candidato.reset();
    return result;
}

std::optional<QString> find_batch_file(const QString &candidato)
{
    if (QFileInfo::exists(candidato))
        return candidato;
    const QString beside = QDir(app_dir).filePath(candidato);
    if (QFileInfo::exists(beside))
        return beside;
    return std::nullopt;
}

int run_batch(const QString &path, bool debug)
{
    try {
        process_csv(path, debug);
    } catch (const std::exception &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

int run_interactive(bool debug)
{
    try {
        const QString path = QFileDialog::getOpenFileName(
            nullptr, QStringLiteral("Selecionar ficheiro para importar"), QString(),
            QStringLiteral("Ficheiros CSV (*.csv);;Ficheiros texto (*.txt);;Ficheiros DAT (*.dat);;"
                           "Ficheiros TAB (*.tab);;Todos os ficheiros (*.*)"));
        if (path.isEmpty())
            return 0;
        process_csv(path, debug);
        QMessageBox::information(nullptr, titulo, QStringLiteral("Importação concluída com sucesso."));
    } catch (const std::exception &e) {
        report_interactive_failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

int run_importer(int &argc, char **argv)
{
    const Argumentos argumentos = read_arguments(program_arguments(argc, argv));

    if (argumentos.candidato) {
        if (const auto file = find_batch_file(*argumentos.candidato))
            return run_batch(*file, argumentos.debug);
    }

    if (!display_available()) {
        report_interactive_failure(QStringLiteral("não há ecrã onde mostrar a escolha do ficheiro."));
        return 0;
    }
    QApplication app(argc, argv);
    return run_interactive(argumentos.debug);
}
