/*
 * Turns the engineering tool's numeric result codes into display text. TEibResult looks the code
 * up in a fixed table of EIB operation results and falls back to a hexadecimal label for any code
 * outside it. TEibLibResult splits an EIBLIB code into its origin, severity and number fields.
 * Neither class holds state, so any instance gives the same text for the same code.
 */
#include "targetsys/framework/EibResult.h"

#include <map>

#include "targetsys/framework/Exceptions.h"

namespace holmar {

std::string TEibResult::Text(int n) const {
    // Built once, on the first call, as a function-local static; later calls only search it. The
    // keys run from -1 to 67 without gaps, so every other code takes the fallback below.
    static const std::map<int, const char*> texts = {
        {-1, "Special failure result from some functions."},
        {0, "No error"},
        {1, "Not able to install PEI."},
        {2, "Not used"},
        {3, "Error while starting comunication. Please check existance of a device with this physical address."},
        {4, "Error while addressing bus device."},
        {5, "Error during write operation."},
        {6, "Error during read operation."},
        {7, "Error after local reset."},
        {8, "Error after reset of bus device."},
        {9, "COM port is used by another device."},
        {10, "User break."},
        {11, "There are more than one device in programming mode and Physical Address to program is a used address."},
        {12, "There are more than one device in programming mode."},
        {13, "Unused."},
        {14, "Physical address is used by another device."},
        {15, "Error while reading ROM mask of a device."},
        {16, "Unable to switch to bus mode"},
        {17, "Unable to switch to local mode"},
        {18, "Error while programming local physical address"},
        {19, "Unsuccessful memory allocation caused break of operation."},
        {20, "Error while scanning devices in programming mode."},
        {21, "Error while testing existence of physical address."},
        {22, "Error after change of local layer"},
        {23, "Invalid deinitialization of EIB library."},
        {24, "File open error in EIB library."},
        {25, "Error during record of EIB telegrams."},
        {26, "EIB telegram size failure."},
        {27, "Error sending telegram."},
        {28, "EIB telegram syntax error."},
        {29, "Wrong mask version error"},
        {30, "Error during read out of coupler filter table."},
        {31, "Error during read of the ADC."},
        {32, "Missing initialization failure."},
        {33, "Error after reset of local BAU/host communication."},
        {34, "EIB not connected ! Please connect the communication port of your host computer with an EIB serial  interface."},
        {35, "This operation is not possible on a local BAU."},
        {36, "Authorization failure."},
        {37, "Device not ready error."},
        {38, "Error during read out of manufacturer."},
        {39, "Wrong load state machine number."},
        {40, "Physical address is used by the local device."},
        {41, "Error during unload of device."},
        {42, "The manufacturer of the target device is not identical with the projected device manufacturer!"},
        {43, "Not existing COM port selected."},
        {44, "Real PortADDR not identical with database S19 Port ADDR. Could not load application program!"},
        {45, "Compare of device type failed ! Application not compatible."},
        {46, "Error while starting local communication."},
        {47, "Error during read out of Port ADDR."},
        {48, "Physical address to be overwritten does not exist!"},
        {49, "Mask version do not support unload of application program!"},
        {50, "Fatal error reading data out of database!"},
        {51, "Wrong number of communicaton object or sequence not complete !"},
        {52, "Timeout during transport connection occured!"},
        {53, "Verify error during DMA operation with transport connection!"},
        {54, "Illegal parameter end addresss! Contact application program manufacturer!"},
        {55, "Invalid data (wrong ETE function parameter)."},
        {56, "An new style device returned an unknown EIB propery type!"},
        {57, "Error after transition of LSM."},
        {58, "Mask do not support this service."},
        {59, "Error programming PA."},
        {60, "Wrong target media."},
        {61, "Sys ID is used by another domain!"},
        {62, "Download type not supported by this mask version."},
        {63, "Wrong association, powerline (MV <= 0x1012) and Main Group Address > 1."},
        {64, "unused."},
        {65, "unused."},
        {66, "Unknown mask version."},
        {67, "warning: different PEI type."},
    };
    auto it = texts.find(n);
    // Codes outside the table are shown by number and passed as unsigned, so a negative code
    // prints as its 32-bit two's-complement pattern instead of with a sign.
    if (it == texts.end()) return Format("EibResult-0x%04X", unsigned(n));
    return it->second;
}

std::string TEibLibResult::Text(int n) const {
    if (n == 0) return "success";
    if (n == 1) return "user break";
    auto name = [](unsigned v, const char* a, const char* b, const char* c) {
        return v == 1 ? a : v == 2 ? b : v == 3 ? c : "???";
    };
    const unsigned u = unsigned(n);
    // Example: n = 0x2105 gives the header EIBLIB_RESULT: 0x2105=8453, bits 12-15 = 2 give
    // org=E_LIB, bits 8-11 = 1 give typ=E_WARNING and the low byte 0x05 gives num=5. The text
    // therefore spans four lines, counting the header's own newline. Bits above 15 appear only in
    // the header.
    return Format("EIBLIB_RESULT: 0x%04X=%d\n", u, n) + "org=" + name((u >> 12) & 0xF, "E_COM", "E_LIB", "E_SERVICE") +
           "\n" + "typ=" + name((u >> 8) & 0xF, "E_WARNING", "E_ERROR", "E_FATAL") + "\n" + "num=" +
           std::to_string(u & 0xFF);
}

} // namespace holmar
