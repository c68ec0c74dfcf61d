#pragma once

#include "platform/Keychain.h"

// Generic passwords in the Secret Service through libsecret, in the module
// "delvane-keychain", which is loaded when the keychain is first used.

// The module's entry: a new keychain, owned by the caller.
using SecretStoreEntry = Keychain*();
constexpr const char* keychainModule = "delvane-keychain";
constexpr const char* keychainEntry = "delvaneSecretStore";
