#pragma once
// The assembler object: owns its memory classes and blocks, places the blocks and resolves
// their fix-ups (Linken), and writes the blocks of output classes as Intel-HEX or S-records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlink/AsmBlock.h"
#include "asmlink/AsmError.h"
#include "asmlink/AsmIntelHex.h"
#include "asmlink/AsmKlasse.h"
#include "asmlink/AsmS19.h"
#include "platform/Stream.h"

namespace garvo {

class TAssembler {
public:
    explicit TAssembler(std::string sName);
    // Deletes the writers, then every class and every block made through this assembler.
    ~TAssembler();
    TAssembler(const TAssembler&) = delete;
    TAssembler& operator=(const TAssembler&) = delete;

    // Creates a class and appends it to Klassen; failures raise EAssemblerLinker.
    TAsmKlasse* NewKlasse(const std::string& sName, int nTyp, uint32_t dwStart, uint32_t dwEnde, TEnumAsmKlasse kind);
    // Creates an empty block of klasse and appends it to Blocks.
    TAsmBlock* NewBlock(const std::string& sName, TAsmKlasse* klasse, bool bSwap);

    // Places every block inside its class (even start addresses after the first) and writes the
    // fix-ups. Every failure is raised as EAssemblerLinker naming the linking step.
    void Linken();

    // Add the records of the blocks of output classes to a list of lines.
    void MakeS19(std::vector<std::string>& list);
    void MakeIntelHex(std::vector<std::string>& list);
    void MakeS29(std::vector<std::string>& list); // not supported: always raises

    // Stream forms: the bytes before the stream's position stay; the text from the position on
    // is kept as lines, followed by the records, each line ended by CR LF. The position ends
    // after the text. On failure the stream keeps its bytes and position. A memory stream takes
    // the records straight into its memory, any other stream in chunks of 1 MiB as they fill:
    // the text is never held whole beside the stream. The list forms build one string per line
    // and are for small outputs only.
    void MakeS19(platform::TStream& stream);
    void MakeIntelHex(platform::TStream& stream);
    void MakeS29(platform::TStream& stream);

    // Linking step texts, as they appear in linking errors.
    static constexpr const char* kStepPrepare = "Linken vorbereiten";
    static constexpr const char* kStepPlace = "ungelinkte Blocks suchen";
    static constexpr const char* kStepResolve = "Links eintragen (aufl\xF6sen)"; // Windows-1252

    std::unique_ptr<TAsmS19> S19;
    std::unique_ptr<TAsmIntelHex> IntelHex;
    std::string sName;
    TAsmKlasse* Klassen = nullptr; // owned, creation order
    TAsmBlock* Blocks = nullptr;   // owned, creation order

private:
    template <class Sink> void WriteIntelHex(Sink& sink);
    template <class Sink> void WriteS19(Sink& sink);
    // Rough size of the Intel-HEX text, used to reserve lines and bytes up front.
    void EstimateIntelHex(size_t& lines, size_t& bytes) const;
    size_t EstimateS19() const;
    void Place();
    void Resolve();

    TAsmKlasse* lastKlasse_ = nullptr; // list tails, so that appending does not walk the lists
    TAsmBlock* lastBlock_ = nullptr;
};

} // namespace garvo
