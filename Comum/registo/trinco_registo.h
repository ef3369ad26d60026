// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

// The registry's lock, held while one program reads the registry, changes it and writes it back: a file beside
// it (entidades.json.lock) that only one program at a time can hold. Taking it waits up to 12 seconds for the
// program that holds it. A change holds it for milliseconds (on Windows for up to 3 seconds, while another
// program keeps the registry open), so a lock this program has watched stay exactly as it was for abandono_ms,
// by this program's own clock, was left by a program that stopped while holding it, on this machine or another,
// and is taken over. A lock naming a process of this machine that no longer runs is taken at once; one naming a
// process that still runs, never. The lock file's time is never compared with this machine's clock: on a share
// it is the file server's, or the writer's, and either may be off by any amount. The take-over itself is guarded,
// so two programs that find the same abandoned lock never both take it. A program that stalls past the take-over
// time (a share that hangs) may therefore find its lock taken: ainda_nosso() says so before it writes, and the lock
// file is then left to its new holder.
class TrincoRegisto
{
public:
    // Takes the lock. Throws FalhaArmazem: Bloqueado (naming the holder when it is known) after the wait, or the
    // reason the lock file cannot be made.
    explicit TrincoRegisto(const QString &ficheiro);
    TrincoRegisto(const TrincoRegisto &) = delete;
    TrincoRegisto &operator=(const TrincoRegisto &) = delete;
    // Releases it, unless another program took it over meanwhile: its lock file is that program's then.
    ~TrincoRegisto();

    // Whether the lock file is still the one this program made: the lock file names its holder (process, program
    // and machine), and one taken over names another. Reads the file; false when it is gone.
    bool ainda_nosso() const;

    // How long a lock must be seen unchanged to be taken over, and how long the lock is waited for: long enough
    // to take over one abandoned on the way.
    static constexpr int abandono_ms = 10000;
    static constexpr int espera_alem_do_abandono_ms = 2000;

    // The take-over time of this process's locks from now on (for tests, which cannot wait ten seconds a round);
    // the wait follows it.
    static void definir_abandono_ms(int ms);

    // From now on, this process takes the locks of this machine's running programs for another machine's (for
    // tests, which play two desks on one machine).
    static void tratar_como_de_outra_maquina(bool sim);

private:
    // Whether the lock names a process of this machine that still runs; nothing for a lock of another machine, or
    // one that names nobody.
    std::optional<bool> local_holder_runs() const;
    bool take_over(const QByteArray &visto);
    void tomar(const QString &ficheiro);

    // Owned, but given up without unlocking when the lock was taken over: QLockFile would remove the new holder's
    // lock file by its name.
    std::unique_ptr<QLockFile> lock_;
    // The lock file's bytes as this program wrote them.
    QByteArray conteudo_;
};
