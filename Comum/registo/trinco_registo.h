#pragma once

#include <QLockFile>
#include <QString>

// The registry's lock, held while one program reads the registry, changes it and writes it back: a file beside
// it (entidades.json.lock) that only one program at a time can hold. Taking it waits up to 5 seconds for the
// program that holds it. A change holds it for milliseconds, so a lock older than a few seconds was left by a
// program that stopped while holding it, on this machine or another, and is taken over (at once when it names a
// process of this machine that no longer runs; never while it names one that still runs); the take-over itself is
// guarded, so two programs that find the same abandoned lock never both take it.
class TrincoRegisto
{
public:
    // Takes the lock. Throws FalhaArmazem: Bloqueado (naming the holder when it is known) after the wait, or the
    // reason the lock file cannot be made.
    explicit TrincoRegisto(const QString &ficheiro);
    TrincoRegisto(const TrincoRegisto &) = delete;
    TrincoRegisto &operator=(const TrincoRegisto &) = delete;
    // Releases it.
    ~TrincoRegisto() = default;

    // How long the lock is waited for, and the age past which a lock is taken over.
    static constexpr int espera_ms = 5000;
    static constexpr int abandono_ms = 3000;

private:
    bool held_by_a_live_local_program() const;

    QLockFile lock_;
};
