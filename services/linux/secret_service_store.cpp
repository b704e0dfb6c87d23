/*
 * Keeps one secret per application and user in the desktop keyring through libsecret, over a D-Bus
 * session connection of its own. Each public call takes the Link mutex and builds a Session, whose
 * Deadline gives every blocking libsecret call one GCancellable. The Session connects, reusing the
 * kept service while its connection is open, then searches for items tagged with the application
 * and account, and reads, writes or deletes them. Any failure except a locked keyring marks the
 * session broken, so its destructor drops the kept service and the next call reconnects. Locked
 * items are reported as errors and are never unlocked here.
 */
#include "services/linux/secret_service_store.h"

#include <libsecret/secret.h>
#include <pwd.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kestrelbay/build_config.h"

namespace kb::services {

namespace {

constexpr const char* kLockedMessage = "The desktop keyring is locked; unlock it and try again";

std::string currentAccount() {
    // The buffer has a fixed size. If getpwuid_r fails or finds no entry, the numeric id is used
    // instead, so uid 1000 with no passwd entry gives the account "1000".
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
    // The watcher waits up to `limit` for done_. If the wait runs out first, it cancels, and any
    // sync call holding cancellable() returns with a cancellation error. The thread captures
    // `this`, which is why the type cannot be copied.
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!finished_.wait_for(lock, limit, [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    // done_ is set under the mutex so the watcher's predicate sees it. The join comes before the
    // unref, so the thread never touches a freed cancellable.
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
    // This is true only after the watcher fired, which lets describe report a timeout instead of a
    // bare cancellation message.
    bool expired() const { return g_cancellable_is_cancelled(cancellable_); }

  private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watcher_;
};

// A move-only holder that frees a non-null pointer. `p` is public so GLib out-parameters can take
// `&error.p`. Move assignment swaps the pointers, so `x = Owned()` hands the old pointer to the
// temporary, which frees it at the end of the statement.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* pointer) : p(pointer) {}
    ~Owned() {
        if (p) Free(p);
    }
    Owned(Owned&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        std::swap(p, other.p);
        return *this;
    }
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
void freeText(gchar* text) {
    g_free(text);
}
using OwnedError = Owned<GError, g_error_free>;
using OwnedText = Owned<gchar, freeText>;
using OwnedConnection = Owned<GDBusConnection, unrefTyped<GDBusConnection>>;
using OwnedValue = Owned<SecretValue, unrefValue>;
using OwnedTable = Owned<GHashTable, g_hash_table_unref>;
using OwnedService = Owned<SecretService, unrefTyped<SecretService>>;
using OwnedCollection = Owned<SecretCollection, unrefTyped<SecretCollection>>;
using OwnedItem = Owned<SecretItem, unrefTyped<SecretItem>>;

// Owns the search result's list and the reference on each item. The pointers from items() are
// borrowed and stay valid only while this list lives.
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

// Built once on first use. The attribute names must match the keys Session inserts. The entry with
// a null name ends the attribute list.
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

bool isLocked(const GError* error) {
    return error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED;
}

// The deadline is checked first, because a timed-out call fails with a cancellation error whose
// own text says nothing useful. Remote errors lose their D-Bus prefix before the message is shown.
Error describe(GError* error, const Deadline& deadline) {
    if (deadline.expired()) return fail("The desktop keyring did not answer in time");
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    if (isLocked(error)) return fail(kLockedMessage);
    return fail(std::string("Could not reach the desktop keyring (Secret Service): ") +
                error->message);
}

bool connectionClosed(SecretService* service) {
    return g_dbus_connection_is_closed(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)));
}

// A SecretService on the connection it is given. libsecret's own constructor points
// every SecretService at GLib's shared session-bus connection, which sends the process
// SIGTERM when it closes (the bus going away, or dropping us over a message it refuses);
// this one clears that again, so the proxy takes the connection passed in.
struct PrivateSecretService {
    SecretService parent;
};
struct PrivateSecretServiceClass {
    SecretServiceClass parent;
};
G_DEFINE_TYPE(PrivateSecretService, private_secret_service, SECRET_TYPE_SERVICE)

GObject* privateSecretServiceConstructor(GType type, guint count, GObjectConstructParam* params) {
    GObject* object =
        G_OBJECT_CLASS(private_secret_service_parent_class)->constructor(type, count, params);
    g_object_set(object, "g-bus-type", G_BUS_TYPE_NONE, static_cast<void*>(nullptr));
    return object;
}

void private_secret_service_class_init(PrivateSecretServiceClass* klass) {
    G_OBJECT_CLASS(klass)->constructor = privateSecretServiceConstructor;
}

void private_secret_service_init(PrivateSecretService*) {}

// The Secret Service over a session-bus connection of our own, with a session open for
// passing secrets.
Result<OwnedService> openService(const Deadline& deadline) {
    // Each step runs under the deadline, and a failure at any step is turned into an Error by
    // describe. The address lookup, the new connection and the proxy run in that order, since each
    // needs the one before.
    OwnedError error;
    OwnedText address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &error.p));
    if (!address) return describe(error.get(), deadline);
    OwnedConnection connection(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, deadline.cancellable(), &error.p));
    if (!connection) return describe(error.get(), deadline);
    // With this off, a closed connection leaves the process running, and connectionClosed notices
    // it on the next call.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

    // The same proxy libsecret makes for its shared instance, on our connection.
    const char* name = g_getenv("SECRET_SERVICE_BUS_NAME");
    // g_initable_new runs the proxy's initialisation. With SECRET_SERVICE_OPEN_SESSION, that also
    // opens the session used to transfer secrets. The bus name can be overridden from the
    // environment.
    OwnedService service(static_cast<SecretService*>(g_initable_new(
        private_secret_service_get_type(), deadline.cancellable(), &error.p, "g-flags",
        G_DBUS_PROXY_FLAGS_NONE, "g-name", name ? name : "org.freedesktop.secrets", "g-connection",
        connection.get(), "g-object-path", "/org/freedesktop/secrets", "g-interface-name",
        "org.freedesktop.Secret.Service", "flags", SECRET_SERVICE_OPEN_SESSION,
        static_cast<void*>(nullptr))));
    if (!service) return describe(error.get(), deadline);
    return service;
}

}  // namespace

