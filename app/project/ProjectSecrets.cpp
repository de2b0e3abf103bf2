// Encrypted secrets of the project record and their hex text.
#include "app/project/ProjectData.h"
#include "app/project/SecretCipher.h"

namespace anvira {

// Only a 32-character key with a 16-character vector is accepted; on a wrong length the current
// pair stays in use. The pair is program-wide, so secrets already encrypted under the old pair
// decrypt to different text after a change.
bool TProjectData::SetCipherSecrets(std::string_view key32, std::string_view iv16) {
    TSecretKeys keys{};
    if (!TSecretKeys::FromText(key32, iv16, keys))
        return false;
    SetSecretKeys(keys);
    return true;
}

std::unique_ptr<platform::TMemoryStream> TProjectData::EncryptString(const std::string& text) {
    return EncryptSecret(text);
}

std::string TProjectData::DecryptString(platform::TStream& stream) { return DecryptSecret(stream); }

// Each call encrypts afresh into a new stream that the caller owns. Because the vector is fixed,
// the same text always yields the same bytes, which is what lets received password fields be
// compared against a fresh encryption.
std::unique_ptr<platform::TMemoryStream> TProjectData::GetAuthStrEncrypted() const {
    return EncryptSecret(authStr_);
}

std::unique_ptr<platform::TMemoryStream> TProjectData::GetPostfachPasswortEncrypted(int box) const {
    return EncryptSecret(GetPostfachPasswort(box));
}

std::unique_ptr<platform::TMemoryStream> TProjectData::GetSMTPPasswortEncrypted() const {
    return EncryptSecret(GetSMTPPasswort());
}

// These are forwarders to the free functions of the cipher, so the record and the cipher share one
// hex format.
bool TProjectData::StreamToHexText(platform::TStream& stream, std::string& text) {
    return anvira::StreamToHexText(stream, text);
}

bool TProjectData::HexTextToStream(const std::string& text, platform::TMemoryStream& stream) {
    return anvira::HexTextToStream(text, stream);
}

} // namespace anvira
