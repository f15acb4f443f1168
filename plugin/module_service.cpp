/*
 * Decides whether plug-in and script files may be used, by their content rather than their name.
 * Each check turns the bytes into a size and a SHA-256 and looks up the key in trustList. An entry
 * passes only with non-zero trust and a matching size and hash; any other case goes to dialog(),
 * and a yes is stored. ModuleFile hashes through a descriptor it keeps open, so a plug-in can be
 * loaded from the very bytes that were checked. The constructor loads the list and routes the
 * script parser's check to isTrustedContent. A drop installation confirms and queues copies, saves
 * the list and calls restartHook; the destructor then runs the copies, re-checking each against
 * the confirmed size and hash.
 */
#include "plugin/module_service.h"

#include "core/application_flags.h"
#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_service.h"
#include "effect/effect_service.h"
#include "platform/system/file_system.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "plugin/module_trust_list.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/message_box.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace Plugin {

namespace {

constexpr const wchar_t* TrustListPath = L"%AppData%/module.ini";

// QByteArray::toHex yields lower-case digits, the single form in which every hash here is stored
// and compared.
std::string hexOf(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// Only '/' separates folders: "a/b/c.kvi2" gives "c.kvi2", and a path without a slash is returned
// whole.
std::wstring fileNameOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The trust key: folder "fx" and name "x.anm2" give "fx/x.anm2"; an empty folder leaves the bare
// name, the same form plug-ins use.
std::wstring keyOf(const std::wstring& fileName, const std::wstring& folder) {
    return folder.empty() ? fileName : folder + L"/" + fileName;
}

} // namespace

bool ModuleService::showTrustDialog(const Question& question) {
    Dialog::DialogTemplate dialog;
    dialog.title = question.install ? L"プラグイン・スクリプトのインストール" : L"スクリプト・プラグインの追加";
    dialog.buttonMode = 3; // the two buttons of the last row answer; Enter does nothing
    auto* heading = dialog.addStatic(question.install ? L"下記のプラグインまたはスクリプトのファイルをインストールします"
                                                      : L"下記のプラグインまたはスクリプトのファイルが追加されています");
    heading->icon = Platform::StandardIcon::Warning;
    dialog.addMargin(4);
    auto* key = dialog.addStatic(question.key);
    key->bold = true;
    key->style = Platform::WS_BORDER;
    dialog.addMargin(8);
    dialog.addStatic(L"プラグインやスクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります");
    dialog.addStatic(L"信頼できる開発元から提供されていることを確認して使用してください");
    dialog.addMargin(4);
    auto* note = dialog.addStatic(question.install ? L"※インストール後にアプリケーションを再起動します"
                                                   : L"※使用しない場合はファイルを削除してください");
    note->bold = true;
    dialog.addMargin(8);
    dialog.addConfirmButton(question.install ? L"インストールしない" : L"使用しない");
    return dialog.create(0);
}

namespace {

// The project is kept for the restart, then the program ends.
void saveAndQuit() {
    if (auto* edit = System::Singleton<Edit::EditService>::instance())
        edit->saveProject(System::FileName::expanded(L"%AppData%/restart.kvp2"), true);
    Core::restartRequested = true;
    Platform::postQuitMessage(0);
}

// Hashes a file's bytes (size and SHA-256); false when it cannot be read.
bool hashFile(const std::wstring& path, int64_t& size, std::string& sha256) {
    // The local ModuleFile closes its descriptor on return; only the size and hash leave this
    // function.
    ModuleFile file;
    if (!file.open(path))
        return false;
    size = file.size;
    sha256 = file.sha256;
    return true;
}

} // namespace

// Gives the same hex form as ModuleFile::open, so a buffer and a descriptor holding the same bytes
// produce equal hashes.
std::string sha256Hex(const void* data, size_t size) {
    return hexOf(QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(data), qsizetype(size)),
                                          QCryptographicHash::Sha256));
}

ModuleFile::~ModuleFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The source gives up its descriptor (-1), so exactly one object closes it.
ModuleFile::ModuleFile(ModuleFile&& other) noexcept : size(other.size), sha256(std::move(other.sha256)), fd_(other.fd_) {
    other.fd_ = -1;
}

ModuleFile& ModuleFile::operator=(ModuleFile&& other) noexcept {
    // Without this guard, self-assignment would close the descriptor and then keep it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        size = other.size;
        sha256 = std::move(other.sha256);
    }
    return *this;
}

