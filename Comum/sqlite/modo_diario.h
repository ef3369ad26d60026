// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// How a connection journals its changes. The write-ahead log is the fast mode, but its shared index lives in
// memory of one host, so it is used only where the data folder is on a local disk this program recognises; on a
// network share, FUSE or anything unknown, the rollback journal (journal_mode=DELETE, synchronous=FULL) is used.
enum class ModoDiario {
    Wal,
    Rollback,
};

// How this program is to use the databases of the data folder (BASE_DIR).
struct DecisaoDiario
{
    ModoDiario modo = ModoDiario::Rollback;
    // This program reaches the folder over a network (or a file system it cannot tell): it must never open a
    // database in write-ahead mode, whose shared index would then be mapped through the share.
    bool em_rede = false;
};

// Decides the mode, asking the system for the folder's disk. Once any program has found the folder anywhere but
// on a local disk, it leaves a marker there (usada_em_rede) before it touches a database, and from then on every
// program uses the rollback journal on it, the one on the machine that holds the folder included. Throws
// FalhaArmazem (with the marker's path) when the folder is used over a network and the marker cannot be left:
// the programs on the machine that holds the folder would otherwise go on using the write-ahead log.
DecisaoDiario decidir_diario();
ModoDiario modo_diario();

// The marker that records a use of the data folder over a network.
QString marca_rede_file();

// The raw type the system reports for the folder's file system: the statfs magic number on Linux, the
// GetDriveTypeW type on Windows; nothing where it cannot be told (a UNC path, a failed call, another system).
std::optional<quint64> tipo_disco(const QString &pasta);
// Whether that type is a local disk: Linux ext2/3/4, xfs, btrfs, f2fs, tmpfs and a few more local file systems;
// Windows fixed and removable drives.
bool tipo_disco_local(quint64 tipo);

// Tests and benchmarks: the type tipo_disco() reports from now on (nothing: ask the system again), and a mode
// that replaces the decision altogether (nothing: decide again).
void set_disk_type_for_tests(std::optional<std::optional<quint64>> tipo);
void set_journal_mode_for_tests(std::optional<ModoDiario> modo);
