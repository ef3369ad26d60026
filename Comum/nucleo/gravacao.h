// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a connection commits. The window's changes are each a person's work that they saw succeed, so they reach
// the disk before the commit returns; the importer may leave the last commits to the system (a crash or power
// cut can undo them, never tear the file or half-write a record), since running the same file again restores them.
enum class Gravacao {
    // Files: synchronous=FULL in every journal mode. Server: its own setting (durable unless its owner chose not).
    Segura,
    // Files: synchronous=NORMAL in write-ahead mode (FULL in the rollback journal, which needs it). Server:
    // synchronous_commit off for the session: a crash of the server or its machine can undo the last fraction of
    // a second of commits. An import running then loses its connection, reports the records it could not store
    // and exits 2, and its re-run restores what was undone; only a crash in that fraction of a second after an
    // import ended goes unreported, as a power cut does for files.
    Rapida,
};
