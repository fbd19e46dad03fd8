// The user's keyring (the desktop's secret service, through libsecret): where secrets are kept
// instead of the settings store when it answers. Secrets never reach a log line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The secret stored under the name, or nothing when the keyring holds none or does not answer.
// Blocks while the keyring answers. Any thread.
std::optional<std::string> KeyringLookup(std::string_view name);

// Stores the secret under the name (labelled for the user's keyring tool); false when the
// keyring does not answer. Blocks while the keyring answers. Any thread.
bool KeyringStore(std::string_view name, std::string_view label, std::string_view secret);

// Removes the secret; false when there was none or the keyring does not answer.
bool KeyringClear(std::string_view name);
