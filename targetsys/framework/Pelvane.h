#pragma once
// What the framework takes of the engineering-tool side's outside library: the tool's progress
// dialog (two text lines and an abort flag) and LogInit, which is told the name of every trace
// file. Both are reached through replaceable hooks, so that a host or a test can put its own in.
#include <functional>
#include <memory>
#include <string>

namespace holmar {

class IEtsClient;

class IEtsProgressDialog {
public:
    virtual ~IEtsProgressDialog() = default;
    virtual void EtsMeterSetText1(const std::string& sText) = 0;
    virtual void EtsMeterSetText2(const std::string& sText) = 0;
    // True once the user asked to abort; never reset.
    virtual bool EtsGetAbortFlag() = 0;
};

using TEtsProgressDialogFactory = std::function<std::unique_ptr<IEtsProgressDialog>(IEtsClient*, void* hWnd)>;

// Creates the tool's progress dialog: through the installed factory, else the library's own
// Qt dialog when a Qt application runs, else a dialog that shows nothing and never aborts.
std::unique_ptr<IEtsProgressDialog> CreateEtsProgressDialog(IEtsClient* client, void* hWnd);
// Installs a factory; an empty one restores the default.
void SetEtsProgressDialogFactory(TEtsProgressDialogFactory factory);

// Tells the outside log of a trace file; the installed hook receives the name.
void LogInit(const std::string& sFileName);
void SetLogInitHook(std::function<void(const std::string&)> hook);

} // namespace holmar
