/*
 * Holds one view's working settings, flags, status line and update progress, and signals listeners
 * when they change. Each setter compares the new value with the held one and returns early when
 * they are equal, so a repeated value emits nothing. setStatus always emits after passing the text
 * through shownText, and setDisplays stores its two values without any signal.
 */
#include "views/common/view_state.h"

#include "views/common/saved_settings.h"
#include "views/common/shown_text.h"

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
    status_ = shownText(text);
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

void ViewState::setNewerRelease(std::optional<ReleaseInfo> release) {
    if (release == newerRelease_) return;
    newerRelease_ = std::move(release);
    emit newerReleaseChanged();
}

void ViewState::setInstalling(bool installing) {
    if (installing == installing_) return;
    installing_ = installing;
    // Starting an install resets the counters to 0 of 0 (not known yet) before installingChanged
    // goes out, so its listeners already see the reset progress; updateProgressChanged fires only
    // if the counters were not both zero.
    if (installing) setUpdateProgress(0, 0);
    emit installingChanged(installing);
}

void ViewState::setUpdateProgress(std::uint64_t received, std::uint64_t total) {
    if (received == updateReceived_ && total == updateTotal_) return;
    updateReceived_ = received;
    updateTotal_ = total;
    emit updateProgressChanged();
}

}  // namespace kb::views
