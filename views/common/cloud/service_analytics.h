#pragma once

#include <QObject>
#include <vector>

#include "views/common/analytics.h"
#include "views/common/cloud/service_options.h"
#include "views/common/event_payload.h"

namespace kb::views {
class ViewSession;
}

namespace kb::views::cloud {

// Sends one view's usage events to the service: desktop events with the token, install
// events without one, falling back to the default base and then to the image request.
class ServiceAnalytics final : public QObject, public Analytics {
    Q_OBJECT
  public:
    ServiceAnalytics(ViewSession& session, ServiceOptions options);

    void report(std::string_view eventType) override;
    QCoro::Task<bool> sendDesktopEvent(std::string eventType, std::optional<Connection> connection,
                                       json::Value metadata) override;
    QCoro::Task<bool> sendInstallEvent(std::string eventType, std::optional<std::string> baseUrl,
                                       json::Value metadata) override;

  private:
    EventSender sender();
    QCoro::Task<bool> postEvent(std::string url, QByteArray body, std::string token);
    QCoro::Task<bool> loadImage(std::string url);

    ViewSession& session_;
    ServiceOptions options_;
};

// The given base normalised, then the default base unless it is the same.
std::vector<std::string> basesToTry(const std::string& given, const std::string& defaultBase);

}  // namespace kb::views::cloud
