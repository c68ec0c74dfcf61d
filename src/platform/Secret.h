#pragma once

#include <QString>

#include <optional>

// The keychain service under which the program keeps its secrets.
inline constexpr const char* secretService = "ttziq.jjhikmt.youk";

// Reads (no value), deletes (empty value) or stores one secret. Throws Failure.
QString secret(const QString& account, const std::optional<QString>& value = std::nullopt);
