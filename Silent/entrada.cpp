// SPDX-License-Identifier: GPL-3.0-or-later
#include "entrada.h"

#include "caminhos.h"
#include "dialog_progresso.h"
#include "icone.h"
#include "idioma.h"
#include "importacao.h"
#include "plataforma.h"
#include "progresso_importacao.h"
#include "resumo_importacao.h"
#include "saida.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <exception>
#include <memory>
#include <thread>

namespace {

const QString titulo = QStringLiteral("Cartulo3 Silent");

// How many failed records the end box lists; the rest are counted.
constexpr qsizetype falhas_na_caixa = 10;

// `resumo`: what the import did before it failed, shown below the failure when it read anything.
void report_interactive_failure(const QString &reason, const ResumoImportacao *resumo = nullptr)
{
    write_line(QStringLiteral("ERRO: ") + reason);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return; // no dialog toolkit: nothing more can be shown
    QMessageBox box(QMessageBox::Critical, titulo, QStringLiteral("Erro:\n") + reason, QMessageBox::Ok);
    if (resumo && resumo->lidos > 0)
        box.setInformativeText((linhas_contagem(*resumo) + linhas_falhas(*resumo, falhas_na_caixa)).join(u'\n'));
    box.exec();
}

// Runs the import on a thread of its own while the progress dialog follows it, so that the dialog keeps painting
// and answering "Cancelar" even while a record waits for another program's lock. Returns the failure that ended
// the import, if one did. The thread is joined, so it has ended entirely (its thread-local data released) before
// the program goes on to its end.
std::exception_ptr import_with_progress(const QString &path, bool debug, ProgressoImportacao &progresso)
{
    std::exception_ptr falha;
    DialogProgresso dialog(progresso, path);
    std::thread worker([&] {
        try {
            process_csv(path, debug, progresso);
        } catch (...) {
            falha = std::current_exception();
        }
        QMetaObject::invokeMethod(&dialog, &DialogProgresso::terminar, Qt::QueuedConnection);
    });
    dialog.exec();
    worker.join();
    return falha;
}

// The end of an interactive import: success with the counts, or a warning with the counts and the first failures
// (or, when nothing in the file was valid, the first invalid records).
void show_end_box(const ResumoImportacao &resumo)
{
    QString text;
    if (resumo.interrompida)
        text = QStringLiteral("A importação foi interrompida. O que foi gravado até aí mantém-se.");
    else if (resumo.com_falhas())
        text = QStringLiteral("A importação terminou, mas nem tudo foi gravado.");
    else if (resumo.nada_valido())
        text = QStringLiteral("Nenhum registo do ficheiro é válido: nada foi importado. Confirme que escolheu o "
                              "ficheiro certo.");
    else
        text = QStringLiteral("Importação concluída com sucesso.");
    QStringList detail = linhas_contagem(resumo);
    if (resumo.com_falhas())
        detail << QString() << linhas_falhas(resumo, falhas_na_caixa);
    else if (resumo.nada_valido())
        detail << QString() << linhas_invalidos(resumo, falhas_na_caixa);
    const bool aviso = resumo.com_falhas() || resumo.nada_valido();
    QMessageBox box(aviso ? QMessageBox::Warning : QMessageBox::Information, titulo, text, QMessageBox::Ok);
    box.setInformativeText(detail.join(u'\n'));
    box.exec();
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
        result.lote = args.size() >= 2;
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

namespace {

// Why a named batch file cannot be imported before anything is read: it does not exist, or it is no plain file
// (a folder, or a pipe that could keep the run waiting for ever); nothing when it can be tried.
std::optional<QString> not_a_batch_file(const QString &candidato, const std::optional<QString> &found)
{
    const QString shown = QDir::toNativeSeparators(found.value_or(candidato));
    if (!found)
        return QStringLiteral("O ficheiro %1 não existe.").arg(shown);
    if (!QFileInfo(*found).isFile())
        return QStringLiteral("%1 não é um ficheiro que se possa importar.").arg(shown);
    return std::nullopt;
}

} // namespace

int run_batch(const QString &path, bool debug)
{
    ContagemImportacao contagem;
    int status = 0;
    try {
        process_csv(path, debug, contagem);
    } catch (const std::exception &e) {
        write_error(QString::fromUtf8(e.what()) + u'\n');
        status = 1;
    }
    const ResumoImportacao &resumo = contagem.resumo();
    if (resumo.com_falhas()) {
        write_error(texto_resumo_lote(resumo));
        if (status == 0)
            status = 2;
    } else if (status == 0 && resumo.nada_valido()) {
        write_error(texto_nada_valido(resumo));
        status = 1;
    } else if (resumo.invalidos > 0) {
        // Skipped records are no failure, but nobody must be left thinking the whole file went in.
        write_error(texto_ignorados_lote(resumo));
    }
    return status;
}

int run_interactive(bool debug)
{
    try {
        // It opens where the last file was taken from (the user's settings of this program), the first time in the
        // documents folder.
        QSettings settings;
        QString pasta = settings.value(QStringLiteral("importacao/ultima_pasta")).toString();
        if (pasta.isEmpty() || !QFileInfo(pasta).isDir())
            pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString path = QFileDialog::getOpenFileName(
            nullptr, QStringLiteral("Selecionar ficheiro para importar"), pasta,
            QStringLiteral("Ficheiros CSV (*.csv);;Ficheiros texto (*.txt);;Ficheiros DAT (*.dat);;"
                           "Ficheiros TAB (*.tab);;Todos os ficheiros (*.*)"));
        if (path.isEmpty())
            return 0;
        settings.setValue(QStringLiteral("importacao/ultima_pasta"), QFileInfo(path).absolutePath());
        ProgressoImportacao progresso;
        const std::exception_ptr falha = import_with_progress(path, debug, progresso);
        const ResumoImportacao resumo = progresso.resumo();
        if (falha) {
            try {
                std::rethrow_exception(falha);
            } catch (const std::exception &e) {
                report_interactive_failure(QString::fromUtf8(e.what()), &resumo);
                return 0;
            }
        }
        show_end_box(resumo);
    } catch (const std::exception &e) {
        report_interactive_failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

int run_importer(int &argc, char **argv)
{
    const Argumentos argumentos = read_arguments(program_arguments(argc, argv));

    if (argumentos.candidato) {
        const auto file = find_batch_file(*argumentos.candidato);
        // Asked for a batch run: a file that cannot be imported ends it, said on standard error, with no dialog.
        if (argumentos.lote) {
            if (const auto porque = not_a_batch_file(*argumentos.candidato, file)) {
                write_error(porque.value() + u'\n');
                return 1;
            }
        }
        if (file)
            return run_batch(*file, argumentos.debug);
    }

    if (!display_available()) {
        report_interactive_failure(QStringLiteral("não há ecrã onde mostrar a escolha do ficheiro."));
        return 0;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cartulo"));
    QCoreApplication::setApplicationName(QStringLiteral("Cartulo3_Silent"));
    usar_portugues(app);
    usar_icone(app);
    return run_interactive(argumentos.debug);
}
