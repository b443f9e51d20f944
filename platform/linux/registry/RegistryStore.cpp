// SPDX-License-Identifier: LGPL-2.1-or-later
// The registry's SQLite store: opening the database files, the schema, transactions and the statements.
#include "registry/RegistryStore.h"

#include <sqlite3.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <map>
#include <string>

#include "core/PrivateFiles.h"
#include "registry/MachineStore.h"
#include "registry/RegistryNames.h"
#include "platform/linux/sdk/errors.h"
#include "platform/linux/helpers/paths.h"

namespace platform::registry {
namespace {

// Several processes wait for each other's write transactions; a registry call is short, so a long wait means
// a stuck writer.
constexpr int kBusyTimeoutMilliseconds = 30000;
constexpr int kSchemaVersion = 1;

// The write-ahead log is moved into the database file once it holds kLogCheckpointPages (as SQLite's own
// automatic checkpoint does, without waiting for anyone), and waiting for the readers once it holds
// kLogRestartPages: busy readers in other processes can otherwise keep the log from ever starting over.
constexpr int kLogCheckpointPages = 1000;
constexpr int kLogRestartPages = 4000;
// A log that starts over is cut back to this size.
constexpr const char* kLogSizeLimit = "PRAGMA journal_size_limit = 4194304";

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    class TEXT NOT NULL DEFAULT '',
    modified INTEGER NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, fold)) WITHOUT ROWID;
)sql";

