// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the registry: the SQLite store behind one root (machine or user).
//
// Each root store is one database file in the prefix (machine.db, user.db). A key is a row with its parent's
// id; names keep their case and compare by their folded form (RegistryNames.h). Subkeys and values are
// enumerated in the order of their folded names, the order Wine gives. Key ids are never reused, so a handle
// to a deleted key finds nothing instead of a newer key. Every registry call runs as one transaction
// (Store::Read or Store::Write), or as a savepoint inside the transaction that a thread holds open over many
// calls (Store::Begin); the file is in WAL mode with a busy timeout, so several processes share it safely.
// The write-ahead log is moved into the database file as it grows, when the process's last key handle on
// the store is closed and when the process exits, so the database file alone holds every finished call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sdk/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

using KeyId = int64_t;

// The root key of every store.
constexpr KeyId kRootKey = 1;

enum class Root { Machine, User };

struct KeyRecord {
    KeyId id;
    std::string name;
    std::string className;
    FILETIME modified;
};

struct ValueRecord {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

// Sizes in bytes, names without their terminator, as RegQueryInfoKeyA reports them.
struct KeyStatistics {
    DWORD subkeys;
    DWORD maxSubkeyName;
    DWORD maxClassName;
    DWORD values;
    DWORD maxValueName;
    DWORD maxValueData;
    FILETIME modified;
};

// The statements of one open transaction. A failing store throws StoreError, which the Store turns into the
// call's result; nothing throws past Store::Read or Store::Write.
class Transaction {
public:
    explicit Transaction(class Store& store) : store_(store) {}

    bool KeyExists(KeyId key);
    std::optional<KeyRecord> Key(KeyId key);
    std::optional<KeyId> FindSubkey(KeyId parent, const std::string& name);
    KeyId AddSubkey(KeyId parent, const std::string& name, const std::string& className);
    std::optional<KeyRecord> SubkeyAt(KeyId parent, DWORD index);
    std::vector<KeyId> Subkeys(KeyId parent);
    bool HasSubkeys(KeyId key);
    // Removes the key and its values; the caller has made sure it has no subkeys.
    void RemoveKey(KeyId key);

    std::optional<ValueRecord> FindValue(KeyId key, const std::string& name);
    std::optional<ValueRecord> ValueAt(KeyId key, DWORD index);
    bool HasValues(KeyId key);
    // A value of the same folded name keeps its stored name and takes the new type and bytes.
    void SetValue(KeyId key, const std::string& name, DWORD type, const BYTE* data, size_t size);
    bool RemoveValue(KeyId key, const std::string& name);
    void RemoveValues(KeyId key);

    KeyStatistics Statistics(KeyId key);
    // Marks the key as written now (its last write time).
    void Touch(KeyId key);

private:
    sqlite3_stmt* Prepare(const char* sql);

    Store& store_;
};

// A failure of the store itself, as the Win32 code the call returns.
struct StoreError {
    LSTATUS status;
};

class Store {
public:
    // The process-wide store of a root, opened on first use (and again in a forked child).
    static Store& Get(Root root);

    // True when this process may not write the root: its file is not writable, or SCRIVANE_READONLY_ROOTS
    // (a comma-separated list of "machine" and "user") names it. The setting is read at every call.
    bool WritesRefused();

    // Runs body in one transaction. It commits when body returns ERROR_SUCCESS and rolls back otherwise.
    // Write takes the store's write lock at once and answers ERROR_ACCESS_DENIED when writes are refused.
    LSTATUS Read(const std::function<LSTATUS(Transaction&)>& body);
    LSTATUS Write(const std::function<LSTATUS(Transaction&)>& body);

    // Moves committed changes from the write-ahead log into the database file, as far as no other process
    // still reads them. Nothing to do inside a held transaction.
    LSTATUS Flush();

    // Holds one transaction open for the calling thread until End: its Read and Write calls run inside it,
    // other threads' calls wait for it. End commits (or with commit false rolls back) everything at once.
    // Begin takes the write lock at once unless the store refuses writes.
    LSTATUS Begin();
    LSTATUS End(bool commit);

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

private:
    friend class Transaction;
    Store(Root root, const char* fileName);
    LSTATUS Run(bool write, const std::function<LSTATUS(Transaction&)>& body);
    LSTATUS Open();
    LSTATUS SetUp();
    LSTATUS UseWriteAheadLog();
    int64_t SchemaVersion();
    // In a write transaction on a store that has no schema yet: the tables, the root key, the keys every
    // root has, and kSchemaVersion; a store another process made meanwhile is only checked.
    LSTATUS CreateSchema(Transaction& transaction);
    LSTATUS Checkpoint(int mode);
    void Close();
    static void CloseAtExit();
    sqlite3_stmt* Prepare(const char* sql);

    const Root root_;
    const char* const fileName_;
    struct State;
    State* state_; // the connection, its statements and the lock around them; never freed
};

} // namespace platform::registry
