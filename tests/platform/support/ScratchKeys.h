// SPDX-License-Identifier: LGPL-2.1-or-later
// Test helpers for registry keys: a handle closed on scope exit, and a key tree of the test's own that is
// deleted when the test ends, so runs against a shared registry (Wine's) leave nothing behind.
#pragma once

#include <string>

#include "platform/win32.h"

class ScopedKey {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : key_(key) {}
    ~ScopedKey() { Reset(); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    HKEY* Out() {
        Reset();
        return &key_;
    }
    HKEY Get() const { return key_; }
    operator HKEY() const { return key_; }
    // Gives up the handle without closing it (for tests that close it themselves).
    HKEY Release() {
        HKEY key = key_;
        key_ = nullptr;
        return key;
    }
    void Reset() {
        if (key_) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

private:
    HKEY key_ = nullptr;
};

// Software\ScrivaneTest\<name>-<process id> below a root, created at once and deleted with its whole tree.
class TestKey {
public:
    TestKey(HKEY root, const std::string& name);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    HKEY Root() const { return root_; }
    const std::string& Path() const { return path_; }
    // A handle with every right, open for the object's life.
    HKEY Handle() const { return handle_; }
    // The path of a subkey below this key.
    std::string Below(const std::string& subkey) const { return path_ + "\\" + subkey; }

private:
    HKEY root_;
    std::string path_;
    ScopedKey handle_;
};
