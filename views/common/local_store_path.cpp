/*
 * Builds the default local-store path: a program folder holding a SQLite file under Qt's writable
 * generic data location, returned as std::string.
 */
#include "views/common/local_store_path.h"

#include <QStandardPaths>

namespace kb::views {

std::string defaultLocalStorePath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (data + "/kestrelbay/local-store.sqlite3").toStdString();
}

}  // namespace kb::views
