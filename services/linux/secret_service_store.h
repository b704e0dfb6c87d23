#pragma once

#include <chrono>
#include <memory>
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
// It talks over a session-bus connection of its own, which (unlike GLib's shared one)
// does not end the process when the bus goes away; a lost connection is made anew on
// the next call. Calls may come from any thread, one at a time.
class SecretServiceStore final : public CredentialStore {
  public:
    explicit SecretServiceStore(SecretServiceOptions options);
    ~SecretServiceStore() override;

    Result<std::optional<std::string>> read() override;
    Status write(std::string_view secret) override;
    Status remove() override;

    struct Link;

  private:
    SecretServiceOptions options_;
    std::string account_;
    std::unique_ptr<Link> link_;
};

}  // namespace kb::services
