#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <string>
#include <string_view>

#include "views/common/connection.h"
#include "views/common/upload_entry.h"

namespace kb::views::main {

// The upload history as the Overview shows and edits it: the view's list, its
// thumbnails, the busy flag and the history operations.
class RecentUploads : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    virtual const std::vector<UploadEntry>& history() const = 0;
    // At most four entries that match the search text.
    virtual std::vector<UploadEntry> shownEntries(std::string_view searchText) const = 0;
    // Null while the entry has no thumbnail.
    virtual const QImage* thumbnail(const std::string& id) const = 0;
    virtual bool busy() const = 0;

    virtual QCoro::Task<> refresh(Connection connection) = 0;
    virtual QCoro::Task<> deleteFromServer(std::string id) = 0;
    virtual void removeFromDesktopHistory(const std::string& id) = 0;

  signals:
    // The list, a thumbnail or the busy flag changed.
    void changed();
};

}  // namespace kb::views::main
