/*
 * Keeps the API token as one generic credential under a fixed target name in Windows Credential
 * Manager. read copies the stored bytes into a string and wipes the system's copy, write replaces
 * the entry for the current user, and remove deletes it. A missing entry is not an error: read
 * gives an empty optional and remove succeeds.
 */
#include "services/windows/credential_manager_store.h"

#include <windows.h>
// After windows.h.
#include <wincred.h>

#include "kestrelbay/build_config.h"
#include "services/windows/win_text.h"

namespace kb::services {

namespace {

// Joins the action with the Windows message text, e.g. "Could not save the API token in Windows
// Credential Manager: " followed by the text for the error code.
Error failure(const char* what, DWORD error) {
    return fail(std::string(what) + " Windows Credential Manager: " + win::errorText(error));
}

// The signed-in user's name, shown beside the entry in Credential Manager.
std::wstring currentUser() {
    // If the name does not fit in 257 characters or the call fails, the name is empty, and write
    // then leaves UserName null.
    wchar_t name[257];
    DWORD size = 257;
    return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

}  // namespace

Result<std::optional<std::string>> CredentialManagerStore::read() {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(options_.target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
        return failure("Could not read the API token from", error);
    }
    // The blob is taken as raw bytes of the stored size, so embedded NULs and an empty secret come
    // back unchanged. The system's buffer is zeroed before CredFree.
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                       credential->CredentialBlobSize);
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return std::optional<std::string>(std::move(secret));
}

Status CredentialManagerStore::write(std::string_view secret) {
    if (secret.size() > kMaxCredentialBytes) {
        return fail("The API token is too long to keep (at most " +
                    std::to_string(kMaxCredentialBytes) + " bytes)");
    }
    std::wstring user = currentUser();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(options_.target.c_str());
    // The cast cannot truncate because the size was checked against kMaxCredentialBytes above. An
    // empty secret is saved with a null blob and size 0.
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob =
        secret.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
    // Kept on this computer for this user, across sign-ins; never roams.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = user.empty() ? nullptr : user.data();
    if (!CredWriteW(&credential, 0))
        return failure("Could not save the API token in", GetLastError());
    return {};
}

Status CredentialManagerStore::remove() {
    if (!CredDeleteW(options_.target.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD error = GetLastError();
        if (error != ERROR_NOT_FOUND) return failure("Could not delete the API token from", error);
    }
    return {};
}

// The target is the application id followed by "/api-token", giving one entry for the program per
// user.
std::unique_ptr<CredentialStore> makePlatformCredentialStore() {
    return std::make_unique<CredentialManagerStore>(
        CredentialManagerOptions{win::wide(config::kAppId) + L"/api-token"});
}

}  // namespace kb::services
