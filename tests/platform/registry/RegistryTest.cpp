// SPDX-License-Identifier: LGPL-2.1-or-later
// The Reg* and SHDelete*Key functions, run on both targets: every expectation here is also what Wine answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/support/ScratchKeys.h"
#include "platform/win32.h"

namespace {

using Bytes = std::vector<BYTE>;

// Takes the size apart from the text so that zeros inside and at the end count as data.
// BytesOf("text", 5) holds the four letters and the literal's terminator; BytesOf("ab\0c", 5)
// keeps the zero in the middle as well. The size must not exceed the literal's array, because the
// range is copied unchecked.
Bytes BytesOf(const char* text, size_t size) {
    return Bytes(reinterpret_cast<const BYTE*>(text), reinterpret_cast<const BYTE*>(text) + size);
}

// Returns the status untouched, so a test can expect a refusal as easily as a success. Full access
// is the default; only tests about rights or read-only opening name something narrower.
LSTATUS Create(HKEY parent, const std::string& path, ScopedKey& key, DWORD* disposition = nullptr,
               REGSAM access = KEY_ALL_ACCESS) {
    return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, access, nullptr, key.Out(), disposition);
}

LSTATUS Open(HKEY parent, const char* path, ScopedKey& key, REGSAM access = KEY_ALL_ACCESS) {
    return RegOpenKeyExA(parent, path, 0, access, key.Out());
}

// An empty vector is passed as a null pointer with size 0, a pair the API accepts as a value
// without data. A null name addresses the key's default value.
LSTATUS SetBytes(HKEY key, const char* name, DWORD type, const Bytes& bytes) {
    return RegSetValueExA(key, name, 0, type, bytes.empty() ? nullptr : bytes.data(),
                          static_cast<DWORD>(bytes.size()));
}

// Walks the indexes from 0 until a call fails. Any failure ends the loop, but only
// ERROR_NO_MORE_ITEMS passes the expectation, so a bad handle or a missing right fails the test
// instead of looking like an empty key.
std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Must be set again for every index: it goes in as the room including the terminator and
        // comes back as the name's length without it. 256 is enough for the longest key name, 255
        // characters.
        DWORD length = sizeof name;
        const LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(ERROR_NO_MORE_ITEMS, status);
            return names;
        }
        EXPECT_EQ(std::strlen(name), length);
        names.push_back(name);
    }
}

// Same walk as SubkeyNames, for values. Value names may be longer than key names; one that does
// not fit in 256 bytes would end the walk with ERROR_MORE_DATA and fail the expectation.
std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        const LSTATUS status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(ERROR_NO_MORE_ITEMS, status);
            return names;
        }
        names.push_back(name);
    }
}

class RegistryTest : public testing::Test {
protected:
    // The framework builds a new fixture object for each test, so this member is made and
    // destroyed once per test. Handle() serves calls relative to the key, Path() and Below() give
    // paths that start at HKEY_CURRENT_USER.
    TestKey test_{HKEY_CURRENT_USER, "Registry"};
};

TEST_F(RegistryTest, CreateReportsNewThenExistingKeyAndOpensCaseInsensitively) {
    ScopedKey key;
    DWORD disposition = 0;
    // One call makes both levels, "Mixed" and below it "Case". The disposition speaks of the last
    // one.
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "Mixed\\Case", key, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "MIXED\\case", key, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    // Goes in from the root instead of the test key's handle, so the whole path is looked up
    // again, this time in a third spelling.
    EXPECT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, test_.Below("mixed\\CASE").c_str(), key));
    // The names keep the case they were created with.
    EXPECT_EQ(std::vector<std::string>{"Mixed"}, SubkeyNames(test_.Handle()));
}

