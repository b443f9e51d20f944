// SPDX-License-Identifier: LGPL-2.1-or-later
// COVGlobalMemObj: creating and opening named blocks, sharing them between objects and processes, and the
// holder that assignment shares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const char kBlockVariable[] = "COMPONENTLIB_TEST_BLOCK";
const char kParentText[] = "written by the parent";
const char kChildText[] = "answered by the child";
constexpr unsigned long kUntouched = 0xDEADBEEF;

std::string BlockName(const char* purpose) {
    return std::string("ScrivaneComponentLibTest-") + purpose + "-" + std::to_string(GetCurrentProcessId());
}

TEST(GlobalMemObjTest, CreateRefusesSizeZero) {
    SharedBlock block;
    int existed = 5;
    unsigned long error = kUntouched;
    EXPECT_EQ(nullptr, block.Create(0, BlockName("zero").c_str(), &existed, &error));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_PARAMETER), error);
    EXPECT_EQ(5, existed);
}

TEST(GlobalMemObjTest, SecondObjectOpensTheNamedBlock) {
    const std::string name = BlockName("named");
    SharedBlock first;
    SharedBlock second;
    int existed = 5;
    unsigned long error = kUntouched;
    char* view = static_cast<char*>(first.Create(4096, name.c_str(), &existed, &error));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, existed);
    EXPECT_EQ(kUntouched, error);
    std::strcpy(view, kParentText);

    // The block keeps its own size whatever the second caller asks for.
    char* other = static_cast<char*>(second.Create(64, name.c_str(), &existed, &error));
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(1, existed);
    EXPECT_STREQ(kParentText, other);
    other[4095] = 'z';
    EXPECT_EQ('z', view[4095]);

    EXPECT_EQ(1, second.Destroy(&error));
    EXPECT_EQ(1, first.Destroy(&error));
    EXPECT_EQ(kUntouched, error);
}

TEST(GlobalMemObjTest, UnnamedBlocksAreSeparate) {
    SharedBlock first;
    SharedBlock second;
    char* a = static_cast<char*>(first.Create(16, nullptr, nullptr, nullptr));
    char* b = static_cast<char*>(second.Create(16, nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a[0] = 'a';
    b[0] = 'b';
    EXPECT_EQ('a', a[0]);
    EXPECT_EQ(1, first.Destroy(nullptr));
    EXPECT_EQ(1, second.Destroy(nullptr));
}

TEST(GlobalMemObjTest, DestroyNeedsABlock) {
    SharedBlock neverCreated;
    unsigned long error = kUntouched;
    EXPECT_EQ(0, neverCreated.Destroy(&error));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_HANDLE), error);

    SharedBlock failed;
    EXPECT_EQ(nullptr, failed.Create(0, nullptr, nullptr, nullptr));
    error = kUntouched;
    EXPECT_EQ(0, failed.Destroy(&error));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_HANDLE), error);

    // A destroyed block is not unmapped twice: its address may belong to another mapping by now.
    SharedBlock destroyed;
    ASSERT_NE(nullptr, destroyed.Create(16, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, destroyed.Destroy(nullptr));
    error = kUntouched;
    EXPECT_EQ(0, destroyed.Destroy(&error));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_HANDLE), error);
}

TEST(GlobalMemObjTest, AssignmentSharesTheBlockWhateverTheOrderOfDestruction) {
    for (bool targetFirst : {true, false}) {
        SCOPED_TRACE(targetFirst ? "target destroyed first" : "source destroyed first");
        SharedBlock* source = new SharedBlock;
        SharedBlock* target = new SharedBlock;
        char* view = static_cast<char*>(source->Create(16, BlockName("assigned").c_str(), nullptr, nullptr));
        ASSERT_NE(nullptr, view);
        *target = *source;
        *target = *target;                      // assigning the shared holder to itself keeps it
        EXPECT_EQ(1, target->Destroy(nullptr)); // the block of the source
        unsigned long error = kUntouched;
        EXPECT_EQ(0, source->Destroy(&error));
        EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_HANDLE), error);
        delete (targetFirst ? target : source);
        delete (targetFirst ? source : target);
    }
}

TEST(GlobalMemObjTest, NamedBlockIsSharedWithAnotherProcess) {
    const std::string name = BlockName("process");
    SharedBlock block;
    char* view = static_cast<char*>(block.Create(4096, name.c_str(), nullptr, nullptr));
    ASSERT_NE(nullptr, view);
    std::strcpy(view, kParentText);
    EXPECT_EQ(0, RunTestInChild("GlobalMemObjChild.DISABLED_AnswersInTheParentsBlock", kBlockVariable, name));
    EXPECT_STREQ(kChildText, view + 1024);
    EXPECT_EQ(1, block.Destroy(nullptr));
}

// Run by NamedBlockIsSharedWithAnotherProcess in a process of its own.
TEST(GlobalMemObjChild, DISABLED_AnswersInTheParentsBlock) {
    const char* name = std::getenv(kBlockVariable);
    ASSERT_NE(nullptr, name) << "run by NamedBlockIsSharedWithAnotherProcess";
    SharedBlock block;
    int existed = 0;
    char* view = static_cast<char*>(block.Create(4096, name, &existed, nullptr));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(1, existed);
    EXPECT_STREQ(kParentText, view);
    std::strcpy(view + 1024, kChildText);
    EXPECT_EQ(1, block.Destroy(nullptr));
}

} // namespace
} // namespace componentlib_test
