// SPDX-License-Identifier: LGPL-2.1-or-later
// Import: parses the whole text into operations, then applies them in order, each store's share in one
// transaction of that store.
#include "tools/scrivane-reg/Import.h"

#include <algorithm>
#include <vector>

#include "tools/scrivane-reg/Export.h"
#include "tools/scrivane-reg/RegKeyPath.h"
#include "tools/scrivane-reg/RegText.h"

namespace {

struct Operation {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    KeyPath key;
    RegValue value;
    int line;
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool Parse(const std::string& text, std::vector<Operation>& operations, std::string& reason,
           int& lineNumber) {
    const std::vector<std::string> lines = Lines(text);
    size_t at = 0;
    while (at < lines.size() && Trimmed(lines[at]).empty()) {
        ++at;
    }
    lineNumber = static_cast<int>(at) + 1;
    if (at == lines.size() || Trimmed(lines[at]) != "REGEDIT4") {
        reason = "the text must begin with REGEDIT4";
        return false;
    }
    bool inKey = false;
    KeyPath current{};
    for (++at; at < lines.size(); ++at) {
        lineNumber = static_cast<int>(at) + 1;
        std::string line = Trimmed(lines[at]);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            const bool remove = line.compare(0, 2, "[-") == 0;
            if (line.back() != ']' ||
                !ParseKeyPath(line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)), current)) {
                reason = "a key line must be [ROOT\\path] or [-ROOT\\path] with a known root";
                return false;
            }
            if (remove && current.subkey.empty()) {
                reason = "a root key cannot be deleted";
                return false;
            }
            inKey = !remove;
            operations.push_back(Operation{
                remove ? Operation::Kind::DeleteKey : Operation::Kind::CreateKey, current, {}, lineNumber});
            continue;
        }
        // Hex data may go on over lines that end with a backslash.
        while (line.back() == '\\' && line.find("=hex") != std::string::npos && at + 1 < lines.size()) {
            line.pop_back();
            line += Trimmed(lines[++at]);
        }
        if (!inKey) {
            reason = "a value needs a key line before it";
            return false;
        }
        RegValue value;
        bool removeValue = false;
        if (!ParseValue(line, value, removeValue, reason)) {
            return false;
        }
        operations.push_back(Operation{removeValue ? Operation::Kind::DeleteValue : Operation::Kind::SetValue,
                                       current, value, lineNumber});
    }
    return true;
}

LSTATUS Apply(const Operation& operation, HKEY& open) {
    switch (operation.kind) {
    case Operation::Kind::CreateKey:
        if (open && open != operation.key.root) {
            RegCloseKey(open);
        }
        open = nullptr;
        if (operation.key.subkey.empty()) {
            open = operation.key.root;
            return ERROR_SUCCESS;
        }
        return RegCreateKeyExA(operation.key.root, operation.key.subkey.c_str(), 0, nullptr, 0,
                               KEY_ALL_ACCESS, nullptr, &open, nullptr);
    case Operation::Kind::DeleteKey: {
        const DWORD status = SHDeleteKeyA(operation.key.root, operation.key.subkey.c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<LSTATUS>(status);
    }
    case Operation::Kind::SetValue:
        return RegSetValueExA(open, operation.value.name.c_str(), 0, operation.value.type,
                              operation.value.data.empty() ? nullptr : operation.value.data.data(),
                              static_cast<DWORD>(operation.value.data.size()));
    case Operation::Kind::DeleteValue: {
        const LSTATUS status = RegDeleteValueA(open, operation.value.name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

// The stores an import writes, each with a transaction held open until Commit; whatever is not committed
// is undone, so a failing or killed import leaves a store as it was.
class StoreTransactions {
public:
    StoreTransactions() = default;
    StoreTransactions(const StoreTransactions&) = delete;
    StoreTransactions& operator=(const StoreTransactions&) = delete;
    ~StoreTransactions() {
        for (HKEY root : held_) {
            platform::EndRegistryTransaction(root, false);
        }
    }

    // The machine store holds HKEY_CLASSES_ROOT too.
    LSTATUS Begin(const std::vector<Operation>& operations) {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            const bool used = std::any_of(operations.begin(), operations.end(), [root](const Operation& o) {
                return StoreRoot(o.key.root) == root;
            });
            if (!used) {
                continue;
            }
            const LSTATUS status = platform::BeginRegistryTransaction(root);
            if (status != ERROR_SUCCESS) {
                return status;
            }
            held_.push_back(root);
        }
        return ERROR_SUCCESS;
    }

    LSTATUS Commit() {
        while (!held_.empty()) {
            const LSTATUS status = platform::EndRegistryTransaction(held_.back(), true);
            held_.pop_back();
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

private:
    static HKEY StoreRoot(HKEY root) { return root == HKEY_CLASSES_ROOT ? HKEY_LOCAL_MACHINE : root; }

    std::vector<HKEY> held_;
};

} // namespace

bool ImportText(const std::string& text, const std::string& source, std::string& error) {
    std::vector<Operation> operations;
    std::string reason;
    int line = 0;
    if (!Parse(text, operations, reason, line)) {
        error = source + ":" + std::to_string(line) + ": " + reason + "; nothing was imported";
        return false;
    }
    StoreTransactions transactions;
    LSTATUS status = transactions.Begin(operations);
    if (status != ERROR_SUCCESS) {
        error =
            source + ": the registry cannot be written: " + DescribeStatus(status) + "; nothing was imported";
        return false;
    }
    HKEY open = nullptr;
    bool ok = true;
    for (const Operation& operation : operations) {
        status = Apply(operation, open);
        if (status != ERROR_SUCCESS) {
            error = source + ":" + std::to_string(operation.line) + ": " + operation.key.Text() + ": " +
                    DescribeStatus(status) + "; nothing was imported";
            ok = false;
            break;
        }
    }
    if (open && open != HKEY_LOCAL_MACHINE && open != HKEY_CURRENT_USER && open != HKEY_CLASSES_ROOT) {
        RegCloseKey(open);
    }
    if (ok && (status = transactions.Commit()) != ERROR_SUCCESS) {
        error = source + ": the import could not be committed: " + DescribeStatus(status);
        ok = false;
    }
    return ok;
}
