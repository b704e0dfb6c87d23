// The credential store against a real Secret Service. run_with_secret_service.sh starts
// a private D-Bus session, with gnome-keyring (unlocked) or with no Secret Service at all.
#include "services/linux/secret_service_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>

#include "kestrelbay/build_config.h"

namespace kb::services {
namespace {

const std::string kToken = " kb_live_\xc3\xa9t\xc3\xa9\t token ";

SecretServiceStore appStore() {
    return SecretServiceStore({std::string(config::kAppId)});
}

// What another client of the keyring finds under the application identifier.
std::string lookUpWithSecretTool() {
    const std::string command =
        "timeout 10 secret-tool lookup application " + std::string(config::kAppId);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    std::string out;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(SecretServiceKeyring, KeepsTheTokenExactlyAndForgetsItOnClear) {
    SecretServiceStore store = appStore();
    auto none = store.read();
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(store.write("first").ok());
    Status written = store.write(kToken);
    ASSERT_TRUE(written.ok()) << written.error();
    auto read = appStore().read();
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, kToken);
    EXPECT_EQ(lookUpWithSecretTool(), kToken);

    for (int round = 0; round < 2; ++round) {
        Status removed = store.remove();
        ASSERT_TRUE(removed.ok()) << removed.error();
        auto after = store.read();
        ASSERT_TRUE(after.ok()) << after.error();
        EXPECT_FALSE(after->has_value());
    }
}

TEST(SecretServiceKeyring, KeepsOneItemPerApplication) {
    SecretServiceStore ours = appStore();
    SecretServiceStore other({"org.example.other"});
    ASSERT_TRUE(ours.write("ours").ok());
    ASSERT_TRUE(other.write("theirs").ok());
    auto read = ours.read();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or(""), "ours");
    ASSERT_TRUE(other.remove().ok());
    EXPECT_EQ(ours.read()->value_or(""), "ours");
    ASSERT_TRUE(ours.remove().ok());
}

// Locks the default collection the way a screen lock or the user would.
void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    GList* objects = g_list_append(nullptr, collection);
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

TEST(SecretServiceLockedKeyring, AnswersThatTheKeyringIsLockedInsteadOfWaitingForAnUnlock) {
    SecretServiceStore store = appStore();
    ASSERT_TRUE(store.write(kToken).ok());
    lockDefaultCollection();

    const std::string locked = "The desktop keyring is locked; unlock it and try again";
    auto read = store.read();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), locked);
    Status written = store.write("new");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), locked);
    Status removed = store.remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), locked);
}

TEST(NoSecretService, EveryOperationFailsWithAClearMessage) {
    SecretServiceStore store = appStore();
    auto read = store.read();
    ASSERT_FALSE(read.ok());
    Status written = store.write(kToken);
    ASSERT_FALSE(written.ok());
    Status removed = store.remove();
    ASSERT_FALSE(removed.ok());
    for (const std::string& message : {read.error(), written.error(), removed.error()}) {
        EXPECT_EQ(message.rfind("Could not reach the desktop keyring (Secret Service): ", 0), 0u)
            << message;
        EXPECT_EQ(message.find("kb_live"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kb::services
