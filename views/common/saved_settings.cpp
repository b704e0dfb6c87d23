/*
 * Reads the saved connection settings: the service base URL comes from the local store, the API
 * token from the shell client, and an install id is created on first use. When the store could not
 * read its file and no URL has been set since, the saved values count as unknown: the default URL
 * is used without being written, and no token is fetched. movePlainToken hands a token still kept
 * in the store to the shell and removes it once the shell has saved it.
 */
#include "views/common/saved_settings.h"

#include <QUuid>

#include "shell_client/shell_client.h"
#include "views/common/base_url.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views {

namespace {

bool savedBaseUnknown(LocalStore& store) {
    // If a URL has been set in memory since the fallback, it is known again even though the file's
    // contents are not.
    return !store.contentsKnown() && !store.get(keys::kApiUrl);
}

}  // namespace

std::string readSavedBaseUrl(LocalStore& store) {
    if (savedBaseUnknown(store)) return defaultServiceBaseUrl();
    std::optional<std::string> saved = store.get(keys::kApiUrl);
    std::string base = (saved && !saved->empty()) ? normaliseBaseUrl(*saved) : std::string();
    // An empty or blank saved value, or one that normalises to empty or to a replaced address, is
    // overwritten with the default; a failure of that write is ignored.
    if (base.empty() || isReplacedBaseUrl(base)) {
        base = defaultServiceBaseUrl();
        (void)store.set(keys::kApiUrl, base);
    }
    return base;
}

QCoro::Task<std::string> readSavedToken(LocalStore& store, ShellClient& shell) {
    if (savedBaseUnknown(store)) co_return std::string();
    auto token = co_await shell.getApiToken();
    // A failed call and an absent token both read as an empty token.
    if (!token || !*token) co_return std::string();
    co_return std::move(**token);
}

QCoro::Task<> movePlainToken(LocalStore& store, ShellClient& shell) {
    std::optional<std::string> plain = store.get(keys::kApiToken);
    if (!plain) co_return;
    // An empty plain token is just removed, since there is nothing to hand over.
    if (plain->empty()) {
        (void)store.remove(keys::kApiToken);
        co_return;
    }
    Status saved = co_await shell.setApiToken(*plain);
    // The plain copy is removed only after the shell confirms the save, so a failed save leaves it
    // to be tried again.
    if (saved) (void)store.remove(keys::kApiToken);
}

QCoro::Task<Connection> readSavedSettings(LocalStore& store, ShellClient& shell) {
    Connection saved;
    saved.baseUrl = readSavedBaseUrl(store);
    saved.token = co_await readSavedToken(store, shell);
    co_return saved;
}

std::string installId(LocalStore& store) {
    // An empty stored id counts as none, and a new one replaces it.
    if (std::optional<std::string> id = store.get(keys::kInstallId); id && !id->empty()) return *id;
    // The id is a random UUID in lowercase without braces: 36 characters.
    std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    (void)store.set(keys::kInstallId, id);
    return id;
}

std::string shortInstallId(std::string_view id) {
    // Example: a 36-character id keeps its first 8 and last 6 characters around "...", 17
    // characters in all; an id of 14 or fewer characters is shown whole.
    if (id.size() <= 14) return std::string(id);
    return std::string(id.substr(0, 8)) + "..." + std::string(id.substr(id.size() - 6));
}

bool isConnectedToken(std::string_view token) {
    // Unicode white space counts as white space too.
    return !QString::fromUtf8(token.data(), qsizetype(token.size())).trimmed().isEmpty();
}

}  // namespace kb::views