// The service of the calls before, kept while its connection stays open.
struct SecretServiceStore::Link {
    std::mutex mutex;  // one operation at a time
    OwnedService service;
};

namespace {

// One operation against the Secret Service, all of it under one deadline.
class Session {
  public:
    // The table has no free functions, and it points into `options.application` and `account`.
    // Both must outlive the session; they are members of the store.
    Session(const SecretServiceOptions& options, const std::string& account,
            SecretServiceStore::Link& link)
        : deadline_(options.timeout),
          attributes_(g_hash_table_new(g_str_hash, g_str_equal)),
          link_(link) {
        g_hash_table_insert(attributes_.get(), const_cast<char*>("application"),
                            const_cast<char*>(options.application.c_str()));
        g_hash_table_insert(attributes_.get(), const_cast<char*>("account"),
                            const_cast<char*>(account.c_str()));
    }
    // After a failure other than a locked keyring the link is not trusted again: the
    // keyring may have restarted, and its session with it.
    ~Session() {
        // Assigning an empty holder releases the kept service, so the next connect opens a fresh
        // one.
        if (broken_) link_.service = OwnedService();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The cached service is reused only while its connection is open. Otherwise it is dropped
    // before reopening, so a failed open leaves no stale service behind.
    Status connect() {
        if (link_.service && !connectionClosed(link_.service.get())) {
            service_ = link_.service.get();
            return {};
        }
        link_.service = OwnedService();
        auto opened = openService(deadline_);
        if (!opened) return std::move(opened).takeError();
        link_.service = std::move(*opened);
        service_ = link_.service.get();
        return {};
    }

    // Every item of ours, locked ones included; secrets loaded where unlocked.
    Result<std::shared_ptr<ItemList>> find(bool loadSecrets) {
        OwnedError error;
        // SECRET_SEARCH_ALL returns every match, not just the first. Without an unlock flag,
        // locked items come back with no secret loaded.
        const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
        GList* items = secret_service_search_sync(service_, schema(), attributes_.get(),
                                                  static_cast<SecretSearchFlags>(flags),
                                                  deadline_.cancellable(), &error.p);
        // Only the error is tested, because a search with no matches returns a null list, and
        // ItemList accepts that as empty.
        if (error) return failure(error.get());
        return std::make_shared<ItemList>(items);
    }

    // The default-alias collection is looked up without loading its items. A null result with no
    // error means no default collection is set. A locked collection is refused here, before any
    // creation is attempted.
    Status create(std::string_view secret, const char* label) {
        OwnedError error;
        OwnedCollection collection(secret_collection_for_alias_sync(
            service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline_.cancellable(),
            &error.p));
        if (error) return failure(error.get());
        if (!collection)
            return fail("The desktop keyring has no default collection to keep the token in");
        if (secret_collection_get_locked(collection.get())) return fail(kLockedMessage);
        OwnedValue value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        OwnedItem item(secret_item_create_sync(collection.get(), schema(), attributes_.get(), label,
                                               value.get(), SECRET_ITEM_CREATE_REPLACE,
                                               deadline_.cancellable(), &error.p));
        if (error) return failure(error.get());
        return {};
    }

    Status replace(SecretItem* item, std::string_view secret) {
        OwnedError error;
        OwnedValue value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        if (!secret_item_set_secret_sync(item, value.get(), deadline_.cancellable(), &error.p)) {
            return failure(error.get());
        }
        return {};
    }

    Status remove(SecretItem* item) {
        OwnedError error;
        if (!secret_item_delete_sync(item, deadline_.cancellable(), &error.p))
            return failure(error.get());
        return {};
    }

  private:
    // A locked keyring leaves the connection and session usable, so only other errors mark the
    // link broken.
    Error failure(GError* error) {
        if (!isLocked(error)) broken_ = true;
        return describe(error, deadline_);
    }

    // The deadline starts when the session is built, so connect, search and changes all share one
    // time budget.
    Deadline deadline_;
    OwnedTable attributes_;
    SecretServiceStore::Link& link_;
    SecretService* service_ = nullptr;
    bool broken_ = false;
};

}  // namespace

SecretServiceStore::SecretServiceStore(SecretServiceOptions options)
    : options_(std::move(options)), account_(currentAccount()), link_(std::make_unique<Link>()) {}

SecretServiceStore::~SecretServiceStore() = default;

// The first unlocked item whose secret loaded is returned. For items [locked, unlocked "abc"], the
// result is "abc". Only when nothing is readable does a locked item turn into an error. With no
// items, the result is an empty optional.
Result<std::optional<std::string>> SecretServiceStore::read() {
    std::lock_guard lock(link_->mutex);
    Session session(options_, account_, *link_);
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
        // The secret is null when it was not loaded for this item, and the loop then tries the
        // next one.
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::optional<std::string>(std::string(bytes, length));
    }
    if (sawLocked) return fail(kLockedMessage);
    return std::optional<std::string>();
}

