// Mailbox and SMTP records for the device and taking received ones back into the project.
#include <algorithm>
#include <cstring>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "app/project/SecretCipher.h"

namespace anvira {

namespace {

// The device receives the first 17 bytes of a password's encryption, the rest zero.
constexpr size_t kCarried = 17;

template <size_t W>
void PutEncrypted(TFixedText<W>& field, const platform::TMemoryStream& encrypted) {
    field.fill('\0');
    std::memcpy(field.data(), encrypted.Memory(), std::min<size_t>(kCarried, static_cast<size_t>(encrypted.Size())));
}

} // namespace

EMAIL_Postfach_Transmit TProjectData::GetPostfachTransmit(int box) {
    EMAIL_Postfach_Transmit r;
    if (!BoxOk(box, "GetPostfachTransmit"))
        return r;
    r.Index = GetPostfachIndex(box);
    r.UpdateInterval = GetPostfachUpdate(box);
    r.Port = GetPostfachPort(box);
    r.Active = GetPostfachAktiv(box);
    r.PopServer = GetPostfachPopServer(box);
    FixedTextSet(r.Name, GetPostfachName(box));
    FixedTextSet(r.UserName, GetPostfachUserName(box));
    FixedTextSet(r.ServerName, GetPostfachServerName(box));
    PutEncrypted(r.Password, *GetPostfachPasswortEncrypted(box));
    return r;
}

EMAIL_Smtp_Transmit TProjectData::GetSMTPTransmit() const {
    EMAIL_Smtp_Transmit r;
    r.Port = smtp_.Data.Port;
    r.AfterPop = smtp_.Data.AfterPop;
    FixedTextSet(r.UserName, GetSMTPUserName());
    FixedTextSet(r.ServerName, GetSMTPServerName());
    PutEncrypted(r.Password, *GetSMTPPasswortEncrypted());
    FixedTextSet(r.Sender, GetSMTPSender());
    return r;
}

// A password field from the device carries the first 17 bytes of the encryption only, so a
// password of 16 or more characters cannot be recovered from it. The stored password stays
// when the field matches its encryption, or when the field holds only that part of a longer
// password; otherwise the decrypted text replaces it.
bool TProjectData::TakeReceivedPassword(const std::string& stored, const TFixedText<49>& received,
                                        const char* what, std::string& plain) {
    const auto mine = EncryptSecret(stored);
    if (std::memcmp(received.data(), mine->Memory(), kCarried) == 0)
        return false;
    platform::TMemoryStream bytes(std::string_view(received.data(), received.size()));
    plain = DecryptSecret(bytes);
    const bool onlyCarriedPart =
        std::all_of(received.begin() + kCarried, received.end(), [](char c) { return c == '\0'; });
    if (plain.size() < 16 || !onlyCarriedPart)
        return true;
    plain.clear();
    ProjectLog(std::string("TProjectData: ") + what +
               ": Kennwort vom Ger\xE4t nur teilweise empfangen, das gespeicherte Kennwort bleibt");
    return false;
}

bool TProjectData::SetPostfachTransmit(const EMAIL_Postfach& record) {
    const int j = record.Data.Index;
    if (!BoxOk(j, "SetPostfachTransmit"))
        return false;
    const auto& d = record.Data;
    SetPostfachIndex(d.Index, j);
    SetPostfachAktiv(d.Active, j);
    SetPostfachPopServer(d.PopServer, j);
    SetPostfachPort(d.Port, j);
    SetPostfachUpdate(d.UpdateInterval, j);
    SetPostfachName(FixedTextGet(d.Name), j);
    SetPostfachUserName(FixedTextGet(d.UserName), j);
    SetPostfachServerName(FixedTextGet(d.ServerName), j);
    std::string plain;
    const std::string what = "Postfach " + std::to_string(j + 1);
    if (TakeReceivedPassword(GetPostfachPasswort(j), d.Password, what.c_str(), plain))
        SetPostfachPasswort(plain, j);
    return true;
}

void TProjectData::SetSMTPTransmit(const EMAIL_Smtp& record) {
    const auto& d = record.Data;
    SetSMTPPort(d.Port);
    SetSMTPAfterPOP(d.AfterPop);
    SetSMTPUserName(FixedTextGet(d.UserName));
    SetSMTPServerName(FixedTextGet(d.ServerName));
    std::string plain;
    if (TakeReceivedPassword(GetSMTPPasswort(), d.Password, "SMTP", plain))
        SetSMTPPasswort(plain);
    SetSMTPSender(FixedTextGet(d.Sender));
}

} // namespace anvira
