#pragma once

#include <chrono>
#include <string>

#include "services/credential_store.h"

namespace kb::services {

struct SecretServiceOptions {
    // Identifies the item; one item per application and user.
    std::string application;
    // A keyring that does not answer (a hung daemon, an unlock prompt nobody sees) must
    // not hold the command thread for ever.
    std::chrono::milliseconds timeout{10000};
};

// The secret as one item in the desktop keyring through the Secret Service (libsecret).
// A locked item or keyring is reported as such; this store never asks to unlock it.
class SecretServiceStore final : public CredentialStore {
  public:
    explicit SecretServiceStore(SecretServiceOptions options);

    Result<std::optional<std::string>> read() override;
    Status write(std::string_view secret) override;
    Status remove() override;

  private:
    SecretServiceOptions options_;
    std::string account_;
};

}  // namespace kb::services
