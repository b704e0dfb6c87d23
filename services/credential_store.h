#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codec/result.h"

namespace kb::services {

// The longest secret a store keeps. API tokens are far shorter; what is longer is a
// mistake (a pasted file), and a message that size can make the keyring's bus drop us.
inline constexpr std::size_t kMaxSecretBytes = 64 * 1024;

// The user's protected store for the one secret of the program, the API token. What
// passes through here is never logged, printed or written anywhere else.
class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // The saved secret, or nullopt when none is saved.
    virtual Result<std::optional<std::string>> read() = 0;
    // Saves the secret exactly as given, replacing the one before.
    virtual Status write(std::string_view secret) = 0;
    // Deletes the secret; deleting one that is not there is no error.
    virtual Status remove() = 0;
};

// libsecret (Secret Service) on Linux, Credential Manager on Windows.
std::unique_ptr<CredentialStore> makePlatformCredentialStore();

}  // namespace kb::services