TEST_F(RegistryTest, PathsFollowWindowsRules) {
    ScopedKey made;
    // The only path that exists below the test key. The table varies its spelling: one trailing or
    // one doubled separator is tolerated, a leading one is a bad path, and a missing part gives
    // the same error whether it is the last or an earlier one.
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "a\\b", made));
    struct Case {
        const char* path;
        LSTATUS expected;
    } cases[] = {
        {"a\\b", ERROR_SUCCESS},
        {"a\\b\\", ERROR_SUCCESS},
        {"a\\\\b", ERROR_SUCCESS},
        {"\\a\\b", ERROR_BAD_PATHNAME},
        {"a\\missing", ERROR_FILE_NOT_FOUND},
        {"missing\\b", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& test : cases) {
        // A new object for each row, so a handle left from an earlier success cannot hide that a
        // failed open must yield null.
        ScopedKey key;
        EXPECT_EQ(test.expected, Open(test_.Handle(), test.path, key)) << test.path;
        EXPECT_EQ(test.expected == ERROR_SUCCESS, key.Get() != nullptr) << test.path;
    }
    // Creating follows the same rule as opening: the leading separator is refused, not skipped.
    EXPECT_EQ(ERROR_BAD_PATHNAME, Create(test_.Handle(), "\\lead", made));
}

TEST_F(RegistryTest, EmptySubkeyOpensTheSameKey) {
    ScopedKey again;
    ASSERT_EQ(ERROR_SUCCESS, Open(test_.Handle(), "", again));
    // RegOpenKeyExA gives a second handle to the same key. The value written through it and found
    // through the first one proves that both name one key.
    EXPECT_NE(test_.Handle(), again.Get());
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(again, "through", REG_BINARY, {1}));
    // With type, data and size all null the query only tells whether the value exists.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(test_.Handle(), "through", nullptr, nullptr, nullptr, nullptr));

    // A bare HKEY, because RegOpenKeyA with an empty subkey hands back the very handle it was
    // given. There is no second handle to close here, and closing this one would take the
    // fixture's handle away.
    HKEY same = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyA(test_.Handle(), "", &same));
    EXPECT_EQ(test_.Handle(), same);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes) {
    // The type is a label only: the data is stored as given even where the two disagree, such as a
    // REG_DWORD of six bytes, a REG_SZ with a zero in the middle or a type number without a
    // predefined name.
    const struct Case {
        const char* name;
        DWORD type;
        Bytes bytes;
    } cases[] = {
        {"sz", REG_SZ, BytesOf("text", 5)},
        {"sz with inner zero", REG_SZ, BytesOf("ab\0c", 5)},
        {"empty sz", REG_SZ, {}},
        {"expand", REG_EXPAND_SZ, BytesOf("%TEMP%\\x", 9)},
        {"multi", REG_MULTI_SZ, BytesOf("a\0bc\0", 6)},
        {"binary", REG_BINARY, {0x00, 0x01, 0x80, 0xFF, 0x00}},
        {"empty binary", REG_BINARY, {}},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"dword of six bytes", REG_DWORD, {1, 2, 3, 4, 5, 6}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"none", REG_NONE, {9, 8, 7}},
        {"private type", 0x12345, {0xAB, 0xCD}},
    };
    // All values are written before the first is read back, so a write that damaged a neighbour
    // would be noticed.
    for (const Case& test : cases) {
        ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), test.name, test.type, test.bytes)) << test.name;
    }
    for (const Case& test : cases) {
        DWORD type = 0, size = 0;
        // A null buffer with a size pointer asks for the type and the stored size without reading
        // data.
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(test_.Handle(), test.name, nullptr, &type, nullptr, &size));
        EXPECT_EQ(test.type, type) << test.name;
        EXPECT_EQ(test.bytes.size(), size) << test.name;
        // Eight spare bytes make the buffer larger than the value, so the size must really be
        // brought down: for "binary" 13 goes in and 5 must come out. They also give the empty
        // values a buffer that is not null.
        Bytes read(test.bytes.size() + 8, 0xEE);
        size = static_cast<DWORD>(read.size());
        ASSERT_EQ(ERROR_SUCCESS,
                  RegQueryValueExA(test_.Handle(), test.name, nullptr, &type, read.data(), &size));
        EXPECT_EQ(test.bytes.size(), size) << test.name;
        read.resize(size);
        EXPECT_EQ(test.bytes, read) << test.name;
    }
}

