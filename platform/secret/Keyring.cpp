/*
 * Keeps, reads and removes one secret per name through libsecret's blocking calls. The three
 * functions share one schema, so what the store writes under a name is what lookup and clear
 * match, and each hands its GError to NoteError, which logs and frees it before the result is
 * returned.
 */
#include "platform/secret/Keyring.h"

#include "platform/win/Log.h"

#include <libsecret/secret.h>

namespace {

// The attribute list ends at the entry with a null name. The object is static because its address
// is handed out.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.qorsystems.Reelforge.Secret",
        SECRET_SCHEMA_NONE,
        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Logs the keyring's own message (never the secret) and frees the error.
void NoteError(const char* operation, const std::string& name, GError* error) {
    if (!error)
        return;
    LogInfo("secret", "keyring %s %s: %s", operation, name.c_str(), error->message);
    g_error_free(error);
}

} // namespace

std::optional<std::string> KeyringLookup(std::string_view name) {
    const std::string key(name);
    GError* error = nullptr;
    // A null secret without an error means that nothing is stored under the name; both cases end
    // as nullopt, but only a failure is logged.
    gchar* secret =
        secret_password_lookup_sync(Schema(), nullptr, &error, "name", key.c_str(), nullptr);
    NoteError("lookup", key, error);
    if (!secret)
        return std::nullopt;
    std::string value(secret);
    secret_password_free(secret);
    return value;
}

bool KeyringStore(std::string_view name, std::string_view label, std::string_view secret) {
    const std::string key(name), title(label), value(secret);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, title.c_str(),
                                   value.c_str(), nullptr, &error, "name", key.c_str(), nullptr);
    NoteError("store", key, error);
    return stored;
}

bool KeyringClear(std::string_view name) {
    const std::string key(name);
    GError* error = nullptr;
    const gboolean cleared =
        secret_password_clear_sync(Schema(), nullptr, &error, "name", key.c_str(), nullptr);
    NoteError("clear", key, error);
    return cleared;
}
