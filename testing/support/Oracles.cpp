/*
 * Drives external command-line tools through the shell as reference implementations. RunCommand
 * runs a command string through popen with standard error merged into the output and returns its
 * exit code. The openssl and srec_cat helpers write their inputs to per-process temporary files,
 * build a quoted command line and read back the output file. Their temporary files are removed
 * afterwards.
 */
#include "testing/support/Oracles.h"

#include <array>
#include <cstdio>
#include <map>
#include <sys/wait.h>

#include "testing/support/Files.h"
#include "testing/support/HexText.h"

namespace testsupport {

int RunCommand(const std::string& command, std::string* output) {
    // Appending 2>&1 sends the command's error messages into the same pipe, so they land in output
    // too.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buf{};
    size_t n;
    // The pipe is read to its end even when output is null, so the command finishes before pclose
    // collects its status.
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        if (output) output->append(buf.data(), n);
    const int status = ::pclose(pipe);
    // A command ended by a signal gives -1, the same as one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) { return RunCommand("command -v " + ShellQuote(name) + " >/dev/null") == 0; }

// Wraps the text in single quotes; each quote inside becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string OpensslAes256Cbc(const std::string& input, const std::string& key, const std::string& iv, bool decrypt) {
    static int serial = 0;
    // The per-call serial, together with the process id that TempPath adds, keeps repeated calls
    // from sharing files.
    const std::string tag = std::to_string(++serial);
    const std::string in = TempPath("openssl_in_" + tag), out = TempPath("openssl_out_" + tag);
    WriteFile(in, input);
    // Removing an old output first means that only what this run writes can be read.
    std::remove(out.c_str());
    const std::string cmd = std::string("openssl enc -aes-256-cbc -nopad ") + (decrypt ? "-d " : "") + "-K " +
                            HexOf(key, false) + " -iv " + HexOf(iv, false) + " -in " + ShellQuote(in) + " -out " +
                            ShellQuote(out);
    std::string result = RunCommand(cmd) == 0 ? ReadFile(out) : "<openssl failed>";
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

std::string SrecCatIntelHex(const std::vector<std::pair<uint32_t, std::string>>& runs) {
    if (!HaveTool("srec_cat")) {
        std::map<uint32_t, uint8_t> bytes;
        for (const auto& [address, data] : runs)
            for (size_t i = 0; i < data.size(); ++i) bytes[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(data[i]);
        return IntelHex(bytes);
    }
    static int serial = 0;
    const std::string tag = std::to_string(++serial);
    const std::string out = TempPath("srec_cat_" + tag + ".h86");
    std::string cmd = "srec_cat";
    std::vector<std::string> inputs;
    for (const auto& [address, data] : runs) {
        inputs.push_back(TempPath("srec_cat_" + tag + "_" + std::to_string(inputs.size()) + ".bin"));
        WriteFile(inputs.back(), data);
        // 16 bytes hold "0x", up to eight hex digits and the terminator.
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%X", static_cast<unsigned>(address));
        cmd += " " + ShellQuote(inputs.back()) + " -binary -offset " + offset;
    }
    cmd += " -o " + ShellQuote(out) + " -Intel";
    std::remove(out.c_str());
    std::string result = RunCommand(cmd) == 0 ? ReadFile(out) : "<srec_cat failed>";
    for (const std::string& in : inputs) std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

} // namespace testsupport