TEST_F(RegistryTest, QueryReportsTheStoredSizeWhenTheBufferIsTooSmall) {
    const Bytes stored = BytesOf("value", 6);
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), "v", REG_SZ, stored));
    BYTE buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // One byte less than the six stored, which are five letters and the terminator. The refused
    // call must replace this 5 with the 6 that a second try needs.
    DWORD size = 5;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(test_.Handle(), "v", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ('x', buffer[0]) << "a refused read writes nothing";
    size = 6;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(test_.Handle(), "v", nullptr, nullptr, buffer, &size));
    EXPECT_STREQ("value", reinterpret_cast<char*>(buffer));

    // A buffer without a size is refused, since the call could not know how much room there is.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegQueryValueExA(test_.Handle(), "v", nullptr, nullptr, buffer, nullptr));
    // Full room again, so that only the missing name can be the reason for the error.
    size = sizeof buffer;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(test_.Handle(), "missing", nullptr, nullptr, buffer, &size));
}

TEST_F(RegistryTest, DefaultValueHasANullOrEmptyName) {
    const Bytes stored = BytesOf("default", 8);
    // Null and "" are used in turn: written with null, read and deleted with "", then looked for
    // with null. This passes only if both mean the same value.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), nullptr, REG_SZ, stored));
    char buffer[16];
    DWORD size = sizeof buffer;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(test_.Handle(), "", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
    EXPECT_STREQ("default", buffer);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(test_.Handle(), ""));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(test_.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(test_.Handle(), nullptr));
}

TEST_F(RegistryTest, ValueNamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), "Name", REG_BINARY, {1}));
    // Differs from the first name in case only, so it replaces the type and data of "Name" instead
    // of adding a value. The bytes are a little-endian 2, hence data[0] is 2 below.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), "NAME", REG_DWORD, {2, 0, 0, 0}));
    DWORD type = 0;
    BYTE data[4];
    DWORD size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(test_.Handle(), "name", nullptr, &type, data, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(2, data[0]);
    // One entry, in the spelling of the first write: overwriting does not rename.
    EXPECT_EQ(std::vector<std::string>{"Name"}, ValueNames(test_.Handle()));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(test_.Handle(), "nAmE"));
    EXPECT_TRUE(ValueNames(test_.Handle()).empty());
}

TEST_F(RegistryTest, SetValueWithoutDataButWithASizeIsRefused) {
    // A null pointer with size 4 promises bytes that cannot be read. With size 0 there is nothing
    // to read, and an empty value is stored.
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExA(test_.Handle(), "v", 0, REG_BINARY, nullptr, 4));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(test_.Handle(), "v", 0, REG_BINARY, nullptr, 0));
}

TEST_F(RegistryTest, EnumerationIsInCaseInsensitiveNameOrderAndEndsWithNoMoreItems) {
    // Added out of order, so the order of creation cannot pass for sorting. The mixed case rules
    // out plain byte order too, which would put "Gamma1" before "beta". The same names serve as
    // subkeys and as values, so one list checks both walks.
    for (const char* name : {"beta", "Alpha", "gamma2", "Gamma1"}) {
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), name, key));
        ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), name, REG_BINARY, {1}));
    }
    const std::vector<std::string> expected = {"Alpha", "beta", "Gamma1", "gamma2"};
    EXPECT_EQ(expected, SubkeyNames(test_.Handle()));
    EXPECT_EQ(expected, ValueNames(test_.Handle()));
    char name[8];
    // Four subkeys use the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyA(test_.Handle(), 4, name, sizeof name));
}