LSTATUS StatusFromSqlite(int code) {
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

[[noreturn]] void Throw(int code) {
    throw StoreError{StatusFromSqlite(code)};
}

// Failures after which the connection is dropped, so that the next call opens the file afresh.
bool NeedsReopen(LSTATUS status) {
    return status == ERROR_REGISTRY_CORRUPT || status == ERROR_REGISTRY_IO_FAILED || status == ERROR_BADDB;
}

int CheckpointGrownLog(void*, sqlite3* db, const char* schema, int pages) {
    if (pages >= kLogCheckpointPages) {
        sqlite3_wal_checkpoint_v2(
            db, schema, pages >= kLogRestartPages ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE,
            nullptr, nullptr);
    }
    return SQLITE_OK; // a checkpoint that could not finish is tried again at the next commit
}

int64_t NowAsFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    constexpr int64_t kUnixEpochAsFileTime = 116444736000000000; // 1970-01-01 in 100 ns units since 1601
    return kUnixEpochAsFileTime + static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

FILETIME FileTimeFrom(int64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
    return time;
}

const char* RootName(Root root) {
    return root == Root::Machine ? "machine" : "user";
}

bool NamedReadOnly(Root root) {
    const char* setting = std::getenv("SCRIVANE_READONLY_ROOTS");
    if (!setting) {
        return false;
    }
    const std::string list = setting;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string item = list.substr(start, end - start);
        const size_t first = item.find_first_not_of(" \t");
        const size_t last = item.find_last_not_of(" \t");
        if (first != std::string::npos &&
            strcasecmp(item.substr(first, last - first + 1).c_str(), RootName(root)) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// One statement in use: binds its parameters in order and is reset for the next use when it goes.
class Query {
public:
    explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
    ~Query() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int64_t value) {
        Check(sqlite3_bind_int64(statement_, ++bound_, value));
        return *this;
    }
    Query& Bind(const std::string& text) {
        Check(sqlite3_bind_text(statement_, ++bound_, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Query& BindBlob(const BYTE* data, size_t size) {
        static const BYTE kEmpty = 0; // a null pointer would store NULL instead of an empty blob
        Check(sqlite3_bind_blob64(statement_, ++bound_, size ? data : &kEmpty, size, SQLITE_TRANSIENT));
        return *this;
    }

    // True for a row, false when the statement is done.
    bool Step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) {
            return true;
        }
        if (code == SQLITE_DONE) {
            return false;
        }
        Throw(code);
    }
    void Run() {
        while (Step()) {
        }
    }

    int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    std::vector<BYTE> Blob(int column) {
        const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
        return data ? std::vector<BYTE>(data, data + sqlite3_column_bytes(statement_, column))
                    : std::vector<BYTE>();
    }

private:
    static void Check(int code) {
        if (code != SQLITE_OK) {
            Throw(code);
        }
    }

    sqlite3_stmt* statement_;
    int bound_ = 0;
};

KeyRecord KeyFromRow(Query& query) {
    return KeyRecord{query.Int(0), query.Text(1), query.Text(2), FileTimeFrom(query.Int(3))};
}

ValueRecord ValueFromRow(Query& query) {
    return ValueRecord{query.Text(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)};
}

// A key's subkeys or values counted, with the longest name and the longest class or data among them.
struct ChildSizes {
    DWORD count;
    DWORD longestName;
    DWORD longestOther;
};

ChildSizes MeasureChildren(sqlite3_stmt* statement, KeyId key) {
    Query query(statement);
    query.Bind(key).Step();
    return ChildSizes{static_cast<DWORD>(query.Int(0)), static_cast<DWORD>(query.Int(1)),
                      static_cast<DWORD>(query.Int(2))};
}

} // namespace

struct Store::State {
    std::recursive_mutex lock; // held by one call, or from Begin to End by the thread holding a transaction
    sqlite3* db = nullptr;
    pid_t owner = 0; // the process that opened db; a forked child opens its own
    bool readOnlyFile = false;
    bool held = false;      // a transaction is held open from Begin to End
    std::thread::id holder; // the thread holding it
    // Prepared once per connection, by SQL text; the transparent comparison finds a text without copying it.
    std::map<std::string, sqlite3_stmt*, std::less<>> statements;
};

Store::Store(Root root, const char* fileName) : root_(root), fileName_(fileName), state_(new State) {}

Store& Store::Get(Root root) {
    // Never destroyed: other threads and atexit handlers may still call the registry during exit.
    static Store* machine = new Store(Root::Machine, "machine.db");
    static Store* user = new Store(Root::User, "user.db");
    return root == Root::Machine ? *machine : *user;
}

void Store::CloseAtExit() {
    for (Root root : {Root::Machine, Root::User}) {
        Store& store = Get(root);
        // A thread still inside a call keeps its connection; exit does not wait for it.
        std::unique_lock<std::recursive_mutex> guard(store.state_->lock, std::try_to_lock);
        if (!guard.owns_lock() || !store.state_->db || store.state_->owner != getpid()) {
            continue;
        }
        if (!store.state_->held) {
            store.Checkpoint(SQLITE_CHECKPOINT_PASSIVE);
        }
        store.Close(); // a transaction still held is rolled back
        store.state_->held = false;
    }
}

LSTATUS Store::Checkpoint(int mode) {
    return StatusFromSqlite(sqlite3_wal_checkpoint_v2(state_->db, nullptr, mode, nullptr, nullptr));
}

void Store::Close() {
    if (state_->db && state_->owner == getpid()) {
        for (auto& entry : state_->statements) {
            sqlite3_finalize(entry.second);
        }
        sqlite3_close_v2(state_->db);
    }
    // A connection inherited through fork belongs to the parent and is left alone.
    state_->statements.clear();
    state_->db = nullptr;
}

LSTATUS Store::Open() {
    if (state_->db && state_->owner == getpid()) {
        return ERROR_SUCCESS;
    }
    Close();
    const MachineStorePlace& machine = MachineStore();
    const bool shared = root_ == Root::Machine && machine.shared;
    if (!(shared ? machine.refusal : PrefixRefusal()).empty()) {
        return ERROR_ACCESS_DENIED;
    }
    const std::string directory = root_ == Root::Machine ? machine.directory : PrefixDirectory();
    const std::string path = directory + "/" + fileName_;
    const bool exists = access(path.c_str(), F_OK) == 0;
    state_->readOnlyFile = exists ? access(path.c_str(), W_OK) != 0 : access(directory.c_str(), W_OK) != 0;
    if (root_ == Root::User || shared) {
        // The user's store is private, as a user's registry is on Windows; the machine-wide store is read
        // by every user, as HKEY_LOCAL_MACHINE is, whatever the umask of the process that makes it.
        const int error =
            PrepareStoreFile(path, shared ? kMachineStoreFileMode : kPrivateFileMode, !state_->readOnlyFile);
        if (error != 0) {
            return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
        }
    }
    const int flags =
        (state_->readOnlyFile ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_close_v2(db);
        return StatusFromSqlite(code);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
    state_->db = db;
    state_->owner = getpid();
    static std::once_flag closeAtExit;
    std::call_once(closeAtExit, [] { std::atexit(CloseAtExit); });

    // Processes that open a new store at once meet locks that SQLite answers with SQLITE_BUSY at once,
    // without its busy handler (switching to the write-ahead log, reading a schema another is writing):
    // the setup is tried again within the busy timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMilliseconds);
    LSTATUS status = SetUp();
    while (status == ERROR_BUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        status = SetUp();
    }
    if (status != ERROR_SUCCESS) {
        Close();
    }
    return status;
}

LSTATUS Store::UseWriteAheadLog() {
    const int code = sqlite3_exec(state_->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr,
                                  nullptr, nullptr);
    if (code != SQLITE_OK) {
        return StatusFromSqlite(code);
    }
    sqlite3_wal_hook(state_->db, CheckpointGrownLog, nullptr);
    // The last connection to close empties the log instead of deleting it and its index: a process that
    // may not write the directory can then still open the store for reading.
    int persist = 1;
    sqlite3_file_control(state_->db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    return StatusFromSqlite(sqlite3_exec(state_->db, kLogSizeLimit, nullptr, nullptr, nullptr));
}

LSTATUS Store::SetUp() {
    LSTATUS status = ERROR_SUCCESS;
    if (!state_->readOnlyFile) {
        status = UseWriteAheadLog();
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // An existing store is checked without the write lock, so opening it never waits for a writer.
    int64_t found = 0;
    status = Run(false, [&](Transaction&) -> LSTATUS {
        found = SchemaVersion();
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS || found == kSchemaVersion) {
        return status;
    }
    if (found != 0 || state_->readOnlyFile) {
        return ERROR_BADDB;
    }
    // A new store is made under the write lock, unless another process made it in the meantime.
    return Run(true, [this](Transaction& transaction) { return CreateSchema(transaction); });
}

LSTATUS Store::CreateSchema(Transaction& transaction) {
    const int64_t version = SchemaVersion();
    if (version != 0) {
        return version == kSchemaVersion ? ERROR_SUCCESS : ERROR_BADDB;
    }
    const int created = sqlite3_exec(state_->db, kSchema, nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) {
        Throw(created);
    }
    Query root(Prepare("INSERT INTO keys(id, parent, name, fold, modified) VALUES(?, 0, '', '', ?)"));
    root.Bind(kRootKey).Bind(NowAsFileTime()).Run();
    // Windows always has these; HKEY_CLASSES_ROOT is the machine's Software\Classes.
    const KeyId software = transaction.AddSubkey(kRootKey, "Software", "");
    if (root_ == Root::Machine) {
        transaction.AddSubkey(software, "Classes", "");
    }
    // A pragma takes no parameters: the version goes into its text.
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    const int versioned = sqlite3_exec(state_->db, setVersion.c_str(), nullptr, nullptr, nullptr);
    if (versioned != SQLITE_OK) {
        Throw(versioned);
    }
    return ERROR_SUCCESS;
}

int64_t Store::SchemaVersion() {
    Query version(Prepare("PRAGMA user_version"));
    return version.Step() ? version.Int(0) : 0;
}

sqlite3_stmt* Store::Prepare(const char* sql) {
    auto found = state_->statements.find(sql);
    if (found != state_->statements.end()) {
        return found->second;
    }
    // The entry first, so that a failure to store it cannot leave a prepared statement behind.
    auto entry = state_->statements.emplace(sql, nullptr).first;
    const int code =
        sqlite3_prepare_v3(state_->db, sql, -1, SQLITE_PREPARE_PERSISTENT, &entry->second, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(entry->second);
        state_->statements.erase(entry);
        Throw(code);
    }
    return entry->second;
}

bool Store::WritesRefused() {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    return (Open() == ERROR_SUCCESS && state_->readOnlyFile) || NamedReadOnly(root_);
}

LSTATUS Store::Read(const std::function<LSTATUS(Transaction&)>& body) {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    LSTATUS status = Open();
    return status != ERROR_SUCCESS ? status : Run(false, body);
}

LSTATUS Store::Write(const std::function<LSTATUS(Transaction&)>& body) {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    LSTATUS status = Open();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (state_->readOnlyFile || NamedReadOnly(root_)) {
        return ERROR_ACCESS_DENIED;
    }
    return Run(true, body);
}

LSTATUS Store::Run(bool write, const std::function<LSTATUS(Transaction&)>& body) {
    // Inside a held transaction a call is a savepoint: its failure undoes the call alone, and a damaged
    // connection is only dropped when the held transaction ends.
    const bool nested = state_->held;
    int code = sqlite3_exec(state_->db,
                            nested  ? "SAVEPOINT call"
                            : write ? "BEGIN IMMEDIATE"
                                    : "BEGIN",
                            nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        const LSTATUS status = StatusFromSqlite(code);
        if (NeedsReopen(status) && !nested) {
            Close();
        }
        return status;
    }
    Transaction transaction(*this);
    LSTATUS status;
    try {
        status = body(transaction);
    } catch (const StoreError& error) {
        status = error.status;
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (status == ERROR_SUCCESS) {
        code = sqlite3_exec(state_->db, nested ? "RELEASE call" : "COMMIT", nullptr, nullptr, nullptr);
        status = StatusFromSqlite(code);
    }
    if (status != ERROR_SUCCESS) {
        sqlite3_exec(state_->db, nested ? "ROLLBACK TO call; RELEASE call" : "ROLLBACK", nullptr, nullptr,
                     nullptr);
        if (NeedsReopen(status) && !nested) {
            Close();
        }
    }
    return status;
}

LSTATUS Store::Flush() {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    LSTATUS status = Open();
    if (status != ERROR_SUCCESS || state_->readOnlyFile || state_->held) {
        return status;
    }
    return Checkpoint(SQLITE_CHECKPOINT_PASSIVE);
}

LSTATUS Store::Begin() {
    std::unique_lock<std::recursive_mutex> guard(state_->lock);
    if (state_->held) {
        return ERROR_BUSY; // this thread holds one already
    }
    LSTATUS status = Open();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const bool write = !state_->readOnlyFile && !NamedReadOnly(root_);
    status = StatusFromSqlite(
        sqlite3_exec(state_->db, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr));
    if (status != ERROR_SUCCESS) {
        return status;
    }
    state_->held = true;
    state_->holder = std::this_thread::get_id();
    guard.release(); // the lock stays with this thread until End
    return ERROR_SUCCESS;
}

LSTATUS Store::End(bool commit) {
    std::unique_lock<std::recursive_mutex> guard(state_->lock, std::try_to_lock);
    if (!guard.owns_lock() || !state_->held || state_->holder != std::this_thread::get_id()) {
        return ERROR_INVALID_PARAMETER; // no transaction of this thread
    }
    LSTATUS status = ERROR_SUCCESS;
    if (commit) {
        status = StatusFromSqlite(sqlite3_exec(state_->db, "COMMIT", nullptr, nullptr, nullptr));
    }
    if (!commit || status != ERROR_SUCCESS) {
        sqlite3_exec(state_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    state_->held = false;
    state_->lock.unlock(); // the hold taken by Begin; guard releases this call's own
    if (NeedsReopen(status)) {
        Close();
    }
    return status;
}

sqlite3_stmt* Transaction::Prepare(const char* sql) {
    return store_.Prepare(sql);
}

bool Transaction::KeyExists(KeyId key) {
    Query query(Prepare("SELECT 1 FROM keys WHERE id = ?"));
    return query.Bind(key).Step();
}

std::optional<KeyRecord> Transaction::Key(KeyId key) {
    Query query(Prepare("SELECT id, name, class, modified FROM keys WHERE id = ?"));
    if (!query.Bind(key).Step()) {
        return std::nullopt;
    }
    return KeyFromRow(query);
}

std::optional<KeyId> Transaction::FindSubkey(KeyId parent, const std::string& name) {
    Query query(Prepare("SELECT id FROM keys WHERE parent = ? AND fold = ?"));
    if (!query.Bind(parent).Bind(FoldName(name)).Step()) {
        return std::nullopt;
    }
    return query.Int(0);
}

KeyId Transaction::AddSubkey(KeyId parent, const std::string& name, const std::string& className) {
    Query query(Prepare("INSERT INTO keys(parent, name, fold, class, modified) VALUES(?, ?, ?, ?, ?)"));
    query.Bind(parent).Bind(name).Bind(FoldName(name)).Bind(className).Bind(NowAsFileTime()).Run();
    const KeyId added = sqlite3_last_insert_rowid(store_.state_->db);
    Touch(parent);
    return added;
}

std::optional<KeyRecord> Transaction::SubkeyAt(KeyId parent, DWORD index) {
    Query query(Prepare(
        "SELECT id, name, class, modified FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?"));
    if (!query.Bind(parent).Bind(static_cast<int64_t>(index)).Step()) {
        return std::nullopt;
    }
    return KeyFromRow(query);
}

std::vector<KeyId> Transaction::Subkeys(KeyId parent) {
    Query query(Prepare("SELECT id FROM keys WHERE parent = ? ORDER BY fold"));
    query.Bind(parent);
    std::vector<KeyId> subkeys;
    while (query.Step()) {
        subkeys.push_back(query.Int(0));
    }
    return subkeys;
}

bool Transaction::HasSubkeys(KeyId key) {
    Query query(Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1"));
    return query.Bind(key).Step();
}

void Transaction::RemoveKey(KeyId key) {
    RemoveValues(key);
    int64_t parent = 0;
    {
        Query query(Prepare("SELECT parent FROM keys WHERE id = ?"));
        if (query.Bind(key).Step()) {
            parent = query.Int(0);
        }
    }
    Query remove(Prepare("DELETE FROM keys WHERE id = ?"));
    remove.Bind(key).Run();
    Touch(parent);
}

std::optional<ValueRecord> Transaction::FindValue(KeyId key, const std::string& name) {
    Query query(Prepare("SELECT name, type, data FROM vals WHERE key = ? AND fold = ?"));
    if (!query.Bind(key).Bind(FoldName(name)).Step()) {
        return std::nullopt;
    }
    return ValueFromRow(query);
}

std::optional<ValueRecord> Transaction::ValueAt(KeyId key, DWORD index) {
    Query query(Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY fold LIMIT 1 OFFSET ?"));
    if (!query.Bind(key).Bind(static_cast<int64_t>(index)).Step()) {
        return std::nullopt;
    }
    return ValueFromRow(query);
}

bool Transaction::HasValues(KeyId key) {
    Query query(Prepare("SELECT 1 FROM vals WHERE key = ? LIMIT 1"));
    return query.Bind(key).Step();
}

void Transaction::SetValue(KeyId key, const std::string& name, DWORD type, const BYTE* data, size_t size) {
    Query query(Prepare("INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"));
    query.Bind(key)
        .Bind(name)
        .Bind(FoldName(name))
        .Bind(static_cast<int64_t>(type))
        .BindBlob(data, size)
        .Run();
    Touch(key);
}

bool Transaction::RemoveValue(KeyId key, const std::string& name) {
    Query query(Prepare("DELETE FROM vals WHERE key = ? AND fold = ?"));
    query.Bind(key).Bind(FoldName(name)).Run();
    if (sqlite3_changes(store_.state_->db) == 0) {
        return false;
    }
    Touch(key);
    return true;
}

void Transaction::RemoveValues(KeyId key) {
    Query query(Prepare("DELETE FROM vals WHERE key = ?"));
    query.Bind(key).Run();
}

KeyStatistics Transaction::Statistics(KeyId key) {
    const ChildSizes subkeys =
        MeasureChildren(Prepare("SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0), "
                                "IFNULL(MAX(LENGTH(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?"),
                        key);
    const ChildSizes values =
        MeasureChildren(Prepare("SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0), "
                                "IFNULL(MAX(LENGTH(data)), 0) FROM vals WHERE key = ?"),
                        key);
    KeyStatistics statistics{};
    statistics.subkeys = subkeys.count;
    statistics.maxSubkeyName = subkeys.longestName;
    statistics.maxClassName = subkeys.longestOther;
    statistics.values = values.count;
    statistics.maxValueName = values.longestName;
    statistics.maxValueData = values.longestOther;
    if (const std::optional<KeyRecord> record = Key(key)) {
        statistics.modified = record->modified;
    }
    return statistics;
}

void Transaction::Touch(KeyId key) {
    Query query(Prepare("UPDATE keys SET modified = ? WHERE id = ?"));
    query.Bind(NowAsFileTime()).Bind(key).Run();
}

} // namespace platform::registry
