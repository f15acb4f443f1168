#pragma once
// The user's trust list of added code ("%AppData%/module.ini"): every plug-in and script service asks
// it, for each file found at start-up, whether the file may be used, and a file it does not know is
// put to the user once. Trust holds for content, not for a name: each entry keeps the file's size and
// SHA-256, and a changed file (or an entry without a hash) is asked about again. The bytes that run are
// the bytes checked: a plug-in is hashed through the descriptor it is then loaded from, a script
// through the buffer its parser reads.
//
// It also installs plug-ins and scripts dropped on the preview: each is confirmed, queued, the project
// saved for a restart and the program ended; the copies run when the service is released, after
// every plug-in was unloaded, each checked again against the bytes the user confirmed.
//
// Threads: UI thread only. Lifetime: made right after the translation service, released late.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Plugin {

// An open plug-in file whose content was hashed; a trusted one is loaded through this descriptor.
class ModuleFile {
public:
    ModuleFile() = default;
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ModuleFile(ModuleFile&& other) noexcept;
    ModuleFile& operator=(ModuleFile&& other) noexcept;

    // Opens path and hashes all of it; false when it cannot be opened or read.
    bool open(const std::wstring& path);
    int fd() const { return fd_; }

    int64_t size = 0;
    std::string sha256; // lower-case hex

private:
    int fd_ = -1;
};

// SHA-256 of bytes, lower-case hex.
std::string sha256Hex(const void* data, size_t size);

class ModuleService {
public:
    struct Entry {
        int32_t trust = 0;  // non-zero: the user agreed
        bool seen = false;  // looked up during this run
        bool changed = false;
        int64_t size = -1;  // of the content agreed to; -1 unknown
        std::string sha256; // empty: unknown
    };
    struct InstallRecord {
        std::wstring source;
        std::wstring destination;
        int64_t size = 0;
        std::string sha256;
    };
    // What the trust question shows; the answer is true for "use" (or "install").
    struct Question {
        bool install = false;
        std::wstring key;
    };
    using TrustDialog = std::function<bool(const Question&)>;

    // Loads the trust list.
    ModuleService();
    // Runs the queued installation.
    ~ModuleService();
    ModuleService(const ModuleService&) = delete;
    ModuleService& operator=(const ModuleService&) = delete;

    void loadTrustList();
    // Writes the list when an entry changed or a listed file was not seen; errors are ignored.
    void saveTrustList();

    // The start-up check of a plug-in file (key: its file name). With file, the content hashed is the
    // open descriptor the caller then loads from; it stays open when true is returned.
    bool isTrustedModule(const std::wstring& path, ModuleFile* file = nullptr);
    // The same check for a script file of a script folder (key: folder + "/" + name when folder is
    // given) over the bytes its parser reads.
    bool isTrustedContent(const std::wstring& fileName, const std::wstring& folder, const void* data, size_t size);
    // Asks about an unknown or changed file and stores a yes. install: the installation question,
    // asked whatever the list says.
    bool confirmTrustModule(const std::wstring& fileName, const std::wstring& folder, bool install, int64_t size,
                            const std::string& sha256);

    static bool isInstallFileList(const std::vector<std::wstring>& paths);
    // 1 plug-in, 2 script; any other extension throws "invalid install file type".
    static int getInstallFileType(const std::wstring& path);
    static std::wstring getInstallPluginScriptPath(int type, const std::wstring& folder);
    // The first sub-folder of "%Script%" (by name) that holds a file of this name; empty when none.
    static std::wstring findScriptFolder(const std::wstring& fileName);
    // The drop installation: confirm each file, queue the copies, save the project for a restart and
    // end the program.
    void installPluginScriptFile(const std::vector<std::wstring>& paths);
    // The queued copies (run by the destructor).
    void executeInstallPluginScriptFile();

    // The question shown to the user (showTrustDialog unless a test replaced it).
    static TrustDialog& dialog();
    // The warning dialog: the file's key, the risk and what a refusal means, with the buttons "use
    // it, trusting it" and "do not use" ("do not install"); Enter answers nothing. True when trusted.
    static bool showTrustDialog(const Question& question);
    // What the installation calls to save the project and end the program; tests replace it.
    static std::function<void()>& restartHook();

    std::unordered_map<std::wstring, Entry> trustList;
    bool installPending = false;
    std::vector<InstallRecord> installQueue;

private:
    bool decide(const std::wstring& key, bool install, int64_t size, const std::string& sha256);
};

} // namespace Plugin
