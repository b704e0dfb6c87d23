#pragma once

#include <QCoroTask>
#include <string>
#include <string_view>

#include "views/common/connection.h"

namespace kb {
class ShellClient;
}

namespace kb::views {

class LocalStore;

// The saved base URL, normalised. An empty or absent value, or one of the replaced
// service addresses, is replaced by the default, which is written back. A store whose
// file could not be read gives the default and writes nothing.
std::string readSavedBaseUrl(LocalStore& store);

// The token in the credential store; empty when none is saved or it cannot be read, and
// while the store cannot say which address the user saved (its file could not be read
// and no address has been saved since): the token never goes to an address the user did
// not choose.
QCoro::Task<std::string> readSavedToken(LocalStore& store, ShellClient& shell);

// Moves a token found in plain text in the local store into the credential store. The
// plain copy is deleted only once the credential store has it; an empty one at once.
QCoro::Task<> movePlainToken(LocalStore& store, ShellClient& shell);

// The saved settings as they stand now.
QCoro::Task<Connection> readSavedSettings(LocalStore& store, ShellClient& shell);

// The install id, a random version-4 UUID made and stored on first need.
std::string installId(LocalStore& store);
// The first 8 characters, "..." and the last 6.
std::string shortInstallId(std::string_view id);

// True when the token is more than white space.
bool isConnectedToken(std::string_view token);

}  // namespace kb::views
