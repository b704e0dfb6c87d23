#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

#include "shell/desktop_session.h"

namespace kb::shell {

struct PortalScreenshotOptions {
    // The desktop id the portal may know the program by (its permissions are kept under
    // it); host programs are known by the empty id on older portals.
    QString appId;
    // Whose settings the advice in a refusal names.
    DesktopFamily desktop = DesktopFamily::Other;
    // How long a screenshot may take once screenshots are allowed.
    std::chrono::milliseconds answerLimit{5000};
    // How long when nothing is decided yet: the portal asks the user first.
    std::chrono::milliseconds askingLimit{30000};
    // Folders whose pictures are the portal's throw-away copies, deleted once read;
    // empty: the temporary folders ($TMPDIR, /tmp, /var/tmp, $XDG_RUNTIME_DIR).
    QStringList temporaryPlaces;
};

}  // namespace kb::shell
