/*
 * Tests the Windows Credential Manager store against the real credential API, under a target used
 * only by the test. Each test starts from a removed entry and removes it again afterwards. Reads
 * go through a helper that records a failed read as a test failure and then returns no value.
 */
#include <windows.h>

#include "services/windows/credential_manager_store.h"
// After windows.h.
#include <gtest/gtest.h>
#include <wincred.h>

#include "services/windows/win_text.h"

namespace kb::services {
namespace {

const std::wstring kTarget = L"com.kestrelbay.desktop.test/api-token";

class CredentialManager : public ::testing::Test {
  protected:
    // SetUp asserts the removal, so a leftover from an earlier run cannot stand in for a fresh
    // write. TearDown ignores the result.
    void SetUp() override { ASSERT_TRUE(store.remove().ok()); }
    void TearDown() override { (void)store.remove(); }

    std::optional<std::string> read(CredentialStore& s) {
        auto secret = s.read();
        EXPECT_TRUE(secret.ok()) << secret.error();
        return secret.ok() ? *secret : std::nullopt;
    }

    CredentialManagerStore store{{kTarget}};
};

TEST_F(CredentialManager, AnAbsentEntryReadsAsNothingAndDeletesWithoutError) {
    EXPECT_EQ(read(store), std::nullopt);
    EXPECT_TRUE(store.remove().ok());
}

TEST_F(CredentialManager, GivesBackWhatWasSavedExactlyAndTheLastWriteWins) {
    // Includes an embedded NUL and an empty string. The blob is kept by length, and an empty
    // secret still reads back as a value rather than as nothing.
    for (const std::string& secret :
         {std::string("kb_live_0123456789abcdef"), std::string("  spaces kept  "),
          std::string("\xc3\xbcn\xc3\xaf \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"),
          std::string("nul\0inside", 10), std::string()}) {
        ASSERT_TRUE(store.write(secret).ok());
        EXPECT_EQ(read(store), secret);
    }
}

TEST_F(CredentialManager, IsOneGenericCredentialOfTheUserThatEveryStoreSees) {
    ASSERT_TRUE(store.write("token-1").ok());
    CredentialManagerStore other{{kTarget}};
    EXPECT_EQ(read(other), "token-1");

    // Reads the raw credential through the Win32 API to check its type and persistence, and that
    // the blob holds the written bytes unchanged.
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(kTarget.c_str(), CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                          credential->CredentialBlobSize),
              "token-1");
    CredFree(credential);

    ASSERT_TRUE(other.remove().ok());
    EXPECT_EQ(read(store), std::nullopt);
}

TEST_F(CredentialManager, RefusesASecretPastTheSystemsLimitAndKeepsTheSavedOne) {
    // kMaxCredentialBytes itself is accepted; one byte more must fail and leave the saved value as
    // it was.
    const std::string longest(kMaxCredentialBytes, 'a');
    ASSERT_TRUE(store.write(longest).ok());
    EXPECT_EQ(read(store), longest);

    Status tooLong = store.write(std::string(kMaxCredentialBytes + 1, 'b'));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error(), "The API token is too long to keep (at most 2560 bytes)");
    EXPECT_EQ(read(store), longest);
}

TEST_F(CredentialManager, ThePlatformStoreKeepsItsEntryApartFromOthers) {
    // The platform store's own entry must read the same after the test target is written, so the
    // two targets stay apart.
    auto platform = makePlatformCredentialStore();
    auto before = platform->read();
    ASSERT_TRUE(before.ok()) << before.error();
    ASSERT_TRUE(store.write("test entry").ok());
    EXPECT_EQ(read(*platform), *before);
}

}  // namespace
}  // namespace kb::services
