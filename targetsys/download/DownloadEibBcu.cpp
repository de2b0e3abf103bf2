/*
 * Holds two downloads that do not use the cluster protocol. For a BCU1, Aufbereitung changes the
 * image and records one ADM1 program, and Uebertragung then runs it; Uebertragung throws if
 * Aufbereitung never ran. For a property device, Aufbereitung keeps the image, the object index
 * and the retry settings. Uebertragung then sends a fixed series of property writes through
 * Request, a masked memory block write, and closing writes that depend on the object. Every
 * property write and the block write are retried up to MaxRepeat times, with the link restarted
 * between tries.
 */
#include "targetsys/download/DownloadEibBcu.h"

#include <vector>

#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"

namespace holmar {

namespace {
constexpr int TXT_DATEN_FUER_BCU = 2209;

// The indent lasts only while this one line is written.
void Indented(TZielsystem* z, const std::string& s) {
    TLogIndent indent(z->pLog);
    z->pLog->Write(s);
}
} // namespace

// ---- BCU1 ----

void TDownloadEibBcu1::Aufbereitung(THexFileData* d) {
    pZs->pLog->Write("*** Aufbereitung()");
    pZs->MeterText2(Text(TXT_DATEN_FUER_BCU));
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    // Bytes the BCU keeps for itself are never written; 0x10D (run state) is cleared for the
    // download and 0x116 set.
    for (uint32_t a : {0x104u, 0x101u, 0x102u, 0x103u, 0x117u, 0x118u, 0x1FFu})
        if (d->IsValidAddr(a)) d->ClrPatch(a);
    // Insert makes these bytes present with these values, so the whole-window write below carries
    // them.
    d->Insert(0x10D, uint8_t(0x00));
    d->Insert(0x116, uint8_t(0x01));
    Indented(pZs, Format("BCU: dwStart=0x%06X dwSize=0x%06X dwDataToWrite=0x%06X", d->AddrStart(), d->Size(),
                         d->PatchAnzahl()));
    pZs->pLog->Dump(d);
    pADM1 = std::make_unique<TADM1>(100);
    // The segment spans the whole window, but only present bytes are added to it.
    auto seg = std::make_unique<TADM1_Segment>(2, d->AddrStart(), d->AddrEnd());
    for (uint64_t a = d->AddrStart(); a <= d->AddrEnd(); ++a)
        if (d->GetPatch(uint32_t(a))) seg->Add(uint32_t(a), d->GetData(uint32_t(a)));
    pADM1->AddSegment(std::move(seg));
    pADM1->Connect();
    // Order: 0x10D and 0x116 are written and verified first, then the whole window, and 0x10D is
    // written directly to 0xFF at the end.
    pADM1->WriteVerify(0x10D, 1);
    pADM1->WriteVerify(0x116, 1);
    pADM1->WriteVerify(d->AddrStart(), d->Size());
    pADM1->WriteDirect(0x10D, uint8_t(0xFF));
    pADM1->End();
}

bool TDownloadEibBcu1::Uebertragung() {
    pZs->pLog->Write("*** TDownloadEibBcu1::Uebertragung()");
    // Called before Aufbereitung, there is no program to run.
    if (!pADM1) ZS_THROW(Text(TXT_ZIELSYSTEM), "internal error", "!pADM1", "TDownloadEibBcu1::Uebertragung");
    return pADM1->Ausfuehrung(pZs);
}

// ---- property ----

TDownloadEibProperty::TDownloadEibProperty(TZielsystem* z, uint32_t rs, uint32_t rl, uint32_t es, uint32_t el)
    : dwRamStart(rs), dwRamSize(rl), dwEepromStart(es), dwEepromSize(el), pZs(z) {}

void TDownloadEibProperty::Aufbereitung(THexFileData* d, uint16_t obj) {
    try {
        pData = d;
        wObjectIdx = obj;
        // With MaxRepeat 0, each Request throws without sending anything.
        MaxRepeat = pZs->pProfile->ProfileRW("ProtokollProperty", "MaxRepeat", uint16_t(3));
        DelayAfterEibError = pZs->pProfile->ProfileRW("ProtokollProperty", "DelayAfterEibError", uint32_t(1000));
        pZs->pLog->Write("*** TDownloadEibProperty::Aufbereitung");
        pZs->MeterText2(Text(TXT_DATEN_FUER_BCU));
        pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
        Indented(pZs, Format("Property: wID=0x%04X dwStart=0x%06X dwSize=0x%06X dwDataToWrite=0x%06X", obj,
                             d->AddrStart(), d->Size(), d->PatchAnzahl()));
        pZs->pLog->Dump(d);
    } catch (...) {
        Indented(pZs, "unbekannter Fehler");
        throw;
    }
}

// Only logs; it frees nothing.
void TDownloadEibProperty::Unload() { pZs->pLog->Write("*** TDownloadEibProperty::Unload"); }

// Between tries the EIB communication is stopped, paused for DelayAfterEibError and started again.
void TDownloadEibProperty::Retry() {
    pZs->pEts2Cdi->EibStopComm();
    pZs->Delay(DelayAfterEibError);
    pZs->pEts2Cdi->EibStartComm();
}

void TDownloadEibProperty::Request(const uint8_t (&frame)[10], uint16_t wProperty, uint8_t bExpected,
                                   const char* text) {
    const char* F = "TDownloadEibProperty::Uebertragung";
    for (unsigned t = 0; t < MaxRepeat; ++t) {
        pZs->ggfBenutzerAbbruch(F);
        uint8_t b[10];
        // Each try sends a fresh copy of the frame, so it starts from the given bytes whatever an
        // earlier call did to its buffer.
        std::copy(frame, frame + 10, b);
        pZs->pLog->EibWriteEibCtrlProperty(b, wObjectIdx, wProperty, bExpected);
        const int r = pZs->pEts2Cdi->EibWriteEibCtrlProperty(b, wObjectIdx, wProperty, bExpected);
        pZs->pLog->EibLibResult(r);
        // A result of 0 ends the request; any other result restarts the link and tries again.
        // After MaxRepeat failures it throws with the given text.
        if (r == 0) return;
        Retry();
    }
    ThrowZielsystem(Text(TXT_ZIELSYSTEM), text, "", "DownloadEibProperty.cpp", __LINE__, F);
}

void TDownloadEibProperty::CheckObject() const {
    // Only objects 1 to 3 are accepted.
    if (wObjectIdx < 1 || wObjectIdx > 3)
        ThrowZielsystem(Text(TXT_ZIELSYSTEM), "Ung\xFC" "ltige ObjectID!", "", "DownloadEibProperty.cpp", __LINE__,
                        "TDownloadEibProperty::Uebertragung");
}

void TDownloadEibProperty::Uebertragung() {
    const char* F = "TDownloadEibProperty::Uebertragung";
    const char* failed = "EibWriteEibCtrlProperty() fehlgeschlagen!";
    try {
        pZs->pLog->Write(std::string("*** ") + F);
        if (!pData) ZS_THROW(Text(TXT_ZIELSYSTEM), "internal error", "!pData", F);
        const uint32_t start = pData->AddrStart();
        const uint32_t size = pData->AddrEnd() - start + 1;
        // Only the low 16 bits are sent: 0x1234 gives 0x12 and 0x34.
        auto hi = [](uint32_t v) { return uint8_t(v >> 8); };
        auto lo = [](uint32_t v) { return uint8_t(v); };
        // Every request but the final restart goes to property 5.
        Request({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 2, failed);
        if (wObjectIdx == 3) {
            // Only object 3 gets the RAM and EEPROM ranges passed to the constructor, one request
            // each.
            Request({0x03, 0, hi(dwRamStart), lo(dwRamStart), hi(dwRamSize), lo(dwRamSize), 0xF1, 0x02, 0, 0}, 5, 2,
                    "EibWriteEibCtrlProperty(RAM allokieren) fehlgeschlagen!");
            Request({0x03, 0, hi(dwEepromStart), lo(dwEepromStart), hi(dwEepromSize), lo(dwEepromSize), 0xF1, 0x03, 0,
                     0},
                    5, 2, "EibWriteEibCtrlProperty(EEPROM allokieren) fehlgeschlagen!");
        }
        // The object index is checked only after the opening requests have been sent.
        CheckObject();
        const uint32_t buf = pData->Size();
        // The request announcing the window differs only in byte 6: 0xF1 for object 3 and 0xF2
        // otherwise.
        Request({0x03, 0, hi(start), lo(start), hi(buf), lo(buf), uint8_t(wObjectIdx == 3 ? 0xF1 : 0xF2), 0x03, 0x80, 0},
                5, 2, failed);
        // An empty image stops after this announcement, with no memory write and no closing
        // requests.
        if (pData->Size() == 0) {
            pZs->pLog->Write("keine Daten im Buffer");
            return;
        }
        if (wObjectIdx == 1) {
            // For object 1, the two bytes after the start are left out of the write.
            for (uint32_t a : {start + 1, start + 2})
                if (pData->IsValidAddr(a)) pData->ClrPatch(a);
        }
        // The memory write addresses 16 bits: a window beyond them cannot be sent.
        if (uint64_t(start) + size - 1 > 0xFFFF)
            ZS_THROW(Text(TXT_EIB_ZIELSYSTEM), Text(TXT_KOMMUNIKATIONSFEHLER),
                     Format("dwStart=0x%06X dwSize=0x%06X > 0xFFFF", start, size), F);
        // The tool's mask selects bits: a present byte is written whole (0xFF), an absent one not
        // at all (0x00), whatever value the image uses for its marks.
        std::vector<uint8_t> mask(pData->Patch(), pData->Patch() + size);
        // For example, a mark of 0x01 becomes 0xFF and 0x00 stays 0x00.
        for (auto& m : mask) m = m ? 0xFF : 0x00;
        int r = -1;
        bool ok = false;
        for (unsigned t = 0; t < MaxRepeat && !ok; ++t) {
            pZs->ggfBenutzerAbbruch(F);
            pZs->pLog->EibWriteUserMemBlock(pData->Data(), start, start, start + size - 1, mask.data());
            // The 16-bit casts lose nothing, because the check above keeps the window at or below
            // 0xFFFF.
            r = pZs->pEts2Cdi->EibWriteMemBlock(pData->Data(), uint16_t(start), uint16_t(start),
                                                 uint16_t(start + size - 1), mask.data());
            pZs->pLog->EibLibResult(r);
            // A result of 1 is treated as a user abort and not retried.
            if (r == 0) ok = true;
            else if (r == 1) throw EBenutzerAbbruch(F);
            else Retry();
        }
        // With MaxRepeat 0, r is still -1 when its text is looked up.
        if (!ok)
            ThrowZielsystem(Text(TXT_EIB_ZIELSYSTEM), Text(TXT_KOMMUNIKATIONSFEHLER),
                            "ETS->EibWriteMemBlock()\n" + pZs->pEibLibResult->Text(r), "DownloadEibProperty.cpp",
                            __LINE__, F);
        CheckObject();
        if (wObjectIdx == 3) {
            // Object 3 is finished with the maker code from the file name and the application
            // number and version from the ini file; the other objects send their start address
            // instead.
            const uint8_t maker = pZs->MakeHerstellerCodeFromFileName();
            const uint16_t app = pZs->GetApplikationsNrFromIniFile();
            const uint8_t version = pZs->GetDBVersionFromIniFile();
            Request({0x03, 0x02, 0x46, 0x47, 0, 0, maker, hi(app), lo(app), version}, 5, 2, failed);
            Request({0x03, 0x04, 0x46, 0x4F, 0x01, 0, 0, 0, 0, 0}, 5, 2, failed);
        } else {
            Request({0x03, 0x02, hi(start), lo(start), 0, 0, 0, 0, 0, 0}, 5, 2, failed);
        }
        // The closing requests expect 1 where the others expect 2; only object 3 ends with the
        // request on property 6.
        Request({0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 1, failed);
        if (wObjectIdx == 3) Request({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, 1, failed);
    } catch (...) {
        // As in Aufbereitung, the failure is logged and passed on.
        Indented(pZs, "unbekannter Fehler");
        throw;
    }
}

} // namespace holmar
