/*
 * An in-memory CredentialStore for tests. While failWith holds a message, every call fails with it
 * and leaves the secret unchanged.
 */
#pragma once

#include <optional>
#include <string>

#include "services/credential_store.h"

namespace kb::services {

// Holds the secret in memory; can be told to fail every operation.
class FakeCredentialStore final : public CredentialStore {
  public:
    Result<std::optional<std::string>> read() override {
        if (error_) return fail(*error_);
        return secret_;
    }
    Status write(std::string_view secret) override {
        if (error_) return fail(*error_);
        secret_ = std::string(secret);
        return {};
    }
    Status remove() override {
        if (error_) return fail(*error_);
        secret_.reset();
        return {};
    }

    // Returned by reference so a test can plant or inspect the secret without calling write.
    std::optional<std::string>& secret() { return secret_; }
    // Passing nullopt clears the failure.
    void failWith(std::optional<std::string> message) { error_ = std::move(message); }

  private:
    std::optional<std::string> secret_;
    std::optional<std::string> error_;
};

}  // namespace kb::services
