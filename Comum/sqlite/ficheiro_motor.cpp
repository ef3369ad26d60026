// SPDX-License-Identifier: GPL-3.0-or-later
#include "ficheiro_motor.h"

#include "falhas.h"

#include <QCryptographicHash>

#include <sqlite3.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

namespace {

// The engine's layer writes at most 128 KiB in one call (it writes pages, of 64 KiB at most): a larger write would
// come back short, as from a full disk.
constexpr int tamanho_bloco = 64 * 1024;

// One file opened through the engine's default file layer, closed when it goes.
class FicheiroMotor
{
public:
    FicheiroMotor(const QString &path, int flags, bool escrita) : path_(path), escrita_(escrita)
    {
        // No connection need have been opened before this, so the library is initialised here;
        // repeated calls do nothing.
        sqlite3_initialize();
        vfs_ = sqlite3_vfs_find(nullptr);
        // The layer reads options after a main database's name: the name is given in the form it expects.
        nome_ = sqlite3_create_filename(path.toUtf8().constData(), "", "", 0, nullptr);
        // The layer decides how large its file object is, hence raw memory of szOsFile bytes,
        // zeroed by the trailing parentheses.
        memoria_.reset(new char[static_cast<size_t>(vfs_->szOsFile)]());
        int out = 0;
        const int rc = vfs_->xOpen(vfs_, nome_, ficheiro(), flags | SQLITE_OPEN_MAIN_DB, &out);
        if (rc != SQLITE_OK) {
            // Read before anything else is called, since a later call could replace the system's
            // last error. The destructor does not run when a constructor throws, so the name is
            // freed by hand.
            const auto erro = ultimo_erro();
            sqlite3_free_filename(nome_);
            nome_ = nullptr;
            falhar(rc, erro);
        }
        aberto_ = true;
    }
    FicheiroMotor(const FicheiroMotor &) = delete;
    FicheiroMotor &operator=(const FicheiroMotor &) = delete;
    ~FicheiroMotor()
    {
        // The layer may use the name until the file is closed, so closing comes first and freeing
        // the name second.
        if (aberto_)
            ficheiro()->pMethods->xClose(ficheiro());
        sqlite3_free_filename(nome_);
    }

    qint64 tamanho()
    {
        sqlite3_int64 n = 0;
        verificar(ficheiro()->pMethods->xFileSize(ficheiro(), &n));
        return n;
    }
    // A read that gets fewer than `n` bytes returns an error code, so a file that shrinks
    // meanwhile throws instead of giving a wrong hash.
    void ler(char *dados, int n, qint64 onde) { verificar(ficheiro()->pMethods->xRead(ficheiro(), dados, n, onde)); }
    void escrever(const char *dados, int n, qint64 onde)
    {
        verificar(ficheiro()->pMethods->xWrite(ficheiro(), dados, n, onde));
    }
    void sincronizar() { verificar(ficheiro()->pMethods->xSync(ficheiro(), SQLITE_SYNC_FULL)); }

private:
    sqlite3_file *ficheiro() { return reinterpret_cast<sqlite3_file *>(memoria_.get()); }

    std::pair<int, std::string> ultimo_erro() const
    {
        // Zeroed and offered one byte short, so the text always ends in a null.
        char texto[256] = {};
        const int codigo = vfs_->xGetLastError ? vfs_->xGetLastError(vfs_, sizeof texto - 1, texto) : 0;
        return {codigo, texto};
    }

    void verificar(int rc)
    {
        if (rc != SQLITE_OK)
            falhar(rc, ultimo_erro());
    }

    [[noreturn]] void falhar(int rc, const std::pair<int, std::string> &erro) const
    {
        // The layer's own text is preferred, then the system's message for the error number, then
        // the engine's general text for `rc`.
        std::string detalhe = erro.second;
#ifndef _WIN32
        // The unix layer gives the system's error number alone.
        if (detalhe.empty() && erro.first != 0)
            detalhe = std::generic_category().message(erro.first);
#endif
        if (detalhe.empty())
            detalhe = sqlite3_errstr(rc);
        // The starting kind depends on the side: outside Windows, EACCES on the source stays
        // Ilegivel, while on the destination it becomes SemPermissao.
        TipoFalha tipo = escrita_ ? TipoFalha::Outra : TipoFalha::Ilegivel;
        // The low byte is the primary code: the extended SQLITE_IOERR_WRITE, 778, gives 10,
        // SQLITE_IOERR.
        if ((rc & 0xff) == SQLITE_FULL)
            tipo = TipoFalha::SemEspaco;
#ifndef _WIN32
        else if (erro.first == ENOSPC || erro.first == EDQUOT || erro.first == EFBIG)
            tipo = TipoFalha::SemEspaco;
        else if (escrita_ && (erro.first == EACCES || erro.first == EPERM || erro.first == EROFS))
            tipo = TipoFalha::SemPermissao;
#endif
        else if ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_PERM)
            tipo = TipoFalha::SemPermissao;
        throw FalhaArmazem(tipo, path_, detalhe);
    }

    QString path_;
    // Only chooses the kind of a failure; the access itself comes from the flags given to the
    // constructor.
    bool escrita_;
    sqlite3_vfs *vfs_ = nullptr;
    sqlite3_filename nome_ = nullptr;
    std::unique_ptr<char[]> memoria_;
    bool aberto_ = false;
};

} // namespace

ResumoFicheiro resumir_ficheiro(const QString &path)
{
    FicheiroMotor ficheiro(path, SQLITE_OPEN_READONLY, false);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size is taken once, so bytes appended during the reading are left out of both size and
    // hash. An empty file skips the loop and gives the hash of no bytes.
    const qint64 tamanho = ficheiro.tamanho();
    QByteArray bloco(tamanho_bloco, Qt::Uninitialized);
    for (qint64 onde = 0; onde < tamanho; onde += tamanho_bloco) {
        // A file of 150000 bytes is read as 65536, 65536 and 18928.
        const int n = static_cast<int>(std::min<qint64>(tamanho_bloco, tamanho - onde));
        ficheiro.ler(bloco.data(), n, onde);
        hash.addData(QByteArrayView(bloco.constData(), n));
    }
    return {tamanho, hash.result().toHex()};
}

ResumoFicheiro copiar_ficheiro(const QString &origem, const QString &destino)
{
    // The source is opened first, so that a missing one throws before any destination is created.
    FicheiroMotor de(origem, SQLITE_OPEN_READONLY, false);
    // Exclusive creation asks for a new file, so a destination that already exists is not written
    // over.
    FicheiroMotor para(destino, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, true);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 tamanho = de.tamanho();
    QByteArray bloco(tamanho_bloco, Qt::Uninitialized);
    for (qint64 onde = 0; onde < tamanho; onde += tamanho_bloco) {
        const int n = static_cast<int>(std::min<qint64>(tamanho_bloco, tamanho - onde));
        de.ler(bloco.data(), n, onde);
        // The hash covers the bytes as read from the source, in the same pass; the destination is
        // not read back.
        hash.addData(QByteArrayView(bloco.constData(), n));
        para.escrever(bloco.constData(), n, onde);
    }
    // Synchronised before returning, because a failure here still throws, whereas the destructor
    // ignores the result of closing.
    para.sincronizar();
    return {tamanho, hash.result().toHex()};
}