TEST_F(RegistryTest, EnumerationWithSmallBuffersGivesMoreData) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "subkey", key));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), "value", REG_BINARY, {1, 2, 3}));
    char name[16];
    DWORD length = 6; // "subkey" needs 7 with its terminator
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumKeyExA(test_.Handle(), 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(6u, length);
    // RegEnumKeyA takes the room by value and so cannot report a length, but it needs the same 7
    // bytes.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyA(test_.Handle(), 0, name, 6));
    length = 7;
    EXPECT_EQ(ERROR_SUCCESS,
              RegEnumKeyExA(test_.Handle(), 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    // 7 went in as room and 6 comes out as length: the terminator is counted on the way in only.
    EXPECT_EQ(6u, length);
    EXPECT_STREQ("subkey", name);

    BYTE data[8];
    length = 5; // "value" needs 6
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumValueA(test_.Handle(), 0, name, &length, nullptr, nullptr, data, &size));
    // Now the name fits and the data does not: 2 bytes of room for 3. The size then reports the 3
    // that are needed, as it does in a query by name.
    length = sizeof name;
    size = 2;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumValueA(test_.Handle(), 0, name, &length, nullptr, nullptr, data, &size));
    EXPECT_EQ(3u, size);
    size = sizeof data;
    DWORD type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueA(test_.Handle(), 0, name, &length, nullptr, &type, data, &size));
    EXPECT_STREQ("value", name);
    EXPECT_EQ(5u, length);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(3u, size);
    // The name's length pointer is required, even when the caller wants no data.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegEnumValueA(test_.Handle(), 0, name, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryTest, QueryInfoGivesCountsAndLongestNamesWithoutTerminator) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "a", key));
    // Calls the API directly because Create passes no class name. The cast is needed as the class
    // parameter is a non-const char pointer, though it is an input.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(test_.Handle(), "longest", 0, const_cast<char*>("klass"), 0,
                                             KEY_ALL_ACCESS, nullptr, key.Out(), nullptr));
    // The default value counts as a value, but its empty name adds nothing to the longest name.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), nullptr, REG_BINARY, {1, 2, 3, 4}));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), "name12", REG_BINARY, Bytes(10, 7)));
    DWORD subkeys = 0, maxSubkey = 0, maxClass = 0, values = 0, maxValueName = 0, maxValueData = 0;
    // Expected from the setup: subkeys "a" and "longest" give 2 and 7, the class "klass" gives 5,
    // and the default value with "name12" gives 2 values, a longest name of 6 and a largest data
    // size of 10.
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryInfoKeyA(test_.Handle(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, &maxClass,
                               &values, &maxValueName, &maxValueData, nullptr, nullptr));
    EXPECT_EQ(2u, subkeys);
    EXPECT_EQ(7u, maxSubkey);
    EXPECT_EQ(5u, maxClass);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(6u, maxValueName);
    EXPECT_EQ(10u, maxValueData);

    char className[16];
    DWORD classLength = sizeof className;
    // The handle now refers to "longest", the last key created through it, which has a class but
    // no subkeys or values. Its class length also comes back without the terminator.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, className, &classLength, nullptr, &subkeys, nullptr,
                                              nullptr, &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("klass", className);
    EXPECT_EQ(5u, classLength);
    EXPECT_EQ(0u, subkeys);
    EXPECT_EQ(0u, values);
}