Status SecretServiceStore::write(std::string_view secret) {
    // The length is checked before taking the lock or touching the bus.
    if (secret.size() > kMaxSecretBytes) {
        return fail("The API token is too long to keep (at most " +
                    std::to_string(kMaxSecretBytes) + " bytes)");
    }
    std::lock_guard lock(link_->mutex);
    Session session(options_, account_, *link_);
    if (Status s = session.connect(); !s) return s;
    auto found = session.find(false);
    if (!found) return std::move(found).takeError();
    const std::vector<SecretItem*> items = (*found)->items();
    for (SecretItem* item : items) {
        // Any locked match refuses the whole write before anything changes, so items are never
        // updated partly.
        if (secret_item_get_locked(item)) return fail(kLockedMessage);
    }
    if (items.empty()) return session.create(secret, "Kestrelbay API token");
    // Replace in place; stray copies (another tool's duplicates) go, so reads agree.
    if (Status s = session.replace(items.front(), secret); !s) return s;
    // With three matches, the first is replaced and the other two are deleted. The loop stops at
    // the first failed delete.
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (Status s = session.remove(items[i]); !s) return s;
    }
    return {};
}

Status SecretServiceStore::remove() {
    std::lock_guard lock(link_->mutex);
    Session session(options_, account_, *link_);
    if (Status s = session.connect(); !s) return s;
    auto found = session.find(false);
    if (!found) return std::move(found).takeError();
    // Items are deleted in order, and the loop stops at the first locked item or failure, leaving
    // any deletions already made in place. No matches at all counts as success.
    for (SecretItem* item : (*found)->items()) {
        if (secret_item_get_locked(item)) return fail(kLockedMessage);
        if (Status s = session.remove(item); !s) return s;
    }
    return {};
}

std::unique_ptr<CredentialStore> makePlatformCredentialStore() {
    // The app id serves as the `application` attribute, so every user's item for this app shares
    // that value and differs by account.
    return std::make_unique<SecretServiceStore>(SecretServiceOptions{std::string(config::kAppId)});
}

}  // namespace kb::services
