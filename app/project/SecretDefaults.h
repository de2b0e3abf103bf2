#pragma once
// Built-in defaults of the key (32 characters) and initialisation vector (16 characters) with
// which the project's secrets are encrypted. The settings "[Encryption] AesKey" and "AesIV" of
// Global2.ini replace them; both the settings and the cipher take their defaults from here so
// that every build of the project record agrees.
namespace anvira {

inline constexpr char kDefaultSecretKey[] = "Torvin-Olvane-Anvira-AES256-Key!";
inline constexpr char kDefaultSecretIv[] = "Olvane-Anvira-IV";
static_assert(sizeof kDefaultSecretKey - 1 == 32 && sizeof kDefaultSecretIv - 1 == 16);

} // namespace anvira