TEST_F(RegistryTest, HandleRightsAreChecked) {
    ScopedKey child;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "child", child));
    // The subkey and the value exist before any row runs, so a refused query or enumeration is due
    // to the handle's rights and not to an empty key.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(test_.Handle(), "v", REG_BINARY, {1}));
    const Bytes one = {1};
    // Each right is tried on the side it permits and the side it lacks. KEY_READ covers querying
    // and enumerating but not setting or deleting; KEY_SET_VALUE covers no reading;
    // KEY_QUERY_VALUE reads values but does not list subkeys.
    const struct Case {
        const char* label;
        REGSAM access;
        std::function<LSTATUS(HKEY)> call;
        LSTATUS expected;
    } cases[] = {
        {"set with KEY_READ", KEY_READ, [&](HKEY key) { return SetBytes(key, "w", REG_BINARY, one); },
         ERROR_ACCESS_DENIED},
        {"delete value with KEY_READ", KEY_READ, [](HKEY key) { return RegDeleteValueA(key, "v"); },
         ERROR_ACCESS_DENIED},
        {"query with KEY_READ", KEY_READ,
         [](HKEY key) { return RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr); },
         ERROR_SUCCESS},
        {"query with KEY_SET_VALUE", KEY_SET_VALUE,
         [](HKEY key) { return RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr); },
         ERROR_ACCESS_DENIED},
        {"set with KEY_WRITE", KEY_WRITE, [&](HKEY key) { return SetBytes(key, "w", REG_BINARY, one); },
         ERROR_SUCCESS},
        {"enumerate values with KEY_SET_VALUE", KEY_SET_VALUE,
         [](HKEY key) {
             char name[8];
             DWORD length = sizeof name;
             return RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_ACCESS_DENIED},
        {"enumerate keys with KEY_QUERY_VALUE", KEY_QUERY_VALUE,
         [](HKEY key) {
             char name[8];
             return RegEnumKeyA(key, 0, name, sizeof name);
         },
         ERROR_ACCESS_DENIED},
        {"enumerate keys with KEY_READ", KEY_READ,
         [](HKEY key) {
             char name[8];
             return RegEnumKeyA(key, 0, name, sizeof name);
         },
         ERROR_SUCCESS},
    };
    for (const Case& test : cases) {
        ScopedKey key;
        // Every row opens the same key again with its own rights: they belong to the handle, not
        // to the key, so the fixture's full handle does not widen them.
        ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, test_.Path().c_str(), key, test.access))
            << test.label;
        EXPECT_EQ(test.expected, test.call(key)) << test.label;
    }
    ScopedKey readOnly;
    // The rights asked for at creation bind the new handle as well, even though the caller has
    // just made the key.
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "made", readOnly, nullptr, KEY_READ));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetBytes(readOnly, "w", REG_BINARY, one)) << "a key created for reading";
}

TEST_F(RegistryTest, KeyWithSubkeysIsNotDeleted) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "parent\\child", key));
    // RegDeleteKeyA does not remove trees: the parent is refused until its child is gone. The
    // handle still open on the child does not prevent the child's deletion.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(test_.Handle(), "parent"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(test_.Handle(), "PARENT\\Child"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(test_.Handle(), "parent"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(test_.Handle(), "parent"));
    // A null subkey is an invalid argument, whereas "" means the key of the handle itself. For a
    // predefined root that deletion is denied.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyA(test_.Handle(), nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, ""));
}

TEST_F(RegistryTest, HandleToADeletedKeyAnswersKeyDeleted) {
    ScopedKey doomed;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "doomed", doomed));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(doomed, "v", REG_BINARY, {1}));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(test_.Handle(), "doomed"));
    // A key made again under the same name is another key; the old handle still names the deleted one.
    ScopedKey again;
    // Made before the calls below, so a handle that merely remembered its path would reach this
    // new key and not answer ERROR_KEY_DELETED.
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "doomed", again));

    const Bytes one = {1};
    // Even calls that would do nothing much on a live key, such as flushing or opening with an
    // empty name, must report the deletion, and so must a second deletion through the same handle.
    const struct Case {
        const char* label;
        std::function<LSTATUS(HKEY)> call;
    } cases[] = {
        {"set value", [&](HKEY key) { return SetBytes(key, "v", REG_BINARY, one); }},
        {"query value",
         [](HKEY key) { return RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr); }},
        {"delete value", [](HKEY key) { return RegDeleteValueA(key, "v"); }},
        {"create subkey",
         [](HKEY key) {
             ScopedKey sub;
             return Create(key, "sub", sub);
         }},
        {"open itself",
         [](HKEY key) {
             ScopedKey sub;
             return Open(key, "", sub);
         }},
        {"enumerate keys",
         [](HKEY key) {
             char name[8];
             return RegEnumKeyA(key, 0, name, sizeof name);
         }},
        {"enumerate values",
         [](HKEY key) {
             char name[8];
             DWORD length = sizeof name;
             return RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
         }},
        {"query info",
         [](HKEY key) {
             DWORD count;
             return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
         }},
        {"delete itself", [](HKEY key) { return RegDeleteKeyA(key, ""); }},
        {"flush", [](HKEY key) { return RegFlushKey(key); }},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ERROR_KEY_DELETED, test.call(doomed)) << test.label;
    }
    // With every output null only the status matters: the new key of the same name is alive.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryTest, ClosingChecksTheHandle) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "closing", key));
    // Taken out of its owner because the test closes it by hand and then uses the stale value on
    // purpose.
    HKEY handle = key.Release();
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(handle));
    // A closed handle is recognised both by a second close and by an ordinary call.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(handle));
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetBytes(handle, "v", REG_BINARY, {1}));
    // Closing a predefined root succeeds, unlike closing a stale handle.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
}

