#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "services/saving.h"

namespace kb::services {

// Answers every request with the path it was given (nullopt: the user cancels) and
// keeps what it was asked.
class FakeSaveDialog final : public SaveDialog {
  public:
    explicit FakeSaveDialog(std::optional<std::filesystem::path> answer)
        : answer_(std::move(answer)) {}

    std::optional<std::filesystem::path> askPath(const SaveDialogOptions& options) override {
        requests_.push_back(options);
        return answer_;
    }

    const std::vector<SaveDialogOptions>& requests() const { return requests_; }

  private:
    std::optional<std::filesystem::path> answer_;
    std::vector<SaveDialogOptions> requests_;
};

}  // namespace kb::services
