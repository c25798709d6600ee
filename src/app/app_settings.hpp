#pragma once
// The settings form: get_settings builds it from the settings store, save_settings writes it back and brings
// the running control API in line with it.

#include "control/control_state.hpp"
#include "db/database.hpp"
#include "db/records.hpp"
#include "platform/credential_store.hpp"
#include "util/result.hpp"

namespace quorvane {

// Reads every key under one hold of the database lock; any failed read fails the whole form. Whether an ads
// token is stored is asked of the credential store after the lock is released.
Result<AppSettings> get_settings(Database& db, CredentialStore& credentials);

// Writes the keys in order under the database lock (a failure leaves the earlier keys written), then, with
// the lock released, updates the control state and, when the API is on and the plugin installed, rewrites the
// plugin's connection file with the running port and token.
Status save_settings(Database& db, ControlState& control, const AppSettings& settings);

}  // namespace quorvane
