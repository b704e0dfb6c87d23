#include "services/linux/secret_service_store.h"

#include <libsecret/secret.h>
#include <pwd.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "kestrelbay/build_config.h"

namespace kb::services {

namespace {

constexpr const char* kLockedMessage = "The desktop keyring is locked; unlock it and try again";

std::string currentAccount() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(::geteuid());
}

// Cancels everything done under it once the time is up.
class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!finished_.wait_for(lock, limit, [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return g_cancellable_is_cancelled(cancellable_); }

  private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watcher_;
};

template <class T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* pointer) : p(pointer) {}
    ~Owned() {
        if (p) Free(p);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
void unrefObject(void* object) {
    g_object_unref(object);
}
void unrefValue(SecretValue* value) {
    secret_value_unref(value);
}
template <class T>
void unrefTyped(T* object) {
    g_object_unref(object);
}
using OwnedError = Owned<GError, g_error_free>;
using OwnedValue = Owned<SecretValue, unrefValue>;
using OwnedTable = Owned<GHashTable, g_hash_table_unref>;
using OwnedService = Owned<SecretService, unrefTyped<SecretService>>;
using OwnedCollection = Owned<SecretCollection, unrefTyped<SecretCollection>>;
using OwnedItem = Owned<SecretItem, unrefTyped<SecretItem>>;

class ItemList {
  public:
    explicit ItemList(GList* items) : items_(items) {}
    ~ItemList() { g_list_free_full(items_, unrefObject); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    std::vector<SecretItem*> items() const {
        std::vector<SecretItem*> out;
        for (GList* l = items_; l; l = l->next) out.push_back(static_cast<SecretItem*>(l->data));
        return out;
    }

  private:
    GList* items_;
};

const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = config::kAppId.data();
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

Error describe(GError* error, const Deadline& deadline) {
    if (deadline.expired()) return fail("The desktop keyring did not answer in time");
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return fail(kLockedMessage);
    return fail(std::string("Could not reach the desktop keyring (Secret Service): ") +
                error->message);
}

// One operation against the Secret Service, all of it under one deadline.
class Session {
  public:
    Session(const SecretServiceOptions& options, const std::string& account)
        : deadline_(options.timeout), attributes_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(attributes_.get(), const_cast<char*>("application"),
                            const_cast<char*>(options.application.c_str()));
        g_hash_table_insert(attributes_.get(), const_cast<char*>("account"),
                            const_cast<char*>(account.c_str()));
    }

    Status connect() {
        OwnedError error;
        service_.p =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline_.cancellable(), &error.p);
        if (!service_) return describe(error.get(), deadline_);
        return {};
    }

    // Every item of ours, locked ones included; secrets loaded where unlocked.
    Result<std::shared_ptr<ItemList>> find(bool loadSecrets) {
        OwnedError error;
        const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
        GList* items = secret_service_search_sync(service_.get(), schema(), attributes_.get(),
                                                  static_cast<SecretSearchFlags>(flags),
                                                  deadline_.cancellable(), &error.p);
        if (error) return describe(error.get(), deadline_);
        return std::make_shared<ItemList>(items);
    }

    Status create(std::string_view secret, const char* label) {
        OwnedError error;
        OwnedCollection collection(secret_collection_for_alias_sync(
            service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
            deadline_.cancellable(), &error.p));
        if (error) return describe(error.get(), deadline_);
        if (!collection)
            return fail("The desktop keyring has no default collection to keep the token in");
        if (secret_collection_get_locked(collection.get())) return fail(kLockedMessage);
        OwnedValue value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        OwnedItem item(secret_item_create_sync(collection.get(), schema(), attributes_.get(), label,
                                               value.get(), SECRET_ITEM_CREATE_REPLACE,
                                               deadline_.cancellable(), &error.p));
        if (error) return describe(error.get(), deadline_);
        return {};
    }

    Status replace(SecretItem* item, std::string_view secret) {
        OwnedError error;
        OwnedValue value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        if (!secret_item_set_secret_sync(item, value.get(), deadline_.cancellable(), &error.p)) {
            return describe(error.get(), deadline_);
        }
        return {};
    }

    Status remove(SecretItem* item) {
        OwnedError error;
        if (!secret_item_delete_sync(item, deadline_.cancellable(), &error.p))
            return describe(error.get(), deadline_);
        return {};
    }

  private:
    Deadline deadline_;
    OwnedTable attributes_;
    OwnedService service_;
};

}  // namespace

SecretServiceStore::SecretServiceStore(SecretServiceOptions options)
    : options_(std::move(options)), account_(currentAccount()) {}

Result<std::optional<std::string>> SecretServiceStore::read() {
    Session session(options_, account_);
    if (Status s = session.connect(); !s) return std::move(s).takeError();
    auto found = session.find(true);
    if (!found) return std::move(found).takeError();
    bool sawLocked = false;
    for (SecretItem* item : (*found)->items()) {
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        OwnedValue value(secret_item_get_secret(item));
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::optional<std::string>(std::string(bytes, length));
    }
    if (sawLocked) return fail(kLockedMessage);
    return std::optional<std::string>();
}

Status SecretServiceStore::write(std::string_view secret) {
    Session session(options_, account_);
    if (Status s = session.connect(); !s) return s;
    auto found = session.find(false);
    if (!found) return std::move(found).takeError();
    const std::vector<SecretItem*> items = (*found)->items();
    for (SecretItem* item : items) {
        if (secret_item_get_locked(item)) return fail(kLockedMessage);
    }
    if (items.empty()) return session.create(secret, "Kestrelbay API token");
    // Replace in place; stray copies (another tool's duplicates) go, so reads agree.
    if (Status s = session.replace(items.front(), secret); !s) return s;
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (Status s = session.remove(items[i]); !s) return s;
    }
    return {};
}

Status SecretServiceStore::remove() {
    Session session(options_, account_);
    if (Status s = session.connect(); !s) return s;
    auto found = session.find(false);
    if (!found) return std::move(found).takeError();
    for (SecretItem* item : (*found)->items()) {
        if (secret_item_get_locked(item)) return fail(kLockedMessage);
        if (Status s = session.remove(item); !s) return s;
    }
    return {};
}

std::unique_ptr<CredentialStore> makePlatformCredentialStore() {
    return std::make_unique<SecretServiceStore>(SecretServiceOptions{std::string(config::kAppId)});
}

}  // namespace kb::services