bool ModuleFile::open(const std::wstring& path) {
    // A reused ModuleFile first drops its earlier descriptor, so none is left open.
    if (fd_ >= 0)
        ::close(fd_);
    // O_CLOEXEC keeps the descriptor out of any child process the program starts.
    fd_ = ::open(System::toUtf8(System::FileName::expanded(path)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    size = 0;
    for (;;) {
        // pread reads at the running byte count without moving the file offset, so the loader
        // later reads from the start of the same descriptor.
        ssize_t n = ::pread(fd_, buffer, sizeof buffer, size);
        if (n < 0) {
            // Interrupted reads are retried; any other error closes the descriptor and sets fd to
            // -1, so a half-hashed file can never be loaded.
            if (errno == EINTR)
                continue;
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        // End of file: size now holds the total byte count; an empty file still gets a valid hash.
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
        size += n;
    }
    sha256 = hexOf(hash.result());
    return true;
}

ModuleService::ModuleService() {
    // What the user trusted is theirs alone to change.
    std::wstring appData = System::FileName::expanded(L"%AppData%");
    ::chmod(System::toUtf8(appData).c_str(), 0700);
    loadTrustList();
    // The script file parser asks about the bytes it read before it parses them.
    Effect::registryHooks().isTrustedScriptFile = [this](const std::wstring& path, const wchar_t* folder,
                                                         const std::string& bytes) {
        // A null folder becomes empty, so the key is the bare file name.
        return isTrustedContent(fileNameOf(path), folder ? folder : L"", bytes.data(), bytes.size());
    };
}

ModuleService::~ModuleService() {
    // The hook is cleared before the queued copies run, so the parser no longer calls into a
    // service being destroyed.
    Effect::registryHooks().isTrustedScriptFile = nullptr;
    executeInstallPluginScriptFile();
}

ModuleService::TrustDialog& ModuleService::dialog() {
    // One replaceable question per process; a test can assign its own function or leave it empty.
    static TrustDialog ask = showTrustDialog;
    return ask;
}

std::function<void()>& ModuleService::restartHook() {
    static std::function<void()> hook = saveAndQuit;
    return hook;
}

void ModuleService::loadTrustList() {
    readTrustList(System::FileName::expanded(TrustListPath), trustList);
}

void ModuleService::saveTrustList() {
    // The file is written when an entry changed, or when a listed file went unseen this run;
    // writeTrustList keeps only seen entries, so files removed from disk drop out of the list.
    bool needed = false;
    for (const auto& [key, entry] : trustList)
        needed |= !entry.seen || entry.changed;
    if (!needed)
        return;
    try {
        writeTrustList(System::FileName::expanded(TrustListPath), trustList);
        // Flags are cleared only after a successful write; after a throw they stay set, so the
        // next save tries again.
        for (auto& [key, entry] : trustList)
            entry.changed = false;
    } catch (const std::exception&) {
        // Logged by its maker; the list is written again at the next chance.
    }
}

bool ModuleService::decide(const std::wstring& key, bool install, int64_t size, const std::string& sha256) {
    // An installation skips the lookup, so it is asked about even when the file is already
    // trusted.
    if (!install) {
        auto found = trustList.find(key);
        if (found != trustList.end()) {
            Entry& entry = found->second;
            // Marked seen even when the hash differs, so saveTrustList keeps the entry.
            entry.seen = true;
            // An entry with size -1 or an empty hash never matches, since a hashed file has a size
            // of 0 or more and a non-empty hash; such entries are always asked about again.
            if (entry.trust != 0 && entry.size == size && entry.sha256 == sha256)
                return true;
        }
    }
    // With no question installed, the answer is no.
    if (!dialog() || !dialog()(Question{install, key}))
        return false;
    Entry& entry = trustList[key];
    // A new or overwritten entry is trusted, seen and changed, so the next saveTrustList writes
    // it.
    entry = Entry{1, true, true, size, sha256};
    return true;
}

bool ModuleService::confirmTrustModule(const std::wstring& fileName, const std::wstring& folder, bool install,
                                       int64_t size, const std::string& sha256) {
    return decide(keyOf(fileName, folder), install, size, sha256);
}

bool ModuleService::isTrustedModule(const std::wstring& path, ModuleFile* file) {
    ModuleFile local;
    ModuleFile& opened = file ? *file : local;
    if (!opened.open(path))
        return false;
    bool trusted = decide(fileNameOf(path), false, opened.size, opened.sha256);
    // On a refusal the caller's ModuleFile is reset, closing its descriptor, so fd() is -1 and
    // nothing can be loaded from it.
    if (!trusted)
        opened = ModuleFile();
    return trusted;
}

bool ModuleService::isTrustedContent(const std::wstring& fileName, const std::wstring& folder, const void* data,
                                     size_t size) {
    return decide(keyOf(fileName, folder), false, int64_t(size), sha256Hex(data, size));
}

namespace {

// 1 plug-in, 2 script, 0 none: asked without an error, as a drag over the preview asks it of every file.
int installFileType(const std::wstring& path) {
    // An exact comparison: the extension must equal one of these strings as getExtension returns
    // it.
    std::wstring extension = System::FileName::getExtension(path.c_str());
    for (const wchar_t* plugin : {L"kvi2", L"kvo2", L"kvf2", L"kvx2"})
        if (extension == plugin)
            return 1;
    for (const wchar_t* script : {L"mod2", L"anm2", L"obj2", L"cam2", L"scn2", L"tra2"})
        if (extension == script)
            return 2;
    return 0;
}

} // namespace

bool ModuleService::isInstallFileList(const std::vector<std::wstring>& paths) {
    // std::all_of is true for an empty list.
    return std::all_of(paths.begin(), paths.end(), [](const std::wstring& path) { return installFileType(path) != 0; });
}

int ModuleService::getInstallFileType(const std::wstring& path) {
    if (int type = installFileType(path))
        return type;
    throw System::makeException("Plugin::ModuleService::getInstallFileType", "invalid install file type");
}

std::wstring ModuleService::getInstallPluginScriptPath(int type, const std::wstring& folder) {
    // Plug-ins always go to the plug-in root; the folder is ignored.
    if (type == 1)
        return L"%Plugin%/";
    // Folder "fx" gives "%Script%/fx/".
    if (type == 2)
        return folder.empty() ? L"%Script%/" : L"%Script%/" + folder + L"/";
    throw System::makeException("Plugin::ModuleService::getInstallPluginScriptPath", "invalid install file type");
}

std::wstring ModuleService::findScriptFolder(const std::wstring& fileName) {
    // A name that leaves its folder would find a file elsewhere.
    if (fileName.empty() || fileName.find(L'/') != std::wstring::npos || fileName == L"." || fileName == L"..")
        return {};
    // "../x" is already rejected by the slash test, so the lookup stays inside "%Script%".
    auto folders = System::File::getDirectoryList(L"%Script%/*");
    // Sorted by name, so when several folders hold the file, the same one wins every time.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    std::wstring script = System::FileName::expanded(L"%Script%");
    for (const auto& folder : folders) {
        std::error_code error;
        // The error_code overload turns a failure into "not here" instead of an exception.
        if (std::filesystem::exists(System::toUtf8(script + L"/" + folder.path + L"/" + fileName), error))
            return folder.path;
    }
    return {};
}

void ModuleService::installPluginScriptFile(const std::vector<std::wstring>& paths) {
    for (const auto& path : paths) {
        // Throws for any other extension, so the paths are expected to have passed
        // isInstallFileList.
        int type = getInstallFileType(path);
        std::wstring fileName = fileNameOf(path);
        // A script goes into the folder that already holds a file of its name, replacing that
        // copy; otherwise it goes to the script root.
        std::wstring folder = type == 2 ? findScriptFolder(fileName) : std::wstring();
        int64_t size = 0;
        std::string sha256;
        // An unreadable file is skipped without a question.
        if (!hashFile(path, size, sha256))
            continue;
        if (!confirmTrustModule(fileName, folder, true, size, sha256))
            continue;
        // The destination is expanded now, and the size and hash recorded are the ones the user
        // agreed to.
        std::wstring destination = System::FileName::expanded(getInstallPluginScriptPath(type, folder) + fileName);
        installQueue.push_back({path, destination, size, sha256});
        installPending = true;
    }
    // Only when something is queued: the list is saved first, because the restart ends the
    // program.
    if (installPending) {
        saveTrustList();
        if (restartHook())
            restartHook()();
    }
}

void ModuleService::executeInstallPluginScriptFile() {
    if (!installPending)
        return;
    constexpr const char* place = "Plugin::ModuleService::executeInstallPluginScriptFile";
    for (const auto& record : installQueue) {
        System::Log::info(place, L"install : %ls", record.destination.c_str());
        try {
            // The file the user agreed to, byte for byte: read once, checked, then written.
            std::string bytes;
            {
                std::error_code error;
                auto source = System::toUtf8(System::FileName::expanded(record.source));
                std::ifstream in(source, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                // Any read failure other than reaching the end aborts this copy.
                if (!in.good() && !in.eof()) {
                    errno = EIO;
                    throw System::makeLastErrorException("CopyFile", place);
                }
            }
            // A source that changed between the question and the restart is not installed.
            if (int64_t(bytes.size()) != record.size || sha256Hex(bytes.data(), bytes.size()) != record.sha256)
                throw System::makeExceptionFormat(place, "file changed after confirmation", L"%ls",
                                                  record.source.c_str());
            // The bytes written are the buffer just checked, not a second read of the source.
            if (!Platform::replaceFile(System::toUtf8(record.destination), bytes.data(), bytes.size()))
                throw System::makeLastErrorException("CopyFile", place);
        } catch (const std::exception& e) {
            // Each failure is shown on its own, and the loop goes on with the next record.
            Dialog::showExceptionTextA(e.what());
        }
    }
    // Emptied so that a second call does nothing.
    installQueue.clear();
    installPending = false;
}

} // namespace Plugin
