/*
 * Loads one language file into five lookup tables and serves translations from them.
 * readLanguageFile fills the tables and sets enabled, applyQtLanguage then picks Qt's language,
 * and applyLanguage adds the interface hooks. The free text functions reach the service through
 * its singleton and return the text itself when translation is off.
 */
#include "core/translate_service.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "platform/system/file_system.h"
#include "platform/system/system_info.h"
#include "platform/window/qt_translation.h"

#include <filesystem>
#include <system_error>

namespace Translate {

// Starts off, so texts stay untranslated until a load succeeds.
std::atomic<bool> enabled{false};

const wchar_t* lookupText(const Table& table, const wchar_t* text) {
    if (!text)
        return nullptr;
    auto it = table.find(text);
    return it == table.end() ? text : it->second.c_str();
}

InterfaceHooks& interfaceHooks() {
    static InterfaceHooks hooks;
    return hooks;
}

namespace {

// The two characters backslash and n stand for a line break in language files.
std::wstring decodeLineBreaks(std::wstring text) {
    // After a replacement, at sits on the one-character line break, so ++at resumes just past it.
    for (size_t at = 0; (at = text.find(L"\\n", at)) != std::wstring::npos; ++at)
        text.replace(at, 2, L"\n");
    return text;
}

System::IniFile& settingsIni() {
    auto* ini = System::Singleton<System::IniFile>::instance();
    // Throwing here aborts the TranslateService constructor before any language is loaded.
    if (!ini)
        throw System::makeException("Translate::TranslateService::TranslateService",
                                    "settings ini file not created.");
    return *ini;
}

// Picks the table by pointer to member so the five wrappers share one lookup, returning text when
// translation is off, no service exists or no entry matches.
std::wstring translated(Table TranslateService::*table, const std::wstring& text) {
    if (!enabled)
        return text;
    const auto* service = System::Singleton<TranslateService>::instance();
    if (!service)
        return text;
    const Table& t = service->*table;
    auto it = t.find(text);
    return it == t.end() ? text : it->second;
}

} // namespace

// binding_ is declared after parameters, language and languageParameter, so they exist when it is
// built, and it is in place before loadLanguage reads language.
TranslateService::TranslateService()
    : binding_(std::make_unique<System::Config::Binding>(parameters, settingsIni())) {
    loadLanguage();
}

TranslateService::~TranslateService() { Platform::setQtLanguage(""); }

std::wstring TranslateService::getMenuText(const std::wstring& text) const {
    if (!enabled)
        return text;
    // Uses this instance's table directly rather than the singleton, copying the returned
    // pointer's text at once.
    return lookupText(menu, text.c_str());
}

std::vector<std::wstring> TranslateService::getLanguageList() const {
    // Default comes first, so readLanguageFile's list[1] is the first language file.
    std::vector<std::wstring> list{L"Default"};
    for (const auto& entry : System::File::getFileList(L"%Language%/*.kvl2", nullptr))
        list.push_back(System::FileName::getStem(entry.path));
    return list;
}

void TranslateService::loadLanguage() {
    readLanguageFile();
    applyQtLanguage();
}

void TranslateService::applyQtLanguage() const {
    // Choice order: Japanese while disabled, then the language name itself, then the user's
    // language unless it is ja, then the empty name; language Deutsch rejected with user language
    // de ends at de.
    if (!enabled) {
        Platform::setQtLanguage("ja");
        return;
    }
    if (Platform::setQtLanguage(System::toUtf8(language)))
        return;
    const std::string user = Platform::userInterfaceLanguage();
    if (user != "ja" && Platform::setQtLanguage(user))
        return;
    Platform::setQtLanguage("");
}

void TranslateService::readLanguageFile() {
    if (language == L"*") {
        language.clear();
        // Chosen once: the choice replaces "*" and is saved with the settings.
        if (Platform::userInterfaceLanguage() != "ja") {
            auto list = getLanguageList();
            if (list.size() > 1)
                language = list[1];
        }
    }
    if (language.empty()) {
        enabled = false;
        return;
    }
    // On any exception language is emptied and enabled is false, whatever the tables already hold;
    // the text functions test enabled first.
    try {
        System::IniFile file;
        file.loadFile((L"%Language%/" + language + L".kvl2").c_str());
        const std::pair<const char*, Table*> sections[] = {
            {"Effect", &effect}, {"Message", &message}, {"Menu", &menu}, {"Dialog", &dialog}, {"Name", &name},
        };
        for (const auto& [sectionName, table] : sections) {
            table->clear();
            auto section = file.getSection(sectionName);
            table->reserve(section.section->size());
            for (const auto& [key, value] : *section.section) {
                std::wstring source = decodeLineBreaks(System::toWide(key));
                // The source key is toString's fallback, and both sides decode line breaks alike.
                std::wstring translation = decodeLineBreaks(value.toString(System::toWide(key)));
                (*table)[std::move(source)] = std::move(translation);
            }
        }
        enabled = true;
    } catch (const std::exception&) {
        language.clear();
        enabled = false;
    }
    // Logged after success and failure alike.
    System::Log::info("Translate::TranslateService::loadLanguage", L"language : %ls (%ls)", language.c_str(),
                      enabled ? L"on" : L"off");
}

void TranslateService::applyLanguage() {
    // Tables and Qt language are loaded before the hooks run, so each rebuild already sees the new
    // texts.
    loadLanguage();
    auto& hooks = interfaceHooks();
    hooks.rebuildMenus();
    hooks.updateWindowTexts();
    hooks.updateLayout();
    hooks.refreshWindows();
}

void TranslateService::registerLanguageFile(const std::wstring& path) {
    // A path ending in de.kvl2 gives target %Language%/de.kvl2 and language de.
    const size_t slash = path.rfind(L'/');
    const std::wstring fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::wstring target = System::FileName::expanded(L"%Language%/" + fileName);
    const std::filesystem::path from = System::toUtf8(path);
    const std::filesystem::path to = System::toUtf8(target);
    // With an error code, equivalent returns false instead of throwing when a file is missing, so
    // a target not yet present is copied.
    std::error_code ec;
    // A file chosen from the language folder itself is already in place.
    if (!std::filesystem::equivalent(from, to, ec) && !Platform::copyFile(from.string(), to.string()))
        throw System::makeLastErrorException("CopyFile", "Translate::TranslateService::registerLanguageFile");
    language = System::FileName::getStem(fileName);
    applyLanguage();
    const wchar_t* notice = L"言語ファイルを設定しました";
    // Translated through the new Message table only when the load succeeded.
    const std::wstring text = enabled ? lookupText(message, notice) : notice;
    interfaceHooks().showInformation(text);
}

std::wstring effectText(const std::wstring& text) {
    return translated(&TranslateService::effect, text);
}
std::wstring messageText(const std::wstring& text) {
    return translated(&TranslateService::message, text);
}
std::wstring menuText(const std::wstring& text) {
    return translated(&TranslateService::menu, text);
}
std::wstring dialogText(const std::wstring& text) {
    return translated(&TranslateService::dialog, text);
}
std::wstring nameText(const std::wstring& text) {
    return translated(&TranslateService::name, text);
}

} // namespace Translate
