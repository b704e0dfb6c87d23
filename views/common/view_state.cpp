#include "views/common/view_state.h"

#include "views/common/saved_settings.h"

namespace kb::views {

void ViewState::setWorkingBaseUrl(std::string url) {
    if (url == workingBaseUrl_) return;
    workingBaseUrl_ = std::move(url);
    emit workingBaseUrlChanged();
}

void ViewState::setWorkingToken(std::string token) {
    if (token == workingToken_) return;
    workingToken_ = std::move(token);
    emit workingTokenChanged();
}

bool ViewState::connected() const {
    return isConnectedToken(workingToken_);
}

void ViewState::setLaunchAtLogin(bool enabled) {
    if (enabled == launchAtLogin_) return;
    launchAtLogin_ = enabled;
    emit launchAtLoginChanged(enabled);
}

void ViewState::setStatus(std::string text) {
    status_ = std::move(text);
    emit statusChanged();
}

void ViewState::setSaving(bool saving) {
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged(saving);
}

void ViewState::setDisplays(bool available, std::uint64_t firstIndex) {
    nativeCaptureAvailable_ = available;
    displayIndex_ = firstIndex;
}

}  // namespace kb::views
