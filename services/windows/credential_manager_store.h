#pragma once

#include <cstddef>
#include <string>

#include "services/credential_store.h"

namespace kb::services {

struct CredentialManagerOptions {
    // The generic credential's target name: one entry per application and user.
    std::wstring target;
};

// Windows caps a credential's secret at 5 * 512 bytes (CRED_MAX_CREDENTIAL_BLOB_SIZE of
// the current SDK; mingw-w64's headers still carry the 512 of Windows XP).
inline constexpr std::size_t kMaxCredentialBytes = 5 * 512;

// The secret as one generic credential of the current user in Windows Credential
// Manager (wincred), kept as its UTF-8 bytes so that it comes back exactly as saved.
class CredentialManagerStore final : public CredentialStore {
  public:
    explicit CredentialManagerStore(CredentialManagerOptions options)
        : options_(std::move(options)) {}

    Result<std::optional<std::string>> read() override;
    // A secret longer than kMaxCredentialBytes (well below kMaxSecretBytes) is refused,
    // and the saved one stays.
    Status write(std::string_view secret) override;
    Status remove() override;

  private:
    CredentialManagerOptions options_;
};

}  // namespace kb::services
