#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

#include "views/common/release_info.h"

namespace kb::views {

// What one view holds of the shared state: its working settings, the launch-at-login
// flag, its status line and the saving flag. Setters notify only on change, except the
// status, which is announced each time an operation writes it.
class ViewState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // In the main view these are the contents of the settings form.
    const std::string& workingBaseUrl() const { return workingBaseUrl_; }
    void setWorkingBaseUrl(std::string url);
    const std::string& workingToken() const { return workingToken_; }
    void setWorkingToken(std::string token);
    // The main face's "connected": a token that is more than white space.
    bool connected() const;

    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool enabled);

    const std::string& status() const { return status_; }
    // Shown as one line of at most 200 characters (see shownText).
    void setStatus(std::string text);

    bool saving() const { return saving_; }
    void setSaving(bool saving);

    // From the display listing of the load sequence.
    bool nativeCaptureAvailable() const { return nativeCaptureAvailable_; }
    std::uint64_t displayIndex() const { return displayIndex_; }
    void setDisplays(bool available, std::uint64_t firstIndex);

    // The newer release this view's update checks found; none at load.
    const std::optional<ReleaseInfo>& newerRelease() const { return newerRelease_; }
    void setNewerRelease(std::optional<ReleaseInfo> release);
    // True while Install update runs.
    bool installing() const { return installing_; }
    void setInstalling(bool installing);
    // Bytes of the update download so far and in all (0: not known yet).
    std::uint64_t updateReceived() const { return updateReceived_; }
    std::uint64_t updateTotal() const { return updateTotal_; }
    void setUpdateProgress(std::uint64_t received, std::uint64_t total);

  signals:
    void workingBaseUrlChanged();
    void workingTokenChanged();
    void launchAtLoginChanged(bool enabled);
    void statusChanged();
    void savingChanged(bool saving);
    void newerReleaseChanged();
    void installingChanged(bool installing);
    void updateProgressChanged();

  private:
    std::string workingBaseUrl_;
    std::string workingToken_;
    bool launchAtLogin_ = false;
    std::string status_ = "Ready";
    bool saving_ = false;
    bool nativeCaptureAvailable_ = false;
    std::uint64_t displayIndex_ = 0;
    std::optional<ReleaseInfo> newerRelease_;
    bool installing_ = false;
    std::uint64_t updateReceived_ = 0;
    std::uint64_t updateTotal_ = 0;
};

}  // namespace kb::views