TEST_F(RegistryTest, DeletingAnOpenKeyThroughItsOwnHandle) {
    ScopedKey leaf;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "leaf", leaf));
    // The empty name deletes the key the handle refers to. It vanishes from the parent's list at
    // once, while the handle is still open.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(leaf, ""));
    EXPECT_TRUE(SubkeyNames(test_.Handle()).empty());
}

TEST_F(RegistryTest, DeleteEmptyKeyRemovesOnlyKeysWithoutSubkeys) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "e\\f", key));
    // The same situation gives ERROR_ACCESS_DENIED from RegDeleteKeyA; this function has its own
    // code for it. Deleting from the leaf upwards then works.
    EXPECT_EQ(static_cast<DWORD>(ERROR_KEY_HAS_CHILDREN), SHDeleteEmptyKeyA(test_.Handle(), "e"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SHDeleteEmptyKeyA(test_.Handle(), "e\\f"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SHDeleteEmptyKeyA(test_.Handle(), "e"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), SHDeleteEmptyKeyA(test_.Handle(), "e"));
}

TEST_F(RegistryTest, DeleteKeyRemovesATreeOrEverythingBelowAKey) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "tree\\one\\two", key));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "v", REG_BINARY, {1}));
    // The handle variable moves on from "two" to "three", so the check after the deletion looks at
    // a direct child of the tree.
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "tree\\three", key));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SHDeleteKeyA(test_.Handle(), "TREE"));
    // The handle of a key below the deleted one is dead too, so the subtree was really removed and
    // not just cut off at its top.
    EXPECT_EQ(ERROR_KEY_DELETED, SetBytes(key, "v", REG_BINARY, {1}));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), SHDeleteKeyA(test_.Handle(), "tree"));

    ScopedKey kept;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "kept\\below", key));
    ASSERT_EQ(ERROR_SUCCESS, Open(test_.Handle(), "kept", kept));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(kept, "v", REG_BINARY, {1}));
    // An empty name empties the key but does not remove it: subkeys and values go, and the handle
    // stays usable, as the query after it shows.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SHDeleteKeyA(kept, ""));
    // Both start at 1, so a call that left them untouched could not pass for an empty key.
    DWORD subkeys = 1, values = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(kept, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, subkeys);
    EXPECT_EQ(0u, values);
}

TEST(ClassesRootTest, IsTheMachinesSoftwareClasses) {
    // The process id keeps test runs at the same time apart. This test has no fixture key: it
    // writes to the machine-wide tree, so the process needs the right to create keys there, and it
    // deletes its own key at the end.
    const std::string name = "ScrivaneTest.Classes." + std::to_string(GetCurrentProcessId());
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(HKEY_CLASSES_ROOT, name, key));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, nullptr, REG_BINARY, {5}));
    key.Reset();
    // "classes" is in lower case on purpose or not, the lookup ignores case. The value written
    // through one root must be readable through the other.
    const std::string machinePath = "SOFTWARE\\classes\\" + name;
    ScopedKey machine;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, machinePath.c_str(), machine, KEY_READ));
    BYTE data = 0;
    DWORD size = 1;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(machine, nullptr, nullptr, nullptr, &data, &size));
    EXPECT_EQ(5, data);
    machine.Reset();
    // Deleted through the root it was created with, after both handles have been given up.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CLASSES_ROOT, name.c_str()));
}

} // namespace
